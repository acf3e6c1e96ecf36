// highscore_file.h - the mechanics of a file that several users' programs
// share in one directory: look before opening, lock with a bounded wait,
// read with a bound, and replace it atomically through an exclusively
// created temporary file. Nothing here knows what the file holds.
//
// Every name is treated as possibly planted by another user: only regular
// files are opened, never through a symlink; every file made is created
// with O_EXCL; no mode bits are copied from a file of another user.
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
    uid_t owner = 0;
    mode_t mode = 0; // its permission bits
};

// Reads at most limit bytes of name. A missing file gives exists == false;
// a symlink, a directory or any other file that is not regular is a failure
// and is never opened.
std::optional<FileContents> readFile(const std::string &name, std::size_t limit, Failure &failure);

// An exclusive flock on a lock file, released when the object goes. The
// lock file stays, since removing it would let two programs lock two files
// of the same name.
class FileLock {
public:
    // Opens name read-only, creating it (O_EXCL) when it is missing, so that
    // anyone who may replace the file can take part. Waits at most timeout
    // for the lock. Nothing when it failed or did not come free in time; a
    // timeout's reason says so.
    static std::optional<FileLock> take(const std::string &name, std::chrono::milliseconds timeout, Failure &failure);
    ~FileLock();
    FileLock(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock &operator=(FileLock &&) = delete;

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Writes text to a new file beside name and renames it over name, so that
// readers see the old file or the new one, never a mix. The new file gets
// 0666 less the umask, or the read and write bits of mode when that is
// given. On failure name is as it was and no temporary file stays. On
// success failure is empty, or warns that the rename may not be on disk yet.
bool replaceFile(const std::string &name, std::string_view text, std::optional<mode_t> mode, Failure &failure);

// Stores text in a new file named name + ".bak" (or ".bak.2" up to ".bak.9"
// when that is taken), with the read and write bits of mode less the umask.
// Returns the name used; nothing when every name was taken or writing failed.
std::optional<std::string> keepCopy(const std::string &name, std::string_view text, mode_t mode, Failure &failure);

// Removes the temporary files of replaceFile beside name that a killed run
// of this user left behind. Call it only under the lock that every
// replaceFile of name is made under, so that none of them is in use.
void removeLeftovers(const std::string &name);

} // namespace highscore
