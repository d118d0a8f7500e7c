// Changes to a file that neither a crash nor a power cut leaves half made: while a change is
// written, a journal beside the file holds the bytes it replaces, so that whatever the disk
// kept of it can be taken back.
#pragma once

#include "platform/mmio/Mmio.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::mmio {

// Waits a few seconds at most for another program's change of the file to end, then holds
// the file until `f` is closed. False when the other change does not end.
bool LockForChange(File& f);

// Writes the staged writes of `f` (opened for writing, locked, staging): first the journal
// goes beside the file, flushed with its folder: the file's name, the bytes the writes
// replace, the file's length before and after, and a checksum of each piece of each write;
// then the writes, flushed; then the journal is emptied and its name removed, while it still
// leads to it, and the folder flushed. Those who may read the file may read the journal; only
// its owner may write it. False, with the reason in `why`, when the file cannot be written;
// the file is then as it was. Where no journal can be made (a folder the user may not write,
// something at its name), the writes are made and flushed without one.
bool CommitStaged(File& f, std::string& why);

// What became of the journal of an interrupted change.
enum class Interrupted {
    None,                // none there, taken back and removed, removed, or left alone
    NotTakenBack,        // it could not be read, or the file could not be written: it stays
    TakenBackNotRemoved, // the file is as before the change (now, or already), but the journal stays
    NotRemoved,          // it was not to be taken back, and stays
};

// Takes back a change that a crash or a power cut interrupted, when its journal stands beside
// the file and may be believed: a regular file of one link, not a link, opened without
// waiting, that we may remove, whose owner may write the file by the file's own owner, group
// and mode (or is the user who opened it for writing now), and whose group and other write
// bits give nobody a write the file's do not; written for the file of this name; and the
// file holds what the change could have left: in each piece of what it replaced the old
// bytes or those of one of its writes, a length between the old and the new. A file that
// holds exactly the old bytes is not written. Such a journal that was never completed, that
// names another file or that the file no longer fits is removed and the file left as it is;
// anything else at its name is left alone. The second form locks the file itself. The reason
// is in `why` unless None.
Interrupted RollBackInterrupted(File& lockedForChange, std::string& why);
void RollBackInterrupted(const std::string& path);

// Where the journal of a file stands: beside the file the path leads to.
std::string JournalPath(const std::string& path);

// The checksum that ends a journal, of the bytes before it: for tests that make journals.
std::uint64_t JournalChecksum(std::string_view body);

} // namespace platform::mmio
