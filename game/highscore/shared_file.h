// shared_file.h - a file that the programs of several users share in one
// directory: read by anyone at any time, replaced by one program at a time.
// Nothing here knows what the file holds, and nothing here words a
// message: a failure comes back as its step, its errno and the bound that
// ended a wait, for the caller to word.
//
// The protocol, in the order a caller uses it:
//
//   readFile(name, ...)               a look without the lock, for a caller
//                                     that may not need to change the file;
//   Update::begin(name, ...)          locks the file itself and reads it
//                                     again;
//   update->current()                 what the file holds now;
//   std::move(*update).commit(text)   replaces the file with text, and uses
//                                     the update up.
//
// The lock is released when the Update goes. Readers see the old file or
// the new one, never a mix: the new one is written beside the old under a
// name of the saver's own, synced and renamed over it.
//
// The lock is an flock on the file itself, so no lock file can be planted,
// replaced or left behind. Anyone who can open the file can hold that lock;
// whoever can replace the name can break it. Once locked, the name is opened
// again: it must still hold the locked file (a save that came first may
// have replaced it), and what is read, with its owner, group, mode and ACL,
// is what the file holds and who may open it now, not before the wait. When
// there is no file yet, an empty one is created to be locked: an empty file
// is an empty list.
//
// Every name is treated as possibly planted by another user. The directory
// is opened once and every name is taken relative to it. A name is opened
// without following a symlink, without blocking and without becoming a
// controlling terminal, and only then looked at: a symlink is refused, and
// so is anything else that is not a regular file, a FIFO or a device among
// them, after it was opened. (With fs.protected_hardlinks, Debian's
// default, a planter can link there only a device that he may open
// himself.) Every file is created with O_EXCL and never more open than it
// ends up. No descriptor opened here is 0, 1 or 2, so that with a standard
// stream closed no message can land in a file.
//
// The new file takes what the file has right before the rename: its owner
// (when root saves), its group, its read and write bits and its POSIX
// access ACL. A saver who cannot give it the file's group gives it no ACL,
// and gives the group no more than the others may. A change of mode, group
// or ACL made while the new file is written is carried over; one made in
// the moment between the last look and the rename is not. The first file,
// made to be locked, is created with 0666 less the umask, or as the
// directory's default ACL says.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace highscore {

// Why a call failed: the step, the errno where a system call failed, and
// the bound that ended the wait for the lock, where one did.
struct Failure {
    enum class Step {
        open,       // the directory or the file could not be opened: ELOOP for a symlink
        notRegular, // the name holds something else than a regular file
        tooLong,    // the file is longer than the limit
        lock,       // the lock could not be had: error, or the bound that ended the wait
        read,       // the file or its ACL could not be read
        newTooLong, // the new text is longer than the limit
        write,      // the new file could not be made, written, given its access, synced or renamed
    };
    enum class Bound {
        none,
        stall,  // the lock stayed taken for the whole stall
        total,  // the whole wait passed
        rounds, // the name was replaced in every round
    };
    Step step = Step::open;
    int error = 0;
    Bound bound = Bound::none;
};

// Reads name without a lock. A missing file reads as empty, as a file
// that holds nothing; a symlink, a directory, any other file that is not
// regular and a file longer than limit bytes are failures.
std::optional<std::string> readFile(const std::string &name, std::size_t limit, Failure &failure);

// A descriptor that is closed when it goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd &operator=(UniqueFd other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~UniqueFd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() { *this = UniqueFd(); }

private:
    int fd_;
};

// How long begin waits for the lock. The stall restarts each time the name
// is found to hold another file than the one waited on, because a save
// replaced it; the whole wait ends at total all the same.
struct LockWait {
    std::chrono::milliseconds stall;
    std::chrono::milliseconds total;
    std::chrono::milliseconds notice;                   // after this long, waiting is called, once
    void (*waiting)(const std::string &name) = nullptr; // may be null
};

// Who may do what with a file: its status (owner, group, mode, and the
// ctime, which every change of them moves) and its access ACL.
struct Access {
    struct stat status {};
    std::string acl; // system.posix_acl_access as it is; empty: the file has none
};

// One change of a shared file, holding its lock while it lives.
class Update {
public:
    // Locks name, creating it empty (O_EXCL) when it is missing, and reads
    // it. Nothing when the name is no regular file, the file is longer than
    // limit, the lock did not come free in time (the failure says which
    // bound ended the wait), or the file could not be read once locked
    // (EACCES among the errors, when its mode changed meanwhile).
    static std::optional<Update> begin(const std::string &name, std::size_t limit, const LockWait &wait,
                                       Failure &failure);

    // What the file held when it was locked.
    const std::string &current() const { return current_; }

    // Replaces the file with text, which may be at most limit bytes. On
    // failure the file is as it was; a temporary file of this update stays
    // only if the program dies first. The update is used up either way:
    // commit is called on std::move(update), and a second call fails.
    // Nothing allocates after the rename, so that running out of memory
    // cannot make a saved file look unsaved.
    struct Committed {
        int notOnDisk = 0; // errno of a failed sync of the directory: the rename may not be durable yet
        int groupLost = 0; // errno of the fchown that could not give the file's group
        gid_t group = 0;   // the group that was not kept, when groupLost is set
    };
    std::optional<Committed> commit(std::string_view text, Failure &failure) &&;

private:
    Update() = default;

    std::string base_;            // its last component, relative to directory_
    UniqueFd directory_;          // the directory that holds it
    int directoryUnreadable_ = 0; // errno when directory_ could only be opened with O_PATH, else 0
    UniqueFd fd_;                 // the locked file
    std::size_t limit_ = 0;
    Access access_;
    std::string current_;
};

} // namespace highscore
