#include "platform/audio/Transport.h"

#include "platform/audio/SoundDevice.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

namespace platform::audio {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}
DeviceFactory& Factory() {
    static DeviceFactory f;
    return f;
}

// Peaks travel between threads as the bits of a non-negative float, whose order as unsigned
// numbers is the order of the values.
void RaisePeak(std::atomic<std::uint32_t>& slot, float v) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(std::fabs(v));
    std::uint32_t cur = slot.load(std::memory_order_relaxed);
    while (bits > cur && !slot.compare_exchange_weak(cur, bits, std::memory_order_relaxed)) {
    }
}
float TakePeak(std::atomic<std::uint32_t>& slot) {
    return std::bit_cast<float>(slot.exchange(0, std::memory_order_relaxed));
}

void NotePeaks(std::atomic<std::uint32_t>* slots, const float* interleaved, std::int64_t frames, int channels) {
    float peak[2] = {0, 0};
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            float v = std::fabs(interleaved[i * channels + c]);
            float& p = peak[std::min(c, 1)];
            if (v > p) p = v;
        }
    RaisePeak(slots[0], peak[0]);
    RaisePeak(slots[1], channels > 1 ? peak[1] : peak[0]);
}

} // namespace

std::shared_ptr<AudioDevice> MakeDevice(DeviceDirection d, int soundCard) {
    DeviceFactory f;
    {
        std::lock_guard lock(FactoryMutex());
        f = Factory();
    }
    if (f) return f(d, soundCard);
    return std::make_shared<SoundDevice>(d, soundCard);
}

ScopedDeviceFactory::ScopedDeviceFactory(DeviceFactory f) {
    std::lock_guard lock(FactoryMutex());
    previous_ = std::exchange(Factory(), std::move(f));
}
ScopedDeviceFactory::~ScopedDeviceFactory() {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(previous_);
}

int PeakToLevel(float peak, int scale) {
    if (!(peak > 0.001f)) return 0; // -60 dB and below, and NaN
    double db = 20.0 * std::log10(std::min(1.0f, peak));
    return static_cast<int>(std::lround(scale * (1.0 + db / 60.0)));
}

// ---- Playback

struct Transport::PlayState : std::enable_shared_from_this<PlayState> {
    std::vector<TrackPtr> tracks;
    int rate = 44100, channels = 1;
    PlayPlan plan;
    std::atomic<std::int64_t> pos{0};
    std::atomic<bool> ended{false};
    std::atomic<std::uint32_t> peaks[2]{};
    int passes = 0;       // completed passes of the loop section
    bool looping = false; // the loop section still lies ahead or is playing
    std::vector<std::vector<float>> scratch;
    std::vector<const float*> sources; // per channel, on the device's thread

    static constexpr std::int64_t kChunk = 4096;

    // A block's storage as far as the loader has read it: every channel, full length, read a
    // grain at a time in any order. A grain is written once, then marked ready, so a fill
    // reads only samples nobody writes any more.
    static constexpr std::int64_t kGrain = 2048;
    struct Partial {
        std::shared_ptr<const Storage> storage;
        std::shared_ptr<const ChannelData> data;
        ChannelData* writable = nullptr; // while grains are missing; the loader's own
        std::unique_ptr<std::atomic<bool>[]> ready;
        std::atomic<bool> whole{false};
        std::int64_t missing = 0; // grains, the loader's own

        // Of the block's samples [lo, lo + n), how many from lo on are at hand.
        std::int64_t ReadyAfter(std::int64_t lo, std::int64_t n) const {
            if (whole.load(std::memory_order_acquire)) return n;
            std::int64_t got = 0;
            while (got < n && ready[static_cast<std::size_t>((lo + got) / kGrain)].load(std::memory_order_acquire))
                got = std::min(n, ((lo + got) / kGrain + 1) * kGrain - lo);
            return got;
        }
        // Of [hi - n, hi), how many down from hi are at hand (a piece played backwards).
        std::int64_t ReadyBefore(std::int64_t hi, std::int64_t n) const {
            if (whole.load(std::memory_order_acquire)) return n;
            std::int64_t got = 0;
            while (got < n && ready[static_cast<std::size_t>((hi - got - 1) / kGrain)].load(std::memory_order_acquire))
                got = std::min(n, hi - (hi - got - 1) / kGrain * kGrain);
            return got;
        }
    };

