// Ways another program or a hostile path makes a settings save refuse, each with the reason
// the library records for it: for the dialogs' tests, which show that reason.
#pragma once

#include "platform/registry/DurableFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace testsupport {

struct SettingsRefusal {
    const char* what;
    // Makes the next save of the file refuse while what it returns is held.
    std::function<std::shared_ptr<void>()> refuse;
    std::string reason;
};

// A pipe where the settings file `file` is (the file put back afterwards), and another
// program's lock on `lockFile` held past the writers' limit.
inline std::vector<SettingsRefusal> SettingsRefusals(const std::string& file, const std::string& lockFile) {
    namespace fs = std::filesystem;
    return {
        {"a pipe",
         [file] {
             const bool kept = fs::exists(file);
             if (kept) fs::rename(file, file + ".kept");
             EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
             return std::shared_ptr<void>(nullptr, [file, kept](void*) {
                 fs::remove(file);
                 if (kept) fs::rename(file + ".kept", file);
             });
         },
         platform::detail::DamagedRefusal(file, "it is not a regular file")},
        {"a lock held past the limit",
         [lockFile] { return std::make_shared<AnotherProgramsLock>(std::vector<std::string>{lockFile}); },
         platform::detail::BusyRefusal(file)},
    };
}

} // namespace testsupport
