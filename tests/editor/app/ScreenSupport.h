// What the tests of the program on a real X server share: Xvfb with openbox on a display of
// its own, the program run as screen_agent with a script, and what it reported.
#pragma once

#include "platform/audio/AudioFixtures.h"
#include "rozuzezer/core/cHardDiskItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace screentest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The test's environment with these variables replaced (an empty value removes one).
inline std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (!changes.count(v.substr(0, v.find('=')))) env.push_back(v);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// Open descriptors without close-on-exec are inherited (the X server's display-number pipe).
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool withoutStandardError = false) {
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet children: what they print is of no use to the test.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (withoutStandardError) posix_spawn_file_actions_addclose(&actions, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code, or -1 when the process had not ended in time (it is then killed).
inline int WaitExit(pid_t pid, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (WaitExit(pid, 3000) < 0) ::kill(pid, SIGKILL);
    pid = -1;
}

// Xvfb on a display number it picks itself (so tests running at once never meet), with
// openbox managing it.
class XServer {
public:
    ~XServer() {
        Stop(wm_);
        Stop(x_);
    }

    // False, with the reason, when no X server can run here. Monitors (RandR monitors, as
    // "WxH+X+Y") divide the screen as a desk of several screens does; none: one screen.
    bool Start(int width, int height, const fs::path& home, std::string& why,
               const std::vector<std::string>& monitors = {}) {
        const std::string xvfb = testsupport::ToolPath("Xvfb"), openbox = testsupport::ToolPath("openbox"), xdotool = testsupport::ToolPath("xdotool");
        if (xvfb.empty() || openbox.empty() || xdotool.empty()) {
            why = "Xvfb, openbox or xdotool is not installed (scripts/setup.sh installs them)";
            return false;
        }
        const std::string xrandr = monitors.empty() ? std::string() : testsupport::ToolPath("xrandr");
        if (!monitors.empty() && xrandr.empty()) {
            why = "xrandr is not installed (scripts/setup.sh installs it)";
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            why = "no pipe for the X server's display number";
            return false;
        }
        x_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-dpi", "96", "-nolisten", "tcp",
                    "-ac", "-noreset"},
                   Environment({}));
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (x_ > 0 && number.find('\n') == std::string::npos && Clock::now() < end) {
            if (::poll(&p, 1, 100) > 0) {
                char buf[16];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not start";
            return false;
        }
        display = ":" + number.substr(0, number.find('\n'));
        // The first monitor takes the server's one output, the others none; the window manager
        // and the program see them as screens side by side.
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const std::string& m = monitors[i];
            const std::string w = m.substr(0, m.find('x')), h = m.substr(m.find('x') + 1, m.find('+') - m.find('x') - 1);
            const std::string geometry = w + "/" + std::to_string(std::stoi(w) * 254 / 960) + "x" + h + "/" +
                                         std::to_string(std::stoi(h) * 254 / 960) + m.substr(m.find('+'));
            const pid_t set = Spawn({xrandr, "--setmonitor", "monitor" + std::to_string(i), geometry, i == 0 ? "screen" : "none"},
                                    Environment({{"DISPLAY", display}}));
            if (set <= 0 || WaitExit(set, 10000) != 0) {
                why = "xrandr could not divide the screen into monitors";
                return false;
            }
        }

        const fs::path rc = home / "openbox-rc.xml";
        std::ofstream(rc) << R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="W-Up"><action name="Maximize"/></keybind>
    <keybind key="W-Down"><action name="Unmaximize"/></keybind>
  </keyboard>
</openbox_config>
)";
        wm_ = Spawn({openbox, "--sm-disable", "--config-file", rc.string()},
                    Environment({{"DISPLAY", display}, {"HOME", home.string()},
                                 {"XDG_CONFIG_HOME", (home / "config").string()},
                                 {"XDG_CACHE_HOME", (home / "cache").string()}}));
        // The window manager runs once its own window is there.
        const auto wmEnd = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < wmEnd) {
            const pid_t probe = Spawn({xdotool, "search", "--classname", "openbox"}, Environment({{"DISPLAY", display}}));
            if (probe > 0 && WaitExit(probe, 5000) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        why = "openbox did not start on the X server";
        return false;
    }

    std::string display;

private:
    pid_t x_ = -1, wm_ = -1;
};

// What the program reported: each line's first word, and the rest.
struct Report {
    std::multimap<std::string, std::string> facts;
    int exit = -1;
    std::string Text(const std::string& key) const {
        auto it = facts.find(key);
        return it == facts.end() ? std::string() : it->second;
    }
    std::vector<long long> Numbers(const std::string& key) const {
        std::vector<long long> v;
        std::stringstream s(Text(key));
        for (long long n; s >> n;) v.push_back(n);
        return v;
    }
    std::string Errors() const {
        std::string e;
        for (auto [it, end] = facts.equal_range("error"); it != end; ++it) e += it->second + "; ";
        return e;
    }
};

