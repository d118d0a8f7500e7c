// The library's dialogs in a Qt host that knows only the C interface (dialog_host), on a real
// X server: each opens, its message boxes and file pickers show titled for the host, its
// prompts are answered with real keys, OK saves, and a refused OK changes nothing.
#include "editor/app/ScreenSupport.h"
#include "platform/profile/Profile.h"

namespace {

using screentest::Environment;
using screentest::Spawn;
using screentest::WaitExit;
namespace fs = std::filesystem;

// Each test gets its own temporary home and X server, so the host's registry, config, runtime
// folder and report stay apart from every other test's.
class HostDialogs : public ::testing::Test {
protected:
    testsupport::TempDir home{"host"};
    screentest::XServer x;

    void SetUp() override {
        std::string why;
        // Without an X server the test is skipped, not failed, and the reason Start gives is shown
        // with it.
        if (!x.Start(1280, 1024, home.path(), why)) GTEST_SKIP() << "No X server can start here: " << why;
        for (const char* d : {"registry", "tmp", "config", "run", "world"}) fs::create_directories(home.path() / d);
        // The folder handed to the host as XDG_RUNTIME_DIR is narrowed to its owner alone, as the
        // XDG base directory rules ask of a runtime directory.
        fs::permissions(home.path() / "run", fs::perms::owner_all);
    }

    std::string World() const { return (home.path() / "world").string(); }

    // Runs dialog_host on one scenario and turns its report into facts. A failed start, a non-zero
    // exit, any error line or a missing done line fails the test, but the facts still come back
    // for the test's own checks.
    screentest::Report Host(const std::string& scenario) {
        const std::string report = home / "report.txt";
        // Without this, a report left by an earlier Host call in the same test would be read as
        // this run's.
        fs::remove(report);
        // The environment sends the host to this server through X, because xdotool works on X. It
        // keeps its home, config, runtime and registry inside the temporary home.
        const pid_t pid = Spawn({BVR_DIALOG_HOST, report, scenario, World()},
                                Environment({{"DISPLAY", x.display},
                                             {"QT_QPA_PLATFORM", "xcb"},
                                             {"WAYLAND_DISPLAY", ""},
                                             {"HOME", home.path().string()},
                                             {"TMPDIR", (home.path() / "tmp").string()},
                                             {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                             {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                                             {"BREVANT_REGISTRY_DIR", (home.path() / "registry").string()},
                                             {"BREVANT_DRIVE_MAP", (home.path() / "drives.map").string()},
                                             {"BREVANT_FAKE_DEVICES", "out 0x0FFF Desk speakers;out 0x0FFF Studio card"},
                                             {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}}));
        screentest::Report r;
        EXPECT_GT(pid, 0) << "the host did not start";
        if (pid <= 0) return r;
        // WaitExit is given 90000 here. The host itself stops with exit 3 once any one step has
        // waited more than 45 seconds.
        r.exit = WaitExit(pid, 90000);
        std::ifstream in(report);
        // Each line splits at its first space. "box question Playout Host" gives the key box and
        // the value "question Playout Host"; a line without a space, such as done, gives an empty
        // value.
        for (std::string line; std::getline(in, line);) {
            const auto space = line.find(' ');
            r.facts.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
        }
        EXPECT_EQ(r.exit, 0) << r.Errors();
        EXPECT_EQ(r.Errors(), "");
        EXPECT_TRUE(r.facts.count("done"));
        return r;
    }
};

TEST_F(HostDialogs, GlobalSettingsAskWithTheHostsTitleAndSaveOnYesOnly) {
    // The wall folder has to exist before the host points the store at it. The saved count is then
    // read back from the ini file itself, where the host's NumberCarts of 5000 should land.
    fs::create_directories(World() + "/wall");
    const auto r = Host("global");
    // The global scenario writes two box lines, and the question's is the one expected here.
    EXPECT_EQ(r.Text("box"), "question Playout Host");
    EXPECT_EQ(r.Text("written-after-no"), "no");
    EXPECT_EQ(r.Text("global"), "0 True");
    EXPECT_EQ(platform::profile::GetPrivateProfileInt("Verudivur", "NoCarts", 0, World() + "/wall/Zozuver.ini"), 5000);
}

TEST_F(HostDialogs, AudioSettingsRefuseAMissingEditorAndSaveTheOneChosenInTheFilePicker) {
    // The editor picked in the file picker is a real file, unlike the missing one the host sets
    // first.
    testsupport::WriteFile(World() + "/editor.sh", "#!/bin/sh\n");
    const auto r = Host("audio");
    EXPECT_EQ(r.Text("box"), "refusal Playout Host");
    EXPECT_EQ(r.Text("picker"), "Select External Audio Editor Program");
    EXPECT_EQ(r.Text("audio"), "0 True");
    EXPECT_EQ(r.Text("stored-editor"), World() + "/editor.sh");
    EXPECT_EQ(r.Text("players"), "1 255") << "a fresh profile keeps its player order";
    EXPECT_EQ(r.Text("stored-players"), "1 255");
}

TEST_F(HostDialogs, ALocationThatCannotBeMadeIsRefusedBeforeAnythingChanges) {
    fs::create_directories(World() + "/stored");
    fs::create_directories(World() + "/browsed");
    // plainfile is an ordinary file, so the second row's folder beneath it cannot be made, while
    // the first row's could be. made-after-refusal checks that not even the first one was created.
    testsupport::WriteFile(World() + "/plainfile", "x");
    const auto r = Host("locations");
    EXPECT_EQ(r.Text("box"), "refusal Playout Host");
    EXPECT_EQ(r.Text("refused"), "0 False");
    // Both locations still read stored after Esc, because the refused OK wrote nothing.
    EXPECT_EQ(r.Text("after-refusal"), World() + "/stored " + World() + "/stored");
    EXPECT_EQ(r.Text("made-after-refusal"), "no");
    EXPECT_EQ(r.Text("picker"), "Select the directory that the audio is stored in");
    EXPECT_EQ(r.Text("browsed"), "0 True");
    EXPECT_EQ(r.Text("after-browse"), World() + "/browsed " + World() + "/browsed") << "one location for all";
}

} // namespace
