#include "platform/mmio/Journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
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
// More than any change of ours records, and what reading one may hold at most: the record and
// the places of its entries and writes.
constexpr std::uint64_t kMaxRecord = 48u << 20;
// More than any change of ours grows the file by.
constexpr std::uint64_t kMaxGrowth = 64u << 20;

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

// What reading a record costs in memory: the record itself and, for each entry and each
// write, what keeps its place (a write's place, its two bounds, and their copy among the
// cuts). Within kMaxRecord whatever the record says, so that no open of a file, however it
// was made, holds more.
constexpr std::uint64_t kEntryCost = sizeof(PutBack), kWriteCost = 24 + 2 * 2 * 8;
bool Affordable(std::uint64_t length, std::uint64_t entries, std::uint64_t writes) {
    return length <= kMaxRecord && entries <= kMaxRecord / kEntryCost &&
           writes <= kMaxRecord / kWriteCost &&
           length + entries * kEntryCost + writes * kWriteCost <= kMaxRecord;
}

// How far a change of ours grows a file: no further than its writes reach, and each piece of a
// write, a sector at most, costs its record a checksum. Bounding the growth by the record
// bounds what a take-back reads behind the old end.
bool GrowthFits(std::uint64_t growth, std::uint64_t recordLength) {
    return growth <= kMaxGrowth && growth / (kSector / 8) <= recordLength;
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

// The closing words.
struct Footer {
    std::uint64_t start = 0, length = 0, oldLength = 0, sum = 0;
    struct timespec oldTime {};
};

// One write of the change: what it covers, and where in the record the checksums of its
// pieces start. Writes never overlap, so that the pieces within one are cut only at sectors
// and at the file's old end.
struct Written {
    std::uint64_t from, to;
    std::size_t sums;
};
static_assert(sizeof(Written) <= 24, "a write's place costs what Affordable counts");

// The pieces [from, p) of a write starting at `from` holds before `p`, a piece start.
std::uint64_t PiecesBefore(std::uint64_t from, std::uint64_t p, std::uint64_t oldLength) {
    const bool oldEndCuts = oldLength % kSector != 0 && from < oldLength && oldLength <= p;
    return p / kSector - from / kSector + (oldEndCuts ? 1 : 0);
}

// What a record says: the old bytes of each range the change replaced, and a checksum of
// each piece of each write, so that it is taken back only where the file holds what the
// change could have left.
struct Parsed {
    std::uint64_t oldLength = 0, newLength = 0;
    std::vector<PutBack> entries; // sorted, none touching another; the bytes within the record
    std::vector<Written> writes;  // sorted, none overlapping another
    std::vector<std::uint64_t> bounds;
    // The checksum the record gives of the piece [from, to), when a write made such a piece.
    std::optional<std::uint64_t> SumOf(std::string_view record, std::uint64_t from, std::uint64_t to) const {
        auto it = std::upper_bound(writes.begin(), writes.end(), from,
                                   [](std::uint64_t p, const Written& w) { return p < w.from; });
        if (it == writes.begin()) return std::nullopt;
        const Written& w = *--it;
        if (to > w.to) return std::nullopt;
        std::uint64_t end = std::min(w.to, (from / kSector + 1) * kSector);
        if (from < oldLength) end = std::min(end, oldLength);
        const bool starts = from == w.from || from % kSector == 0 || from == oldLength;
        if (!starts || end != to) return std::nullopt;
        return Get64(record, w.sums + 8 * static_cast<std::size_t>(PiecesBefore(w.from, from, oldLength)));
    }
};

// Entries and writes of no length are no change's, nor are entries that repeat or overlap
// or writes that overlap: a record that holds one is refused. Nothing is kept before the
// record is known to be affordable.
std::optional<Parsed> Parse(std::string_view s, std::uint64_t oldLength, std::uint64_t newLength) {
    if (s.size() < kBodyId.size() + 8 || s.substr(0, kBodyId.size()) != kBodyId)
        return std::nullopt;
    std::size_t at = kBodyId.size();
    const std::uint64_t count = Get64(s, at);
    at += 8;
    if (count > (s.size() - at) / 17) return std::nullopt;
    // The entries first, only walked, to find where the writes begin.
    std::size_t writesAt = at;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (s.size() - writesAt < 16) return std::nullopt;
        const std::uint64_t n = Get64(s, writesAt + 8);
        if (n == 0 || n > s.size() - writesAt - 16) return std::nullopt;
        writesAt += 16 + static_cast<std::size_t>(n);
    }
    if (s.size() - writesAt < 8) return std::nullopt;
    const std::uint64_t writes = Get64(s, writesAt);
    if (writes > (s.size() - writesAt - 8) / 24 || !Affordable(s.size(), count, writes))
        return std::nullopt;
    Parsed p;
    p.oldLength = oldLength;
    p.newLength = newLength;
    p.entries.reserve(static_cast<std::size_t>(count));
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = Get64(s, at), n = Get64(s, at + 8);
        at += 16;
        // What it puts back lies within the file as it was, each range behind the one before:
        // ranges that overlap would put back two different olds of one byte.
        if (offset > oldLength || n > oldLength - offset || (i > 0 && offset <= end))
            return std::nullopt;
        p.entries.push_back({offset, at, static_cast<std::size_t>(n)});
        at += static_cast<std::size_t>(n);
        end = offset + n;
    }
    at += 8;
    p.writes.reserve(static_cast<std::size_t>(writes));
    p.bounds.reserve(static_cast<std::size_t>(2 * writes + 1));
    p.bounds.push_back(oldLength);
    std::size_t sums = at + static_cast<std::size_t>(16 * writes);
    for (std::uint64_t i = 0; i < writes; ++i, at += 16) {
        const std::uint64_t offset = Get64(s, at), n = Get64(s, at + 8);
        if (n == 0 || offset > newLength || n > newLength - offset) return std::nullopt;
        const std::uint64_t pieces = PiecesBefore(offset, offset + n - 1, oldLength) + 1;
        if (pieces > (s.size() - sums) / 8) return std::nullopt;
        p.writes.push_back({offset, offset + n, sums});
        sums += static_cast<std::size_t>(8 * pieces);
        p.bounds.push_back(offset);
        p.bounds.push_back(offset + n);
    }
    if (sums != s.size()) return std::nullopt;
    // In the order they were made, as earlier saves list them; but no byte written twice.
    std::sort(p.writes.begin(), p.writes.end(),
              [](const Written& a, const Written& b) { return a.from < b.from; });
    for (std::size_t i = 1; i < p.writes.size(); ++i)
        if (p.writes[i].from < p.writes[i - 1].to) return std::nullopt;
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

