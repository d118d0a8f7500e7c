#include "platform/audio/WavPositions.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace platform::audio {

namespace {

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Set32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Clamp32(std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFLL)); }

constexpr std::size_t kCuePoint = 24, kSmplHead = 36, kLoop = 24;

// A cue point names a sample of the data chunk by its offset there; one in another chunk
// (a playlist's silence, a coded block) by its play position.
bool InData(const std::uint8_t* p) { return std::memcmp(p + 8, "data", 4) == 0 && Get32(p + 16) == 0; }

} // namespace

void MovePositionChunks(std::vector<std::uint8_t>* cue, const std::vector<std::vector<std::uint8_t>*>& adtl,
                        std::vector<std::uint8_t>* smpl, const PositionMove& move) {
    // The labelled ranges' lengths, by cue point.
    std::map<std::uint32_t, std::uint32_t> rangeOf;
    const auto eachSub = [&](std::vector<std::uint8_t>& list, auto&& f) {
        for (std::size_t at = 4; at + 8 <= list.size();) {
            const std::uint32_t size = Get32(list.data() + at + 4);
            const std::size_t next = at + 8 + size + (size & 1);
            if (size > list.size() - at - 8) break; // cut short: the rest is left as it is
            at = f(at, size) ? at : std::min(next, list.size());
        }
    };
    for (auto* list : adtl)
        eachSub(*list, [&](std::size_t at, std::uint32_t size) {
            if (std::memcmp(list->data() + at, "ltxt", 4) == 0 && size >= 8)
                rangeOf[Get32(list->data() + at + 8)] = Get32(list->data() + at + 12);
            return false;
        });

    // The cue points: each moves with its sample (or its range), or goes.
    std::map<std::uint32_t, std::int64_t> newLength; // of the ranges kept
    std::vector<std::uint32_t> gone;
    if (cue && cue->size() >= 4) {
        std::vector<std::uint8_t>& c = *cue;
        const std::size_t held = std::min<std::size_t>(Get32(c.data()), (c.size() - 4) / kCuePoint);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < held; ++i) {
            std::uint8_t* p = c.data() + 4 + i * kCuePoint;
            const std::uint32_t name = Get32(p);
            const std::int64_t at = InData(p) ? Get32(p + 20) : Get32(p + 4);
            const auto range = rangeOf.find(name);
            // A point is a place between samples (the end of the audio too); a labelled range
            // covers its samples.
            std::int64_t a = at, b = at + (range == rangeOf.end() ? 0 : range->second);
            if (!move || !move(a, b)) {
                gone.push_back(name);
                continue;
            }
            if (range != rangeOf.end() && range->second > 0) newLength[name] = b - a;
            // The play-order position moves with it where the writer kept it at the sample (not
            // the 0 some write for every point).
            if (!InData(p) || Get32(p + 4) == at) Set32(p + 4, Clamp32(a));
            if (InData(p)) Set32(p + 20, Clamp32(a));
            if (kept != i) std::memmove(c.data() + 4 + kept * kCuePoint, p, kCuePoint);
            ++kept;
        }
        if (kept != held) {
            c.resize(4 + kept * kCuePoint);
            Set32(c.data(), static_cast<std::uint32_t>(kept));
            if (kept == 0) c.clear();
        }
    }

    // Labels, notes and ranges of gone points go with them; a kept range gets its new length.
    for (auto* list : adtl) {
        std::vector<std::uint8_t>& l = *list;
        eachSub(l, [&](std::size_t at, std::uint32_t size) {
            if (size < 4) return false;
            const std::uint32_t name = Get32(l.data() + at + 8);
            if (std::find(gone.begin(), gone.end(), name) != gone.end()) {
                const std::size_t end = std::min(l.size(), at + 8 + size + (size & 1));
                l.erase(l.begin() + static_cast<std::ptrdiff_t>(at), l.begin() + static_cast<std::ptrdiff_t>(end));
                return true; // the next one now starts here
            }
            if (std::memcmp(l.data() + at, "ltxt", 4) == 0 && size >= 8) {
                const auto n = newLength.find(name);
                if (n != newLength.end()) Set32(l.data() + at + 12, Clamp32(n->second));
            }
            return false;
        });
        if (l.size() <= 4) l.clear();
    }

    // Sampler loops: [start, end] inclusive; a loop whose audio is gone goes.
    if (smpl && smpl->size() >= kSmplHead) {
        std::vector<std::uint8_t>& s = *smpl;
        const std::size_t held = std::min<std::size_t>(Get32(s.data() + 28), (s.size() - kSmplHead) / kLoop);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < held; ++i) {
            std::uint8_t* p = s.data() + kSmplHead + kept * kLoop; // the loops gone before it are out
            std::int64_t a = Get32(p + 8), b = static_cast<std::int64_t>(Get32(p + 12)) + 1;
            if (b <= a) b = a + 1;
            if (!move || !move(a, b)) {
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(kSmplHead + kept * kLoop),
                        s.begin() + static_cast<std::ptrdiff_t>(kSmplHead + (kept + 1) * kLoop));
                continue;
            }
            Set32(p + 8, Clamp32(a));
            Set32(p + 12, Clamp32(b - 1));
            ++kept;
        }
        if (kept != held) Set32(s.data() + 28, static_cast<std::uint32_t>(kept));
    }
}

void MoveCartTimers(std::vector<std::uint8_t>& cart, const PositionMove& move, std::int64_t end) {
    // Version, seven texts of 64, the start and end date and time, producer, its version, user
    // text and the level reference come before the eight timers.
    constexpr std::size_t kTimers = 684, kTimer = 8, kCount = 8;
    if (cart.size() < kTimers + kCount * kTimer) return;
    for (std::size_t i = 0; i < kCount; ++i) {
        std::uint8_t* t = cart.data() + kTimers + i * kTimer;
        const std::uint32_t value = Get32(t + 4);
        const bool named = std::any_of(t, t + 4, [](std::uint8_t c) { return c != ' ' && c != '\0'; });
        if (!named || value == 0xFFFFFFFFu || (end >= 0 && value > end)) continue;
        std::int64_t a = value, b = value;
        if (move && move(a, b)) {
            Set32(t + 4, Clamp32(a));
        } else {
            std::memset(t, ' ', 4);
            Set32(t + 4, 0xFFFFFFFFu);
        }
    }
}

} // namespace platform::audio
