/*
 * Exercises the file-backed registry through its Win32-style calls. Each test gets a fresh
 * temporary folder as the hive directory, writes and reads values with the create, set and
 * two-step query calls, and checks both the status codes and the text of the hive file. Files are
 * re-parsed with detail::ParseRegText to confirm another reader would accept them. They are also
 * edited or damaged directly to show how the library reacts to outside changes. The last tests
 * count durable file replaces to show that a RegTransaction commits all of its changes in one
 * rewrite, or none of them.
 */
#include "platform/registry/DurableFile.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace platform::registry;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Key path shared by most tests; its four levels are what make the export test expect a section
// for the SOFTWARE ancestor.
constexpr const char* kKey = "SOFTWARE\\Brevant\\LumoEdit\\v1";

// Fixture giving each test its own hive folder. The TempDir member is declared before the
// ScopedEnv so the folder exists when the variable is pointed at it. Members are destroyed in
// reverse order, so the variable is restored before the folder is removed.
class RegistryTest : public ::testing::Test {
protected:
    TempDir dir{"reg"};
    ScopedEnv env{"BREVANT_REGISTRY_DIR", dir.path().string()};

    // Path of the current-user hive inside the test folder, the same path HiveFilePath is expected
    // to give in the first test.
    std::string UserFile() const { return dir / "user.reg"; }

    // Creates or opens the key, writes the text as raw bytes of the given type without adding a
    // terminator, and returns the first failing status; once the key is created, its handle is
    // closed whether or not the set succeeded.
    static LONG SetText(HKEY hive, const char* key, const char* name, std::string_view text,
                        DWORD type = REG_SZ) {
        HKEY k = 0;
        LONG st = RegCreateKey(hive, key, &k);
        if (st != ERROR_SUCCESS) return st;
        st = RegSetValueEx(k, name, type, reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<DWORD>(text.size()));
        RegCloseKey(k);
        return st;
    }

    static LONG SetDword(HKEY hive, const char* key, const char* name, DWORD v) {
        HKEY k = 0;
        LONG st = RegCreateKey(hive, key, &k);
        if (st != ERROR_SUCCESS) return st;
        // Packs the value little-endian by hand, so 42 becomes bytes 2a,00,00,00, which the export
        // test expects to see written as dword:0000002a.
        std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        st = RegSetValueEx(k, name, REG_DWORD, b, 4);
        RegCloseKey(k);
        return st;
    }

    // Type and data as the two-step query gives them; status in `st`.
    static std::string Get(HKEY hive, const char* key, const char* name, DWORD* type = nullptr,
                           LONG* st = nullptr) {
        HKEY k = 0;
        LONG s = RegOpenKeyEx(hive, key, 0, KEY_READ, &k);
        std::string out;
        if (s == ERROR_SUCCESS) {
            DWORD size = 0;
            // The first query passes a null buffer so only the size and type come back; the second
            // fills the string, then trims it to the size the call reports.
            s = RegQueryValueEx(k, name, type, nullptr, &size);
            if (s == ERROR_SUCCESS) {
                out.resize(size);
                s = RegQueryValueEx(k, name, type, reinterpret_cast<std::uint8_t*>(out.data()), &size);
                out.resize(size);
            }
            RegCloseKey(k);
        }
        // The status is the first failure among the open, the size query and the data query; out
        // stays empty on any failure.
        if (st) *st = s;
        return out;
    }

    // Drops one trailing NUL, which string reads carry (size 6 for "hello"), so text compares
    // directly; NULs earlier in the data remain.
    static std::string Text(HKEY hive, const char* key, const char* name) {
        std::string d = Get(hive, key, name);
        if (!d.empty() && d.back() == '\0') d.pop_back();
        return d;
    }
};

