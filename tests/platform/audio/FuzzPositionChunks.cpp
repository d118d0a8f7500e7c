// Arbitrary bytes as the bodies of a WAV file's "cue ", "LIST"/"adtl", "smpl" and "cart" chunks, moved
// through a cut: no read or write may leave a body, and no kept position may lie past the end
// (a point may stand at it).
#include "platform/audio/WavPositions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    // The cut and the audio's length, then the three bodies, each behind its length byte pair.
    const std::int64_t cutAt = data[0] * 97, cutLength = data[1] * 89, length = 1 + data[2] * 211;
    data += 3;
    size -= 3;
    std::vector<std::vector<std::uint8_t>> bodies;
    for (int i = 0; i < 4 && size >= 2; ++i) {
        const std::size_t n = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
        bodies.emplace_back(data + 2, data + 2 + n);
        data += 2 + n;
        size -= 2 + n;
    }
    bodies.resize(4);
    if (bodies[1].size() >= 4) std::memcpy(bodies[1].data(), "adtl", 4);
    const platform::audio::PositionMove move = [&](std::int64_t& a, std::int64_t& b) {
        if (a >= cutAt + cutLength) a -= cutLength;
        else if (a >= cutAt) a = cutAt;
        if (b > cutAt + cutLength) b -= cutLength;
        else if (b > cutAt) b = cutAt;
        if (a == b) return a <= length; // a point
        b = std::min(b, length);
        return a < b;
    };
    platform::audio::MovePositionChunks(&bodies[0], {&bodies[1]}, &bodies[2], move);
    const std::size_t cartSize = bodies[3].size();
    platform::audio::MoveCartTimers(bodies[3], move);
    if (bodies[3].size() != cartSize) std::abort();
    // A kept post timer lies inside the audio (or at its end).
    for (std::size_t at = 684; bodies[3].size() >= 684 + 64 && at < 684 + 64; at += 8) {
        const std::uint8_t* t = bodies[3].data() + at;
        std::uint32_t value = 0;
        std::memcpy(&value, t + 4, 4);
        const bool named = std::any_of(t, t + 4, [](std::uint8_t c) { return c != ' ' && c != 0; });
        if (named && value != 0xFFFFFFFFu && value > length) std::abort();
    }
    const std::vector<std::uint8_t>& cue = bodies[0];
    if (cue.size() >= 4) {
        std::uint32_t count = 0;
        std::memcpy(&count, cue.data(), 4);
        for (std::size_t i = 0; i < count && 4 + (i + 1) * 24 <= cue.size(); ++i) {
            std::uint32_t block = 0, at = 0;
            std::memcpy(&block, cue.data() + 4 + i * 24 + 16, 4);
            std::memcpy(&at, cue.data() + 4 + i * 24 + 20, 4);
            // A kept point of the data chunk lies inside the audio.
            if (std::memcmp(cue.data() + 4 + i * 24 + 8, "data", 4) == 0 && block == 0 && at > length) std::abort();
        }
    }
    return 0;
}
