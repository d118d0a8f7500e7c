// The chunks of a WAV file that name sample positions of its audio ("cue " points, the labels,
// notes and labelled ranges of a "LIST"/"adtl" chunk, "smpl" loops, "cart" post timers),
// carried through an edit:
// a point or range moves with its audio and goes with it.
#pragma once

#include "platform/audio/WavFile.h"

#include <cstdint>
#include <vector>

namespace platform::audio {

// Rewrites the chunk bodies (of those the file has: null where it has none) for the audio as
// moved by `move`; an empty `move` takes every position out. A body left empty is to be
// dropped. Bodies whose positions all stay are left byte for byte.
void MovePositionChunks(std::vector<std::uint8_t>* cue, const std::vector<std::vector<std::uint8_t>*>& adtl,
                        std::vector<std::uint8_t>* smpl, const PositionMove& move);

// Moves the post timers of a "cart" chunk body (each a point: a usage and a sample count) as
// `move` moves their audio; a timer whose audio is gone becomes an unused slot. A body too
// short to hold the timers is left as it is, and so is a timer beyond `end` (the audio's length
// where it was stored, -1 when not known), which marks no audio.
void MoveCartTimers(std::vector<std::uint8_t>& cart, const PositionMove& move, std::int64_t end = -1);

} // namespace platform::audio
