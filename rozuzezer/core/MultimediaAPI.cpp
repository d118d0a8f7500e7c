/*
 * Reads the fmt, data, cart and bext chunks of a RIFF/WAVE file through wav::Reader, and writes
 * cart and bext back through wav::WriteChunks. A Reader rolls back any interrupted save, holds the
 * path, opens the file and descends into its WAVE RIFF form. Find then looks a chunk up in the
 * file's walked layout and bounds it to what the RIFF form and the file hold, and ReadChunk reads
 * only inside that bound. ReadFixedAndTail and ReadFormat are built on these two calls, and each
 * path-taking function constructs its own Reader.
 */
#include "rozuzezer/core/MultimediaAPI.h"

#include "rozuzezer/core/WavRiff.h"

#include "platform/mmio/Journal.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace rozuzezer {

namespace mmio = platform::mmio;

double FileLength(const std::string& path) {
    struct stat st {};
    // An empty path, a failed stat or anything that is not a regular file (a directory, say) all
    // give 0.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // A file that ends in the record of a cut-short save is as long as its take-back leaves it.
    if (mmio::MayEndInRecord(static_cast<std::uint64_t>(st.st_size))) {
        // If the open fails, the stat size below is returned instead.
        if (const auto f = mmio::File::Open(path, mmio::OpenMode::Read)) return static_cast<double>(f->Size());
    }
    return static_cast<double>(st.st_size);
}

bool WriteCartAndBextChunks(const std::string& path, const CartChunkRecord* cart, const std::string& tagText,
                            const BextChunkRecord* bext) {
    // The images must outlive WriteChunks, since the string_views in writes point into them.
    unsigned char cartImage[CartChunkRecord::kSize];
    unsigned char bextImage[BextChunkRecord::kSize];
    std::vector<wav::ChunkWrite> writes;
    if (cart) {
        EncodeCart(*cart, cartImage);
        writes.push_back({wav::kCart, std::string_view(reinterpret_cast<const char*>(cartImage), sizeof cartImage),
                          tagText, true});
    }
    if (bext) {
        EncodeBext(*bext, bextImage);
        // The coding history behind the fixed part of an existing chunk stays as it is.
        writes.push_back({wav::kBext, std::string_view(reinterpret_cast<const char*>(bextImage), sizeof bextImage),
                          {}, false});
    }
    // With neither record there is nothing to write, but the last write error is still cleared so
    // it reads as a success.
    if (writes.empty()) {
        wav::SetLastWriteError({});
        return true;
    }
    const auto st = wav::WriteChunks(path, writes);
    // Only a refused open shows a message, one for each chunk that was asked for; every other
    // status than Written returns false without one.
    if (st == wav::WriteStatus::OpenFailed) {
        if (cart) wav::ShowCartOpenRefused();
        if (bext) wav::ShowBextOpenRefused();
    }
    return st == wav::WriteStatus::Written;
}

std::string LastChunkWriteError() { return wav::LastWriteError(); }
std::string CartChunkFault(const std::string& path) { return wav::CartChunkFault(path); }

namespace wav {

// On an empty or unopenable file, file_ stays empty and status_ keeps its prior value; a failed
// RIFF descent stores its error in status_ and drops the file.
Reader::Reader(const std::string& path) {
    // A save that a crash or a power cut interrupted is taken back before anything is read.
    mmio::RollBackInterrupted(path);
    // Every chunk read through this reader comes from one save's item.
    hold_.emplace(path);
    file_ = mmio::File::Open(path, mmio::OpenMode::Read);
    length_ = file_ ? file_->Size() : 0;
    if (length_ == 0) {
        file_.reset();
        return;
    }
    riff_.fccType = kWAVE;
    // Find later bounds every chunk by riff_.trustedEnd.
    const int e = file_->Descend(riff_, nullptr, mmio::MMIO_FINDRIFF);
    status_ = e;
    if (e != 0) file_.reset();
}

int Reader::Find(FOURCC id, ChunkInfo& ck) {
    // Without an open file: -1 when there was no descent error, otherwise that error.
    if (!file_) return status_ == 0 ? -1 : status_;
    const mmio::Layout& l = file_->Walk();
    // fmt and data use the layout's own lookups; any other id, or a lookup pointing past the
    // counted chunks, falls back to a scan that takes the first matching counted chunk.
    const mmio::LayoutChunk* found = id == kFmt ? l.Fmt() : id == kData ? l.Data() : nullptr;
    if (found && static_cast<std::size_t>(found - l.chunks.data()) >= l.counted) found = nullptr;
    for (std::size_t i = 0; !found && i < l.counted; ++i)
        if (l.chunks[i].id == id) found = &l.chunks[i];
    if (!found) return mmio::MMIOERR_CHUNKNOTFOUND;
    // The chunk's end is cut to the smaller of the RIFF trusted end and the file size: with bound
    // 1000, data at 900 and cksize 400, trustedEnd is 1000; a chunk whose data starts past the
    // bound gets trustedEnd equal to its own offset, while cksize keeps the claimed size.
    const std::uint64_t bound = std::min(riff_.trustedEnd, file_->Size());
    ck = ChunkInfo{};
    ck.ckid = found->id;
    ck.cksize = found->size;
    ck.dwDataOffset = found->DataOffset();
    ck.trustedEnd = ck.dwDataOffset + std::min(found->size, bound - std::min(bound, ck.dwDataOffset));
    return 0;
}

// -1 without a file or for a negative count, 0 at or past the available end, otherwise ReadAt for
// at most the bytes left: 602 available, at 600 and count 10 ask for 2.
std::int64_t Reader::ReadChunk(const ChunkInfo& ck, std::uint64_t at, void* buffer, std::int64_t count) {
    if (!file_ || count < 0) return -1;
    const std::uint64_t avail = ck.Available();
    if (at >= avail) return 0;
    const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), avail - at));
    return file_->ReadAt(ck.dwDataOffset + at, buffer, n);
}

