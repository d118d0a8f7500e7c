// One reading of the settings files for a load that takes many values.
//
// A save of several values is one change (a registry transaction, a profile save of several
// keys), but a load reads its values one call at a time. While a ScopedSettingsSnapshot is
// alive, every settings read of its thread (registry hives, INI files) answers from the
// version of each file that thread first read under it, so every value of the load comes
// from the same save, whatever other programs write meanwhile. Writes are not held back:
// they go to the file as ever. Nests; the outermost scope lets the versions go.
#pragma once

namespace platform {

class ScopedSettingsSnapshot {
public:
    ScopedSettingsSnapshot();
    ~ScopedSettingsSnapshot();
    ScopedSettingsSnapshot(const ScopedSettingsSnapshot&) = delete;
    ScopedSettingsSnapshot& operator=(const ScopedSettingsSnapshot&) = delete;

    // When a file read so far under this thread's snapshot was not whole, notes as the
    // thread's refusal (platform/base/Error.h) a sentence naming the first such file and what
    // is wrong with it: the values it could not give were their defaults. A load calls it
    // last, so that its host is told while the load still answers.
    void NoteDamage() const;
};

} // namespace platform