// The program's own tests; a test of another program on the X server uses what is above.
#ifdef BVR_SCREEN_AGENT
class ScreenTest : public ::testing::Test {
protected:
    testsupport::TempDir home{"screen"};
    std::unique_ptr<XServer> x;

    void StartX(int width, int height, const std::vector<std::string>& monitors = {}) {
        x.reset(); // one server at a time
        x = std::make_unique<XServer>();
        std::string why;
        if (!x->Start(width, height, home.path(), why, monitors)) GTEST_SKIP() << "No X server can start here: " << why;
    }

    // `env` changes the program's environment further (an empty value removes a variable).
    Report RunProgram(const std::string& scenario, const std::vector<std::string>& args = {},
                      const std::map<std::string, std::string>& env = {}, bool withoutStandardError = false) {
        const std::string report = home / "report.txt";
        fs::remove(report);
        for (const char* d : {"registry", "tmp", "config", "run"}) fs::create_directories(home.path() / d);
        fs::permissions(home.path() / "run", fs::perms::owner_all);
        std::vector<std::string> argv{BVR_SCREEN_AGENT, report, scenario};
        argv.insert(argv.end(), args.begin(), args.end());
        std::map<std::string, std::string> changes{{"DISPLAY", x->display},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"HOME", home.path().string()},
                                                   {"TMPDIR", (home.path() / "tmp").string()},
                                                   {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                                   {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                                                   {"BREVANT_REGISTRY_DIR", (home.path() / "registry").string()},
                                                   {"BREVANT_DRIVE_MAP", (home.path() / "drives.map").string()},
                                                   {"BREVANT_FAKE_DEVICES", "out 0x0FFF Desk speakers;in 0x0FFF Line in"},
                                                   {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
        for (const auto& [name, value] : env) changes[name] = value;
        const pid_t pid = Spawn(argv, Environment(changes), withoutStandardError);
        Report r;
        EXPECT_GT(pid, 0) << "the program did not start";
        if (pid <= 0) return r;
        r.exit = WaitExit(pid, 60000);
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            const auto space = line.find(' ');
            r.facts.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
        }
        return r;
    }

    // The main window's stored place, in twips (15 a pixel on these screens), as an earlier
    // run left it in the registry, with its state when given (2 maximised); nothing else is
    // stored.
    void StorePosition(int left, int top, int width, int height, int state = -1) {
        fs::remove_all(home.path() / "registry");
        fs::create_directories(home.path() / "registry");
        auto dword = [](int value) {
            char text[16];
            std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
            return std::string("dword:") + text;
        };
        std::ofstream reg(home.path() / "registry" / "user.reg", std::ios::binary);
        reg << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Brevant\\LumoEdit\\v1\\Position]\r\n"
            << "\"Left\"=" << dword(left * 15) << "\r\n\"Top\"=" << dword(top * 15) << "\r\n\"Width\"="
            << dword(width * 15) << "\r\n\"Height\"=" << dword(height * 15) << "\r\n";
        if (state >= 0) reg << "\"State\"=" << dword(state) << "\r\n";
        reg << "\r\n";
    }

    // What the program stored of its place: left, top, width and height in pixels and the
    // state, a value it left out (its default, 0) read as 0.
    std::vector<long long> StoredPosition() {
        const std::string reg = testsupport::ReadFile(home.path() / "registry" / "user.reg");
        const std::string key = "[HKEY_CURRENT_USER\\SOFTWARE\\Brevant\\LumoEdit\\v1\\Position]";
        const auto at = reg.find(key);
        const std::string section = at == std::string::npos ? std::string() : reg.substr(at, reg.find("\n[", at + 1) - at);
        std::vector<long long> v;
        for (const char* name : {"Left", "Top", "Width", "Height", "State"}) {
            const std::string label = "\"" + std::string(name) + "\"=dword:";
            const auto p = section.find(label);
            const long long value =
                p == std::string::npos ? 0 : static_cast<std::int32_t>(std::stoul(section.substr(p + label.size(), 8), nullptr, 16));
            v.push_back(std::string(name) == "State" ? value : value / 15);
        }
        return v;
    }

    // Thirty seconds of tone with a title.
    std::string Item() {
        const std::string path = home / "Morning Jingle.wav";
        audiotest::WriteToneWav(path, 2, 30 * 44100, 44100);
        rozuzezer::cHardDiskItem item;
        item.LoadFromWAVFile(path, 3);
        item.ItemTitle = "Morning Jingle";
        EXPECT_TRUE(item.SaveToWAVFile(path, 3));
        return path;
    }
};
#endif

} // namespace screentest
