#include "platform/mmio/Mmio.h"

#include "platform/mmio/Journal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mmio {

namespace {

constexpr std::size_t kCacheSize = 4 * 1024;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}
void PutLe32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Test hook state (see Mmio.h).
std::function<void(const Change&)> g_observer;
std::atomic<std::int64_t> g_writes{0};
std::int64_t g_killAt = 0;
bool g_killHalf = false;

void ReadKillHook() {
    const char* v = std::getenv("BVR_MMIO_KILL_AT_WRITE");
    g_killAt = 0;
    g_killHalf = false;
    if (!v || !*v) return;
    char* end = nullptr;
    g_killAt = std::strtoll(v, &end, 10);
    g_killHalf = end && std::strcmp(end, ":half") == 0;
}

// Counts one write at `offset`; returns how many bytes may be written before the process
// dies (count when no kill is due).
std::int64_t CountWrite(std::uint64_t offset, std::int64_t count) {
    const std::int64_t n = ++g_writes;
    if (g_killAt > 0 && n == g_killAt) {
        // The kernel copies a write into the file page by page and stops only between pages,
        // so what is written of it ends at a sector of the file.
        const std::uint64_t cut = (offset + static_cast<std::uint64_t>(count / 2)) / 512 * 512;
        if (!g_killHalf || cut <= offset) raise(SIGKILL);
        return static_cast<std::int64_t>(cut - offset);
    }
    return count;
}

void Observe(Change::Kind kind, const std::string& path, std::uint64_t offset = 0, const void* bytes = nullptr,
             std::size_t count = 0) {
    if (!g_observer) return;
    Change c{kind, path, offset, {}};
    if (bytes) c.bytes.assign(static_cast<const char*>(bytes), count);
    g_observer(c);
}

// Reads up to count bytes from the disk; fewer at the end of the file, -1 on failure.
std::int64_t PReadAll(int fd, unsigned char* out, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

bool PWriteAll(int fd, const unsigned char* p, std::int64_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, p, static_cast<std::size_t>(count), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        count -= n;
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

std::int64_t WritesSoFar() { return g_writes.load(); }

void ObserveChanges(std::function<void(const Change&)> observer) { g_observer = std::move(observer); }

FOURCC StringToFOURCC(std::string_view text) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) c[i] = text[i];
    return MakeFourCC(c[0], c[1], c[2], c[3]);
}

std::string FOURCCToString(FOURCC id) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return s;
}

namespace {

constexpr auto kIdChars = [] {
    std::array<unsigned char, 256> t{}; // 1: may start an id, 2: may follow
    for (int c = 0; c < 256; ++c) {
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(word ? 3 : c == ' ' ? 2 : 0);
    }
    return t;
}();

constexpr FOURCC kWaveType = MakeFourCC('W', 'A', 'V', 'E'), kFmtId = MakeFourCC('f', 'm', 't', ' '),
                 kDataId = MakeFourCC('d', 'a', 't', 'a'), kCartId = MakeFourCC('c', 'a', 'r', 't'),
                 kBextId = MakeFourCC('b', 'e', 'x', 't'), kListId = MakeFourCC('L', 'I', 'S', 'T');
// Beyond this many chunks a file is no WAV file anyone wrote on purpose.
constexpr std::size_t kMaxChunks = 100000;
// Further than any file goes.
constexpr std::uint64_t kFar = std::uint64_t{1} << 62;

} // namespace

// Asked of every byte behind a cut-off chunk: one look-up a character.
bool LooksLikeId(FOURCC id) {
    return (kIdChars[id & 0xFF] & 1) & (kIdChars[(id >> 8) & 0xFF] >> 1) & (kIdChars[(id >> 16) & 0xFF] >> 1) &
           (kIdChars[id >> 24] >> 1);
}

bool Layout::Wave() const { return form != 0 && type == kWaveType; }

