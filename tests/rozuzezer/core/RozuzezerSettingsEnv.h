// A private world for the settings classes: a fresh registry, drive map, program-files
// folder, temporary folder and device list, all inside one temporary folder.
#pragma once

#include "platform/devices/Devices.h"
#include "platform/registry/Registry.h"
#include "shared/helpers/RegistryHelper.h"
#include "shared/helpers/SystemHelper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace settings_test {

namespace fs = std::filesystem;

// Builds a fake device list with one output per entry of `suitable`, named "out 0", "out 1" and so
// on, and likewise inputs named "in 0" and so on. Each entry's bool picks one of two flag values,
// 0xFFF for true and 0x888 for false. For example, `MonoOutputs({true, false})` gives "out 0" with
// 0xFFF and "out 1" with 0x888, `defaultOutput` 0, no inputs and `defaultInput` -1.
inline platform::devices::DeviceList MonoOutputs(std::initializer_list<bool> suitable,
                                                 std::initializer_list<bool> inputs = {}) {
    platform::devices::DeviceList list;
    int n = 0;
    for (bool s : suitable)
        list.outputs.push_back({"out " + std::to_string(n++), s ? 0xFFFu : 0x888u, 2, 0});
    // The counter is reset so input names start again at "in 0".
    n = 0;
    for (bool s : inputs)
        list.inputs.push_back({"in " + std::to_string(n++), s ? 0xFFFu : 0x888u, 2, 0});
    // A default of -1 marks an empty list; otherwise the default is the first device.
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

// Fixture giving each settings test its own registry folder, drive map, program-files folder and
// `TMPDIR`, all under `dir_`. The fake-device variable is unset and a fake device list is
// installed. Everything is held in members for the fixture's lifetime.
class SettingsEnv : public ::testing::Test {
protected:
    SettingsEnv()
        : registry_("BREVANT_REGISTRY_DIR", dir_ / "registry"),
          driveMap_("BREVANT_DRIVE_MAP", dir_ / "drives.map"),
          programs_("BREVANT_PROGRAM_FILES", dir_ / "programs"),
          tmp_("TMPDIR", dir_ / "tmp"), noDeviceVariable_("BREVANT_FAKE_DEVICES", std::nullopt) {
        // The folders are made before the drive map names `c`, so drive `C:` points at an existing
        // folder from the start.
        fs::create_directories(dir_.path() / "registry");
        fs::create_directories(dir_.path() / "programs");
        fs::create_directories(dir_.path() / "tmp");
        fs::create_directories(dir_.path() / "c");
        // Each drive-map line is `<letter>: <kind> <folder>`. `C:` starts as a fixed drive backed
        // by the world's `c` folder.
        MapDrives("C: fixed " + (dir_ / "c") + "\n");
        // Tests start with no devices at all.
        SetDevices(MonoOutputs({}));
    }

    // The old fake is destroyed before the new one is constructed. Assigning directly would build
    // the new one while the old still existed.
    void SetDevices(platform::devices::DeviceList list) {
        devices_.reset();
        devices_ = std::make_unique<platform::devices::ScopedFakeDevices>(std::move(list));
    }

    // The whole map file is rewritten, so each call replaces every earlier mapping.
    void MapDrives(const std::string& text) { testsupport::WriteFile(dir_ / "drives.map", text); }

    // The path is only built; nothing is created on disk.
    std::string Path(const std::string& name) const { return dir_ / name; }

    // Makes a folder (with parents) inside the world and returns its path.
    std::string Folder(const std::string& name) const {
        fs::create_directories(dir_.path() / name);
        return dir_ / name;
    }

    // Returns the text of the machine hive file, or an empty string if none has been written yet.
    // Tests compare two readings to show that nothing was stored.
    std::string MachineHive() const {
        std::string p = platform::registry::HiveFilePath(platform::registry::HKEY_LOCAL_MACHINE);
        return fs::exists(p) ? testsupport::ReadFile(p) : std::string();
    }

    // `ProfileKey("Studio", "X")` gives the profile path ending in `Profiles\Studio\X`. An empty
    // `sub` gives the profile's own key with no trailing backslash.
    static std::string ProfileKey(const std::string& profile, const std::string& sub = {}) {
        std::string k = "SOFTWARE\\Brevant\\Verudivur\\Profiles\\" + profile;
        return sub.empty() ? k : k + "\\" + sub;
    }

    // Stores a value the way another program would have (never deleted as a default).
    static void StoreNumber(const std::string& key, const std::string& name, std::int32_t v) {
        // The default passed is always different from `v`: 12345 unless `v` is 12345, in which
        // case it is 0. So the write never matches its default.
        ASSERT_TRUE(helpers::RegistryHelper().WriteNumber(helpers::HKEY_LOCAL_MACHINE, key, name,
                                                          v, v == 12345 ? 0 : 12345));
    }
    static void StoreText(const std::string& key, const std::string& name, const std::string& v) {
        // A fixed default text is passed, so a write is treated as a default only if `v` is
        // exactly that text.
        ASSERT_TRUE(helpers::RegistryHelper().WriteText(helpers::HKEY_LOCAL_MACHINE, key, name, v,
                                                        "\x01unlikely"));
    }
    // The value `StoredNumber` returns when the named value is absent.
    static constexpr std::int32_t kMissing = -999999;
    static std::int32_t StoredNumber(const std::string& key, const std::string& name) {
        return helpers::RegistryHelper().ReadNumber(helpers::HKEY_LOCAL_MACHINE, key, name, kMissing);
    }
    static std::string StoredText(const std::string& key, const std::string& name) {
        return helpers::RegistryHelper().ReadText(helpers::HKEY_LOCAL_MACHINE, key, name, "<missing>");
    }

    // `dir_` is declared before the `ScopedEnv` members, so it is constructed first and destroyed
    // last. The constructor's initialisers read its path.
    testsupport::TempDir dir_{"settings"};

private:
    testsupport::ScopedEnv registry_, driveMap_, programs_, tmp_, noDeviceVariable_;
    // The devices are held through a pointer so `SetDevices` can swap in a new list.
    std::unique_ptr<platform::devices::ScopedFakeDevices> devices_;
};

} // namespace settings_test
