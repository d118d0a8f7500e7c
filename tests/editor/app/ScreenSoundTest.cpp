// The program on a real X server with a sound server running, started as some launchers and
// service managers start it: without standard error (`LumoEdit 2>&-`). Nothing it connects
// to may land on descriptor 2 and be written to by a library: it shows its window and quits.
#include "ScreenSupport.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

namespace {

using namespace screentest;

TEST_F(ScreenTest, StartedWithoutStandardErrorItShowsItsWindowAndQuits) {
    soundtest::SoundServer server;
    if (const std::string why = server.WhyNotReached(); !why.empty()) GTEST_SKIP() << why;
    StartX(1366, 768);
    if (IsSkipped()) return;
    for (int run = 0; run < 3; ++run) {
        // The sound server's devices, not a fake list: the sound system starts with the window.
        const Report r = RunProgram("restart", {}, {{"BREVANT_FAKE_DEVICES", ""}}, true);
        ASSERT_EQ(r.exit, 0) << "start " << run << ": " << r.Errors();
        EXPECT_EQ(r.Errors(), "") << "start " << run;
        EXPECT_EQ(r.Numbers("frame").size(), 4u) << "start " << run << ": the window was shown";
    }
}

} // namespace
