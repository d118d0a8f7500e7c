// Opening an item that ends in a record no save of that item could have written costs no more
// than a record's bound, whatever it says: a torn body of 512 MiB, millions of entries of no
// length, 800 overlapping writes of a 40 MiB JUNK chunk, and 4 GiB said to be grown behind
// the old end. Each open runs in a child of its own, so that its peak memory is its own.
#include "BenchReport.h"
#include "tests/support/RecordItem.h"

#include "platform/mmio/Journal.h"
#include "platform/mmio/Mmio.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace mmio = platform::mmio;

using recorditem::EmptyEntries;
using recorditem::OverlappingWrites;

// The item with a record behind it: `body` (or, when empty, `bodyLength` bytes of a hole,
// torn) and closing words that give the file's old length as `oldLength` (the item's end
// when 0); the body's trailing zeros are left a hole.
std::string Make(const std::string& folder, const std::string& name, std::uint64_t audio,
                 std::uint64_t other, const std::string& body, std::uint64_t bodyLength,
                 std::uint64_t oldLength = 0) {
    const std::string path = folder + "/" + name;
    // A torn body: its id, the rest a hole.
    const std::string head = body.empty() ? recorditem::BodyId() : body.substr(0, body.find_last_not_of('\0') + 1);
    const std::uint64_t written = recorditem::WriteItemWithRecord(
        path, audio, other, head, body.empty() ? bodyLength : body.size(), body.empty() ? 1 : mmio::JournalChecksum(body),
        oldLength ? oldLength : recorditem::ItemEnd(audio, other));
    if (written == 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
    return path;
}

// The wall time and the growth of the peak memory of one read-only open and one writer's
// open (which takes back what it may) of the file, in a child.
void Measure(const std::string& name, const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        double seconds = bench::Seconds([&] {
            const auto f = mmio::File::Open(path, mmio::OpenMode::Read);
            if (!f) std::fprintf(stderr, "could not open %s\n", path.c_str());
        });
        seconds += bench::Seconds([&] { mmio::RollBackInterrupted(path); });
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const double figures[2] = {seconds * 1e3, static_cast<double>(after.ru_maxrss - before.ru_maxrss)};
        const bool written = ::write(out[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    double figures[2] = {-1, -1};
    if (::read(out[0], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
        std::fprintf(stderr, "no figures for %s\n", name.c_str());
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    bench::Report(name + "_ms", figures[0], "ms");
    bench::Report(name + "_peak_growth", figures[1], "KiB");
}

} // namespace

int main() {
    const std::string folder = bench::ScratchFolder("record");
    constexpr std::uint64_t kHour = 3600ull * 44100 * 4; // an hour of 16-bit stereo
    constexpr std::uint64_t kTorn = 512ull << 20, kOther = 40ull << 20, kEntries = 2'000'000;
    const std::string entries = EmptyEntries(kEntries);
    Measure("record_open_hour_torn_512mib_body", Make(folder, "a.wav", kHour, 64, {}, kTorn));
    Measure("record_open_hour_2m_empty_entries", Make(folder, "b.wav", kHour, 64, entries, 0));
    Measure("record_open_40mib_other_torn_512mib_body", Make(folder, "c.wav", 1u << 20, kOther, {}, kTorn));
    Measure("record_open_40mib_other_2m_empty_entries", Make(folder, "d.wav", 1u << 20, kOther, entries, 0));
    {
        const std::string overlapping = OverlappingWrites(800, 44 + (1u << 20) + 8, kOther);
        Measure("record_open_40mib_sparse_junk_800_overlapping_writes",
                Make(folder, "e.wav", 1u << 20, kOther, overlapping, 0));
    }
    Measure("record_open_40mib_other_8m_empty_entries",
            Make(folder, "f.wav", 1u << 20, kOther, EmptyEntries(8'000'000), 0));
    // A record sealed and one torn, each said to follow 4 GiB grown behind the JUNK's header.
    constexpr std::uint64_t kGrown = 4094ull << 20;
    const std::string none = EmptyEntries(0);
    Measure("record_open_4gib_sparse_grown_sealed",
            Make(folder, "g.wav", 1u << 20, kGrown, none, 0, 44 + (1u << 20) + 8));
    Measure("record_open_4gib_sparse_grown_torn",
            Make(folder, "h.wav", 1u << 20, kGrown, {}, 4096, 44 + (1u << 20) + 8));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