bool AllZeros(const char* bytes, std::size_t n) {
    return n == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0);
}

// Where the file holds data again at or behind `p`, before `to`: a hole reads as zeros and
// is not read at all. `to` when nothing but a hole is left; `p` when the system cannot tell.
std::uint64_t DataFrom(const File& f, std::uint64_t p, std::uint64_t to) {
    const off_t d = ::lseek(f.Descriptor(), static_cast<off_t>(p), SEEK_DATA);
    if (d < 0) return errno == ENXIO ? to : p;
    return std::min(to, std::max(p, static_cast<std::uint64_t>(d)));
}

// Whether the file holds what the change could have left: in what it replaced, each piece
// old or as one of its writes made it; behind the old end, up to the record, each piece as
// one of its writes made it or zeros (a write the disk did not keep). Old when it holds
// exactly what was there before, and zeros behind it. Reads what the record puts back and
// what lies behind the old end, each once, skipping holes.
Fit Fits(File& f, const Parsed& p, std::string_view held, int& error) {
    const Cuts cuts(p.bounds);
    bool old = true;
    auto written = [&](std::uint64_t from, std::uint64_t to, const char* bytes) {
        const std::optional<std::uint64_t> sum = p.SumOf(held, from, to);
        return sum && *sum == Sum(std::string_view(bytes, static_cast<std::size_t>(to - from)));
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
    for (std::uint64_t at = p.oldLength; at < p.newLength;) {
        // A hole holds zeros, as a write the disk did not keep: a piece it cuts in two
        // starts at the hole's end, which a sector's start always is.
        const std::uint64_t data = DataFrom(f, at, p.newLength);
        if (data >= p.newLength) break;
        std::uint64_t from = data;
        if (from > at) from = std::max(at, from / kSector * kSector);
        const off_t hole = ::lseek(f.Descriptor(), static_cast<off_t>(from), SEEK_HOLE);
        const std::uint64_t to =
            hole < 0 ? p.newLength
                     : std::min(p.newLength, std::max(from + 1, static_cast<std::uint64_t>(hole)));
        // The data's end, carried on to the end of its piece.
        const std::uint64_t until = to < p.newLength ? std::min(p.newLength, cuts.Next(to - 1, p.newLength)) : to;
        const bool ok =
            ForEachPiece(f, cuts, from, until, error,
                         [&](std::uint64_t a, std::uint64_t b, const char* bytes) {
                             if (AllZeros(bytes, static_cast<std::size_t>(b - a))) return true;
                             old = false;
                             return written(a, b, bytes);
                         });
        if (!ok) return Fit::No;
        at = until;
    }
    return old ? Fit::Old : Fit::Yes;
}

// Whether [from, to) of the file holds zeros only; false when it cannot be read. Holes are
// not read.
bool Zeros(File& f, std::uint64_t from, std::uint64_t to, bool& zeros, int& error) {
    zeros = true;
    std::string buf;
    for (std::uint64_t p = DataFrom(f, from, to); p < to; p = DataFrom(f, p, to)) {
        buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(to - p, 1u << 20)));
        if ((error = ReadWhole(f, p, buf.data(), buf.size())) != 0) return false;
        if (!AllZeros(buf.data(), buf.size())) {
            zeros = false;
            return true;
        }
        p += buf.size();
    }
    return true;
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
    AudioPlace view;
    try {
        view = Within(f.FindAudio(), end);
    } catch (...) {
        plan.held = f.ViewDisk();
        throw;
    }
    plan.held = f.ViewDisk();
    return view == Within(kept.place, end);
}