    // The loader: on a thread of its own it reads what lies ahead of the play head (and of
    // the loop section's start) in play order, a piece at a time across the channels, and
    // publishes each piece for the device's thread as it lands; that thread takes audio from
    // nothing else. A block's pin is a plain pointer; the loader lets go of a block only once
    // no fill that could have seen it is still running. Nothing waits for it: told to stop,
    // it ends after the read under way, holding what it reads.
    std::atomic<bool> stopPrefetch{false};
    // The loader has what the stream takes as it starts (or has been through what lies ahead).
    static constexpr std::int64_t kStartFrames = 4 * kGrain;
    std::atomic<bool> firstRead{false};
    std::mutex firstMutex;
    std::condition_variable firstReadCv;
    void NoteFirstRead() {
        if (firstRead.exchange(true, std::memory_order_acq_rel)) return;
        { std::lock_guard lock(firstMutex); } // a waiter is either asleep now or sees the flag
        firstReadCv.notify_all();
    }
    std::vector<std::vector<std::int64_t>> starts; // each track's piece starts
    std::vector<std::unique_ptr<std::atomic<const Partial*>[]>> pinned;
    std::vector<std::vector<std::shared_ptr<Partial>>> kept; // the loader's own
    std::map<const Storage*, std::shared_ptr<Partial>> byStorage; // the loader's own
    std::atomic<std::uint64_t> pulling{0}; // odd while a fill runs

    // How far ahead the loader reads, and the sizes of its reads: small while little is at
    // hand, so the first sound comes soon; larger once it is ahead, so a share's per-read
    // cost stays small.
    std::int64_t Ahead() const { return 8LL * rate; }
    static constexpr std::int64_t kFirstRead = kGrain, kLargestRead = 32 * kGrain;
    // The loader's own: the least it reads at once, doubled while a read takes more than half
    // the time its audio plays for (a share slow to answer each read); and the most, kept to
    // what the share reads in about a tenth of a second, so a seek's first read never queues
    // long behind one still under way.
    std::int64_t leastRead = kFirstRead, mostRead = kLargestRead, framesRead = 0;

