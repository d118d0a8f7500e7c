#include "platform/mmio/Journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mmio {

namespace {

// The pieces a disk writes whole: a power cut or a killed write leaves each of them as it
// was or as one write of the change made it.
constexpr std::uint64_t kSector = 512;

// The record's closing words, the last bytes of the file, starting at a sector so that the
// disk writes them whole: the magic, where the record starts (the file's length after the
// change), its length, the file's length and time before the change, a checksum of the
// record, the layout, and a checksum of these words. The first byte is no character of a
// chunk id, so that no reader takes them for a chunk.
constexpr std::string_view kMagic{"\xFF"
                                  "bvr-save-record",
                                  16};
constexpr std::size_t kFooter = 16 + 8 * 8;
constexpr std::uint64_t kLayout = 1;
// The record's first words: an id no reader knows and a size that runs past the end of the
// file, so that a reader walking chunks beyond the RIFF chunk stops there.
constexpr std::string_view kBodyId{"\0bvr\xFF\xFF\xFF\xFF", 8};
// More than any change of ours records.
constexpr std::uint64_t kMaxRecord = 512u << 20;

void Put64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint64_t Get64(std::string_view s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Enough to tell a record the disk kept whole from one it kept in part; taken in pieces.
// Words in the machine's order: a record is read where it was written.
class Checksum {
public:
    void Add(std::string_view s) {
        size_ += s.size();
        while (!s.empty() && carried_ > 0 && carried_ < 8) {
            carry_[carried_++] = s.front();
            s.remove_prefix(1);
            if (carried_ == 8) {
                Word(carry_);
                carried_ = 0;
            }
        }
        for (; s.size() >= 8; s.remove_prefix(8))
            Word(s.data());
        for (const char c : s)
            carry_[carried_++] = c;
    }
    std::uint64_t Value() const {
        std::uint64_t h = h_;
        for (std::size_t i = 0; i < carried_; ++i) {
            h = (h ^ static_cast<unsigned char>(carry_[i])) * 0xC4CEB9FE1A85EC53ull;
            h ^= h >> 29;
        }
        return (h ^ size_) * 0xFF51AFD7ED558CCDull;
    }

private:
    void Word(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h_ = (h_ ^ w) * 0xFF51AFD7ED558CCDull;
        h_ ^= h_ >> 32;
    }
    std::uint64_t h_ = 0x9E3779B97F4A7C15ull, size_ = 0;
    char carry_[8] = {};
    std::size_t carried_ = 0;
};

std::uint64_t Sum(std::string_view s) {
    Checksum c;
    c.Add(s);
    return c.Value();
}

// What a change of a file's other chunks leaves alone: its format chunk and its audio, found
// where the readers find them, as far as `end` (where the record starts). Everything else of
// the file up to `end` is what a record may hold the old bytes of and put back.
struct Kept {
    AudioPlace place;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t floor = 0;    // no take-back cuts the file shorter
    std::uint64_t eligible = 0; // the bytes up to `end` outside the ranges
    bool Touches(std::uint64_t from, std::uint64_t to) const {
        for (const auto& [a, b] : ranges)
            if (from < b && a < to) return true;
        return false;
    }
};

Kept KeptOf(const AudioPlace& place, std::uint64_t end) {
    Kept k;
    k.place = place;
    auto keep = [&](std::uint64_t from, std::uint64_t to) {
        to = std::min(to, end);
        if (from >= to) return;
        k.ranges.emplace_back(from, to);
        k.floor = std::max(k.floor, to);
    };
    if (place.fmtTo > place.fmtFrom) keep(place.fmtFrom, place.fmtTo);
    // A data chunk that holds no audio is only a header, which a save may retire.
    if (place.dataTo > place.dataFrom + 8) keep(place.dataFrom, place.dataTo);
    std::uint64_t kept = 0;
    for (const auto& [from, to] : k.ranges)
        kept += to - from;
    k.eligible = end - std::min(end, kept);
    return k;
}

// The most a record can hold: the old bytes of what it replaced and, for each write, the
// words that place it and a checksum of each piece; all of them outside what is kept.
std::uint64_t MaxRecord(const Kept& k) {
    return std::min(kMaxRecord, (1u << 20) + 16 * k.eligible);
}

// Where a change may leave a piece of the file in between: every sector's start and the ends
// of every write of it. Within one piece each write either writes all of it or none.
class Cuts {
public:
    explicit Cuts(std::vector<std::uint64_t> bounds) : bounds_(std::move(bounds)) {
        std::sort(bounds_.begin(), bounds_.end());
        bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    }
    // The end of the piece that starts at `p`, not beyond `end`.
    std::uint64_t Next(std::uint64_t p, std::uint64_t end) const {
        std::uint64_t n = (p / kSector + 1) * kSector;
        const auto it = std::upper_bound(bounds_.begin(), bounds_.end(), p);
        if (it != bounds_.end()) n = std::min(n, *it);
        return std::min(n, end);
    }

private:
    std::vector<std::uint64_t> bounds_;
};

struct Piece {
    std::uint64_t from, to, sum;
    bool operator<(const Piece& o) const {
        return from != o.from ? from < o.from : to != o.to ? to < o.to : sum < o.sum;
    }
};

// The closing words.
struct Footer {
    std::uint64_t start = 0, length = 0, oldLength = 0, sum = 0;
    struct timespec oldTime {};
};

// What a record says: the old bytes of each range the change replaced, and a checksum of
// each piece of each write, so that it is taken back only where the file holds what the
// change could have left.
struct Parsed {
    std::uint64_t oldLength = 0, newLength = 0;
    std::vector<PutBack> entries; // sorted, none overlapping; the bytes within the record
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // what each write covers
    std::vector<Piece> written;                                    // sorted
    std::vector<std::uint64_t> bounds;
};

// Entries and writes of no length are no change's: a record that holds one is refused.
std::optional<Parsed> Parse(std::string_view s, std::uint64_t oldLength, std::uint64_t newLength) {
    if (s.size() < kBodyId.size() + 8 || s.substr(0, kBodyId.size()) != kBodyId)
        return std::nullopt;
    Parsed p;
    p.oldLength = oldLength;
    p.newLength = newLength;
    std::size_t at = kBodyId.size();
    const std::uint64_t count = Get64(s, at);
    at += 8;
    if (count > (s.size() - at) / 17) return std::nullopt;
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (s.size() - at < 16) return std::nullopt;
        const std::uint64_t offset = Get64(s, at), n = Get64(s, at + 8);
        at += 16;
        // What it puts back lies within the file as it was, each range behind the one before:
        // ranges that overlap would put back two different olds of one byte.
        if (n == 0 || n > s.size() - at || offset > oldLength || n > oldLength - offset ||
            offset < end)
            return std::nullopt;
        p.entries.push_back({offset, at, static_cast<std::size_t>(n)});
        at += static_cast<std::size_t>(n);
        end = offset + n;
    }
    if (s.size() - at < 8) return std::nullopt;
    const std::uint64_t writes = Get64(s, at);
    at += 8;
    if (writes > (s.size() - at) / 24) return std::nullopt;
    p.bounds.push_back(oldLength);
    for (std::uint64_t i = 0; i < writes; ++i, at += 16) {
        const std::uint64_t offset = Get64(s, at), n = Get64(s, at + 8);
        if (n == 0 || offset > newLength || n > newLength - offset) return std::nullopt;
        p.extents.emplace_back(offset, offset + n);
        p.bounds.push_back(offset);
        p.bounds.push_back(offset + n);
    }
    const Cuts cuts(p.bounds);
    for (const auto& [from, to] : p.extents) {
        for (std::uint64_t q = from; q < to;) {
            if (s.size() - at < 8) return std::nullopt;
            const std::uint64_t next = cuts.Next(q, to);
            p.written.push_back({q, next, Get64(s, at)});
            at += 8;
            q = next;
        }
    }
    if (at != s.size()) return std::nullopt;
    std::sort(p.written.begin(), p.written.end());
    return p;
}

// Why a read of the file failed: the system's reason, or this one, when the file ends
// before bytes its length promised (another program cut it meanwhile).
constexpr int kShortRead = -1;

// Reads n bytes at `at` as the disk holds them: 0, or why not.
int ReadWhole(File& f, std::uint64_t at, char* out, std::size_t n) {
    errno = 0;
    const std::int64_t got = f.ReadUnstaged(at, out, static_cast<std::int64_t>(n));
    if (got == static_cast<std::int64_t>(n)) return 0;
    return got < 0 ? (errno != 0 ? errno : EIO) : kShortRead;
}

// Calls `each(from, to, bytes)` for every piece of [from, to) of the file as the disk holds
// it, reading a megabyte at a time; false when `each` says no, or when the file cannot be
// read (`error` says why).
template <typename Each>
bool ForEachPiece(File& f, const Cuts& cuts, std::uint64_t from, std::uint64_t to, int& error,
                  Each each) {
    std::string buf;
    for (std::uint64_t p = from; p < to;) {
        // A megabyte and more, so that it holds whole pieces (none longer than a sector).
        const std::uint64_t end = std::min(to, p + (1u << 20) + kSector);
        buf.resize(static_cast<std::size_t>(end - p));
        if ((error = ReadWhole(f, p, buf.data(), buf.size())) != 0) return false;
        const std::uint64_t base = p;
        for (std::uint64_t q = cuts.Next(p, to); q <= end; q = cuts.Next(p, to)) {
            if (!each(p, q, buf.data() + (p - base))) return false;
            p = q;
            if (p == to) break;
        }
    }
    return true;
}

enum class Fit { No, Old, Yes };

// Whether the file holds what the change could have left: in what it replaced, each piece
// old or as one of its writes made it; behind the old end, up to the record, each piece as
// one of its writes made it or zeros (a write the disk did not keep). Old when it holds
// exactly what was there before, and zeros behind it.
Fit Fits(File& f, const Parsed& p, std::string_view held, int& error) {
    const Cuts cuts(p.bounds);
    bool old = true;
    auto written = [&](std::uint64_t from, std::uint64_t to, const char* bytes) {
        const Piece key{from, to,
                        Sum(std::string_view(bytes, static_cast<std::size_t>(to - from)))};
        return std::binary_search(p.written.begin(), p.written.end(), key);
    };
    for (const PutBack& entry : p.entries) {
        const std::uint64_t offset = entry.at;
        const std::string_view was = held.substr(entry.from, entry.length);
        const bool ok =
            ForEachPiece(f, cuts, offset, offset + was.size(), error,
                         [&](std::uint64_t from, std::uint64_t to, const char* bytes) {
                             const std::size_t n = static_cast<std::size_t>(to - from);
                             if (std::memcmp(bytes, was.data() + (from - offset), n) == 0)
                                 return true;
                             old = false;
                             return written(from, to, bytes);
                         });
        if (!ok) return Fit::No;
    }
    const bool ok =
        ForEachPiece(f, cuts, p.oldLength, p.newLength, error,
                     [&](std::uint64_t from, std::uint64_t to, const char* bytes) {
                         if (std::all_of(bytes, bytes + (to - from), [](char c) { return c == 0; }))
                             return true;
                         old = false;
                         return written(from, to, bytes);
                     });
    return !ok ? Fit::No : old ? Fit::Old : Fit::Yes;
}

// Whether [from, to) of the file holds zeros only; false when it cannot be read.
bool Zeros(File& f, std::uint64_t from, std::uint64_t to, bool& zeros, int& error) {
    const Cuts cuts(std::vector<std::uint64_t>{});
    zeros = true;
    return ForEachPiece(f, cuts, from, to, error,
                        [&](std::uint64_t a, std::uint64_t b, const char* bytes) {
                            zeros =
                                std::all_of(bytes, bytes + (b - a), [](char c) { return c == 0; });
                            return zeros;
                        }) ||
           error == 0;
}

// The checksum of [from, from + n) of the file as the disk holds it, a megabyte at a time:
// 0, or why it cannot be read.
int SumOf(File& f, std::uint64_t from, std::uint64_t n, std::uint64_t& sum) {
    Checksum c;
    std::string buf;
    for (std::uint64_t done = 0; done < n;) {
        buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(n - done, 1u << 20)));
        if (const int e = ReadWhole(f, from + done, buf.data(), buf.size())) return e;
        c.Add(buf);
        done += buf.size();
    }
    sum = c.Value();
    return 0;
}