// The plan for the file as it is now. A record is obeyed only when its closing words pass
// their checksum, it fits where a change of this file could have put it, it is no longer
// than such a change could make nor grows the file further, and carrying it out keeps the
// format chunk and the audio; otherwise the plan leaves the file as it is. What it costs is
// bounded by the rules before anything is read: the record, read once, and what lies behind
// the old end only once the cut there is allowed.
std::atomic<std::int64_t> assessments{0};

Plan AssessOrThrow(File& f) {
    Plan plan;
    const std::uint64_t length = f.Size();
    plan.cutAt = length;
    if (!MayEndInRecord(length)) return plan;
    assessments.fetch_add(1, std::memory_order_relaxed);
    std::string foot(kFooter, '\0');
    const std::uint64_t closing = length - kFooter;
    if ((plan.error = ReadWhole(f, closing, foot.data(), kFooter)) != 0) return plan;
    // Where the record starts is behind the file as it was, and its words fit in front of the
    // closing ones, in the sector before them at most.
    const std::optional<Footer> ft = ParseFooter(foot);
    if (!ft || ft->oldLength > ft->start || ft->start > closing ||
        ft->length > closing - ft->start || closing - (ft->start + ft->length) >= kSector ||
        ft->length > kMaxRecord || !GrowthFits(ft->start - ft->oldLength, ft->length))
        return plan;
    // Only a WAVE file's other chunks are ever changed so, and never cut below them.
    const Kept kept = KeptOf(f.FindAudio(), ft->start);
    if (!kept.place.wave || ft->length > MaxRecord(kept) || ft->oldLength < kept.floor)
        return plan;
    Plan take;
    take.record = true;
    take.cutAt = ft->start;
    take.held.resize(static_cast<std::size_t>(ft->length));
    if ((plan.error = ReadWhole(f, ft->start, take.held.data(), take.held.size())) != 0)
        return plan;
    if (Sum(take.held) != ft->sum) {
        // Torn: the change never began, since it begins only once its record is whole on the
        // disk. Behind the old end lie only the zeros in front of the record.
        take.held.clear();
        bool zeros = false;
        if (!Zeros(f, ft->oldLength, ft->start, zeros, plan.error)) return plan;
        if (zeros) {
            take.cutAt = ft->oldLength;
            take.time = ft->oldTime;
        }
    } else {
        const std::optional<Parsed> p = Parse(take.held, ft->oldLength, ft->start);
        if (!p) return plan;
        for (const Written& w : p->writes)
            if (kept.Touches(w.from, w.to)) return plan;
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

// Memory that cannot be had is a refusal: the file is left as it is.
Plan Assess(File& f) {
    try {
        return AssessOrThrow(f);
    } catch (const std::bad_alloc&) {
        Plan plan;
        plan.cutAt = f.Size();
        plan.error = ENOMEM;
        return plan;
    }
}

// Puts the plan into the file: what it puts back reaches the disk before the record is cut
// away (a power cut in between leaves the record, which puts it back again), and the cut
// after it.
bool Carry(File& f, const Plan& plan) {
    for (const PutBack& b : plan.putBack)
        if (!f.WriteAt(b.at, plan.held.data() + b.from, static_cast<std::int64_t>(b.length)))
            return false;
    if (!plan.putBack.empty() && !f.Flush()) return false;
    if (f.Size() != plan.cutAt && !f.Truncate(plan.cutAt)) return false;
    if (plan.time) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *plan.time};
        ::futimens(f.Descriptor(), times);
    }
    return f.Flush();
}

