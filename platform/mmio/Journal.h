// Changes to a file that neither a crash nor a power cut leaves half made: while a change is
// written, the file itself holds, behind everything else it holds, a record of what the change
// replaces, so that whatever the disk kept of the change can be taken back. Nothing is ever
// made beside the file: whoever may write the file is exactly whoever may write its record.
#pragma once

#include "platform/mmio/Mmio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::mmio {

// Waits a few seconds at most for another program's change of the file to end, then holds
// the file until `f` is closed. False when the other change does not end.
bool LockForChange(File& f);

// Holds the file at `path` from changes while it lives, once a change under way has ended (a
// few seconds at most; past them the file is read as it stands): whatever is read from it
// meanwhile is one state of it, never chunks of two saves.
class HoldForReading {
public:
    explicit HoldForReading(const std::string& path);
    ~HoldForReading();
    HoldForReading(const HoldForReading&) = delete;
    HoldForReading& operator=(const HoldForReading&) = delete;

private:
    int fd_ = -1;
};

// Opens the file at `path` for writing and holds it as LockForChange does; once held, it is
// the file that stands at the path then (device and inode: a file put in its place while
// this one waited is opened and held instead), and its length is read afresh, so that
// nothing read before the wait decides anything after it. Busy when another program's
// change does not end; nullptr then or when the file cannot be opened (`how` says which).
enum class Hold { Held, CannotOpen, Busy };
std::unique_ptr<File> OpenForChange(const std::string& path, Hold& how);

// Writes the staged writes of `f` (opened for writing, locked, staging): first the record of
// the change goes behind everything the file holds before and after it (its closing words
// first, flushed, then the rest, flushed): the bytes the writes replace, the file's length
// and time before, its length after, and a checksum of each piece of each write; then the
// writes, flushed; then the file is cut back to its new length, flushed. False, with the
// reason in `why`, when the file cannot be written; the file is then as it was (a record that
// could not be cut away is taken back by the next open that may write the file). Refused
// before anything is written when a write would touch the format chunk or the audio, or the
// record would be larger than a change of the file's other chunks can make, for such a
// record would not be obeyed.
bool CommitStaged(File& f, std::string& why);

// Takes back a change that a crash or a power cut interrupted, when the file ends in its
// record: the file is put back to what it was, bytes and time, but only when each piece of
// what the change replaced holds its old bytes or those of one of its writes (a file that
// holds exactly the old bytes is not written); otherwise only the record is cut away; a torn
// one goes by its closing words. A record is obeyed only in what a change of the file's
// other chunks could have made: it never puts bytes into the format chunk or the audio,
// never cuts the file short of them, and the file reads the format chunk and the audio where
// it read them before; one that breaks these rules, or whose closing words fail their
// checksum, is not obeyed at all and the file is left as it is. Bytes behind the file's
// chunks that are not a record of ours stay. False, with the reason, when the file cannot be
// read or written. The second form decides through a read-only open, and opens the file for
// a change (OpenForChange) only when it ends in a record that is obeyed; it does nothing for
// those who may not write it, nor for a file nobody may write (it is only viewed then). A record costs what reading it may hold and read whatever it
// says: within 48 MiB of memory, the record read once, and behind the file's old end no more
// than its writes could reach; memory that cannot be had leaves the file as it is.
bool RollBackInterrupted(File& lockedForChange, std::string& why);
void RollBackInterrupted(const std::string& path);

// What the file holds as the take-back would leave it: its length and the old bytes put back
// over what the disk holds, under the same rules. Unchanged (the file's length, nothing put
// back) when the file ends in no record it obeys. Writes nothing.
struct Pending {
    std::uint64_t length = 0;
    std::string held;
    std::vector<PutBack> putBack;
};
Pending PendingView(File& f);

// While one lives, on its thread, a file that stands as it stood (device, inode, length and
// times) is read through the view worked out at its first open: an action that opens a file
// several times (the editor's open) assesses its record once.
class AssessOnce {
public:
    AssessOnce();
    ~AssessOnce();
    AssessOnce(const AssessOnce&) = delete;
    AssessOnce& operator=(const AssessOnce&) = delete;

private:
    AssessOnce* outer_;
};

// Test hook: how many times this process has worked out what a record says.
std::int64_t AssessmentsSoFar();

// Whether a file of this length may end in a record, judged by its length alone.
bool MayEndInRecord(std::uint64_t length);

// The checksum a record carries of its words: for tests that make records.
std::uint64_t JournalChecksum(std::string_view bytes);

} // namespace platform::mmio
