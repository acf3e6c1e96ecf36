// shared_file.h - a file that the programs of several users share in one
// directory: read by anyone at any time, replaced by one program at a time.
// Nothing here knows what the file holds.
//
// The protocol, in the order a caller uses it:
//
//   readFile(name, ...)         a look without the lock, for a caller that
//                               may not need to change the file at all;
//   Update::begin(name, ...)    locks the file itself and reads it again;
//   update->current()           what the file holds now;
//   update->keepCopy(...)       keeps those bytes in name.bak, if wanted;
//   update->commit(text, ...)   replaces the file with text, once.
//
// The lock is released when the Update goes, and a copy that an Update made
// but did not commit is removed with it. Readers see the old file or the
// new one, never a mix: the new one is written beside the old under a name
// of the saver's own, synced and renamed over it.
//
// The lock is an flock on the file itself, so no lock file can be planted,
// replaced or left behind. Anyone who can open the file can hold that lock;
// whoever can replace the name can break it. Once locked, the name is opened
// again: it must still hold the locked file (a save that came first may
// have replaced it), and what is read, with its owner, group and mode, is
// what the file holds and who may open it now, not before the wait. When
// there is no file yet, an empty one is created to be locked: an empty file
// is an empty list.
//
// Every name is treated as possibly planted by another user. The directory
// is opened once and every name is taken relative to it. A file is read
// only when it is regular: a symlink is never followed, and a FIFO or a
// device swapped in is opened without blocking and refused. Every file is
// created with O_EXCL and never more open than it ends up. No descriptor
// opened here is 0, 1 or 2, so that with a standard stream closed no message
// can land in a file.
//
// The mode rule: a new list and a copy get the group of the list and exactly
// its read and write bits; when root makes them, its owner too. A saver who
// cannot give a file the list's group gives the group no more than the
// others may. The umask applies only when the list is first created.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace highscore {

// What went wrong: the file it concerns and the reason, ready for a message.
struct Failure {
    std::string file;
    std::string reason;
};

// A file as it was read.
struct FileContents {
    bool exists = false; // false: no file of that name
    std::string text;    // its first bytes, at most the limit
    bool cut = false;    // the file holds more than the limit
};

// Reads at most limit bytes of name without a lock. A missing file gives
// exists == false; a symlink, a directory or any other file that is not
// regular is a failure, and none of them is read.
std::optional<FileContents> readFile(const std::string &name, std::size_t limit, Failure &failure);

// A descriptor that is closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// One change of a shared file, holding its lock while it lives. It is used
// once: after commit, whatever its outcome, commit and keepCopy refuse.
class Update {
public:
    // Locks name, creating it empty (O_EXCL, 0666 less the umask) when it is
    // missing, and reads at most limit bytes of it. The lock is waited for
    // at most wait in all, however often the name is replaced meanwhile.
    // Nothing when the name is no regular file, the lock did not come free
    // in time (the reason says so), or the file could not be read once
    // locked (EACCES among the reasons, when its mode changed meanwhile).
    static std::optional<Update> begin(const std::string &name, std::size_t limit, std::chrono::milliseconds wait,
                                       Failure &failure);

    Update(Update &&other) noexcept;
    Update &operator=(Update &&) = delete;
    Update(const Update &) = delete;
    Update &operator=(const Update &) = delete;
    ~Update();

    // What the file held when it was locked; exists is true.
    const FileContents &current() const { return current_; }

    // Keeps current().text in a new file name.bak (then .bak.2 up to .bak.9,
    // then a random name), or names a copy at one of the fixed names that
    // already holds exactly that text and could have been made by this
    // rule: the list's owner's or the saver's, one link, the list's group
    // or no group bits, no bit the list lacks. Returns the copy's name;
    // nothing when writing failed, when current() was cut at the limit, or
    // after commit. The copy stays only if commit succeeds.
    std::optional<std::string> keepCopy(Failure &failure);

    // Replaces the file with text. On failure the file is as it was and no
    // file of this update stays. Once the file is replaced nothing
    // allocates, so that running out of memory cannot make a saved file
    // look unsaved.
    struct Committed {
        int notOnDisk = 0; // errno of a failed sync of the directory: the rename may not be durable yet
        int groupLost = 0; // errno of the fchown that could not give the list's group: see the mode rule
    };
    std::optional<Committed> commit(std::string_view text, Failure &failure);

    // The group that the list had, for a message when it was lost.
    gid_t group() const { return group_; }

private:
    Update(std::string name, UniqueFd directory, int directoryUnreadable, UniqueFd fd, uid_t owner, gid_t group,
           mode_t mode, FileContents current);

    std::string name_;        // as the caller gave it, for messages
    std::string base_;        // its last component, relative to directory_
    UniqueFd directory_;      // the directory that holds it
    int directoryUnreadable_; // errno when directory_ could only be opened with O_PATH, else 0
    UniqueFd fd_;             // the locked file
    uid_t owner_ = 0;
    gid_t group_ = 0;
    mode_t mode_ = 0; // its read and write bits
    FileContents current_;
    std::optional<std::string> madeCopy_; // a copy of ours that commit has yet to keep
    int groupLost_ = 0;                   // errno of a copy's fchown that lost the group
    bool used_ = false;                   // commit was called
};

} // namespace highscore