// The staged writes as they leave the file, in its order: where two overlap, the later one
// holds, so that each byte is written once and no two writes of a record overlap. `order`
// gives them in the order they were made, in which they are written.
struct Disjoint {
    std::vector<File::StagedWrite> writes;
    std::vector<std::size_t> order;
};
Disjoint MakeDisjoint(std::vector<File::StagedWrite> staged) {
    struct Span {
        std::uint64_t from, to;
        std::size_t write;
    };
    std::vector<Span> spans; // sorted, none overlapping another
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const std::uint64_t from = staged[i].offset, to = staged[i].End();
        if (from == to) continue;
        std::vector<Span> next;
        next.reserve(spans.size() + 2);
        bool placed = false;
        auto place = [&] {
            if (!placed) next.push_back({from, to, i});
            placed = true;
        };
        for (const Span& s : spans) {
            if (s.to <= from) {
                next.push_back(s);
                continue;
            }
            if (s.from < from) next.push_back({s.from, from, s.write});
            if (s.from < to) place();
            if (s.to > to) {
                place();
                next.push_back({std::max(s.from, to), s.to, s.write});
            }
        }
        place();
        spans = std::move(next);
    }
    Disjoint out;
    out.writes.reserve(spans.size());
    out.order.resize(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
        out.order[i] = i;
    std::stable_sort(out.order.begin(), out.order.end(),
                     [&](std::size_t a, std::size_t b) { return spans[a].write < spans[b].write; });
    for (const Span& s : spans) {
        File::StagedWrite& w = staged[s.write];
        const std::uint64_t bytesEnd = w.offset + w.bytes.size();
        File::StagedWrite piece{s.from, {}, 0};
        if (s.from == w.offset && s.to >= bytesEnd)
            piece.bytes = std::move(w.bytes);
        else if (s.from < bytesEnd)
            piece.bytes = w.bytes.substr(static_cast<std::size_t>(s.from - w.offset),
                                         static_cast<std::size_t>(std::min(s.to, bytesEnd) - s.from));
        piece.zeros = s.to - piece.End();
        out.writes.push_back(std::move(piece));
    }
    return out;
}