std::optional<Footer> ParseFooter(std::string_view s) {
    if (s.size() != kFooter || s.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    if (Sum(s.substr(0, kFooter - 8)) != Get64(s, kFooter - 8) || Get64(s, 64) != kLayout)
        return std::nullopt;
    Footer f;
    f.start = Get64(s, 16);
    f.length = Get64(s, 24);
    f.oldLength = Get64(s, 32);
    f.oldTime.tv_sec = static_cast<time_t>(Get64(s, 40));
    f.oldTime.tv_nsec = static_cast<long>(Get64(s, 48) % 1000000000u);
    f.sum = Get64(s, 56);
    return f;
}

std::string FooterBytes(const Footer& f) {
    std::string s(kMagic);
    Put64(s, f.start);
    Put64(s, f.length);
    Put64(s, f.oldLength);
    Put64(s, static_cast<std::uint64_t>(f.oldTime.tv_sec));
    Put64(s, static_cast<std::uint64_t>(f.oldTime.tv_nsec));
    Put64(s, f.sum);
    Put64(s, kLayout);
    Put64(s, Sum(s));
    return s;
}

// What the take-back does to a file: put back these bytes, cut the file at this length, and
// give it back its time when it is then as it was before the change.
struct Plan {
    bool record = false; // the file ends in a record that is obeyed
    std::uint64_t cutAt = 0;
    std::string held; // the record, which holds the old bytes put back
    std::vector<PutBack> putBack;
    std::optional<struct timespec> time;
    int error = 0; // the file could not be read
};

// The format chunk and the audio as far as `end`, to compare one reading of the file with
// another: a data chunk with no audio is a header a save may retire, and counts as none.
AudioPlace Within(AudioPlace a, std::uint64_t end) {
    a.fmtFrom = std::min(a.fmtFrom, end);
    a.fmtTo = std::min(a.fmtTo, end);
    a.dataTo = std::min(a.dataTo, end);
    a.dataFrom = std::min(a.dataFrom, end);
    if (a.dataTo <= a.dataFrom + 8) a.dataFrom = a.dataTo = 0;
    return a;
}

// Whether carrying the plan out keeps what a change of the file's other chunks never
// touches: nothing put back inside the format chunk or the audio, the file cut no shorter
// than their end, and both read where they read on the disk now.
bool KeepsAudio(File& f, const Kept& kept, std::uint64_t end, Plan& plan) {
    if (plan.cutAt < kept.floor) return false;
    for (const PutBack& b : plan.putBack)
        if (kept.Touches(b.at, b.at + b.length)) return false;
    f.ViewAs(plan.cutAt, std::move(plan.held), plan.putBack);
    const AudioPlace view = Within(f.FindAudio(), end);
    plan.held = f.ViewDisk();
    return view == Within(kept.place, end);
}

// The plan for the file as it is now. A record is obeyed only when its closing words pass
// their checksum, it fits where a change of this file could have put it and is no longer
// than such a change could make (its checksum is worked out a megabyte at a time before any
// of it is kept), and carrying it out keeps the format chunk and the audio; otherwise the
// plan leaves the file as it is.
Plan Assess(File& f) {
    Plan plan;
    const std::uint64_t length = f.Size();
    plan.cutAt = length;
    if (!MayEndInRecord(length)) return plan;
    std::string foot(kFooter, '\0');
    const std::uint64_t closing = length - kFooter;
    if ((plan.error = ReadWhole(f, closing, foot.data(), kFooter)) != 0) return plan;
    // Where the record starts is behind the file as it was, and its words fit in front of the
    // closing ones, in the sector before them at most.
    const std::optional<Footer> ft = ParseFooter(foot);
    if (!ft || ft->oldLength > ft->start || ft->start > closing ||
        ft->length > closing - ft->start || closing - (ft->start + ft->length) >= kSector)
        return plan;
    // Only a WAVE file's other chunks are ever changed so.
    const Kept kept = KeptOf(f.FindAudio(), ft->start);
    if (!kept.place.wave || ft->length > MaxRecord(kept)) return plan;
    std::uint64_t sum = 0;
    if ((plan.error = SumOf(f, ft->start, ft->length, sum)) != 0) return plan;
    Plan take;
    take.record = true;
    take.cutAt = ft->start;
    if (sum != ft->sum) {
        // Torn: the change never began, since it begins only once its record is whole on the
        // disk. Behind the old end lie only the zeros in front of the record.
        bool zeros = false;
        if (!Zeros(f, ft->oldLength, ft->start, zeros, plan.error)) return plan;
        if (zeros) {
            take.cutAt = ft->oldLength;
            take.time = ft->oldTime;
        }
    } else {
        take.held.resize(static_cast<std::size_t>(ft->length));
        if ((plan.error = ReadWhole(f, ft->start, take.held.data(), take.held.size())) != 0)
            return plan;
        const std::optional<Parsed> p = Parse(take.held, ft->oldLength, ft->start);
        if (Sum(take.held) != ft->sum || !p) return plan;
        for (const auto& [from, to] : p->extents)
            if (kept.Touches(from, to)) return plan;
        const Fit fit = Fits(f, *p, take.held, plan.error);
        if (plan.error != 0) return plan;
        // The file no longer fits (someone else changed it since): only the record goes.
        if (fit != Fit::No) {
            take.cutAt = ft->oldLength;
            take.time = ft->oldTime;
            if (fit == Fit::Yes) take.putBack = p->entries;
        }
    }
    if (!KeepsAudio(f, kept, ft->start, take)) return plan;
    if (take.putBack.empty()) take.held.clear();
    return take;
}

// Puts the plan into the file and flushes it.
bool Carry(File& f, const Plan& plan) {
    for (const PutBack& b : plan.putBack)
        if (!f.WriteAt(b.at, plan.held.data() + b.from, static_cast<std::int64_t>(b.length)))
            return false;
    if (f.Size() != plan.cutAt && !f.Truncate(plan.cutAt)) return false;
    if (plan.time) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *plan.time};
        ::futimens(f.Descriptor(), times);
    }
    return f.Flush();
}