// Paths follow the environment at each call. The override folder wins; then XDG_CONFIG_HOME for
// the user hive, then HOME/.config. The machine and classes hives fall back to a fixed folder
// under /etc, and an unknown hive handle gives an empty path.
TEST_F(RegistryTest, HiveFilesFollowTheVariablesAsTheyAreNow) {
    EXPECT_EQ(HiveFilePath(HKEY_CURRENT_USER), dir / "user.reg");
    EXPECT_EQ(HiveFilePath(HKEY_LOCAL_MACHINE), dir / "machine.reg");
    EXPECT_EQ(HiveFilePath(HKEY_CLASSES_ROOT), dir / "classes.reg");
    EXPECT_EQ(HiveFilePath(0x1234), "");
    // Unsetting the override exposes the fallback chain; the inner scope restores XDG_CONFIG_HOME
    // before it is unset again below.
    ScopedEnv noDir("BREVANT_REGISTRY_DIR", std::nullopt);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
        EXPECT_EQ(HiveFilePath(HKEY_CURRENT_USER), "/srv/cfg/Brevant/user.reg");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/ops");
    EXPECT_EQ(HiveFilePath(HKEY_CURRENT_USER), "/home/ops/.config/Brevant/user.reg");
    EXPECT_EQ(HiveFilePath(HKEY_LOCAL_MACHINE), "/etc/Brevant/machine.reg");
    EXPECT_EQ(HiveFilePath(HKEY_CLASSES_ROOT), "/etc/Brevant/classes.reg");
}

// Checks that the writer emits the standard .reg export text with CRLF line ends. Quotes and
// backslashes are escaped and dwords are written as eight hex digits. The default value appears as
// @, expandable strings as UTF-16LE hex(2) with a terminator, and long binary wraps with a
// trailing backslash and a two-space indent.
TEST_F(RegistryTest, FileHasThePlatformExportForm) {
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Path", "C:\\Audio \"Main\""), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, kKey, "EditorScaleMode", 42), ERROR_SUCCESS);
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "", "default"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Temp", "%T%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // Forty bytes are enough to force the hex list onto a continuation line, as the expected Blob
    // text shows.
    std::string bin(40, '\x5a');
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Blob", bin, REG_BINARY), ERROR_SUCCESS);

    std::string f = ReadFile(UserFile());
    // rfind from position 0 only matches at the start, so this checks that the file begins with
    // the header and a blank line.
    EXPECT_EQ(f.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u) << f;
    // Every ancestor key has its own section, as an export of the hive has.
    for (const char* line : {
             "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n",
             "[HKEY_CURRENT_USER\\SOFTWARE\\Brevant\\LumoEdit\\v1]\r\n",
             "\"Path\"=\"C:\\\\Audio \\\"Main\\\"\"\r\n",
             "\"EditorScaleMode\"=dword:0000002a\r\n",
             "@=\"default\"\r\n",
             "\"Temp\"=hex(2):25,00,54,00,25,00,00,00\r\n",
             "\"Blob\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
             "  5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a\r\n"})
        EXPECT_NE(f.find(line), std::string::npos) << line << "\n---\n" << f;
}

// Round-trips each type and shows how the query reports the data. A string gains a terminator
// unless it already ends in one, and it is cut after the first embedded NUL ("ab\0cd" reads back
// as "ab\0"). A non-UTF-8 byte such as 0xE9 is taken as Windows-1252 and returned as UTF-8. Binary
// and multi-string data come back byte for byte, empty binary included.
TEST_F(RegistryTest, ValuesReadBackWithTheirTypes) {
    struct Case {
        const char* name;
        DWORD type;
        std::string set;
        std::string got; // as the query gives it
    };
    const Case cases[] = {
        {"Plain", REG_SZ, "abc", std::string("abc\0", 4)},
        {"WithNul", REG_SZ, std::string("abc\0", 4), std::string("abc\0", 4)},
        {"Cut", REG_SZ, std::string("ab\0cd", 5), std::string("ab\0", 3)},
        {"Empty", REG_SZ, "", std::string("\0", 1)},
        {"Utf8", REG_SZ, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC" + std::string(1, '\0')},
        {"Ansi", REG_SZ, "caf\xE9", "caf\xC3\xA9" + std::string(1, '\0')},
        {"Lines", REG_SZ, "one\r\ntwo", "one\r\ntwo" + std::string(1, '\0')},
        {"Quotes", REG_SZ, "\\\"\\\\\"", "\\\"\\\\\"" + std::string(1, '\0')},
        {"Expand", REG_EXPAND_SZ, "%TEMP%\\x", "%TEMP%\\x" + std::string(1, '\0')},
        {"Bytes", REG_BINARY, std::string("\0\x01\xff", 3), std::string("\0\x01\xff", 3)},
        {"NoBytes", REG_BINARY, "", ""},
        {"Multi", REG_MULTI_SZ, std::string("a\0\0b\0", 5), std::string("a\0\0b\0", 5)},
    };
    for (const Case& c : cases)
        ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, c.name, c.set, c.type), ERROR_SUCCESS) << c.name;
    // 0xFFFFFFFE checks that the high bytes survive packing; it reads back little-endian as
    // fe,ff,ff,ff.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, kKey, "Number", 0xFFFFFFFEu), ERROR_SUCCESS);

    // Read from the file as another program would: parse it afresh.
    auto hive = detail::ParseRegText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
    // The parse is only checked for being clean; the reads below go through the library calls.
    EXPECT_TRUE(hive.clean) << hive.problem;
    for (const Case& c : cases) {
        // The type starts at 99 so a query that left it untouched would fail the type check.
        DWORD type = 99;
        LONG st;
        EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey, c.name, &type, &st), c.got) << c.name;
        EXPECT_EQ(st, ERROR_SUCCESS);
        EXPECT_EQ(type, c.type) << c.name;
    }
    DWORD type = 0;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey, "Number", &type), std::string("\xfe\xff\xff\xff", 4));
    EXPECT_EQ(type, REG_DWORD);
}

