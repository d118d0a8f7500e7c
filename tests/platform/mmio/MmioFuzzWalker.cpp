// Walks every chunk of arbitrary bytes: no read may leave its chunk, no walk may hang.
#include "platform/mmio/Mmio.h"
#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <vector>

using namespace platform::mmio;

namespace {

// Checks every child of `parent`, recursing up to depth 3. For each child it checks that the chunk
// lies inside the parent, that reading it to its end never yields more than `Available()`, and
// that `Ascend` moves the position past the chunk's header. Any broken rule calls `abort` so the
// fuzzer reports the input.
void Walk(File& f, const ChunkInfo& parent, int depth) {
    // When `fccType` is set, the children start 4 bytes into the data, behind the form or list
    // type.
    f.Seek(static_cast<std::int64_t>(parent.dwDataOffset + (parent.fccType ? 4 : 0)), 0);
    std::vector<unsigned char> buf(4096);
    // The cap of 10000 children ends the loop even if `Descend` kept succeeding on crafted input.
    for (int n = 0; n < 10000; ++n) {
        ChunkInfo ck;
        if (f.Descend(ck, &parent, 0) != 0) break;
        if (ck.dwDataOffset < parent.dwDataOffset || ck.trustedEnd > parent.trustedEnd) std::abort();
        std::uint64_t got = 0;
        for (;;) {
            const std::int64_t r = f.Read(buf.data(), static_cast<std::int64_t>(buf.size()));
            if (r <= 0) break;
            got += static_cast<std::uint64_t>(r);
        }
        if (got > ck.Available()) std::abort();
        if (ck.fccType && depth < 3) Walk(f, ck, depth + 1);
        // Going back to the data start means `Ascend` begins inside the chunk, wherever the reads
        // and the nested walk left the position.
        f.Seek(static_cast<std::int64_t>(ck.dwDataOffset), 0);
        f.Ascend(ck);
        // Each round must move forward, so the loop can never find the same chunk twice.
        if (f.Tell() <= ck.HeaderOffset()) std::abort();
    }
}

} // namespace

// Writes the input to one scratch file, then checks the layout `Walk` reports, `FindAudio`, and
// plain and searching `Descend` calls against each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzzscratch::File("riff.wav");
    if (!fuzzscratch::Write(path, data, size)) return 0;
    auto f = File::Open(path, OpenMode::Read);
    if (!f) return 0;
    // The layout: chunks in file order within the file, the counted ones within its end,
    // the audio among them.
    const Layout& l = f->Walk();
    if (l.end > f->Size() || l.counted > l.chunks.size()) std::abort();
    for (std::size_t i = 0; i < l.chunks.size(); ++i) {
        const LayoutChunk& c = l.chunks[i];
        // Every chunk needs a whole 8-byte header inside the file and a `next` strictly past its
        // start, so the list always advances.
        if (c.at + 8 > f->Size() || c.next <= c.at || c.next > f->Size()) std::abort();
        if (i > 0 && c.at != l.chunks[i - 1].next) std::abort();
        // The first `counted` chunks are exactly those whose header ends by `l.end`.
        if ((i < l.counted) != (c.at + 8 <= l.end)) std::abort();
    }
    if (l.fmt >= static_cast<int>(l.chunks.size()) || l.data >= static_cast<int>(l.chunks.size())) std::abort();
    const AudioPlace place = f->FindAudio();
    if (place.wave && (!l.doubt.empty() || (l.Data() && place.dataFrom != l.Data()->at))) std::abort();
    ChunkInfo riff;
    riff.fccType = StringToFOURCC("WAVE");
    if (f->Descend(riff, nullptr, MMIO_FINDRIFF) != 0) return 0;
    // Every reader walks the form's chunks as the layout counts them.
    f->Seek(12, 0);
    for (std::size_t i = 0;; ++i) {
        ChunkInfo ck;
        if (f->Descend(ck, &riff, 0) != 0) {
            if (i != l.counted) std::abort();
            break;
        }
        if (i >= l.counted || ck.HeaderOffset() != l.chunks[i].at) std::abort();
        f->Ascend(ck);
    }
    if (riff.trustedEnd > f->Size()) std::abort();
    Walk(*f, riff, 0);
    for (const char* id : {"fmt ", "data", "cart", "bext", "cue ", "LIST"}) {
        ChunkInfo ck;
        ck.ckid = StringToFOURCC(id);
        f->Seek(12, 0);
        if (f->Descend(ck, &riff, MMIO_FINDCHUNK) == 0) f->Ascend(ck);
    }
    return 0;
}
