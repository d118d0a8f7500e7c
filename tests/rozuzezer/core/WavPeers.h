// What other programs make of a file: the audio and the cart and bext chunks libsndfile gives,
// the bytes FFmpeg decodes.
#pragma once

#include "support/TestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wavpeers {

// libsndfile takes cart records below 16 KiB.
using CartInfo = SF_CART_INFO_VAR(8192);
using BextInfo = SF_BROADCAST_INFO_VAR(4096);

// A fixed-width text field of a chunk: up to its first NUL, without trailing blanks.
template <std::size_t N>
std::string Text(const char (&f)[N]) {
    std::size_t n = 0;
    while (n < N && f[n] != '\0') ++n;
    std::string s(f, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Fills a fixed-width text field, NULs after the text.
template <std::size_t N>
void Put(char (&f)[N], const std::string& s) {
    std::memset(f, 0, N);
    std::memcpy(f, s.data(), std::min(N, s.size()));
}

// The audio libsndfile reads as 16-bit samples: the frames it says the file holds, room for
// all of them, and how many it read; nullopt when it does not open the file.
struct Samples {
    sf_count_t frames = 0, read = 0;
    int channels = 0;
    std::vector<short> pcm;
};

inline std::optional<Samples> LibsndfileSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return std::nullopt;
    Samples s;
    s.frames = info.frames;
    s.channels = info.channels;
    s.pcm.resize(static_cast<std::size_t>(info.frames * info.channels));
    s.read = sf_readf_short(sf, s.pcm.data(), info.frames);
    sf_close(sf);
    return s;
}

// Whether libsndfile opens the file, and the audio it gives.
struct Heard {
    bool opens = false;
    sf_count_t frames = 0;
    std::vector<short> pcm;
    bool operator==(const Heard&) const = default;
};

inline Heard Libsndfile(const std::string& path) {
    auto s = LibsndfileSamples(path);
    if (!s) return {};
    return Heard{true, s->frames, std::move(s->pcm)};
}

// A chunk as libsndfile reads it back (SFC_GET_CART_INFO into a CartInfo,
// SFC_GET_BROADCAST_INFO into a BextInfo); null when it does not open the file or finds no
// such chunk.
template <typename Info>
std::unique_ptr<Info> LibsndfileChunk(const std::string& path, int command) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return nullptr;
    auto chunk = std::make_unique<Info>();
    std::memset(chunk.get(), 0, sizeof(Info));
    const bool found = sf_command(sf, command, chunk.get(), sizeof(Info)) == SF_TRUE;
    sf_close(sf);
    return found ? std::move(chunk) : nullptr;
}

// The audio bytes FFmpeg decodes (none when it cannot open the file), or "-" when it is not
// installed.
inline std::string Ffmpeg(const std::string& path) {
    if (!testsupport::HaveTool("ffmpeg")) return "-";
    return testsupport::RunTool("ffmpeg -nostdin -v quiet -i '" + path + "' -f s16le - 2>/dev/null");
}

} // namespace wavpeers