// The ranges of the file that the staged writes replace, sorted, none overlapping another.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Replaced(const File& f) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges, out;
    const std::uint64_t old = f.UnstagedSize();
    for (const File::StagedWrite& w : f.Staged()) {
        const std::uint64_t to = std::min(old, w.End());
        if (w.offset < to) ranges.emplace_back(w.offset, to);
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& [from, to] : ranges) {
        if (!out.empty() && from <= out.back().second)
            out.back().second = std::max(out.back().second, to);
        else
            out.emplace_back(from, to);
    }
    return out;
}

// The checksum of what a staged write puts into [from, to), a piece of it.
std::uint64_t WrittenSum(const File::StagedWrite& w, std::uint64_t from, std::uint64_t to) {
    static const char zeros[kSector] = {};
    static const std::uint64_t zeroSector = Sum(std::string_view(zeros, kSector));
    const std::uint64_t bytesEnd = w.offset + w.bytes.size();
    if (from >= bytesEnd && to - from == kSector) return zeroSector;
    Checksum c;
    if (from < bytesEnd)
        c.Add(std::string_view(w.bytes).substr(
            static_cast<std::size_t>(from - w.offset),
            static_cast<std::size_t>(std::min(to, bytesEnd) - from)));
    if (to > bytesEnd)
        c.Add(std::string_view(zeros, static_cast<std::size_t>(to - std::max(from, bytesEnd))));
    return c.Value();
}