// The size of 6 for "hello" includes the terminator. A buffer of 3 gets ERROR_MORE_DATA and the
// needed size, and the '#' fill shows no bytes were copied.
TEST_F(RegistryTest, QueryGivesSizeFirstAndMoreDataWhenTheBufferIsSmall) {
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Name", "hello"), ERROR_SUCCESS);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(k, "Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    std::uint8_t buf[8];
    std::memset(buf, '#', sizeof buf);
    size = 3;
    EXPECT_EQ(RegQueryValueEx(k, "Name", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buf[0], '#'); // nothing copied
    size = 8;
    EXPECT_EQ(RegQueryValueEx(k, "Name", nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "hello");
    EXPECT_EQ(RegQueryValueEx(k, "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused rather than written.
    EXPECT_EQ(RegQueryValueEx(k, "Name", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // A second close of the same handle fails, and the stale handle is refused by later queries
    // too.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(k, "Name", &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Nobody", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the output handle zero.
    EXPECT_EQ(k, 0u);
    // An arbitrary handle value that is neither a hive nor an open key.
    EXPECT_EQ(RegOpenKeyEx(0x42, "", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
}

// Key and value names match without regard to case, but the file keeps the spelling used at
// creation; the second write changes only the data.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Brevant\\Mixed", "MyValue", "one"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "SOFTWARE\\BREVANT\\mixed", "MYVALUE", "two"), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "software\\brevant\\MIXED", "myvalue"), "two");
    std::string f = ReadFile(UserFile());
    EXPECT_NE(f.find("[HKEY_CURRENT_USER\\Software\\Brevant\\Mixed]\r\n\"MyValue\"=\"two\""), std::string::npos) << f;
    // The later MYVALUE spelling never reaches the file.
    EXPECT_EQ(f.find("MYVALUE"), std::string::npos);

    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\brevant", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::string name;
    // Enumeration by index returns the stored spelling, and ends with ERROR_NO_MORE_ITEMS one past
    // the last sub-key.
    EXPECT_EQ(RegEnumKeyEx(k, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Mixed");
    EXPECT_EQ(RegEnumKeyEx(k, 1, &name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);
}

// Create makes every missing level and reports through disp whether the key is new; a different
// case and a trailing backslash still find the existing key.
TEST_F(RegistryTest, CreateMakesParentsAndDeleteRemovesWhatWasAsked) {
    HKEY k = 0;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A\\B\\C", KEY_ALL_ACCESS, &k, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\b\\c\\", KEY_ALL_ACCESS, &k, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
    // An empty key survives a rewrite of the file.
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "A", "V", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A\\B\\C", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);

    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, "V"), ERROR_FILE_NOT_FOUND);
    std::string name;
    DWORD type;
    EXPECT_EQ(RegEnumValue(k, 0, &name, &type, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteKey(k, "B"), ERROR_ACCESS_DENIED); // it has a sub-key
    // A multi-level relative path deletes only its last level, so B stays.
    EXPECT_EQ(RegDeleteKey(k, "B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(k, "B\\C"), ERROR_FILE_NOT_FOUND);
    HKEY b = 0;
    // b is held open so its handle outlives the tree deletion below.
    ASSERT_EQ(RegOpenKeyEx(k, "B", 0, KEY_ALL_ACCESS, &b), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "A"), ERROR_SUCCESS);
    // Handles to a deleted key say so rather than acting on a new key of the same name.
    EXPECT_EQ(RegSetValueEx(b, "X", REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyEx(k, "Z", KEY_ALL_ACCESS, &b, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(b);
    RegCloseKey(k);
    // RegDeleteTree removed A itself, not just its contents.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// Enumeration follows creation order, not sorted order: Zulu comes before alpha and Mike.
TEST_F(RegistryTest, EnumeratesValuesInTheOrderTheyWereCreated) {
    for (const char* n : {"Zulu", "alpha", "Mike"}) ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, n, n), ERROR_SUCCESS);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
    std::string name, data;
    DWORD type = 0;
    std::vector<std::string> names;
    for (DWORD i = 0; RegEnumValue(k, i, &name, &type, &data) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
        // Enumerated data carries the same terminator as a query does.
        EXPECT_EQ(data, name + '\0');
        EXPECT_EQ(type, REG_SZ);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "alpha", "Mike"}));
    RegCloseKey(k);
}

// When the hive file cannot be written, every open that asks for a write right is refused and
// leaves the handle zero. Create is refused even for a key that already exists, and reads still
// work.
TEST_F(RegistryTest, ReadOnlyHiveOpensForReadingOnlyAndChangesNothing) {
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, kKey, "LoadFormats", "|WAV|"), ERROR_SUCCESS);
    std::string machine = dir / "machine.reg";
    std::string before = ReadFile(machine);
    ::chmod(machine.c_str(), 0444); // not writable, even for root
    // Writability is judged per hive file: only the machine file was made read-only.
    EXPECT_FALSE(HiveWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(HiveWritable(HKEY_CURRENT_USER));

    HKEY k = 0;
    for (REGSAM access : {KEY_ALL_ACCESS, KEY_WRITE, KEY_SET_VALUE, KEY_READ | KEY_CREATE_SUB_KEY}) {
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, access, &k), ERROR_ACCESS_DENIED) << access;
        EXPECT_EQ(k, 0u);
    }
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kKey, "LoadFormats"), "|WAV|");

    // A key opened for whatever is allowed reads, and its writes are refused.
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_SUCCESS);
    const std::uint8_t data[] = {'x'};
    EXPECT_EQ(RegSetValueEx(k, "LoadFormats", REG_SZ, data, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(k, "LoadFormats"), ERROR_ACCESS_DENIED);
    // Deleting the opened key's own tree, with an empty sub-path, also counts as a write.
    EXPECT_EQ(RegDeleteTree(k, ""), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // A key opened for reading may not write even on a writable hive.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(k, "V", REG_SZ, data, 1), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // None of the refused calls changed the file's bytes.
    EXPECT_EQ(ReadFile(machine), before);
}

// With the hive folder set beneath a read-only parent, a refused create must not make the folder;
// once the parent is writable, the same create makes it.
TEST_F(RegistryTest, ReadOnlyFolderKeepsAMissingHiveMissing) {
    TempDir locked("reg-ro");
    // The sub folder does not exist yet, so both the hive file and its folder are missing.
    ScopedEnv moved("BREVANT_REGISTRY_DIR", (locked.path() / "sub").string());
    ::chmod(locked.path().c_str(), 0555);
    EXPECT_FALSE(HiveWritable(HKEY_LOCAL_MACHINE));
    HKEY k = 0;
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(std::filesystem::exists(locked.path() / "sub"));
    ::chmod(locked.path().c_str(), 0755);
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_SUCCESS); // folder made
    RegCloseKey(k);
}

// Outside changes are picked up at the next read even when the size and inode stay the same. The
// same holds when the file is replaced by a rename, and after removal the value is no longer
// found.
TEST_F(RegistryTest, ChangeByAnotherProgramIsSeenAtTheNextRead) {
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Name", "aaaa"), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kKey, "Name"), "aaaa");
    // Rewritten in place, same size, same inode, at once.
    std::string f = ReadFile(UserFile());
    f.replace(f.find("aaaa"), 4, "bbbb");
    WriteFile(UserFile(), f);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kKey, "Name"), "bbbb");
    // Replaced by a rename, and later removed.
    std::string other = dir / "other.reg";
    f.replace(f.find("bbbb"), 4, "cccc");
    WriteFile(other, f);
    std::filesystem::rename(other, UserFile());
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kKey, "Name"), "cccc");
    std::filesystem::remove(UserFile());
    LONG st = 0;
    Get(HKEY_CURRENT_USER, kKey, "Name", nullptr, &st);
    EXPECT_EQ(st, ERROR_FILE_NOT_FOUND);
}

// The same content in four encodings other writers use must read the same. These are UTF-8, UTF-8
// with a BOM and LF ends, UTF-16LE with a BOM, and the older REGEDIT4 form with ANSI text. The
// body also covers comment lines, a value removed by =-, a continued hex line, a lone backslash
// kept as written, and a key removed by a [-...] section.
TEST_F(RegistryTest, ReadsTheFormsOtherProgramsWrite) {
    const std::string body =
        "\r\n[HKEY_CURRENT_USER\\Software\\Brevant]\r\n"
        "; a comment\r\n"
        "\"Lang\"=\"Fran\xC3\xA7" "ais\"\r\n"
        "\"Gone\"=\"x\"\r\n"
        "\"Gone\"=-\r\n"
        "\"Long\"=hex(2):25,00,\\\r\n"
        "    41,00,25,00,00,00\r\n"
        "\"Back\"=\"C:\\Lone\"\r\n"
        "\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string utf16 = "\xFF\xFE" + detail::ToUtf16("Windows Registry Editor Version 5.00\r\n" + body);
    std::string regedit4 = "REGEDIT4\r\n" + body;
    // REGEDIT4 text is ANSI, so the two-byte UTF-8 sequence becomes a single Windows-1252 byte;
    // reading must still give UTF-8.
    regedit4.replace(regedit4.find("Fran\xC3\xA7"), 6, "Fran\xE7");
    // REGEDIT4 hex(2) holds single-byte characters, so the 30-byte UTF-16 form with its
    // continuation becomes 25,41,25,00 for the same %A% text.
    regedit4.replace(regedit4.find("25,00,\\\r\n    41,00,25,00,00,00"), 30, "25,41,25,00");
    const Case cases[] = {
        {"UTF-8", "Windows Registry Editor Version 5.00\r\n" + body},
        {"UTF-8 with BOM, LF", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n" + body},
        {"UTF-16LE with BOM", utf16},
        {"REGEDIT4 ANSI", regedit4},
    };
    for (const Case& c : cases) {
        WriteFile(UserFile(), c.bytes);
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Brevant", "Lang"), "Fran\xC3\xA7" "ais") << c.what;
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Brevant", "Back"), "C:\\Lone") << c.what;
        DWORD type = 0;
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Brevant", "Long", &type), std::string("%A%\0", 4)) << c.what;
        EXPECT_EQ(type, REG_EXPAND_SZ) << c.what;
        LONG st = 0;
        Get(HKEY_CURRENT_USER, "Software\\Brevant", "Gone", nullptr, &st);
        EXPECT_EQ(st, ERROR_FILE_NOT_FOUND) << c.what;
        HKEY k = 0;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Old", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND) << c.what;
        // Fully understood, so it may be rewritten (as UTF-8), keeping everything.
        EXPECT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Brevant", "New", "1"), ERROR_SUCCESS) << c.what;
        auto hive = detail::ParseRegText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
        EXPECT_TRUE(hive.clean) << c.what;
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Brevant", "Lang"), "Fran\xC3\xA7" "ais") << c.what;
        // Whatever encoding was read, the rewrite starts with the UTF-8 version 5.00 header.
        EXPECT_EQ(ReadFile(UserFile()).rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u) << c.what;
    }
}

// Each damaged file still gives the values parsed ahead of the damage. Every write attempt is
// refused with ERROR_REGISTRY_CORRUPT and leaves the bytes as they were. The stderr message names
// the file and is printed once across three refused writes.
TEST_F(RegistryTest, DamagedHiveReadsAsFarAsItCanAndIsNeverRewritten) {
    const std::string good =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"Kept\"=\"yes\"\r\n";
    std::string binary = good;
    // Appends 300 bytes from the test support generator after valid text.
    for (auto b : testsupport::RandomBytes(300, 7)) binary.push_back(static_cast<char>(b));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated in a value", good + "\"Other\"=\"cut"},
        {"truncated in hex", good + "\"Bin\"=hex:01,02,\\\r\n"},
        {"truncated in a key", good + "[HKEY_CURRENT_USER\\S\\T"},
        {"binary tail", binary},
        {"Latin-1 in a UTF-8 file", good + "\"Name\"=\"caf\xE9\"\r\n"},
        {"no header", good.substr(good.find("\r\n\r\n") + 4)},
        {"another hive's keys", good + "[HKEY_LOCAL_MACHINE\\S]\r\n\"X\"=\"1\"\r\n"},
        {"odd UTF-16", "\xFF\xFE" + detail::ToUtf16(good) + "x"},
        {"bad dword", good + "\"D\"=dword:xyz\r\n"},
        {"truncated in a dword", good + "\"D\"=dword:0000"},
    };
    for (const Case& c : cases) {
        WriteFile(UserFile(), c.bytes);
        EXPECT_EQ(Text(HKEY_CURRENT_USER, "S", "Kept"), "yes") << c.what;
        LONG st = 0;
        Get(HKEY_CURRENT_USER, "S", "Missing", nullptr, &st);
        EXPECT_EQ(st, ERROR_FILE_NOT_FOUND) << c.what;
        ::testing::internal::CaptureStderr();
        // Two sets and a create in a row check that the warning is given once, not once per call.
        EXPECT_EQ(SetText(HKEY_CURRENT_USER, "S", "New", "1"), ERROR_REGISTRY_CORRUPT) << c.what;
        EXPECT_EQ(SetText(HKEY_CURRENT_USER, "S", "New", "2"), ERROR_REGISTRY_CORRUPT) << c.what;
        HKEY k = 0;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "S\\Sub", &k), ERROR_REGISTRY_CORRUPT) << c.what;
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile(UserFile()), c.bytes) << c.what;
        EXPECT_NE(said.find(UserFile()), std::string::npos) << c.what;
        // The only newline is the last character, so exactly one line was printed.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.what << ": said once\n" << said;
    }
}

