// RIFF chunk file I/O: open, descend, ascend, create a chunk, read, write, seek, close.
//
// One walker (File::Walk) reads the layout of the form at the start of the file, and every
// reader of the layout goes through it: Descend among the form's chunks, FindAudio, the audio
// reader, the details writer. A read never goes past the end of the innermost chunk
// descended into, nor past the end of the file. RF64/BW64 files are read through their ds64
// sizes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mmio {

using FOURCC = std::uint32_t;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
           (static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24);
}
// The first four characters of a text, blanks filling a shorter one.
FOURCC StringToFOURCC(std::string_view text);
std::string FOURCCToString(FOURCC id);
// Four printable ASCII characters, as every registered chunk id is.
bool PlausibleId(FOURCC id);
// An id as the chunks of real files spell them: letters, digits and "_", padded with blanks.
// Stricter than PlausibleId, so that text and numbers inside a chunk seldom pass.
bool LooksLikeId(FOURCC id);

inline constexpr FOURCC kRIFF = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr FOURCC kRF64 = MakeFourCC('R', 'F', '6', '4');
inline constexpr FOURCC kBW64 = MakeFourCC('B', 'W', '6', '4');
inline constexpr FOURCC kDS64 = MakeFourCC('d', 's', '6', '4');

// Result codes, numbered as the multimedia file I/O of the platform numbers them.
inline constexpr int MMSYSERR_NOERROR = 0;
inline constexpr int MMIOERR_FILENOTFOUND = 257;
inline constexpr int MMIOERR_OUTOFMEMORY = 258;
inline constexpr int MMIOERR_CANNOTOPEN = 259;
inline constexpr int MMIOERR_CANNOTCLOSE = 260;
inline constexpr int MMIOERR_CANNOTREAD = 261;
inline constexpr int MMIOERR_CANNOTWRITE = 262;
inline constexpr int MMIOERR_CANNOTSEEK = 263;
inline constexpr int MMIOERR_CANNOTEXPAND = 264;
inline constexpr int MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr int MMIOERR_ACCESSDENIED = 268;
inline constexpr int MMIOERR_SHARINGVIOLATION = 269;

// How long an open or a change of a file waits for another program to let go of it.
inline constexpr std::chrono::seconds kWaitLimit{5};

// Descend flags.
inline constexpr unsigned MMIO_FINDCHUNK = 0x10;
inline constexpr unsigned MMIO_FINDRIFF = 0x20;

struct ChunkInfo {
    FOURCC ckid = 0;
    std::uint64_t cksize = 0;       // declared size (the ds64 size for RF64 chunks)
    FOURCC fccType = 0;             // form type of a RIFF chunk
    std::uint64_t dwDataOffset = 0; // file offset of the first data byte
    std::uint64_t trustedEnd = 0;   // min(declared end, parent's trusted end)
    bool dirty = false;             // created here: Ascend writes its size
    bool rf64 = false;              // an RF64/BW64 form
    std::uint64_t HeaderOffset() const { return dwDataOffset - 8; }
    std::uint64_t Available() const { return trustedEnd - dwDataOffset; }
};

// Read: a file that ends in the record of a cut-short change (Journal.h) reads as the
// take-back would leave it.
enum class OpenMode { Read, ReadWrite };

// Old bytes a take-back puts over the disk's: `length` bytes of a held string from `from`,
// at `at` of the file.
struct PutBack {
    std::uint64_t at;
    std::size_t from, length;
};

// Where the format chunk and the data chunk stand (each from its header to its end by the
// layout's rules), as Walk finds them; `wave` when the file is a RIFF/RF64/BW64 WAVE file
// whose layout is not in doubt.
struct AudioPlace {
    bool wave = false;
    std::uint64_t fmtFrom = 0, fmtTo = 0, dataFrom = 0, dataTo = 0;
    bool operator==(const AudioPlace&) const = default;
};

// One chunk of the form, as the walker reads it.
struct LayoutChunk {
    FOURCC id = 0;
    std::uint64_t at = 0;       // header offset
    std::uint32_t declared = 0; // the size its header gives
    std::uint64_t size = 0;     // its size by the rules: a data chunk's 0xFFFFFFFF, ds64 or wrapped size read out
    std::uint64_t next = 0;     // where the chunk behind it starts (the pad rule), or the end of the file
    std::uint64_t DataOffset() const { return at + 8; }
    std::uint64_t End() const { return at + 8 + size; }
};

