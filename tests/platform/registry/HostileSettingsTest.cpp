// Settings files inside a host that runs for months: whatever sits at a settings path, and
// whatever another program does with a lock, every settings call returns, and a refused
// write says why, naming the file.
#include "platform/base/Error.h"
#include "platform/profile/Profile.h"
#include "platform/registry/DurableFile.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace platform::registry;
namespace ini = platform::profile;
namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr const char* kKey = "SOFTWARE\\Brevant\\Verudivur\\Profiles\\Profile1\\Players";

// What one settings call on a worker thread gave: its answer and the refusal it left.
struct Outcome {
    std::string answer;
    bool written = false;
    std::string why;
};

// Starts `call` on a thread of its own. A call that hangs must fail the test rather than hang
// it, so the thread is never joined.
std::future<Outcome> Start(const std::function<Outcome()>& call) {
    auto done = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> f = done->get_future();
    std::thread([call, done] { done->set_value(call()); }).detach();
    return f;
}

// The generous limit only tells a hang from a slow disk.
Outcome Returned(std::future<Outcome>& f) {
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "a settings call did not return";
        std::_Exit(1);
    }
    return f.get();
}

std::string ReadText(HKEY hive, const std::string& name, const std::string& def) {
    HKEY k = 0;
    if (RegOpenKeyEx(hive, kKey, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return def;
    std::uint8_t buf[256] = {};
    DWORD size = sizeof buf - 1;
    const LONG st = RegQueryValueEx(k, name, nullptr, buf, &size);
    RegCloseKey(k);
    return st == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(buf)) : def;
}

LONG WriteText(HKEY hive, const std::string& name, const std::string& text) {
    RegTransaction tx(hive);
    tx.SetValue(kKey, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.data()),
                static_cast<DWORD>(text.size()));
    return tx.Commit();
}

// A read, then a write, of one settings file.
struct SettingsFile {
    const char* name;
    std::function<Outcome(const std::string& folder)> readAndWrite;
};

Outcome HiveReadAndWrite(HKEY hive) {
    Outcome o;
    o.answer = ReadText(hive, "Name", "default");
    platform::ClearRefusal();
    o.written = WriteText(hive, "Name", "new") == ERROR_SUCCESS;
    o.why = platform::LastRefusal().description;
    return o;
}

Outcome IniReadAndWrite(const std::string& folder) {
    const std::string file = folder + "/Zozuver.ini";
    Outcome o;
    o.answer = ini::GetPrivateProfileString("Verudivur", "PictureFileExtension", "default", file);
    platform::ClearRefusal();
    o.written = ini::WritePrivateProfileString("Verudivur", "PictureFileExtension", "PNG", file);
    o.why = platform::LastRefusal().description;
    return o;
}

const SettingsFile kFiles[] = {
    {"user.reg", [](const std::string&) { return HiveReadAndWrite(HKEY_CURRENT_USER); }},
    {"machine.reg", [](const std::string&) { return HiveReadAndWrite(HKEY_LOCAL_MACHINE); }},
    {"Zozuver.ini", IniReadAndWrite},
};

// Puts something that is not a regular file at `path`.
struct Hostile {
    const char* what;
    std::function<void(const std::string& path)> make;
};