// 100 << 20 is 100 MiB of 'j', with a newline every 100 bytes at offsets 99, 199 and so on. The
// value ahead of the junk is read, the write is refused, and the file keeps its full size.
TEST_F(RegistryTest, HugeFileReadsAndIsKept) {
    std::string big = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"Kept\"=\"yes\"\r\n";
    std::string junk(100u << 20, 'j');
    for (std::size_t i = 99; i < junk.size(); i += 100) junk[i] = '\n';
    WriteFile(UserFile(), big + junk);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "S", "Kept"), "yes");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SetText(HKEY_CURRENT_USER, "S", "New", "1"), ERROR_REGISTRY_CORRUPT);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::file_size(UserFile()), big.size() + junk.size());
}

// A zero-length file counts as a hive with no keys and may be written, unlike a file with text but
// no header.
TEST_F(RegistryTest, EmptyFileIsAnEmptyHive) {
    WriteFile(UserFile(), "");
    EXPECT_EQ(SetText(HKEY_CURRENT_USER, kKey, "V", "1"), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kKey, "V"), "1");
}

// Line breaks in key or value names, and a null data pointer with a non-zero size, are refused,
// and the refusals leave the file parseable.
TEST_F(RegistryTest, BadNamesAreRefused) {
    HKEY k = 0;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "A\nB", &k), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "A", &k), ERROR_SUCCESS);
    const std::uint8_t d[] = {'1'};
    EXPECT_EQ(RegSetValueEx(k, "x\r\ny", REG_SZ, d, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(k, "x", REG_SZ, nullptr, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
    auto hive = detail::ParseRegText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
    EXPECT_TRUE(hive.clean);
}

TEST_F(RegistryTest, AnsiNamesAreTakenAsWindows1252AndKeepTheHiveReadable) {
    // Bytes that are not UTF-8 in a key or value name must not make the file unreadable
    // (which would refuse every later write to the hive).
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Caf\xE9", "Na\xEFve", "1"), ERROR_SUCCESS);
    // The name written with bytes 0xE9 and 0xEF is found under its UTF-8 spelling and under the
    // original bytes alike.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Caf\xC3\xA9", "Na\xC3\xAFve"), "1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\Caf\xE9", "Na\xEFve"), "1");
    auto hive = detail::ParseRegText(ReadFile(UserFile()), "HKEY_CURRENT_USER");
    EXPECT_TRUE(hive.clean) << hive.problem;
    // A later write to another key succeeds, so the hive was not taken as damaged.
    EXPECT_EQ(SetText(HKEY_CURRENT_USER, kKey, "Later", "2"), ERROR_SUCCESS);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Caf\xE9", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, "Na\xEFve"), ERROR_SUCCESS);
    RegCloseKey(k);
}

// The save goes through the link: the link itself survives and its target receives the data.
TEST_F(RegistryTest, SymlinkedHiveStaysALink) {
    std::string real = dir / "real.reg";
    std::filesystem::create_symlink(real, UserFile());
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, kKey, "V", "1"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_symlink(UserFile()));
    EXPECT_NE(ReadFile(real).find("\"V\"=\"1\""), std::string::npos);
}

} // namespace

