// The record of a change that a file ends in: no crash, no hang, what a reader sees is what a
// writer leaves, and the file changed only where the record proves it holds what its change
// left, and its format chunk and audio are never touched. The first input byte chooses:
// - bit 0 clear: the rest are bytes behind the file, ending in closing words made of them
//   (sealed with their checksum when bit 1 is set, the record's too with bit 2). The file
//   is only ever cut, never short of its audio: it keeps its bytes up to where it is cut.
// - bit 0 set: the rest are writes (offset, length, bytes) made to the file as one change,
//   cut short after as many of its writes as the high bits say. The file is put back to what
//   it was, or, with bit 1, holds a byte that neither it nor any write had and is only cut.
//   A change that would write the format chunk or the audio is refused whole.
#include "fuzz/FuzzScratch.h"
#include "platform/mmio/Journal.h"
#include "platform/mmio/Mmio.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::mmio;

namespace {

struct Write {
    std::uint64_t offset;
    std::string bytes;
};

// A WAV file: its format chunk and audio, then a chunk a change may touch.
constexpr std::size_t kAudioEnd = 12 + 24 + 8 + 2000;
std::string Before() {
    auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    std::string f = "RIFF" + le32(4088) + "WAVE" + "fmt " + le32(16) +
                     std::string("\1\0\1\0\x44\xAC\0\0\x88\x58\1\0\2\0\x10\0", 16) + "data" +
                     le32(2000);
    for (std::size_t i = 0; i < 2000; ++i)
        f.push_back(static_cast<char>(i * 7 / 3));
    f += "LIST" + le32(4096 - kAudioEnd - 8);
    f.resize(4096, 'w');
    return f;
}

std::vector<Write> Writes(const std::uint8_t* p, std::size_t n) {
    std::vector<Write> out;
    while (n >= 3 && out.size() < 16) {
        // Mostly behind the audio; now and then anywhere.
        const std::uint64_t raw = static_cast<std::uint64_t>(p[0]) | (static_cast<std::uint64_t>(p[1]) << 8);
        const std::uint64_t offset = raw & 0x8000 ? raw % 6000 : kAudioEnd + raw % 4000;
        const std::size_t len = std::min<std::size_t>(p[2] * 8u + 1, 2048);
        p += 3;
        n -= 3;
        std::string bytes(len, static_cast<char>(n > 0 ? p[0] : 0));
        const std::size_t given = std::min(len, n);
        bytes.replace(0, given, reinterpret_cast<const char*>(p), given);
        p += given;
        n -= given;
        out.push_back({offset, bytes});
    }
    return out;
}

void Put(const std::string& path, const std::string& bytes) {
    if (!fuzzscratch::Write(path, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size()))
        std::abort();
}

void Set64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The file as a reader sees it.
std::string View(const std::string& path) {
    auto f = File::Open(path, OpenMode::Read);
    if (!f) std::abort();
    std::string v(static_cast<std::size_t>(f->Size()), '\0');
    if (f->ReadAt(0, v.data(), static_cast<std::int64_t>(v.size())) !=
        static_cast<std::int64_t>(v.size()))
        std::abort();
    return v;
}

// Whether the file with the writes made reads with its audio in doubt.
bool InDoubt(std::string file, const std::vector<Write>& writes) {
    for (const Write& w : writes) {
        if (file.size() < w.offset + w.bytes.size()) file.resize(w.offset + w.bytes.size(), '\0');
        file.replace(w.offset, w.bytes.size(), w.bytes);
    }
    static const std::string path = fuzzscratch::File("written.wav");
    Put(path, file);
    const auto f = File::Open(path, OpenMode::ReadWrite);
    return f && !f->Walk().doubt.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzscratch::File("recorded.wav");
    if (size == 0) return 0;
    static const std::string before = Before();
    std::string standing, expected;

    if (!(data[0] & 1)) {
        // Closing words of the input's own making, at the end of a file a record may end.
        std::string tail(reinterpret_cast<const char*>(data) + 1, size - 1);
        tail.resize(std::max<std::size_t>(tail.size(), 80));
        standing = before + tail;
        standing.resize((standing.size() - 80 + 511) / 512 * 512 + 80, '\0');
        const std::size_t at = standing.size() - 80;
        standing.replace(at, 16,
                         std::string("\xFF"
                                     "bvr-save-record",
                                     16));
        if (data[0] & 4) {
            const std::uint64_t start = std::min<std::uint64_t>(before.size() + (data[0] >> 3), at);
            const std::uint64_t length = std::min<std::uint64_t>(at - start, size);
            Set64(standing, at + 16, start);
            Set64(standing, at + 24, length);
            // Now and then an old length that would cut into the audio.
            Set64(standing, at + 32, data[0] & 8 ? (data[0] >> 4) * 300u : before.size());
            Set64(standing, at + 56,
                  JournalChecksum(std::string_view(standing).substr(start, length)));
            Set64(standing, at + 64, 1);
        }
        if (data[0] & 2)
            Set64(standing, at + 72, JournalChecksum(std::string_view(standing).substr(at, 72)));
        Put(path, standing);
        expected = View(path);
        if (expected.size() < kAudioEnd || standing.compare(0, expected.size(), expected) != 0)
            std::abort();
    } else {
        const std::vector<Write> writes = Writes(data + 1, size - 1);
        if (writes.empty()) return 0;
        Put(path, before);
        std::vector<Change> changes;
        ObserveChanges([&](const Change& c) {
            if (c.kind != Change::Flushed) changes.push_back(c);
        });
        std::uint64_t start = 0;
        {
            auto f = File::Open(path, OpenMode::ReadWrite);
            if (!f || !LockForChange(*f)) std::abort();
            f->Stage();
            for (const Write& w : writes)
                if (!f->WriteAt(w.offset, w.bytes.data(),
                                static_cast<std::int64_t>(w.bytes.size())))
                    std::abort();
            start = std::max<std::uint64_t>(f->Size(), before.size());
            std::string why;
            if (!CommitStaged(*f, why)) {
                bool touches = false;
                for (const Write& w : writes)
                    touches = touches || w.offset < kAudioEnd;
                // Or writes that leave the audio where readers may take it differently.
                if (!touches && !InDoubt(before, writes)) std::abort();
            }
        }
        ObserveChanges({});
        const std::string after = fuzzscratch::Read(path);
        // Cut short after `k` of its writes: the record is whole from the second on.
        const std::size_t k = (data[0] >> 2) % (changes.size() + 1);
        standing = before;
        for (std::size_t i = 0; i < k; ++i) {
            const Change& c = changes[i];
            if (c.kind == Change::Truncated) {
                standing.resize(c.offset, '\0');
                continue;
            }
            if (standing.size() < c.offset + c.bytes.size())
                standing.resize(c.offset + c.bytes.size(), '\0');
            standing.replace(c.offset, c.bytes.size(), c.bytes);
        }
        expected = k == changes.size() ? after : before;
        if ((data[0] & 2) && k >= 2 && k < changes.size() && writes.front().offset >= kAudioEnd) {
            // A byte no write made and the file never had: the file is someone else's now.
            const std::uint64_t at = writes.front().offset;
            auto had = [&](unsigned char c) {
                bool taken = at < before.size() && static_cast<unsigned char>(before[at]) == c;
                for (const Write& w : writes)
                    taken = taken || (at >= w.offset && at < w.offset + w.bytes.size() &&
                                      static_cast<unsigned char>(w.bytes[at - w.offset]) == c);
                return taken;
            };
            // Not zero either: behind the file's old end, zeros are what a lost write leaves.
            unsigned char c = 1;
            while (had(c))
                ++c;
            standing[at] = static_cast<char>(c);
            expected = standing.substr(0, start);
        }
        Put(path, standing);
        if (View(path) != expected) std::abort();
    }
    RollBackInterrupted(path);
    if (fuzzscratch::Read(path) != expected) std::abort();
    return 0;
}