const Hostile kHostile[] = {
    {"a named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
    {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    {"a socket",
     [](const std::string& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(s, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         ASSERT_LT(p.size(), sizeof a.sun_path);
         std::strcpy(a.sun_path, p.c_str());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         ::close(s); // the socket file stays
     }},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }},
};

TEST(HostileSettingsTest, NothingAtASettingsPathHoldsAnySettingsCall) {
    for (const Hostile& h : kHostile)
        for (const SettingsFile& f : kFiles) {
            SCOPED_TRACE(std::string(h.what) + " at " + f.name);
            TempDir dir("hostile");
            ScopedEnv env("BREVANT_REGISTRY_DIR", dir.path().string());
            const std::string path = dir / f.name;
            h.make(path);
            const auto kind = fs::symlink_status(path).type();
            // Another hive, in use at the same time on another thread.
            const bool otherIsUser = std::string(f.name) != "user.reg";
            const HKEY other = otherIsUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            ASSERT_EQ(WriteText(other, "Other", "kept"), ERROR_SUCCESS);

            const std::string folder = dir.path().string();
            const auto call = f.readAndWrite;
            auto hostile = Start([call, folder] { return call(folder); });
            auto otherCall = Start([other] {
                Outcome o;
                o.answer = ReadText(other, "Other", "lost");
                return o;
            });
            const Outcome otherRead = Returned(otherCall);
            const Outcome o = Returned(hostile);

            EXPECT_EQ(otherRead.answer, "kept");
            EXPECT_EQ(o.answer, "default");
            EXPECT_FALSE(o.written);
            EXPECT_NE(o.why.find(path), std::string::npos) << o.why;
            EXPECT_NE(o.why.find("not a regular file"), std::string::npos) << o.why;
            EXPECT_EQ(fs::symlink_status(path).type(), kind);
        }
}


TEST(HostileSettingsTest, AnotherProgramsLockEndsInARefusalAndReadersNeverWaitForIt) {
    TempDir dir("locked");
    ScopedEnv env("BREVANT_REGISTRY_DIR", dir.path().string());
    const std::string hive = dir / "machine.reg";
    const std::string file = dir / "Zozuver.ini";
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "Name", "old"), ERROR_SUCCESS);
    ASSERT_TRUE(ini::WritePrivateProfileString("Verudivur", "PictureFileExtension", "JPG", file));
    const std::string hiveBefore = ReadFile(hive), fileBefore = ReadFile(file);

    testsupport::AnotherProgramsLock holder({hive + ".lock", dir / ".Zozuver.ini.lock"});
    auto save = [](std::function<bool()> write) {
        return std::async(std::launch::async, [write] {
            Outcome o;
            o.written = write();
            o.why = platform::LastRefusal().description;
            return o;
        });
    };
    auto hiveSave = save([] { return WriteText(HKEY_LOCAL_MACHINE, "Name", "new") == ERROR_SUCCESS; });
    auto iniSave = save([file] { return ini::WritePrivateProfileString("Verudivur", "PictureFileExtension", "PNG", file); });

    // While both writers wait, this process reads both files, fresh from the disk.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::utime(hive.c_str(), nullptr);
    ::utime(file.c_str(), nullptr);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "Name", "lost"), "old");
    EXPECT_EQ(ini::GetPrivateProfileString("Verudivur", "PictureFileExtension", "lost", file), "JPG");
    EXPECT_EQ(hiveSave.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the writer gave up before the limit";

    for (auto* f : {&hiveSave, &iniSave}) {
        const Outcome o = f->get();
        EXPECT_FALSE(o.written);
        const std::string named = f == &hiveSave ? hive : file;
        EXPECT_EQ(o.why, "Another program kept the settings file " + named +
                             " locked for more than 5 seconds. It has not been changed.");
    }
    EXPECT_EQ(ReadFile(hive), hiveBefore);
    EXPECT_EQ(ReadFile(file), fileBefore);
}