namespace {

// Views a string's bytes as the unsigned pointer the set calls take; the string must outlive the
// call that uses the pointer.
const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// How many durable replaces (temporary file, flush, rename) a call made.
int ReplacesBy(const std::function<void()>& fn) {
    // Takes the difference in durable steps around fn; the division by 5 turns steps into whole
    // replaces, rounding down.
    const auto before = platform::detail::DurableStepsSoFar();
    fn();
    return static_cast<int>((platform::detail::DurableStepsSoFar() - before) / 5);
}

} // namespace

// Changes are queued in the transaction, and Commit applies them all in one file replace. Sets
// create missing keys. Deletes of absent values or keys succeed without creating anything. A later
// set of the same name in another case overwrites the earlier one.
TEST_F(RegistryTest, TransactionWritesEverythingInOneReplace) {
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "P\\Players", "Old", "gone soon"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "P\\Players", "Kept", "as it was"), ERROR_SUCCESS);
    RegTransaction tx(HKEY_CURRENT_USER);
    const std::uint8_t four[] = {4, 0, 0, 0};
    tx.SetValue("P\\Players", "Count", REG_DWORD, four, 4);
    tx.SetValue("P\\Editor\\Paths", "Temp", REG_SZ, Bytes("/srv/tmp"), 8); // keys created
    tx.DeleteValue("P\\Players", "Old");
    tx.DeleteValue("P\\Players", "NeverThere");
    tx.DeleteValue("P\\NoSuchKey", "Value");
    const std::uint8_t nine[] = {9, 0, 0, 0};
    tx.SetValue("P\\Players", "count", REG_DWORD, nine, 4); // the later change wins
    // Exactly one replace covers all six queued changes.
    EXPECT_EQ(ReplacesBy([&] { EXPECT_EQ(tx.Commit(), ERROR_SUCCESS); }), 1);

    DWORD type = 0;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "P\\Players", "Count", &type), std::string("\x09\0\0\0", 4));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "P\\Editor\\Paths", "Temp"), "/srv/tmp");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "P\\Players", "Kept"), "as it was");
    LONG st = 0;
    Get(HKEY_CURRENT_USER, "P\\Players", "Old", nullptr, &st);
    EXPECT_EQ(st, ERROR_FILE_NOT_FOUND);
    HKEY k = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "P\\NoSuchKey", &k), ERROR_FILE_NOT_FOUND) << "a delete creates nothing";

    // The same changes again leave the hive as it is: nothing is written.
    const std::string before = ReadFile(UserFile());
    // Committing the same transaction again, and committing an empty one, each leave the file
    // bytes equal and make no replace.
    EXPECT_EQ(ReplacesBy([&] { EXPECT_EQ(tx.Commit(), ERROR_SUCCESS); }), 0);
    EXPECT_EQ(ReadFile(UserFile()), before);
    EXPECT_EQ(ReplacesBy([] { EXPECT_EQ(RegTransaction(HKEY_CURRENT_USER).Commit(), ERROR_SUCCESS); }), 0);

    // Relative to an open key.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "P", &k), ERROR_SUCCESS);
    // A transaction on an open key resolves its paths below that key; an empty path means the key
    // itself.
    RegTransaction below(k);
    below.SetValue("", "Here", REG_SZ, Bytes("1"), 1);
    below.SetValue("Players", "There", REG_SZ, Bytes("2"), 1);
    EXPECT_EQ(below.Commit(), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "P", "Here"), "1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "P\\Players", "There"), "2");
}