bool PlausibleId(FOURCC id) {
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>((id >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::uint64_t File::NextChunk(std::uint64_t dataOffset, std::uint64_t size, bool* sure) {
    if (sure) *sure = true;
    const std::uint64_t end = dataOffset + size;
    if (!(size & 1)) return end;
    if (end + 1 + 8 > size_) {
        // No header fits behind a pad byte; one that fits right behind the data is the last
        // chunk of a writer that left the pad out.
        unsigned char h[4];
        if (end + 8 <= size_ && RawRead(end, h, 4) == 4 && PlausibleId(Le32(h))) return end;
        return end + 1;
    }
    unsigned char h[9];
    if (RawRead(end, h, 9) != 9) return end + 1;
    // Behind an odd chunk the next one starts behind the pad byte, or right behind the data
    // when its writer left the pad out. The id alone can mislead (behind a missing pad, the
    // id's last three characters and the size's low byte are often printable too), so each
    // place is judged by its header: a plausible id whose size fits the file, and better
    // still, one followed by another plausible header or by the end of the file.
    auto judge = [&](std::uint64_t at, const unsigned char* p) {
        if (!PlausibleId(Le32(p))) return 0;
        const std::uint64_t csize = Le32(p + 4);
        const std::uint64_t next = at + 8 + csize;
        if (next > size_) return 0;
        unsigned char n[4];
        for (const std::uint64_t q : {next, next + (csize & 1)}) {
            if (q == size_) return 2;
            if (q + 8 <= size_ && RawRead(q, n, 4) == 4 && PlausibleId(Le32(n))) return 2;
        }
        return 1;
    };
    const int padded = judge(end + 1, h + 1);
    const int unpadded = judge(end, h);
    if (padded != unpadded) return padded > unpadded ? end + 1 : end;
    // Both read well: the byte where the pad should be is printable, not the zero writers
    // put there, so it starts the next id; but another reader may take it as the pad.
    if (padded > 0) {
        if (sure) *sure = false;
        return end;
    }
    if (!PlausibleId(Le32(h + 1)) && PlausibleId(Le32(h))) return end;
    return end + 1;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<File> File::Open(const std::string& path, OpenMode mode, int* error,
                                 std::chrono::steady_clock::time_point until) {
    auto fail = [&](int e) -> std::unique_ptr<File> {
        if (error) *error = e;
        return nullptr;
    };
    ReadKillHook();
    // Non-blocking so that a FIFO or device under the name cannot hang the open; only
    // regular files are kept. A regular file under another program's lease (the audio
    // component holds one on the files it reads in place) answers EWOULDBLOCK while the
    // holder lets go: the open is made again until it does, within the wait limit, for a
    // holder that is stopped never lets go.
    const bool reading = mode == OpenMode::Read;
    const int flags = (reading ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    if (until == std::chrono::steady_clock::time_point{}) until = std::chrono::steady_clock::now() + kWaitLimit;
    int fd = ::open(path.c_str(), flags);
    while (fd < 0 && (errno == EWOULDBLOCK || errno == EINTR) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0 && errno == EWOULDBLOCK) return fail(MMIOERR_SHARINGVIOLATION);
    if (fd < 0) {
        if (errno == ENOENT) return fail(MMIOERR_FILENOTFOUND);
        if (errno == EACCES || errno == EPERM || errno == EROFS) return fail(MMIOERR_ACCESSDENIED);
        return fail(MMIOERR_CANNOTOPEN);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(MMIOERR_CANNOTOPEN);
    }
    std::unique_ptr<File> f(new File());
    f->fd_ = fd;
    f->mode_ = reading ? OpenMode::Read : OpenMode::ReadWrite;
    f->path_ = path;
    f->size_ = static_cast<std::uint64_t>(st.st_size);
    // A reader never writes: a record of a cut-short change is only read around.
    if (reading && MayEndInRecord(f->size_)) {
        Pending view = PendingView(*f);
        if (view.length != f->size_ || !view.putBack.empty())
            f->ViewAs(view.length, std::move(view.held), std::move(view.putBack));
    }
    if (error) *error = MMSYSERR_NOERROR;
    return f;
}

bool File::Reread() {
    struct stat st {};
    if (fd_ < 0 || staging_ || ::fstat(fd_, &st) != 0) return false;
    Changed();
    diskSize_ = static_cast<std::uint64_t>(st.st_size);
    if (!viewed_) size_ = diskSize_;
    return true;
}

void File::ViewAs(std::uint64_t length, std::string held, std::vector<PutBack> putBack) {
    if (!viewed_) diskSize_ = size_;
    viewed_ = true;
    Changed();
    size_ = length;
    held_ = std::move(held);
    putBack_ = std::move(putBack);
}

std::string File::ViewDisk() {
    if (viewed_) size_ = diskSize_;
    viewed_ = false;
    Changed();
    putBack_.clear();
    return std::exchange(held_, {});
}

void File::Changed() {
    cacheLength_ = 0;
    walked_ = false;
}

const Layout& File::Walk() {
    if (walked_) return layout_;
    walked_ = true;
    Layout& l = layout_;
    l = Layout{};
    auto doubt = [&](std::string why) {
        if (l.doubt.empty()) l.doubt = std::move(why);
    };
    unsigned char h[12];
    if (RawRead(0, h, 12) != 12) return l;
    const FOURCC form = Le32(h);
    if (form != kRIFF && form != kRF64 && form != kBW64) return l;
    l.form = form;
    l.type = Le32(h + 8);
    const std::uint32_t size32 = Le32(h + 4);
    l.riffSize = size32;
    std::uint64_t ds64Data = 0;
    if (form != kRIFF) {
        // The real sizes stand in the ds64 chunk right behind the form type.
        unsigned char ds[8 + 24];
        if (RawRead(12, ds, sizeof ds) == static_cast<std::int64_t>(sizeof ds) && Le32(ds) == kDS64 && Le32(ds + 4) >= 24) {
            l.rf64 = true;
            // Sizes no file reaches are taken as what they are, too long, without overflowing.
            if (size32 == kUnknownSize) l.riffSize = std::min(Le64(ds + 8), kFar);
            ds64Data = std::min(Le64(ds + 16), kFar);
        } else {
            doubt("its RF64 header has no ds64 chunk");
        }
    } else if (size32 == kUnknownSize || size32 == 0) {
        l.riffSize = size_ - 8; // a streaming writer never filled it in
    }
    l.declaredEnd = l.riffSize + 8;
    const bool wave = l.type == kWaveType;

    bool capped = false;
    std::uint64_t unsurePad = 0; // 1 + the first chunk whose pad byte may or may not be there
    // Every chunk to the end of the file, whatever the RIFF size says: a save may have mended
    // that size, and a tagger may have left chunks out of it.
    for (std::uint64_t p = 12; p + 8 <= size_;) {
        if (l.chunks.size() >= kMaxChunks) {
            capped = true;
            break;
        }
        if (RawRead(p, h, 8) != 8) {
            doubt("it cannot be read");
            break;
        }
        LayoutChunk c;
        c.id = Le32(h);
        c.at = p;
        c.declared = Le32(h + 4);
        c.size = c.declared;
        const std::uint64_t room = size_ - (p + 8);
        if (wave && c.id == kDataId) {
            if (c.declared == kUnknownSize) {
                // No size said: the ds64's in an RF64 form, to the end of the file otherwise.
                c.size = l.rf64 && ds64Data > 0 ? ds64Data : room;
            } else if (c.declared > 0 && room > c.size && room - c.size >= (1ull << 32)) {
                // A writer that kept only the low 32 bits of a size past 4 GiB: the audio runs
                // on by whole 4 GiB as far as the file goes. A chunk where the low bits end
                // would make it a short chunk instead.
                unsigned char n[4];
                if (RawRead(p + 8 + c.size + (c.size & 1), n, 4) == 4 && LooksLikeId(Le32(n)))
                    doubt("its data size may or may not have wrapped past 4 GiB");
                c.size += (room - c.size) >> 32 << 32;
            }
        }
        bool sure = true;
        c.next = c.size >= room ? size_ : NextChunk(p + 8, c.size, &sure);
        if (!sure && unsurePad == 0) unsurePad = p + 1;
        l.chunks.push_back(c);
        if (c.next <= p || c.next >= size_) break;
        p = c.next;
    }

    // Where the chunks end as they are counted. The RIFF size holds when it ends at a chunk's
    // end and what follows is no run of chunks to the end of the file (an ID3 tag, padding):
    // a size that ends inside a chunk says nothing about where the chunks end, and chunks that
    // run to the end of the file are chunks their writer forgot to count.
    std::uint64_t end = l.declaredEnd;
    if (end < 12 || end >= size_) {
        end = size_;
    } else {
        bool clean = false, missingPad = false;
        std::uint64_t q = 12;
        for (const LayoutChunk& c : l.chunks) {
            if (q == end) {
                clean = true;
                break;
            }
            if (c.at != q || q + 8 > end || c.End() > end) break;
            if ((c.size & 1) && c.End() == end) {
                clean = missingPad = true;
                break;
            }
            q = c.next;
        }
        clean = clean || q == end;
        unsigned char pad = 1;
        // A RIFF size that leaves out the pad byte of its last chunk, which is there.
        if (clean && missingPad && RawRead(end, &pad, 1) == 1 && pad == 0) ++end;
        if (!clean || ChunksToTheEnd(end)) end = size_;
    }
    l.end = end;
    while (l.counted < l.chunks.size() && l.chunks[l.counted].at + 8 <= end) ++l.counted;

    if (!wave) return l;
    for (std::size_t i = 0; i < l.chunks.size(); ++i) {
        const LayoutChunk& c = l.chunks[i];
        const int k = static_cast<int>(i);
        // The first with something in it: an empty one in front of the real one is a header.
        if (c.id == kFmtId && (l.fmt < 0 || (l.Fmt()->size == 0 && c.size > 0))) l.fmt = k;
        if (c.id == kDataId) {
            if (l.data < 0 || (l.Data()->size == 0 && c.size > 0)) l.data = k;
            else if (c.size > 0 && l.Data()->size > 0 && l.conflict.empty())
                l.conflict = "it holds a second data chunk with audio (at byte " + std::to_string(c.at) +
                             "), which other programs play instead";
        }
        if (i >= l.counted && (c.id == kCartId || c.id == kBextId) && l.conflict.empty())
            l.conflict = "its \"" + FOURCCToString(c.id) + "\" chunk (at byte " + std::to_string(c.at) +
                         ") stands behind the end of its RIFF chunk, among bytes that are no chunks";
    }
    // Too many chunks, or a pad byte in doubt, behind the format chunk and the audio leaves
    // them where they are.
    if (capped && (!l.Fmt() || !l.Data())) doubt("it holds more than " + std::to_string(kMaxChunks) + " chunks");
    if (unsurePad > 0 && (!l.Fmt() || !l.Data() || unsurePad - 1 < std::max(l.Fmt()->at, l.Data()->at)))
        doubt("the chunk at byte " + std::to_string(unsurePad - 1) + " may or may not have its pad byte");
    if ((l.fmt >= 0 && static_cast<std::size_t>(l.fmt) >= l.counted) ||
        (l.data >= 0 && static_cast<std::size_t>(l.data) >= l.counted))
        doubt("its audio stands behind the end of its RIFF chunk");
    return l;
}

bool File::ChunksToTheEnd(std::uint64_t p) {
    for (std::size_t n = 0; n < kMaxChunks && p < size_; ++n) {
        unsigned char h[8];
        if (p + 8 > size_ || RawRead(p, h, 8) != 8 || !LooksLikeId(Le32(h))) return false;
        const std::uint64_t csize = Le32(h + 4);
        p += 8 + csize;
        if (p < size_ && (csize & 1)) ++p; // the pad; the last chunk may lack it
    }
    return p == size_;
}

AudioPlace File::FindAudio() {
    const Layout& l = Walk();
    AudioPlace a;
    if (!l.Wave() || !l.doubt.empty()) return a;
    a.wave = true;
    if (const LayoutChunk* f = l.Fmt()) {
        a.fmtFrom = f->at;
        a.fmtTo = f->End();
    }
    if (const LayoutChunk* d = l.Data()) {
        a.dataFrom = d->at;
        a.dataTo = d->End();
    }
    return a;
}

int File::Close() {
    if (fd_ < 0) return MMSYSERR_NOERROR;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

bool File::Fill(std::uint64_t offset, std::size_t need) {
    // What the file holds from there, up to the cache's size: a small file costs a small read.
    const std::size_t want = std::max<std::size_t>(
        need, static_cast<std::size_t>(std::min<std::uint64_t>(kCacheSize, offset < size_ ? size_ - offset : 0)));
    if (cache_.size() < want) cache_.resize(want);
    cacheOffset_ = offset;
    cacheLength_ = 0;
    const std::int64_t got = ReadThrough(offset, cache_.data(), want);
    if (got < 0) return false;
    cacheLength_ = static_cast<std::size_t>(got);
    return true;
}

std::int64_t File::ReadThrough(std::uint64_t offset, unsigned char* out, std::size_t count) {
    std::int64_t got = PReadAll(fd_, out, count, offset);
    if (got > 0 && viewed_) {
        got = std::min<std::int64_t>(got, static_cast<std::int64_t>(size_ > offset ? size_ - offset : 0));
        const std::uint64_t end = offset + static_cast<std::uint64_t>(got);
        for (const PutBack& b : putBack_) {
            const std::uint64_t from = std::max(offset, b.at), to = std::min(end, b.at + b.length);
            if (from < to)
                std::memcpy(out + (from - offset), held_.data() + b.from + (from - b.at), static_cast<std::size_t>(to - from));
        }
    }
    if (got < 0 || staged_.empty()) return got;
    // Staged writes over the disk's bytes; what lies between the disk's end and a staged
    // write beyond it reads as zeros, as it will in the file.
    const std::uint64_t end = offset + std::min<std::uint64_t>(count, size_ > offset ? size_ - offset : 0);
    if (offset + static_cast<std::uint64_t>(got) < end)
        std::memset(out + got, 0, static_cast<std::size_t>(end - offset - static_cast<std::uint64_t>(got)));
    for (const StagedWrite& w : staged_) {
        const std::uint64_t from = std::max(offset, w.offset), to = std::min(end, w.End());
        if (from >= to) continue;
        const std::uint64_t bytesEnd = std::min(to, w.offset + w.bytes.size());
        if (from < bytesEnd)
            std::memcpy(out + (from - offset), w.bytes.data() + (from - w.offset), static_cast<std::size_t>(bytesEnd - from));
        const std::uint64_t zerosFrom = std::max(from, bytesEnd);
        if (zerosFrom < to) std::memset(out + (zerosFrom - offset), 0, static_cast<std::size_t>(to - zerosFrom));
    }
    return static_cast<std::int64_t>(end > offset ? end - offset : 0);
}

std::int64_t File::ReadUnstaged(std::uint64_t offset, void* buffer, std::int64_t count) {
    if (fd_ < 0 || count < 0) return -1;
    return PReadAll(fd_, static_cast<unsigned char*>(buffer), static_cast<std::size_t>(count), offset);
}

void File::Stage() {
    staging_ = true;
    staged_.clear();
    unstagedSize_ = size_;
}

std::vector<File::StagedWrite> File::TakeStaged() {
    staging_ = false;
    std::vector<StagedWrite> writes;
    writes.swap(staged_);
    Changed();
    size_ = unstagedSize_;
    return writes;
}

bool File::ApplyStaged() {
    // Reads from here on come from the disk, which must then hold the staged writes.
    const std::vector<StagedWrite> writes = TakeStaged();
    for (const StagedWrite& w : writes) {
        if (!WriteAt(w.offset, w.bytes.data(), static_cast<std::int64_t>(w.bytes.size()))) return false;
        if (!WriteZerosAt(w.offset + w.bytes.size(), w.zeros)) return false;
    }
    return true;
}

bool File::Flush() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) != 0) return false;
    Observe(Change::Flushed, path_);
    return true;
}

std::int64_t File::RawRead(std::uint64_t offset, void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // Small reads (headers, fixed parts) come from the cache.
    if (count <= static_cast<std::int64_t>(kCacheSize / 2)) {
        const auto n = static_cast<std::size_t>(count);
        if (!(cacheLength_ > 0 && offset >= cacheOffset_ && offset + n <= cacheOffset_ + cacheLength_)) {
            if (!Fill(offset, n)) return -1;
        }
        if (offset < cacheOffset_ || offset >= cacheOffset_ + cacheLength_) return 0;
        const std::size_t have = std::min<std::size_t>(n, cacheOffset_ + cacheLength_ - offset);
        std::memcpy(out, cache_.data() + (offset - cacheOffset_), have);
        return static_cast<std::int64_t>(have);
    }
    return ReadThrough(offset, out, static_cast<std::size_t>(count));
}

std::int64_t File::ReadAt(std::uint64_t offset, void* buffer, std::int64_t count) {
    if (fd_ < 0 || count < 0) return -1;
    return RawRead(offset, buffer, count);
}

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::int64_t count) {
    if (fd_ < 0 || mode_ != OpenMode::ReadWrite || count < 0) return false;
    if (count == 0) return true;
    Changed();
    const auto* p = static_cast<const unsigned char*>(buffer);
    if (staging_) {
        staged_.push_back({offset, std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(count))});
        size_ = std::max(size_, offset + static_cast<std::uint64_t>(count));
        return true;
    }
    const std::int64_t allowed = CountWrite(offset, count);
    if (allowed < count) {
        PWriteAll(fd_, p, allowed, offset);
        raise(SIGKILL);
    }
    if (!PWriteAll(fd_, p, count, offset)) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
        return false;
    }
    size_ = std::max(size_, offset + static_cast<std::uint64_t>(count));
    Observe(Change::Wrote, path_, offset, p, static_cast<std::size_t>(count));
    return true;
}

