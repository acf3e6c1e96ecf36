// highscore_file.h - a file that the programs of several users share in one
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
//   update->commit(text, ...)   replaces the file with text.
//
// The lock is released when the Update goes, and a copy that an Update made
// but did not commit is removed with it. Readers see the old file or the
// new one, never a mix: the new one is written beside the old, synced and
// renamed over it.
//
// The lock is an flock on the file itself. Whoever can replace the name can
// break any lock of this kind; beside the file, a lock file would let more
// users break it than can replace the list. Once locked, the name is checked
// to still hold the locked file, since a save that came first may have
// replaced it. When there is no file yet, an empty one is created to be
// locked: an empty file is an empty list.
//
// Every name is treated as possibly planted by another user: only regular
// files are opened, never through a symlink; every file is created with
// O_EXCL or as an O_TMPFILE, and never more open than it ends up.
//
// The mode rule: the replacement and a copy get exactly the read and write
// bits of the file they replace or copy, and when root makes them, its owner
// and group too. The umask applies only when the file is first created.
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
// regular is a failure and is never opened.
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

// One change of a shared file, holding its lock while it lives.
class Update {
public:
    // Locks name, creating it empty (O_EXCL, 0666 less the umask) when it is
    // missing, and reads at most limit bytes of it. The lock is waited for
    // at most wait in all, however often the name is replaced meanwhile.
    // Nothing when the name is no regular file, the lock did not come free
    // in time (the reason says so) or the file could not be read.
    static std::optional<Update> begin(const std::string &name, std::size_t limit, std::chrono::milliseconds wait,
                                       Failure &failure);

    Update(Update &&other) noexcept;
    Update &operator=(Update &&) = delete;
    Update(const Update &) = delete;
    Update &operator=(const Update &) = delete;
    ~Update();

    // What the file held when it was locked; exists is true.
    const FileContents &current() const { return current_; }

    // Keeps current().text in a new file name.bak (then .bak.2 up to .bak.9),
    // or names a copy of those names that already holds exactly that text.
    // Returns the copy's name; nothing when every name was taken by other
    // text or writing failed. The copy stays only if commit succeeds.
    std::optional<std::string> keepCopy(Failure &failure);

    // Replaces the file with text. On failure the file is as it was and no
    // file of this update stays. Success allocates nothing, so that running
    // out of memory cannot make a saved file look unsaved.
    struct Committed {
        int notOnDisk = 0; // errno of a failed sync of the directory: the rename may not be durable yet
    };
    std::optional<Committed> commit(std::string_view text, Failure &failure);

private:
    Update(std::string name, UniqueFd fd, uid_t owner, gid_t group, mode_t mode, FileContents current);

    std::string name_;
    UniqueFd fd_; // the locked file
    uid_t owner_ = 0;
    gid_t group_ = 0;
    mode_t mode_ = 0; // its read and write bits
    FileContents current_;
    std::optional<std::string> madeCopy_; // a copy of ours that commit has yet to keep
};

} // namespace highscore