// The layout of the RIFF/RF64/BW64 form at the start of a file, one rule for each question:
// - pad bytes: NextChunk decides where the chunk behind an odd one starts; where both places
//   read equally well in front of the audio, the layout is in doubt;
// - sizes: a data chunk of 0xFFFFFFFF takes the ds64 size in an RF64/BW64 form (a ds64 in a
//   plain RIFF form is not obeyed) and otherwise runs to the end of the file; a data size that
//   wrapped past 4 GiB runs on by whole 4 GiB as far as the file goes;
// - the audio: the first format chunk and the first data chunk that are not empty (the first
//   of each when all are); a second data chunk with audio is a conflict;
// - the end: the chunks end where the RIFF size says when it ends at a chunk's end and what
//   follows is no run of chunks to the end of the file (an ID3 tag); otherwise at the end of
//   the file, so that a chunk a tagger appended without counting it is the file's. The audio
//   behind that end puts the layout in doubt; a cart or bext there is a conflict.
// Doubt is about where the audio is: what lies behind it (a pad byte either way, a second
// recording, a stray chunk) puts no doubt on it.
struct Layout {
    FOURCC form = 0;               // kRIFF, kRF64 or kBW64; 0 when the file starts with none
    FOURCC type = 0;               // its form type
    bool rf64 = false;             // an RF64/BW64 form with its ds64 chunk
    std::uint64_t riffSize = 0;    // the form's size as its header (or ds64) gives it
    std::uint64_t declaredEnd = 0; // behind the form as that size says (may lie past the file)
    std::uint64_t end = 0;         // where its chunks end as they are counted (see above)
    std::vector<LayoutChunk> chunks; // every one to the end of the file, in file order
    std::size_t counted = 0;       // how many of them start in front of `end`
    int fmt = -1, data = -1;       // the format chunk and the audio among them
    // Why the layout of the audio cannot be told for sure; empty when it can. No record is
    // obeyed and nothing is written on a reading in doubt.
    std::string doubt;
    // Where other programs read the file otherwise than the walk, away from the audio (what
    // it is, for the producer): a cart or bext chunk behind `end` among bytes that are no
    // chunks, which our readers do not read; a second data chunk with audio, which libsndfile
    // plays. Named at open; a save of the details is refused rather than write over it.
    std::string conflict;
    bool Wave() const;
    const LayoutChunk* Fmt() const { return fmt >= 0 ? &chunks[static_cast<std::size_t>(fmt)] : nullptr; }
    const LayoutChunk* Data() const { return data >= 0 ? &chunks[static_cast<std::size_t>(data)] : nullptr; }
};

class File {
public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // nullptr on failure, with the reason in *error when given. Another program's lease on
    // the file is waited for until `until` (kWaitLimit from now when not given), then the open
    // fails with MMIOERR_SHARINGVIOLATION.
    static std::unique_ptr<File> Open(const std::string& path, OpenMode mode, int* error = nullptr,
                                      std::chrono::steady_clock::time_point until = {});

    // Finds the chunk: with MMIO_FINDRIFF the RIFF (or RF64/BW64) form of type ck.fccType at
    // the start of the file, whose trusted end is the layout's `end`; with MMIO_FINDCHUNK the
    // first chunk with id ck.ckid from the current position to the parent's trusted end (the
    // file when parent is null); with neither, the chunk at the current position. Among the
    // form's own chunks these are the walk's. On success the position is the first data byte
    // (behind the form type for a RIFF chunk).
    int Descend(ChunkInfo& ck, const ChunkInfo* parent, unsigned flags);
    // Leaves a chunk: a created one gets its size (and pad byte) written; the position
    // moves behind the chunk and its pad byte.
    int Ascend(ChunkInfo& ck);
    // Writes an 8-byte header (12 with a form type) with size 0 at the current position.
    int CreateChunk(ChunkInfo& ck, bool riff = false);

    // Bytes read, or -1. Reads stop at the innermost descended chunk's trusted end.
    std::int64_t Read(void* buffer, std::int64_t count);
    // Bytes written (all of them), or -1; the position moves on.
    std::int64_t Write(const void* buffer, std::int64_t count);
    // Positioned variants that leave the position alone.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::int64_t count);
    bool WriteAt(std::uint64_t offset, const void* buffer, std::int64_t count);
    // The same, handing the bytes over: a staged write keeps them without a copy.
    bool WriteAt(std::uint64_t offset, std::string&& bytes);
    // Writes `count` zero bytes (staged, without holding them).
    bool WriteZerosAt(std::uint64_t offset, std::uint64_t count);