bool File::WriteAt(std::uint64_t offset, std::string&& bytes) {
    if (!staging_ || fd_ < 0 || mode_ != OpenMode::ReadWrite || bytes.empty())
        return WriteAt(offset, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    Changed();
    size_ = std::max(size_, offset + bytes.size());
    staged_.push_back({offset, std::move(bytes)});
    return true;
}

bool File::WriteZerosAt(std::uint64_t offset, std::uint64_t count) {
    if (fd_ < 0 || mode_ != OpenMode::ReadWrite) return false;
    if (count == 0) return true;
    if (staging_) {
        Changed();
        size_ = std::max(size_, offset + count);
        staged_.push_back({offset, {}, count});
        return true;
    }
    static const std::string zeros(1u << 20, '\0');
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min<std::uint64_t>(count - done, zeros.size());
        if (!WriteAt(offset + done, zeros.data(), static_cast<std::int64_t>(n))) return false;
        done += n;
    }
    return true;
}

bool File::Truncate(std::uint64_t length) {
    if (fd_ < 0 || mode_ != OpenMode::ReadWrite || staging_) return false;
    Changed();
    CountWrite(length, 1);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
    size_ = length;
    Observe(Change::Truncated, path_, length);
    return true;
}

std::int64_t File::Read(void* buffer, std::int64_t count) {
    if (fd_ < 0 || count < 0) return -1;
    std::uint64_t limit = size_;
    if (!stack_.empty()) limit = std::min(limit, stack_.back().trustedEnd);
    if (pos_ >= limit) return 0;
    const std::int64_t n = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), limit - pos_));
    const std::int64_t got = RawRead(pos_, buffer, n);
    if (got > 0) pos_ += static_cast<std::uint64_t>(got);
    return got;
}