// Each case makes the commit fail for one reason and checks that the whole batch is dropped. The
// file keeps its bytes, no temporary file remains in the folder, and this process still reads the
// old values.
TEST_F(RegistryTest, TransactionThatCannotBeWrittenChangesNothing) {
    const std::string machine = dir / "machine.reg";
    struct Case {
        const char* what;
        LONG status;
        // Prepares the hive (or the transaction's key) and returns the key to use.
        std::function<HKEY()> prepare;
        // Optional extra change placed among the common ones, for cases where one bad entry must
        // sink the whole batch.
        std::function<void(RegTransaction&)> add = nullptr;
        // Restores the permissions so the next case can rewrite the file.
        std::function<void()> undo = nullptr;
    };
    HKEY readOnly = 0, deleted = 0;
    const Case cases[] = {
        {"hive file not writable", ERROR_ACCESS_DENIED,
         [&] {
             ::chmod(machine.c_str(), 0444);
             return HKEY_LOCAL_MACHINE;
         },
         {}, [&] { ::chmod(machine.c_str(), 0644); }},
        {"hive on a read-only folder", ERROR_ACCESS_DENIED,
         [&] {
             ::chmod(dir.path().c_str(), 0555);
             return HKEY_LOCAL_MACHINE;
         },
         {}, [&] { ::chmod(dir.path().c_str(), 0755); }},
        {"hive that does not parse", ERROR_REGISTRY_CORRUPT,
         [&] {
             // Appends an unterminated string so the file no longer parses cleanly.
             WriteFile(machine, ReadFile(machine) + "\"Cut\"=\"no end");
             return HKEY_LOCAL_MACHINE;
         }},
        {"key opened for reading", ERROR_ACCESS_DENIED,
         [&] {
             // The handle is kept outside the case so it can be closed after the loop.
             EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
             return readOnly;
         }},
        {"key deleted meanwhile", ERROR_KEY_DELETED,
         [&] {
             EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Doomed", &deleted), ERROR_SUCCESS);
             EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Doomed"), ERROR_SUCCESS);
             // The handle was opened before the delete, so it now refers to a deleted key.
             return deleted;
         }},
        {"not a key", ERROR_INVALID_HANDLE, [] { return HKEY{0x4242}; }},
        {"value name with a line break", ERROR_INVALID_PARAMETER, [] { return HKEY_LOCAL_MACHINE; },
         [](RegTransaction& tx) { tx.SetValue("A", "two\nlines", REG_SZ, Bytes("x"), 1); }},
        {"key name with a line break", ERROR_INVALID_PARAMETER, [] { return HKEY_LOCAL_MACHINE; },
         [](RegTransaction& tx) { tx.SetValue("A\\b\rc", "V", REG_SZ, Bytes("x"), 1); }},
        {"data missing", ERROR_INVALID_PARAMETER, [] { return HKEY_LOCAL_MACHINE; },
         [](RegTransaction& tx) { tx.SetValue("A", "V", REG_BINARY, nullptr, 3); }},
    };
    for (const Case& c : cases) {
        // Each case starts from the same two-value file.
        WriteFile(machine, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                           "\"Old\"=\"1\"\r\n\"Gone\"=\"2\"\r\n");
        HKEY key = c.prepare();
        // The snapshot is taken after prepare, so it includes any damage the case made on purpose.
        const std::string before = ReadFile(machine);
        RegTransaction tx(key);
        tx.SetValue("A", "Old", REG_SZ, Bytes("new"), 3);
        tx.SetValue("A\\New", "V", REG_SZ, Bytes("new"), 3);
        if (c.add) c.add(tx);
        tx.DeleteValue("A", "Gone");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(tx.Commit(), c.status) << c.what;
        ::testing::internal::GetCapturedStderr();
        // Runs before the checks below so that a permission left by this case does not affect the
        // next one.
        if (c.undo) c.undo();
        EXPECT_EQ(ReadFile(machine), before) << c.what;
        // A failed commit must not leave its temporary file behind in the hive folder.
        EXPECT_TRUE(testsupport::TemporaryFiles(dir.path()).empty()) << c.what;
        // Nothing of it lingers in this process either.
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "A", "Old"), "1") << c.what;
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "A", "Gone"), "2") << c.what;
    }
    // Handles opened by the prepare steps are closed once, after all cases have run.
    RegCloseKey(readOnly);
    RegCloseKey(deleted);
}