// The record of the staged change, built in `old.held`: the old bytes of each range it
// replaces, read from the file (and put back from there should the change fail), then the
// place of each write and the checksums of what it puts into each piece. False, with why,
// when the file cannot be read.
bool BuildRecord(File& f, Plan& old, int& error) {
    std::string& s = old.held;
    s.assign(kBodyId);
    const auto ranges = Replaced(f);
    Put64(s, ranges.size());
    for (const auto& [from, to] : ranges) {
        Put64(s, from);
        Put64(s, to - from);
        const std::size_t at = s.size(), n = static_cast<std::size_t>(to - from);
        s.resize(at + n);
        if ((error = ReadWhole(f, from, s.data() + at, n)) != 0) return false;
        old.putBack.push_back({from, at, n});
    }
    Put64(s, f.Staged().size());
    std::vector<std::uint64_t> bounds{f.UnstagedSize()};
    for (const File::StagedWrite& w : f.Staged()) {
        Put64(s, w.offset);
        Put64(s, w.End() - w.offset);
        bounds.push_back(w.offset);
        bounds.push_back(w.End());
    }
    const Cuts cuts(std::move(bounds));
    for (const File::StagedWrite& w : f.Staged()) {
        for (std::uint64_t p = w.offset; p < w.End();) {
            const std::uint64_t q = cuts.Next(p, w.End());
            Put64(s, WrittenSum(w, p, q));
            p = q;
        }
    }
    return true;
}

