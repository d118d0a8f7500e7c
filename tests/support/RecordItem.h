// Items that end in a record no save of theirs could have written, as costly as its words can
// make it: for the tests that bound what opening one costs and for the benchmark that
// measures it. Everything but the written bytes is a hole, so gibibytes cost no disk.
#pragma once

#include "platform/mmio/Journal.h"

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace recorditem {

inline void Put(std::string& s, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The 44-byte header of a 16-bit stereo 44.1 kHz item: `audio` bytes of audio, and the RIFF
// size counting a JUNK chunk of `other` bytes behind them.
inline std::string ItemHeader(std::uint64_t audio, std::uint64_t other) {
    std::string h = "RIFF";
    Put(h, 4 + 24 + 8 + audio + 8 + other, 4);
    h += "WAVEfmt ";
    Put(h, 16, 4);
    Put(h, 1, 2);
    Put(h, 2, 2);
    Put(h, 44100, 4);
    Put(h, 44100 * 4, 4);
    Put(h, 4, 2);
    Put(h, 16, 2);
    h += "data";
    Put(h, audio, 4);
    return h;
}

// Where the item of ItemHeader(audio, other) ends.
inline std::uint64_t ItemEnd(std::uint64_t audio, std::uint64_t other) { return 44 + audio + 8 + other; }

// The id a record's body starts with.
inline std::string BodyId() { return std::string("\0bvr\xFF\xFF\xFF\xFF", 8); }

// A body of `n` entries of no length.
inline std::string EmptyEntries(std::uint64_t n) {
    std::string b = BodyId();
    b.reserve(8 + 8 + n * 16 + 8);
    Put(b, n, 8);
    for (std::uint64_t i = 0; i < n; ++i) {
        Put(b, 64 + 2 * i, 8);
        Put(b, 0, 8);
    }
    Put(b, 0, 8);
    return b;
}

// A body of `writes` writes, each of the `n` bytes from `at`, with a checksum of no piece.
inline std::string OverlappingWrites(std::uint64_t writes, std::uint64_t at, std::uint64_t n) {
    std::string b = BodyId();
    Put(b, 0, 8);
    Put(b, writes, 8);
    for (std::uint64_t i = 0; i < writes; ++i) {
        Put(b, at, 8);
        Put(b, n, 8);
    }
    b.resize(b.size() + writes * ((n + 511) / 512 + 1) * 8, '\0');
    return b;
}

// Writes the item of ItemHeader(audio, other) with a record behind it: `head`, the written
// start of a body of `length` bytes whose checksum is `sum`, and closing words that seal it and
// give the file's old length. Returns the end of the closing words, 0 when it cannot write.
inline std::uint64_t WriteItemWithRecord(const std::string& path, std::uint64_t audio, std::uint64_t other,
                                         const std::string& head, std::uint64_t length, std::uint64_t sum,
                                         std::uint64_t oldLength) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    const std::uint64_t itemEnd = ItemEnd(audio, other);
    const std::uint64_t closing = (itemEnd + length + 511) / 512 * 512;
    std::string junk = "JUNK";
    Put(junk, other, 4);
    std::string foot("\xFF"
                     "bvr-save-record",
                     16);
    Put(foot, itemEnd, 8);
    Put(foot, length, 8);
    Put(foot, oldLength, 8);
    Put(foot, 0, 8);
    Put(foot, 0, 8);
    Put(foot, sum, 8);
    Put(foot, 1, 8);
    Put(foot, platform::mmio::JournalChecksum(foot), 8);
    const auto putAt = [fd](const std::string& bytes, std::uint64_t at) {
        return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
    };
    const bool ok = putAt(ItemHeader(audio, other), 0) && putAt(junk, 44 + audio) && putAt(head, itemEnd) &&
                    putAt(foot, closing);
    ::close(fd);
    return ok ? closing + foot.size() : 0;
}

} // namespace recorditem
