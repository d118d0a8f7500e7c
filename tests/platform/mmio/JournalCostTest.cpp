// Records no save could have written, each as costly as its words can make it: opened for
// reading and taken back by a writer in a child that may hold 512 MiB of address space at
// most, each costs no more than the bounded memory of a record and leaves the file as it
// stands.
#include "platform/mmio/Journal.h"
#include "platform/mmio/Mmio.h"

#include "support/RecordItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BVR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define BVR_SANITIZED 1
#endif
#endif

namespace mmio = platform::mmio;
using testsupport::TempDir;

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// A 16-bit stereo item: its header, `audio` bytes of audio and a JUNK chunk of `other` bytes,
// both holes.
struct Layout {
    std::uint64_t audio, other;
    std::uint64_t HeaderSize() const { return 44; }
    std::uint64_t JunkAt() const { return HeaderSize() + audio; }
    std::uint64_t End() const { return JunkAt() + 8 + other; }
};

// A record's body: its id, `head` written, and `length` bytes in all, the rest a hole.
struct Body {
    std::string head;
    std::uint64_t length;
    std::uint64_t sum;
    std::uint64_t oldLength; // the file's length before the change it claims
};

// The item with the body behind it and closing words sealing both.
void Make(const std::string& path, const Layout& l, const Body& b) {
    const std::uint64_t end = recorditem::WriteItemWithRecord(path, l.audio, l.other, b.head, b.length, b.sum, b.oldLength);
    ASSERT_NE(end, 0u);
    ASSERT_TRUE(mmio::MayEndInRecord(end));
}

// A body made whole in memory, to seal it, and written only as far as it is not zeros.
Body Sealed(std::string body, std::uint64_t oldLength) {
    std::size_t used = body.size();
    while (used > 0 && body[used - 1] == '\0')
        --used;
    Body b{{}, body.size(), mmio::JournalChecksum(body), oldLength};
    body.resize(used);
    b.head = std::move(body);
    return b;
}

struct Costly {
    const char* name;
    Layout layout;
    std::function<Body(const Layout&)> body;
};
void PrintTo(const Costly& c, std::ostream* os) {
    *os << c.name;
}

const Costly kCostly[] = {
    // Each write puts a checksum into the record for every sector it covers.
    {"EightHundredOverlappingWritesOfTheWholeJunk", {1 * kMiB, 40 * kMiB},
     [](const Layout& l) { return Sealed(recorditem::OverlappingWrites(800, l.JunkAt() + 8, l.other), l.End()); }},
    {"EightMillionEntriesOfNoLength", {1 * kMiB, 40 * kMiB},
     [](const Layout& l) { return Sealed(recorditem::EmptyEntries(8'000'000), l.End()); }},
    // Said to have grown the item by 4 GiB of zeros, without a write that could have.
    {"FourGibibytesGrownBehindTheOldEnd", {1 * kMiB, 4094 * kMiB},
     [](const Layout& l) { return Sealed(recorditem::EmptyEntries(0), l.JunkAt() + 8); }},
    {"FourGibibytesGrownBehindATornRecord", {1 * kMiB, 4094 * kMiB},
     [](const Layout& l) {
         Body b = Sealed(recorditem::BodyId() + std::string(4096, 'x'), l.JunkAt() + 8);
         b.sum ^= 1;
         return b;
     }},
};

class WavRecordCost : public ::testing::TestWithParam<Costly> {};

TEST_P(WavRecordCost, IsRefusedWithinBoundedMemoryLeavingTheFileAsItStands) {
    const Costly& c = GetParam();
    TempDir dir("cost");
    const std::string path = dir / "item.wav";
    Make(path, c.layout, c.body(c.layout));
    if (HasFatalFailure()) return;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // 1: over the limit of address space; 2: memory beyond a record's bound; 3: the file
        // read other than it stands.
        rusage start {};
        ::getrusage(RUSAGE_SELF, &start);
#ifndef BVR_SANITIZED
        const rlimit limit{512 * kMiB, 512 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(1);
#endif
        const auto f = mmio::File::Open(path, mmio::OpenMode::Read);
        if (!f || f->Size() != static_cast<std::uint64_t>(before.st_size)) std::_Exit(3);
        mmio::RollBackInterrupted(path);
        mmio::Hold how = mmio::Hold::CannotOpen;
        const auto w = mmio::OpenForChange(path, how);
        std::string why;
        if (!w || !mmio::RollBackInterrupted(*w, why)) std::_Exit(3);
        rusage end {};
        ::getrusage(RUSAGE_SELF, &end);
#ifndef BVR_SANITIZED
        if (end.ru_maxrss - start.ru_maxrss > 64 * 1024) std::_Exit(2);
#endif
        std::_Exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the open died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no limit set, 2: more memory than a record's bound, 3: read or left changed";
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
#ifdef BVR_SANITIZED
    GTEST_SKIP() << "opened without the 512 MiB address-space limit and the memory check: a sanitizer reserves "
                    "terabytes of shadow address space, which RLIMIT_AS would refuse";
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRecordCost, ::testing::ValuesIn(kCostly),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