    // origin 0 start, 1 current, 2 end. New position, or -1.
    std::int64_t Seek(std::int64_t offset, int origin);
    std::uint64_t Tell() const { return pos_; }
    std::uint64_t Size() const { return size_; }
    // Where the chunk behind one with this data offset and size starts: behind its pad
    // byte, or right behind its data when a writer left the pad out (the byte where the pad
    // should be starts a plausible chunk id and the padded position does not).
    // `sure` is false when both places read equally well.
    std::uint64_t NextChunk(std::uint64_t dataOffset, std::uint64_t size, bool* sure = nullptr);
    bool Truncate(std::uint64_t length);
    // Makes what was written reach the disk before this returns.
    bool Flush();
    int Close();
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    // Reads the file's length from the disk again (another program may have changed it since
    // the open); false when it cannot.
    bool Reread();
    // From here on reads as a take-back would leave the file: `length` long, with the old
    // bytes of `held` put back over the disk's. ViewDisk reads the disk again and hands the
    // held bytes back.
    void ViewAs(std::uint64_t length, std::string held, std::vector<PutBack> putBack);
    std::string ViewDisk();
    // The layout of the form at the start of the file as it reads now (staged writes and a
    // take-back's view included); kept until the file changes.
    const Layout& Walk();
    // The format chunk and the audio as the file reads now, from Walk; `wave` is false too
    // when the layout is in doubt, so that no record is obeyed and no change is made on it.
    AudioPlace FindAudio();

    // From Stage() on, writes change only what this File reads back, so that a change made
    // of many writes can be checked whole before anything of it reaches the file; Apply
    // then writes them, in the order they were made. Truncation is not staged.
    void Stage();
    bool Staging() const { return staging_; }
    struct StagedWrite {
        std::uint64_t offset;
        std::string bytes;
        std::uint64_t zeros = 0; // zero bytes behind them
        std::uint64_t End() const { return offset + bytes.size() + zeros; }
    };
    const std::vector<StagedWrite>& Staged() const { return staged_; }
    // The file's size when staging began, and its bytes as they are on the disk.
    std::uint64_t UnstagedSize() const { return unstagedSize_; }
    std::int64_t ReadUnstaged(std::uint64_t offset, void* buffer, std::int64_t count);
    // Writes the staged writes and ends staging; false at the first that fails (errno says why).
    bool ApplyStaged();
    // Ends staging and hands the staged writes over unwritten: reads come from the disk again.
    std::vector<StagedWrite> TakeStaged();

private:
    File() = default;
    bool Fill(std::uint64_t offset, std::size_t need); // refills the read cache from offset
    std::int64_t RawRead(std::uint64_t offset, void* buffer, std::int64_t count);
    // What the file holds from offset, staged writes included.
    std::int64_t ReadThrough(std::uint64_t offset, unsigned char* out, std::size_t count);

    int fd_ = -1;
    std::string path_;
    bool staging_ = false;
    std::vector<StagedWrite> staged_;
    std::uint64_t unstagedSize_ = 0;
    OpenMode mode_ = OpenMode::Read;
    std::uint64_t pos_ = 0;
    std::uint64_t size_ = 0;
    struct Level {
        std::uint64_t dataOffset;
        std::uint64_t trustedEnd;
    };
    std::vector<Level> stack_; // descended chunks, innermost last
    void Changed(); // what the file reads may differ: the cache and the layout go
    bool ChunksToTheEnd(std::uint64_t p); // whole chunks run from p to the very end of the file
    Layout layout_;
    bool walked_ = false;
    // A small read cache: chunk headers and small chunks come from one read.
    std::vector<unsigned char> cache_;
    std::uint64_t cacheOffset_ = 0;
    std::size_t cacheLength_ = 0;
    // A file read as the take-back of a cut-short change would leave it: size_ is its length
    // then, and these are the old bytes put back.
    bool viewed_ = false;
    std::uint64_t diskSize_ = 0;
    std::string held_;
    std::vector<PutBack> putBack_;
};

// Test hook: every change this layer makes to the disk, in order, as it makes it.
struct Change {
    enum Kind { Wrote, Truncated, Flushed } kind;
    std::string path;          // the file
    std::uint64_t offset = 0;  // Wrote: where; Truncated: the new length
    std::string bytes;         // Wrote: what
};
// Installs the observer (an empty one removes it); never set outside tests.
void ObserveChanges(std::function<void(const Change&)> observer);

// Test hook: BVR_MMIO_KILL_AT_WRITE=N makes the process kill itself (SIGKILL) at its Nth
// write or truncate through this layer; "N:half" first writes that write's first half, up to
// the last sector boundary of the file in it.
// Read when a file is opened; never set outside tests.
std::int64_t WritesSoFar();

} // namespace platform::mmio