std::int64_t File::Write(const void* buffer, std::int64_t count) {
    if (!WriteAt(pos_, buffer, count)) return -1;
    pos_ += static_cast<std::uint64_t>(count);
    return count;
}

std::int64_t File::Seek(std::int64_t offset, int origin) {
    std::int64_t base = 0;
    if (origin == 1) base = static_cast<std::int64_t>(pos_);
    else if (origin == 2) base = static_cast<std::int64_t>(size_);
    else if (origin != 0) return -1;
    const std::int64_t p = base + offset;
    if (p < 0) return -1;
    pos_ = static_cast<std::uint64_t>(p);
    return p;
}

int File::Descend(ChunkInfo& ck, const ChunkInfo* parent, unsigned flags) {
    if (fd_ < 0) return MMIOERR_CANNOTREAD;
    auto enter = [&](FOURCC id, std::uint64_t size, std::uint64_t dataStart, std::uint64_t bound) {
        ck.ckid = id;
        ck.cksize = size;
        ck.fccType = 0;
        ck.dwDataOffset = dataStart;
        ck.trustedEnd = dataStart + std::min(size, bound - dataStart);
        ck.dirty = false;
        ck.rf64 = false;
        unsigned char t[4];
        if ((id == kRIFF || id == kListId) && ck.trustedEnd >= dataStart + 4 && RawRead(dataStart, t, 4) == 4)
            ck.fccType = Le32(t);
        pos_ = dataStart;
        stack_.push_back({ck.dwDataOffset, ck.trustedEnd});
        return MMSYSERR_NOERROR;
    };
    if (flags & MMIO_FINDRIFF) {
        // The form at the start of the file, as the walker reads it.
        const Layout& l = Walk();
        if (l.form == 0 || l.type != ck.fccType || (l.form != kRIFF && !l.rf64) || l.end < 12)
            return MMIOERR_CHUNKNOTFOUND;
        ck.ckid = l.form;
        ck.cksize = l.riffSize;
        ck.dwDataOffset = 8;
        ck.trustedEnd = l.end;
        ck.dirty = false;
        ck.rf64 = l.rf64;
        pos_ = 12;
        stack_.push_back({ck.dwDataOffset, ck.trustedEnd});
        return MMSYSERR_NOERROR;
    }
    const std::uint64_t bound = parent ? std::min(parent->trustedEnd, size_) : size_;
    std::uint64_t p = pos_;
    if (parent && p < parent->dwDataOffset) p = parent->dwDataOffset;
    const FOURCC wantId = ck.ckid;
    const bool find = (flags & MMIO_FINDCHUNK) != 0;
    if (parent && !parent->dirty && parent->dwDataOffset == 8) {
        const Layout& l = Walk();
        if (l.form != 0 && parent->ckid == l.form) {
            // The form's own chunks: the walker's reading of them.
            const auto last = l.chunks.begin() + static_cast<std::ptrdiff_t>(l.counted);
            auto it = std::lower_bound(l.chunks.begin(), last, p,
                                       [](const LayoutChunk& c, std::uint64_t at) { return c.at < at; });
            for (; it != last && it->at + 8 <= bound; ++it)
                if (!find || it->id == wantId) return enter(it->id, it->size, it->DataOffset(), bound);
            return MMIOERR_CHUNKNOTFOUND;
        }
    }
    // Inside another chunk (a LIST, say): the same pad rule.
    for (;;) {
        if (p + 8 > bound) return MMIOERR_CHUNKNOTFOUND;
        unsigned char h[8];
        if (RawRead(p, h, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = Le32(h);
        const std::uint64_t dataStart = p + 8;
        const std::uint64_t size = Le32(h + 4);
        if (!find || id == wantId) return enter(id, size, dataStart, bound);
        // Next chunk: behind this one and its pad byte; none behind one that runs to the end.
        if (size >= bound - dataStart) return MMIOERR_CHUNKNOTFOUND;
        const std::uint64_t next = NextChunk(dataStart, size);
        if (next <= p) return MMIOERR_CHUNKNOTFOUND;
        p = next;
    }
}

int File::Ascend(ChunkInfo& ck) {
    if (fd_ < 0) return MMIOERR_CANNOTSEEK;
    while (!stack_.empty() && stack_.back().dataOffset >= ck.dwDataOffset) {
        const bool match = stack_.back().dataOffset == ck.dwDataOffset;
        stack_.pop_back();
        if (match) break;
    }
    if (ck.dirty) {
        // A created chunk is as long as what was written into it.
        const std::uint64_t end = std::max(pos_, ck.dwDataOffset);
        const std::uint64_t size = end - ck.dwDataOffset;
        if (size > 0xFFFFFFFFull) return MMIOERR_CANNOTWRITE;
        if (size & 1) {
            const unsigned char zero = 0;
            if (!WriteAt(end, &zero, 1)) return MMIOERR_CANNOTWRITE;
        }
        unsigned char s[4];
        PutLe32(s, static_cast<std::uint32_t>(size));
        if (!WriteAt(ck.dwDataOffset - 4, s, 4)) return MMIOERR_CANNOTWRITE;
        ck.cksize = size;
        ck.trustedEnd = end;
        ck.dirty = false;
        pos_ = end + (size & 1);
        return MMSYSERR_NOERROR;
    }
    pos_ = ck.cksize > ck.trustedEnd - ck.dwDataOffset ? ck.trustedEnd : NextChunk(ck.dwDataOffset, ck.cksize);
    return MMSYSERR_NOERROR;
}

int File::CreateChunk(ChunkInfo& ck, bool riff) {
    if (fd_ < 0 || mode_ != OpenMode::ReadWrite) return MMIOERR_CANNOTWRITE;
    unsigned char h[12];
    PutLe32(h, riff ? kRIFF : ck.ckid);
    PutLe32(h + 4, riff ? 4u : 0u);
    PutLe32(h + 8, ck.fccType);
    const std::int64_t n = riff ? 12 : 8;
    if (!WriteAt(pos_, h, n)) return MMIOERR_CANNOTWRITE;
    if (riff) ck.ckid = kRIFF;
    ck.cksize = riff ? 4 : 0;
    ck.dwDataOffset = pos_ + 8;
    ck.trustedEnd = ck.dwDataOffset + ck.cksize;
    ck.dirty = true;
    pos_ += static_cast<std::uint64_t>(n);
    stack_.push_back({ck.dwDataOffset, ~0ull});
    return MMSYSERR_NOERROR;
}

} // namespace platform::mmio