std::string Reason(int e) {
    if (e == kShortRead) return "the file was cut shorter while it was read";
    return e == 0 ? "an unknown failure" : std::strerror(e);
}

} // namespace

std::uint64_t JournalChecksum(std::string_view bytes) {
    return Sum(bytes);
}

bool MayEndInRecord(std::uint64_t length) {
    return length >= kSector + kFooter && (length - kFooter) % kSector == 0;
}

namespace {

bool LockUntil(File& f, std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (::flock(f.Descriptor(), LOCK_EX | LOCK_NB) == 0) return true;
        // A file system without locks: nothing to wait for.
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

constexpr std::chrono::seconds kLockWait = kWaitLimit;

} // namespace

bool LockForChange(File& f) {
    return LockUntil(f, std::chrono::steady_clock::now() + kLockWait);
}

std::unique_ptr<File> OpenForChange(const std::string& path, Hold& how) {
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // Another program's lease counts as its lock: let go of within the same limit.
        int error = MMSYSERR_NOERROR;
        std::unique_ptr<File> f = File::Open(path, OpenMode::ReadWrite, &error, until);
        how = error == MMIOERR_SHARINGVIOLATION ? Hold::Busy : Hold::CannotOpen;
        if (!f) return nullptr;
        how = Hold::Busy;
        if (!LockUntil(*f, until)) return nullptr;
        struct stat held {}, there {};
        how = Hold::CannotOpen;
        if (::fstat(f->Descriptor(), &held) != 0 || !f->Reread()) return nullptr;
        if (::stat(path.c_str(), &there) == 0 && there.st_dev == held.st_dev &&
            there.st_ino == held.st_ino) {
            how = Hold::Held;
            return f;
        }
        // Another file was put in its place while this one waited: that one is changed.
        how = Hold::Busy;
        if (std::chrono::steady_clock::now() >= until) return nullptr;
    }
}