// image must already hold defaults, since a chunk shorter than fixedSize or a short read leaves
// the later bytes as the caller put them; true is returned even when the tail comes back cut or
// empty.
bool ReadFixedAndTail(Reader& r, FOURCC id, unsigned char* image, std::size_t fixedSize, std::string& tail,
                      std::size_t tailLimit) {
    tail.clear();
    ChunkInfo ck;
    if (r.Status() != 0 || r.Find(id, ck) != 0 || ck.cksize == 0) return false;
    const auto want = static_cast<std::int64_t>(std::min<std::uint64_t>(ck.cksize, fixedSize));
    if (r.ReadChunk(ck, 0, image, want) < 0) return false;
    // Only what the file holds is allocated, whatever size the chunk claims.
    const std::uint64_t held = ck.Available() > fixedSize ? ck.Available() - fixedSize : 0;
    // With cksize 2100, fixedSize 2048, 2060 bytes available and a large limit, the tail is
    // min(52, 12, limit) = 12 bytes.
    const std::uint64_t n = std::min<std::uint64_t>({ck.cksize > fixedSize ? ck.cksize - fixedSize : 0, held, tailLimit});
    if (n > 0) {
        tail.resize(static_cast<std::size_t>(n));
        const std::int64_t got = r.ReadChunk(ck, fixedSize, tail.data(), static_cast<std::int64_t>(n));
        // A failed read leaves the tail empty; a short one keeps just the bytes read.
        tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return true;
}

// A zero-size fmt chunk succeeds with format untouched; a short fmt read fails with -1, and fields
// whose bytes the chunk lacks keep the caller's values.
int ReadFormat(Reader& r, WaveFormatRecord& format, std::uint64_t& dataSize) {
    if (r.Status() != 0) return r.Status();
    dataSize = 0;
    ChunkInfo fmt;
    if (const int e = r.Find(kFmt, fmt); e != 0) return e;
    if (fmt.cksize == 0) return 0;
    unsigned char b[18] = {};
    const std::int64_t want = static_cast<std::int64_t>(std::min<std::uint64_t>(fmt.cksize, 18));
    const std::int64_t got = r.ReadChunk(fmt, 0, b, want);
    if (got != want) return -1;
    // Field by field, as far as the chunk goes.
    auto u16 = [&](int o) { return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8)); };
    auto u32 = [&](int o) {
        return static_cast<std::uint32_t>(b[o]) | (static_cast<std::uint32_t>(b[o + 1]) << 8) |
               (static_cast<std::uint32_t>(b[o + 2]) << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
    };
    if (got >= 2) format.wFormatTag = u16(0);
    if (got >= 4) format.nChannels = u16(2);
    if (got >= 8) format.nSamplesPerSec = u32(4);
    if (got >= 12) format.nAvgBytesPerSec = u32(8);
    if (got >= 14) format.nBlockAlign = u16(12);
    if (got >= 16) format.wBitsPerSample = u16(14);
    if (got >= 18) format.cbSize = u16(16);
    // A missing data chunk leaves dataSize at 0 and still returns 0.
    ChunkInfo data;
    // The audio that is really there: a cut-off recording claims more than the file holds.
    if (r.Find(kData, data) == 0) dataSize = std::min(data.cksize, r.FileSize() - data.dwDataOffset);
    return 0;
}

} // namespace wav

// A zero FileSize covers a missing, empty or unopenable file and returns -1 before dataSize is
// touched.
std::int32_t ReadWaveFormat(const std::string& path, WaveFormatRecord& format, std::uint64_t& dataSize) {
    wav::Reader r(path);
    if (r.FileSize() == 0) return -1;
    dataSize = 0;
    return wav::ReadFormat(r, format, dataSize);
}

float GetWaveDuration(const std::string& path) {
    WaveFormatRecord f;
    std::uint64_t size = 0;
    // For example 1,764,000 data bytes at 176,400 bytes a second give 10 seconds; a read error or
    // a zero byte rate gives 0.
    if (ReadWaveFormat(path, f, size) != 0 || f.nAvgBytesPerSec == 0) return 0;
    return static_cast<float>(static_cast<double>(size) / static_cast<double>(f.nAvgBytesPerSec));
}

} // namespace rozuzezer