TEST(HostileSettingsTest, ASaveLargerThanTheReaderTakesIsRefusedAndTheNextOneIsWritten) {
    TempDir dir("large");
    ScopedEnv env("BREVANT_REGISTRY_DIR", dir.path().string());
    const std::string hive = dir / "user.reg";
    const std::string file = dir / "Zozuver.ini";
    ASSERT_EQ(WriteText(HKEY_CURRENT_USER, "Name", "old"), ERROR_SUCCESS);
    ASSERT_TRUE(ini::WritePrivateProfileString("Verudivur", "NoCarts", "10", file));
    const std::string hiveBefore = ReadFile(hive), fileBefore = ReadFile(file);
    const std::string limit = " would grow beyond the 256 MB its readers accept. It has not been changed.";

    {
        // 90 MB of binary data: small enough to take, three times that as hex in the file.
        const std::vector<std::uint8_t> big(90u << 20, 0xAB);
        RegTransaction tx(HKEY_CURRENT_USER);
        tx.SetValue(kKey, "Big", REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
        platform::ClearRefusal();
        EXPECT_EQ(tx.Commit(), ERROR_NOT_ENOUGH_QUOTA);
        EXPECT_EQ(platform::LastRefusal().description, "The settings file " + hive + limit);
    }
    {
        const std::string big((256u << 20) + 1, 'x');
        platform::ClearRefusal();
        EXPECT_FALSE(ini::WritePrivateProfileString("Verudivur", "Big", big, file));
        EXPECT_EQ(platform::LastRefusal().description, "The settings file " + file + limit);
    }
    EXPECT_EQ(ReadFile(hive), hiveBefore);
    EXPECT_EQ(ReadFile(file), fileBefore);

    EXPECT_EQ(WriteText(HKEY_CURRENT_USER, "Name", "new"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Name", ""), "new");
    EXPECT_TRUE(ini::WritePrivateProfileString("Verudivur", "NoCarts", "20", file));
    EXPECT_EQ(ini::GetPrivateProfileInt("Verudivur", "NoCarts", 0, file), 20);
}

// Every write has a temporary file of its own (a folder shared with other computers may not
// carry the lock to them); the next writer removes what killed ones left, on this computer
// at once, another computer's once it is old, and a hive's fixed-name one of earlier versions.
TEST(HostileSettingsTest, TheNextSaveRemovesWhatKilledSavesLeft) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& value)> write;
        std::function<std::string()> read;
        const char* legacy; // an earlier version's temporary file, or null
    };
    TempDir dir("killed");
    ScopedEnv env("BREVANT_REGISTRY_DIR", dir.path().string());
    const std::string ini = dir / "Zozuver.ini";
    const Case cases[] = {
        {"Zozuver.ini",
         [&](const std::string& v) { return ini::WritePrivateProfileString("Verudivur", "NoCarts", v, ini); },
         [&] { return ini::GetPrivateProfileString("Verudivur", "NoCarts", "", ini); }, nullptr},
        {"machine.reg", [](const std::string& v) { return WriteText(HKEY_LOCAL_MACHINE, "Name", v) == ERROR_SUCCESS; },
         [] { return ReadText(HKEY_LOCAL_MACHINE, "Name", ""); }, "machine.reg.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write("1"));
        // Killed with the temporary file made, half written, written, and flushed.
        const std::int64_t base = platform::detail::DurableStepsSoFar();
        for (int step = 1; step <= 4; ++step) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setenv("BVR_DURABLE_KILL_AT_STEP", std::to_string(base + step).c_str(), 1);
                c.write(std::to_string(100 + step));
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step;
        }
        // Each writer removed what the one before it left.
        ASSERT_EQ(testsupport::TemporaryFiles(dir.path()).size(), 1u);
        // Another computer's: one of a writer that died long ago, one that may still be writing.
        const std::string prefix = std::string(".") + c.name + ".elsewhere.";
        WriteFile(dir / (prefix + "12-0123456789abcdef.tmp"), "x");
        WriteFile(dir / (prefix + "13-0123456789abcdef.tmp"), "x");
        fs::last_write_time(dir / (prefix + "12-0123456789abcdef.tmp"),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        if (c.legacy) WriteFile(dir / c.legacy, "x");

        EXPECT_TRUE(c.write("2"));
        EXPECT_EQ(testsupport::TemporaryFiles(dir.path()), std::vector<std::string>{prefix + "13-0123456789abcdef.tmp"});
        EXPECT_EQ(c.read(), "2");
        fs::remove(dir / (prefix + "13-0123456789abcdef.tmp"));
    }
}

} // namespace