Pending PendingView(File& f) {
    Plan plan = Assess(f);
    Pending v;
    v.length = plan.cutAt;
    v.held = std::move(plan.held);
    v.putBack = std::move(plan.putBack);
    return v;
}

bool RollBackInterrupted(File& f, std::string& why) {
    const Plan plan = Assess(f);
    if (plan.error != 0) {
        why = Reason(plan.error);
        return false;
    }
    if (!plan.record) return true;
    if (!Carry(f, plan)) {
        why = Reason(errno);
        return false;
    }
    return true;
}

void RollBackInterrupted(const std::string& path) {
    struct stat st {};
    // The common case, decided by the length alone: no record.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !MayEndInRecord(static_cast<std::uint64_t>(st.st_size)))
        return;
    Hold how = Hold::CannotOpen;
    const std::unique_ptr<File> f = OpenForChange(path, how);
    if (!f) return;
    std::string why;
    RollBackInterrupted(*f, why);
}

bool CommitStaged(File& f, std::string& why) {
    if (f.Staged().empty()) return f.ApplyStaged();
    auto fail = [&](int e) {
        why = Reason(e);
        return false;
    };
    const std::uint64_t oldLength = f.UnstagedSize();
    // Behind everything the file holds, before the change and after it.
    const std::uint64_t start = std::max(oldLength, f.Size());
    struct stat st {};
    if (::fstat(f.Descriptor(), &st) != 0) return fail(errno);
    const AudioPlace after = f.FindAudio();
    Plan old;
    old.cutAt = oldLength;
    old.time = st.st_mtim;
    int error = 0;
    if (!BuildRecord(f, old, error)) return fail(error);
    const std::string& record = old.held;
    const std::vector<File::StagedWrite> writes = f.TakeStaged();
    // What the record may touch, as its reader will work it out: a change that writes the
    // format chunk or the audio, or moves where they are read, would not be obeyed.
    const Kept kept = KeptOf(f.FindAudio(), start);
    bool touches = !kept.place.wave || Within(after, start) != Within(kept.place, start);
    for (const File::StagedWrite& w : writes)
        touches = touches || kept.Touches(w.offset, w.End());
    if (touches) {
        why = "the change would write the format or the audio";
        return false;
    }
    if (record.size() > MaxRecord(kept)) {
        why = "the change is larger than a save may make";
        return false;
    }
    Footer ft;
    ft.start = start;
    ft.length = record.size();
    ft.oldLength = oldLength;
    ft.oldTime = st.st_mtim;
    ft.sum = Sum(record);
    const std::uint64_t closing = (start + record.size() + kSector - 1) / kSector * kSector;
    const std::string footer = FooterBytes(ft);
    // Nothing of the file has changed yet: it is cut back to its old length and time. A disk
    // that kept the closing words but not the rest holds a torn record, cut away the same way.
    auto refuse = [&] {
        const int e = errno;
        Plan none;
        none.cutAt = old.cutAt;
        none.time = old.time;
        Carry(f, none);
        return fail(e);
    };
    // The closing words first: a record the disk kept only in part is then known as ours.
    if (!f.WriteAt(closing, footer.data(), static_cast<std::int64_t>(footer.size())) || !f.Flush())
        return refuse();
    if (!f.WriteAt(start, record.data(), static_cast<std::int64_t>(record.size())) || !f.Flush())
        return refuse();
    // From here on the next open puts back what cannot be put back now.
    auto putBack = [&] {
        const int e = errno;
        Carry(f, old);
        return fail(e);
    };
    for (const File::StagedWrite& w : writes) {
        if (!f.WriteAt(w.offset, w.bytes.data(), static_cast<std::int64_t>(w.bytes.size())) ||
            !f.WriteZerosAt(w.offset + w.bytes.size(), w.zeros))
            return putBack();
    }
    if (!f.Flush() || !f.Truncate(start) || !f.Flush()) return putBack();
    return true;
}

} // namespace platform::mmio
