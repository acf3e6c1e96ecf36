// shared_file.h - a file that the programs of several users share in one
// directory: read by anyone at any time, replaced by one program at a time.
// Nothing here knows what the file holds, and nothing here words a
// message: a failure comes back as its step, its errno and the bound that
// ended a wait, for the caller to word.
//
// A caller reads the file with readFile, and changes it with replaceFile,
// which holds the file's lock from the read that change is given to until
// the new file stands. doc/highscore-file.md gives the steps and why each
// is there.
//
// Every name is treated as possibly planted by another user: no symlink is
// followed, nothing but a regular file is read, and no file is created
// more open than it ends up. No descriptor opened here is 0, 1 or 2, so
// that with a standard stream closed no message can land in a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace highscore {

// Why a call failed: the step, the errno where a system call failed, and
// the bound that ended the wait for the lock, where one did. The steps: the
// directory or the file could not be opened (ELOOP: a symlink stands
// there); the name holds something else than a regular file; the file is
// longer than the limit; the lock could not be had (error, or the bound);
// the file or its ACL could not be read; the new text is longer than the
// limit; the new file could not be made, written, given its access,
// synced or renamed. The bounds: the lock stayed taken for the whole
// stall; the whole wait passed; the file was replaced, or its access
// changed, in every round of a save.
struct Failure {
    enum class Step { open, notRegular, tooLong, lock, read, newTooLong, write };
    enum class Bound { none, stall, total, rounds };
    Step step = Step::open;
    int error = 0;
    Bound bound = Bound::none;
};

// Reads name, a path, without a lock. A missing file reads as empty, as a
// file that holds nothing. Nothing, with failure set, for a symlink, a
// directory, any other file that is not regular, a file longer than limit
// bytes, or one that cannot be read.
std::optional<std::string> readFile(const std::string &name, std::size_t limit, Failure &failure);

// How long replaceFile waits for the lock. The stall starts again each
// time the name is found to hold another file than the one waited on,
// because a save replaced it; the whole wait ends at total all the same.
struct LockWait {
    std::chrono::milliseconds stall;
    std::chrono::milliseconds total;
    std::chrono::milliseconds notice;                   // after this long in all, waiting is called, once
    void (*waiting)(const std::string &name) = nullptr; // may be null
};

// What a change makes of the file's contents: the new text, or nothing to
// leave the file as it is.
using Change = std::function<std::optional<std::string>(const std::string &current)>;

// What replaceFile did, once it did not fail.
struct Replaced {
    bool replaced = false; // false: change left the file as it was
    int notOnDisk = 0;     // errno of a failed sync of the directory: the rename may not be durable yet
    int groupLost = 0;     // errno of the fchown that could not give the file's group
    gid_t group = 0;       // the group that was not kept, when groupLost is set
};

// Locks name, creating it empty where it is missing, and replaces it with
// what change makes of what it holds, under the lock. change may be called
// more than once, each time with what the file holds then; the text of its
// last call is the file's. The new file takes the group, mode and ACL of
// the old, and its owner where root replaces it, as they stand at the last
// look before the rename: a change made while the file is written is never
// undone, and where this user may no longer read the file by then, nothing
// is replaced. A saver who cannot give it the file's group gives it no ACL
// and group bits at most the others'. Nothing, with failure set, when the
// file could not be locked, read or replaced; the file is then as it was,
// but for one that this call created empty. Nothing allocates after the
// rename, so that running out of memory cannot make a replaced file look
// unchanged; change may throw, and then nothing is replaced.
std::optional<Replaced> replaceFile(const std::string &name, std::size_t limit, const LockWait &wait,
                                    const Change &change, Failure &failure);

} // namespace highscore