    void PreparePins() {
        starts.assign(tracks.size(), {});
        pinned.clear();
        kept.assign(tracks.size(), {});
        for (std::size_t c = 0; c < tracks.size(); ++c) {
            const auto& pieces = tracks[c]->Pieces();
            std::int64_t at = 0;
            for (const Piece& piece : pieces) {
                starts[c].push_back(at);
                at += piece.length;
            }
            pinned.push_back(std::make_unique<std::atomic<const Partial*>[]>(pieces.size()));
            kept[c].resize(pieces.size());
        }
    }
    static std::size_t PieceAt(const std::vector<std::int64_t>& starts, std::int64_t p) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
    }
    // Calls f(c, i) for the pieces of every channel under [from, to).
    template <typename F>
    void ForPieces(std::int64_t from, std::int64_t to, F f) {
        for (std::size_t c = 0; c < tracks.size(); ++c) {
            const auto& pieces = tracks[c]->Pieces();
            if (pieces.empty() || from >= tracks[c]->Length() || to <= from) continue;
            for (std::size_t i = PieceAt(starts[c], std::max<std::int64_t>(from, 0));
                 i < pieces.size() && starts[c][i] < to; ++i)
                f(c, i);
        }
    }
    // The block of piece i of channel c, pinned: from the cache when it is there whole (which
    // needs no disk), else as far as it has been read (with `atHand`, nothing then).
    Partial* PinOf(std::size_t c, std::size_t i, bool atHand) {
        const Piece& piece = tracks[c]->Pieces()[i];
        if (kept[c][i]) return kept[c][i].get();
        const Storage* key = piece.block->Source().get();
        auto& p = byStorage[key];
        if (!p) {
            auto data = piece.block->Loaded();
            if (!data && atHand) {
                byStorage.erase(key);
                return nullptr;
            }
            p = std::make_shared<Partial>();
            p->storage = piece.block->Source();
            if (data) {
                p->data = std::move(data);
                p->whole = true;
            } else {
                const Storage& s = *p->storage;
                auto fresh = std::make_shared<ChannelData>(static_cast<std::size_t>(s.Channels()),
                                                           std::vector<float>(static_cast<std::size_t>(s.Frames())));
                p->writable = fresh.get();
                p->data = std::move(fresh);
                p->missing = (s.Frames() + kGrain - 1) / kGrain;
                p->ready = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(p->missing));
                if (p->missing == 0) p->whole = true;
            }
        }
        kept[c][i] = p;
        pinned[c][i].store(p.get(), std::memory_order_release);
        return p.get();
    }
    // Reads the grains of [lo, hi) of a block that are not there yet, `backwards` for a piece
    // played so; each run of them is published as it lands. False when told to stop.
    bool Fetch(Partial& p, std::int64_t lo, std::int64_t hi, bool backwards) {
        if (p.whole.load(std::memory_order_relaxed) || hi <= lo) return true;
        const std::int64_t frames = p.storage->Frames();
        const std::int64_t g0 = lo / kGrain, g1 = (hi + kGrain - 1) / kGrain;
        auto readyAt = [&](std::int64_t g) { return p.ready[static_cast<std::size_t>(g)].load(std::memory_order_relaxed); };
        for (std::int64_t k = 0; k < g1 - g0;) {
            const std::int64_t g = backwards ? g1 - 1 - k : g0 + k;
            if (readyAt(g)) {
                ++k;
                continue;
            }
            // A run of missing grains in play order, read as one.
            std::int64_t run = 1;
            while (k + run < g1 - g0 && !readyAt(backwards ? g - run : g + run)) ++run;
            const std::int64_t first = backwards ? g - run + 1 : g;
            if (stopPrefetch.load(std::memory_order_relaxed)) return false;
            const std::int64_t at = first * kGrain, n = std::min((first + run) * kGrain, frames) - at;
            p.storage->LoadRange(at, n, *p.writable, at);
            framesRead += n;
            for (std::int64_t r = 0; r < run; ++r) p.ready[static_cast<std::size_t>(first + r)].store(true, std::memory_order_release);
            p.missing -= run;
            k += run;
            if (p.missing == 0) {
                p.whole.store(true, std::memory_order_release);
                p.writable = nullptr;
                BlockCache::Instance().Put(*p.storage, p.data); // others read it from memory too
            }
        }
        return true;
    }
    // Brings [from, to) of every channel into memory in play order, in steps that grow with
    // what is at hand (`lead`: the frames the listener has before `from` comes). False when
    // told to stop; true also when the play head went elsewhere meanwhile.
    bool LoadAhead(std::int64_t from, std::int64_t to, std::int64_t lead) {
        std::int64_t head = from;
        for (std::int64_t t = from; t < to;) {
            const std::int64_t step = std::min(std::clamp(lead + (t - head), leastRead, mostRead), to - t);
            const std::int64_t before = framesRead;
            const auto t0 = std::chrono::steady_clock::now();
            bool ok = true;
            ForPieces(t, t + step, [&](std::size_t c, std::size_t i) {
                const Piece& piece = tracks[c]->Pieces()[i];
                if (!ok || !piece.block) return;
                Partial* p = PinOf(c, i, false);
                const std::int64_t a = std::max(t, starts[c][i]) - starts[c][i];
                const std::int64_t b = std::min(t + step, starts[c][i] + piece.length) - starts[c][i];
                ok = piece.reversed ? Fetch(*p, piece.offset + piece.length - b, piece.offset + piece.length - a, true)
                                    : Fetch(*p, piece.offset + a, piece.offset + b, false);
            });
            if (!ok) return false;
            if (const std::int64_t n = framesRead - before; n > 0) {
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (took * rate > 0.5 * static_cast<double>(n)) leastRead = std::min(2 * leastRead, kLargestRead);
                if (took > 0.1) mostRead = step / 2;
                else if (took < 0.05 && step >= mostRead) mostRead = std::min(2 * mostRead, kLargestRead);
                mostRead = std::max(mostRead, leastRead);
            }
            t += step;
            if (lead > 0) continue;
            if (t - from >= kStartFrames) NoteFirstRead();
            const std::int64_t now = pos.load(std::memory_order_relaxed);
            if (now < from || now > t) return true; // a jump: the next round starts there
            head = now;
        }
        return true;
    }
    // Lets go of the blocks no longer wanted, once no fill that saw them still runs.
    void Unpin(const std::vector<std::vector<char>>& wanted) {
        std::vector<std::shared_ptr<Partial>> going;
        for (std::size_t c = 0; c < tracks.size(); ++c)
            for (std::size_t i = 0; i < kept[c].size(); ++i)
                if (kept[c][i] && !wanted[c][i]) {
                    pinned[c][i].store(nullptr, std::memory_order_release);
                    going.push_back(std::move(kept[c][i]));
                    kept[c][i].reset();
                }
        if (going.empty()) return;
        // Paired with the fence in Pull: either that fill sees the cleared pins, or this sees it run.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const std::uint64_t seen = pulling.load(std::memory_order_acquire);
        if (seen & 1)
            while (pulling.load(std::memory_order_acquire) == seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        going.clear(); // so a block no piece keeps any more is held by the index alone
        for (auto it = byStorage.begin(); it != byStorage.end();)
            it = it->second.use_count() == 1 ? byStorage.erase(it) : std::next(it);
    }
    bool Looping() const { return plan.loopCount >= 0 && plan.loopEnd > plan.loopStart; }
    // One round of the loader: keeps what lies around the play head and the loop's start,
    // lets go of the rest, then reads what is missing there.
    bool Round(std::vector<std::vector<char>>& wanted) {
        const std::int64_t ahead = Ahead();
        const std::int64_t p = pos.load(std::memory_order_relaxed);
        for (std::size_t c = 0; c < tracks.size(); ++c) wanted[c].assign(kept[c].size(), 0);
        // A second behind is kept too: a pause goes back to what was heard.
        auto want = [&](std::size_t c, std::size_t i) { wanted[c][i] = 1; };
        ForPieces(p - rate, p + ahead, want);
        if (Looping()) ForPieces(plan.loopStart, plan.loopStart + ahead, want);
        Unpin(wanted);
        const std::int64_t end = std::min(p + ahead, plan.end);
        if (!Looping() || p >= plan.loopEnd) return LoadAhead(p, end, 0);
        // Up to the loop's end, then its start, then what follows it for the last pass.
        const std::int64_t lead = plan.loopEnd - p;
        return LoadAhead(p, std::min(end, plan.loopEnd), 0) &&
               LoadAhead(plan.loopStart, std::min(plan.loopStart + ahead, plan.loopEnd), lead) &&
               LoadAhead(plan.loopEnd, end, lead);
    }
    void PrefetchLoop() {
        std::vector<std::vector<char>> wanted(tracks.size());
        while (!stopPrefetch.load(std::memory_order_relaxed)) {
            try {
                if (!Round(wanted)) return;
            } catch (...) {
                // Tried again on the next round; meanwhile the device plays silence there.
            }
            NoteFirstRead();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // What is in memory already is pinned at once; the loader reads the rest, on its thread.
    void StartPrefetch() {
        ForPieces(pos.load(std::memory_order_relaxed), pos.load(std::memory_order_relaxed) + Ahead(),
                  [&](std::size_t c, std::size_t i) {
                      if (tracks[c]->Pieces()[i].block) PinOf(c, i, true);
                  });
        stopPrefetch = false;
        std::thread([self = shared_from_this()] { self->PrefetchLoop(); }).detach();
    }
    void StopPrefetch() { stopPrefetch = true; }

    // The frames of [p, p + k) of every channel that are in memory, from p on, into `scratch`:
    // how many.
    std::int64_t InMemory(std::int64_t p, std::int64_t k, const float** src) {
        for (std::size_t c = 0; c < tracks.size() && k > 0; ++c) {
            float* out = scratch[c].data();
            src[c] = out;
            const auto& pieces = tracks[c]->Pieces();
            std::int64_t done = 0;
            if (p < tracks[c]->Length() && !pieces.empty()) {
                for (std::size_t i = PieceAt(starts[c], p); done < k && i < pieces.size(); ++i) {
                    const Piece& piece = pieces[i];
                    const std::int64_t within = p + done - starts[c][i];
                    const std::int64_t want = std::min(k - done, piece.length - within);
                    std::int64_t n = want;
                    const Partial* d = nullptr;
                    if (piece.block) {
                        if (!(d = pinned[c][i].load(std::memory_order_acquire))) break;
                        const std::int64_t ready =
                            piece.reversed ? d->ReadyBefore(piece.offset + piece.length - within, n)
                                           : d->ReadyAfter(piece.offset + within, n);
                        if (ready == 0) break;
                        n = ready;
                    }
                    piece.Read(within, n, out + done, d ? d->data.get() : nullptr);
                    done += n;
                    if (n < want) break; // the rest is not read yet
                }
            }
            if (p + done >= tracks[c]->Length()) { // past the end reads as silence
                std::fill(out + done, out + k, 0.0f);
                done = k;
            }
            k = done;
        }
        return k;
    }

    // Where the device's frames came from, so that the position can be given as heard, the
    // card's delay later than handed over: each entry is the first device frame of a run
    // of consecutive document samples, and that sample. A sequence lock keeps the reader
    // from seeing a half-written entry; the device's thread never waits.
    static constexpr std::int64_t kLog = 64;
    std::atomic<std::uint64_t> seq{0};
    std::atomic<std::int64_t> logDev[kLog]{}, logDoc[kLog]{};
    std::atomic<std::int64_t> logCount{0}, devFrames{0};
    std::int64_t expected = -1; // the device thread's next sample when nothing jumps
    std::int64_t heldAt = -1;   // where the last hold was logged

    void Log(std::int64_t dev, std::int64_t doc) {
        seq.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        const std::int64_t i = logCount.load(std::memory_order_relaxed);
        logDev[i % kLog].store(dev, std::memory_order_relaxed);
        logDoc[i % kLog].store(doc, std::memory_order_relaxed);
        logCount.store(i + 1, std::memory_order_relaxed);
        seq.fetch_add(1, std::memory_order_release);
    }
    // A log entry where the position holds (silence while the loader is behind), not runs on.
    static std::int64_t Held(std::int64_t doc) { return -1 - doc; }
    // Only while the device is stopped.
    void ResetLog() {
        logCount = 0;
        devFrames = 0;
        expected = -1;
        heldAt = -1;
    }
    // The document position the listener hears now, the device having played `target` frames.
    std::int64_t Heard(std::int64_t target) const {
        std::int64_t dev[kLog], doc[kLog], count = 0;
        for (;;) {
            const std::uint64_t s1 = seq.load(std::memory_order_acquire);
            if (s1 & 1) continue;
            count = logCount.load(std::memory_order_relaxed);
            for (std::int64_t i = 0; i < std::min(count, kLog); ++i) {
                dev[i] = logDev[i].load(std::memory_order_relaxed);
                doc[i] = logDoc[i].load(std::memory_order_relaxed);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (seq.load(std::memory_order_relaxed) == s1) break;
        }
        if (count == 0) return pos.load(std::memory_order_relaxed);
        // The newest entry that began at or before the target; else the oldest one kept.
        std::int64_t best = -1, oldest = -1;
        for (std::int64_t k = std::max<std::int64_t>(0, count - kLog); k < count; ++k) {
            const std::int64_t i = k % kLog;
            if (oldest < 0) oldest = i;
            if (dev[i] <= target) best = i;
        }
        if (best < 0) best = oldest;
        if (doc[best] < 0) return Held(doc[best]);
        if (best == oldest && dev[best] > target) return doc[best];
        return std::clamp<std::int64_t>(doc[best] + (target - dev[best]), 0, plan.end);
    }

    // Runs on the device's thread. Takes only what is in memory: where the loader is behind,
    // the rest is silence and the position holds there, to go on from it next time.
    std::int64_t Pull(float* out, std::int64_t frames) {
        pulling.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const std::int64_t n = PullInMemory(out, frames);
        pulling.fetch_add(1, std::memory_order_release);
        return n;
    }
    std::int64_t PullInMemory(float* out, std::int64_t frames) {
        std::int64_t p = pos.load(std::memory_order_relaxed), n = 0;
        bool behind = false;
        const std::int64_t dev0 = devFrames.load(std::memory_order_relaxed);
        // At the loop's end the head goes back at once, so the position never shows the end.
        auto wrap = [&] {
            if (!looping || p < plan.loopEnd) return false;
            ++passes;
            if (plan.loopCount == 0 || passes < plan.loopCount) {
                p = plan.loopStart;
                Log(dev0 + n, p);
                expected = p;
            } else {
                looping = false;
            }
            return true;
        };
        while (n < frames) {
            if (wrap()) continue;
            const std::int64_t limit = looping ? plan.loopEnd : plan.end;
            std::int64_t k = std::min({frames - n, limit - p, kChunk});
            if (k <= 0) break;
            k = InMemory(p, k, sources.data());
            if (k == 0) {
                behind = true;
                break;
            }
            if (p != expected) Log(dev0 + n, p);
            expected = p + k;
            float* dst = out + n * channels;
            for (int c = 0; c < channels; ++c) {
                const float* s = sources[static_cast<std::size_t>(c)];
                for (std::int64_t i = 0; i < k; ++i) dst[i * channels + c] = s[i];
            }
            NotePeaks(peaks, dst, k, channels);
            p += k;
            n += k;
        }
        wrap();
        pos.store(p, std::memory_order_relaxed);
        devFrames.store(dev0 + frames, std::memory_order_relaxed);
        if (n < frames) std::fill(out + n * channels, out + frames * channels, 0.0f);
        if (behind) {
            // The listener hears the position hold through the silence.
            if (expected != -1 || heldAt != p) Log(dev0 + n, Held(p));
            expected = -1;
            heldAt = p;
            return frames;
        }
        if (n < frames) ended.store(true, std::memory_order_release);
        return n;
    }
};

// ---- Recording

namespace {

// One channel of a recording into work-file blocks. Unlike an edit's writer it keeps every
// block written before a failure (a full disk), so the recording up to then is not lost.
class RecordWriter {
public:
    explicit RecordWriter(std::shared_ptr<WorkFile> file) : file_(std::move(file)) {
        pending_.reserve(static_cast<std::size_t>(kWorkBlockFrames));
    }
    void Write(const float* x, std::int64_t n) {
        while (n > 0) {
            const std::int64_t take = std::min(kWorkBlockFrames - static_cast<std::int64_t>(pending_.size()), n);
            pending_.insert(pending_.end(), x, x + take);
            x += take;
            n -= take;
            if (static_cast<std::int64_t>(pending_.size()) == kWorkBlockFrames) Flush();
        }
    }
    void Flush() {
        if (pending_.empty()) return;
        const auto n = static_cast<std::int64_t>(pending_.size());
        const std::int64_t off = file_->Append(pending_.data(), n);
        auto storage = std::make_shared<WorkRegion>(file_, off, n);
        Summaries sums = Summaries::Compute(pending_.data(), n);
        blocks_.push_back(std::make_shared<Block>(storage, 0, std::move(sums)));
        pending_.clear();
    }
    // What reached the work file; what could not be written is dropped.
    std::vector<BlockPtr> Finish(bool tryPending) {
        if (tryPending) {
            try {
                Flush();
            } catch (...) {
            }
        }
        return std::move(blocks_);
    }

private:
    std::shared_ptr<WorkFile> file_;
    std::vector<float> pending_;
    std::vector<BlockPtr> blocks_;
};

} // namespace

struct Transport::RecordState {
    int rate = 44100, channels = 1;
    std::int64_t at = 0;
    std::vector<float> ring;
    std::uint64_t mask = 0;
    std::atomic<std::uint64_t> head{0}, tail{0}; // in samples; head written by the device, tail by the writer
    std::atomic<std::int64_t> recorded{0}, lost{0};
    std::atomic<std::uint32_t> peaks[2]{};
    std::atomic<bool> stopWriter{false};
    std::vector<RecordWriter> writers;
    std::atomic<bool> writeFailed{false};
    std::thread writer;
    std::exception_ptr writerError;

    static constexpr std::uint64_t kRingSamples = std::uint64_t{1} << 22;

    // Runs on the device's thread: never blocks, never allocates.
    void Push(const float* in, std::int64_t frames) {
        if (frames <= 0) return;
        const std::uint64_t n = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels);
        const std::uint64_t h = head.load(std::memory_order_relaxed);
        const std::uint64_t t = tail.load(std::memory_order_acquire);
        if (ring.size() - (h - t) < n) {
            lost.fetch_add(frames, std::memory_order_relaxed);
            return;
        }
        const std::uint64_t first = h & mask, part = std::min<std::uint64_t>(n, ring.size() - first);
        std::memcpy(ring.data() + first, in, part * sizeof(float));
        std::memcpy(ring.data(), in + part, (n - part) * sizeof(float));
        head.store(h + n, std::memory_order_release);
        recorded.fetch_add(frames, std::memory_order_relaxed);
        NotePeaks(peaks, in, frames, channels);
    }

    void WriterLoop() {
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels));
        try {
            for (;;) {
                const std::uint64_t t = tail.load(std::memory_order_relaxed);
                const std::uint64_t h = head.load(std::memory_order_acquire);
                if (h == t) {
                    if (stopWriter.load(std::memory_order_acquire) && head.load(std::memory_order_acquire) == t) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                const std::uint64_t ch = static_cast<std::uint64_t>(channels);
                std::uint64_t n = std::min<std::uint64_t>(h - t, 65536 * ch);
                const std::uint64_t frames = n / ch;
                for (auto& p : planes) p.resize(frames);
                for (std::uint64_t i = 0; i < frames; ++i)
                    for (std::uint64_t c = 0; c < ch; ++c) planes[c][i] = ring[(t + i * ch + c) & mask];
                tail.store(t + frames * ch, std::memory_order_release);
                for (std::size_t c = 0; c < planes.size(); ++c)
                    writers[c].Write(planes[c].data(), static_cast<std::int64_t>(frames));
            }
        } catch (...) {
            writerError = std::current_exception();
            writeFailed = true;
            // Keep draining so the device never sees a full ring; the samples are lost.
            while (!stopWriter.load(std::memory_order_acquire)) {
                tail.store(head.load(std::memory_order_acquire), std::memory_order_release);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
};

// ---- Transport

Transport::Transport() = default;

Transport::~Transport() {
    try {
        Stop();
        if (rec_) FinishRecording();
    } catch (...) {
    }
}

void Transport::StartDevice() {
    std::function<std::int64_t(float*, std::int64_t)> pull;
    std::function<void(const float*, std::int64_t)> push;
    int rate = 0, channels = 0;
    if (play_) {
        auto p = play_;
        p->ResetLog();
        pull = [p](float* out, std::int64_t frames) { return p->Pull(out, frames); };
        rate = p->rate;
        channels = p->channels;
    } else {
        auto r = rec_;
        push = [r](const float* in, std::int64_t frames) { r->Push(in, frames); };
        rate = r->rate;
        channels = r->channels;
    }
    if (!device_->Start(rate, channels, std::move(pull), std::move(push)))
        Raise(err::DeviceIO, "The sound card could not be started");
}

std::int64_t Transport::FramesHeard() const {
    if (const auto* clock = dynamic_cast<const ListenerClock*>(device_.get())) return clock->FramesHeard();
    return play_ ? play_->devFrames.load(std::memory_order_relaxed) : 0;
}

void Transport::Play(std::shared_ptr<AudioDevice> device, int rate, std::vector<TrackPtr> tracks,
                     const PlayPlan& plan) {
    Stop();
    if (tracks.empty()) Raise(err::InvalidCall, "There is no audio to play");
    auto p = std::make_shared<PlayState>();
    p->rate = rate;
    p->channels = static_cast<int>(tracks.size());
    p->plan = plan;
    const std::int64_t length = tracks[0]->Length();
    p->plan.end = std::clamp<std::int64_t>(plan.end, 0, length);
    p->plan.start = std::clamp<std::int64_t>(plan.start, 0, p->plan.end);
    p->plan.loopStart = std::clamp<std::int64_t>(plan.loopStart, 0, p->plan.end);
    p->plan.loopEnd = std::clamp<std::int64_t>(plan.loopEnd, p->plan.loopStart, p->plan.end);
    // A loop section lies ahead only when the play head has not passed it.
    p->looping = plan.loopCount >= 0 && p->plan.loopEnd > p->plan.loopStart && p->plan.start < p->plan.loopEnd;
    p->pos = p->plan.start;
    p->tracks = std::move(tracks);
    p->scratch.assign(p->tracks.size(), std::vector<float>(PlayState::kChunk));
    p->sources.assign(p->tracks.size(), nullptr);
    p->PreparePins();
    play_ = p;
    device_ = std::move(device);
    lastPosition_ = -1;
    p->StartPrefetch();
    // A moment for the first pieces, so a file at hand is heard from the first frame the card
    // takes; from a slow share the card plays silence until they land.
    {
        std::unique_lock lock(p->firstMutex);
        p->firstReadCv.wait_for(lock, std::chrono::milliseconds(15),
                                [&] { return p->firstRead.load(std::memory_order_acquire); });
    }
    try {
        StartDevice();
    } catch (...) {
        p->StopPrefetch();
        play_.reset();
        device_.reset();
        throw;
    }
    mode_ = Mode::Playing;
}

void Transport::Pause() {
    if (mode_ != Mode::Playing) return;
    // What the card held but had not played yet is gone: go on from what was heard, also when
    // all was handed over and the card was playing out its last frames.
    const std::int64_t heard = play_->Heard(FramesHeard());
    device_->Stop();
    play_->pos = heard;
    if (heard < play_->plan.end) play_->ended = false;
    mode_ = Mode::Paused;
}

void Transport::Resume() {
    if (mode_ != Mode::Paused) return;
    if (play_->ended) {
        Stop();
        return;
    }
    StartDevice();
    mode_ = Mode::Playing;
}

void Transport::Stop() {
    if (device_) device_->Stop();
    if (mode_ == Mode::Recording) {
        mode_ = Mode::Idle; // the recording waits in rec_ for FinishRecording
        return;
    }
    device_.reset();
    if (play_) play_->StopPrefetch();
    play_.reset();
    mode_ = Mode::Idle;
}

void Transport::Record(std::shared_ptr<AudioDevice> device, int rate, int channels, std::shared_ptr<WorkFile> work,
                       std::int64_t at, std::int64_t replaceTo) {
    Stop();
    if (rec_) FinishRecording();
    if (channels <= 0) Raise(err::InvalidCall, "There is no document to record into");
    auto r = std::make_shared<RecordState>();
    r->rate = rate;
    r->channels = channels;
    r->at = at;
    recordAt_ = at;
    recordTo_ = std::max(at, replaceTo);
    r->ring.assign(RecordState::kRingSamples, 0.0f);
    r->mask = RecordState::kRingSamples - 1;
    for (int c = 0; c < channels; ++c) r->writers.emplace_back(work);
    rec_ = r;
    device_ = std::move(device);
    lastPosition_ = -1;
    r->writer = std::thread([r] { r->WriterLoop(); });
    try {
        StartDevice();
    } catch (...) {
        r->stopWriter = true;
        r->writer.join();
        rec_.reset();
        device_.reset();
        throw;
    }
    mode_ = Mode::Recording;
}

std::vector<TrackPtr> Transport::FinishRecording() {
    if (!rec_) return {};
    if (device_) device_->Stop();
    device_.reset();
    mode_ = Mode::Idle;
    auto r = std::move(rec_);
    r->stopWriter = true;
    if (r->writer.joinable()) r->writer.join();
    std::vector<TrackPtr> out;
    std::int64_t shortest = -1;
    for (auto& w : r->writers) {
        out.push_back(Track::FromBlocks(w.Finish(!r->writerError)));
        shortest = shortest < 0 ? out.back()->Length() : std::min(shortest, out.back()->Length());
    }
    // After a failed write the channels may have got unequally far: keep what all of them hold.
    for (auto& t : out)
        if (t->Length() > shortest) t = t->Slice(0, shortest);
    if (r->writerError && shortest <= 0) std::rethrow_exception(r->writerError);
    return out;
}

std::int64_t Transport::Position() const {
    if (play_) return mode_ == Mode::Playing ? play_->Heard(FramesHeard()) : play_->pos.load(std::memory_order_relaxed);
    if (rec_) return rec_->at + rec_->recorded.load(std::memory_order_relaxed);
    return 0;
}

std::int64_t Transport::RecordedFrames() const { return rec_ ? rec_->recorded.load() : 0; }
std::int64_t Transport::LostFrames() const { return rec_ ? rec_->lost.load() : 0; }

TransportNews Transport::Pump() {
    TransportNews n;
    if (mode_ == Mode::Idle || mode_ == Mode::Paused) {
        n.position = Position();
        return n;
    }
    n.running = true;
    n.position = Position();
    n.moved = n.position != lastPosition_;
    lastPosition_ = n.position;
    auto* slots = play_ ? play_->peaks : rec_->peaks;
    n.peak[0] = TakePeak(slots[0]);
    n.peak[1] = TakePeak(slots[1]);
    n.haveLevels = true;
    if (play_ && play_->ended.load(std::memory_order_acquire)) {
        if (device_->Running()) return n; // the card still plays what it holds
        n.position = play_->plan.end;
        n.moved = n.position != lastPosition_ || n.moved;
        lastPosition_ = n.position;
        n.ended = true;
        n.running = false;
        Stop();
    } else if (rec_ && rec_->writeFailed.load()) {
        n.failed = true;
        n.running = false;
        n.error = "The recording stopped: its work file could not be written";
        device_->Stop();
        mode_ = Mode::Idle;
    } else if (!device_->Running()) {
        n.failed = true;
        n.running = false;
        n.error = "The sound card stopped unexpectedly";
        if (const std::string why = device_->Failure(); !why.empty()) n.error += ": " + why;
        if (mode_ == Mode::Recording) device_->Stop();
        else Stop();
        mode_ = Mode::Idle;
    }
    return n;
}

} // namespace platform::audio