// The ranges of the file as it was (`old` long) that the writes replace, sorted, none
// touching another.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Replaced(const std::vector<File::StagedWrite>& writes,
                                                              std::uint64_t old) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const File::StagedWrite& w : writes) {
        const std::uint64_t to = std::min(old, w.End());
        if (w.offset >= to) continue;
        if (!out.empty() && w.offset <= out.back().second)
            out.back().second = std::max(out.back().second, to);
        else
            out.emplace_back(w.offset, to);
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

// The record of the change the writes make to the file (`oldLength` long before them), built
// in `old.held`: the old bytes of each range it replaces, read from the file (and put back
// from there should the change fail), then the place of each write and the checksums of what
// it puts into each piece. False, with why, when the file cannot be read.
bool BuildRecord(File& f, const std::vector<File::StagedWrite>& writes, std::uint64_t oldLength,
                 Plan& old, int& error) {
    std::string& s = old.held;
    s.assign(kBodyId);
    const auto ranges = Replaced(writes, oldLength);
    Put64(s, ranges.size());
    for (const auto& [from, to] : ranges) {
        Put64(s, from);
        Put64(s, to - from);
        const std::size_t at = s.size(), n = static_cast<std::size_t>(to - from);
        s.resize(at + n);
        if ((error = ReadWhole(f, from, s.data() + at, n)) != 0) return false;
        old.putBack.push_back({from, at, n});
    }
    Put64(s, writes.size());
    std::vector<std::uint64_t> bounds{oldLength};
    for (const File::StagedWrite& w : writes) {
        Put64(s, w.offset);
        Put64(s, w.End() - w.offset);
        bounds.push_back(w.offset);
        bounds.push_back(w.End());
    }
    const Cuts cuts(std::move(bounds));
    for (const File::StagedWrite& w : writes) {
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

bool LockUntil(int fd, int how, std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        // A file system without locks: nothing to wait for.
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

bool LockForChange(File& f) {
    return LockUntil(f.Descriptor(), LOCK_EX, std::chrono::steady_clock::now() + kWaitLimit);
}

HoldForReading::HoldForReading(const std::string& path) {
    // Non-blocking, so that a FIFO under the name cannot hang it; a file that cannot be held
    // is read as it stands.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ >= 0 && !LockUntil(fd_, LOCK_SH, std::chrono::steady_clock::now() + kWaitLimit)) {
        ::close(fd_);
        fd_ = -1;
    }
}

HoldForReading::~HoldForReading() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<File> OpenForChange(const std::string& path, Hold& how) {
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
        // Another program's lease counts as its lock: let go of within the same limit.
        int error = MMSYSERR_NOERROR;
        std::unique_ptr<File> f = File::Open(path, OpenMode::ReadWrite, &error, until);
        how = error == MMIOERR_SHARINGVIOLATION ? Hold::Busy : Hold::CannotOpen;
        if (!f) return nullptr;
        how = Hold::Busy;
        if (!LockUntil(f->Descriptor(), LOCK_EX, until)) return nullptr;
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

namespace {

// The file as it stood when it was assessed, and what the assessment found.
struct Assessed {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {}, ctime {};
    Pending view;
    bool Same(const struct stat& st) const {
        return st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec &&
               st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
    }
};
thread_local AssessOnce* tOnce = nullptr;
thread_local std::optional<Assessed> tAssessed;

} // namespace

AssessOnce::AssessOnce() : outer_(tOnce) {
    tOnce = this;
}
AssessOnce::~AssessOnce() {
    tOnce = outer_;
    if (!tOnce) tAssessed.reset();
}

std::int64_t AssessmentsSoFar() {
    return assessments.load(std::memory_order_relaxed);
}

Pending PendingView(File& f) {
    struct stat st {};
    const bool once = tOnce && ::fstat(f.Descriptor(), &st) == 0 &&
                      static_cast<std::uint64_t>(st.st_size) == f.Size();
    if (once && tAssessed && tAssessed->Same(st)) return tAssessed->view;
    Plan plan = Assess(f);
    Pending v;
    v.length = plan.cutAt;
    v.held = std::move(plan.held);
    v.putBack = std::move(plan.putBack);
    // A file that could not be read is assessed again at its next open.
    if (once && plan.error == 0)
        tAssessed = Assessed{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, v};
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
    // Decided through a read-only open, which views the take-back: only a file that ends in
    // a record obeyed (it then reads shorter than it stands) is opened for writing, and there
    // the record is assessed again under the lock, since another writer may have been first.
    // An item nobody may write (the system's administrator still could) is only viewed: its
    // take-back is left to whoever saves it.
    struct stat st {};
    // The common case, decided by the length alone: no record, and no open.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !MayEndInRecord(static_cast<std::uint64_t>(st.st_size)))
        return;
    {
        const std::unique_ptr<File> look = File::Open(path, OpenMode::Read);
        if (!look || ::fstat(look->Descriptor(), &st) != 0 || (st.st_mode & 0222) == 0 ||
            look->Size() >= static_cast<std::uint64_t>(st.st_size))
            return;
    }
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
    Disjoint change;
    try {
        change = MakeDisjoint(f.TakeStaged());
        if (!BuildRecord(f, change.writes, oldLength, old, error)) return fail(error);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    const std::string& record = old.held;
    const std::vector<File::StagedWrite>& writes = change.writes;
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
    if (record.size() > MaxRecord(kept) ||
        !Affordable(record.size(), old.putBack.size(), writes.size()) ||
        !GrowthFits(start - oldLength, record.size())) {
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
    for (const std::size_t i : change.order) {
        const File::StagedWrite& w = writes[i];
        if (!f.WriteAt(w.offset, w.bytes.data(), static_cast<std::int64_t>(w.bytes.size())) ||
            !f.WriteZerosAt(w.offset + w.bytes.size(), w.zeros))
            return putBack();
    }
    if (!f.Flush() || !f.Truncate(start) || !f.Flush()) return putBack();
    return true;
}

} // namespace platform::mmio
