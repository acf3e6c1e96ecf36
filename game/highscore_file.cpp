#include "highscore_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace highscore {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

namespace {

Failure failed(const std::string &file, int error)
{
    return {file, std::strerror(error)};
}

// Why a file of this type is not opened; nullptr for a regular file.
const char *refusal(mode_t type)
{
    if (S_ISREG(type)) {
        return nullptr;
    }
    return S_ISLNK(type)   ? "symbolischer Link, wird nicht verfolgt"
           : S_ISDIR(type) ? std::strerror(EISDIR)
                           : "keine regulaere Datei";
}

enum class Look { opened, missing, failed };

// Opens name only when it is a regular file; writable asks for O_RDWR where
// this user may write the file, and O_RDONLY elsewhere. The look comes
// first, so that no device is ever opened on purpose; a name swapped in
// between for a symlink is refused by O_NOFOLLOW, and anything else that is
// no regular file by the fstat, while O_NONBLOCK keeps a FIFO from blocking
// the open. A regular file swapped in is another game's rename, which is no
// reason to refuse: the file opened is what the name holds now.
Look openRegular(const std::string &name, bool writable, UniqueFd &fd, struct stat &status, Failure &failure)
{
    struct stat looked {};
    if (lstat(name.c_str(), &looked) != 0) {
        const int error = errno;
        failure = failed(name, error);
        return error == ENOENT ? Look::missing : Look::failed;
    }
    if (const char *reason = refusal(looked.st_mode)) {
        failure = {name, reason};
        return Look::failed;
    }
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd = UniqueFd(open(name.c_str(), (writable ? O_RDWR : O_RDONLY) | flags));
    if (!fd && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = UniqueFd(open(name.c_str(), O_RDONLY | flags));
    }
    if (!fd || fstat(fd.get(), &status) != 0) {
        const int error = errno;
        failure = failed(name, error);
        return error == ENOENT ? Look::missing : Look::failed;
    }
    if (const char *reason = refusal(status.st_mode)) {
        failure = {name, reason};
        return Look::failed;
    }
    return Look::opened;
}

// Reads at most limit bytes from fd, and one more to tell a file of exactly
// limit bytes from a longer one. False with errno set.
bool readUpTo(int fd, std::size_t limit, FileContents &file)
{
    char buffer[64 * 1024];
    while (file.text.size() <= limit) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit + 1 - file.text.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        file.text.append(buffer, static_cast<std::size_t>(got));
    }
    file.cut = file.text.size() > limit;
    file.text.resize(std::min(file.text.size(), limit));
    return true;
}

// Writes all of text to fd and syncs it. A write that takes nothing is a
// full disk, as git's write_in_full takes it: retrying it would loop for
// ever. False with errno set.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            errno = put == 0 ? ENOSPC : errno;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return fsync(fd) == 0;
}

// Closes fd and tells whether close reported a delayed write error.
bool closeChecked(UniqueFd &fd)
{
    return close(fd.release()) == 0;
}

// The one way a named file is made here: exclusively, never through a
// symlink, with mode less the umask. Invalid with errno set when it failed,
// EEXIST among the reasons.
UniqueFd createExclusive(const std::string &name, int flags, mode_t mode)
{
    return UniqueFd(open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

// Gives the file of fd the mode rule's owner, group and mode. It was made
// with at most the owner's bits of mode, so that nobody else could open it
// before this. Only root can give a file away.
bool takeOver(int fd, uid_t owner, gid_t group, mode_t mode)
{
    if (geteuid() == 0) {
        struct stat status {};
        if (fstat(fd, &status) != 0 ||
            ((status.st_uid != owner || status.st_gid != group) && fchown(fd, owner, group) != 0)) {
            return false;
        }
    }
    return fchmod(fd, mode) == 0;
}

std::filesystem::path directoryOf(const std::string &name)
{
    const std::filesystem::path directory = std::filesystem::path(name).parent_path();
    return directory.empty() ? "." : directory;
}

// Only O_EXCL makes a temporary name safe; the random part only keeps the
// names of different games apart.
std::string randomName(const std::string &name)
{
    std::uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint32_t>(getpid());
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", bits);
    return name + ".tmp." + digits;
}

// Whether the file at name is a leftover of this user's: a regular file of
// theirs and its only link. Anything else may be another user's, or not a
// leftover at all.
bool isOwnLeftover(int dirFd, const char *name)
{
    struct stat status {};
    return fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid() && status.st_nlink == 1;
}

// Removes the named temporary files beside name that killed saves of this
// user left behind, the fixed name of earlier versions among them. Only
// where there is no O_TMPFILE: the scan costs as much as the directory
// holds names.
void removeLeftovers(const std::string &name)
{
    const std::string prefix = std::filesystem::path(name).filename().string() + ".tmp";
    DIR *entries = opendir(directoryOf(name).c_str());
    if (entries == nullptr) {
        return;
    }
    // readdir_r is deprecated; readdir is safe on a stream of one's own.
    // cppcheck-suppress readdirCalled
    while (const dirent *entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        const bool temporary = entryName.substr(0, prefix.size()) == prefix &&
                               (entryName.size() == prefix.size() || entryName[prefix.size()] == '.');
        if (temporary && isOwnLeftover(dirfd(entries), entry->d_name)) {
            unlinkat(dirfd(entries), entry->d_name, 0);
        }
    }
    closedir(entries);
}

// The new contents of a file, written but not yet in place.
struct Temp {
    UniqueFd fd;
    std::string name;    // empty while it is an O_TMPFILE without one
    std::string outward; // what messages call it
};

// A new file in name's directory, made with at most mode's owner bits:
// an O_TMPFILE, which no kill can leave behind, or where the file system
// has none, a named file with a random name.
std::optional<Temp> createTemp(const std::string &name, mode_t mode, Failure &failure)
{
    Temp temp;
    temp.outward = name;
    temp.fd = UniqueFd(open(directoryOf(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0600));
    if (temp.fd) {
        return temp;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR) {
        failure = failed(name, errno);
        return std::nullopt;
    }
    removeLeftovers(name);
    for (int attempt = 0; !temp.fd; ++attempt) {
        temp.name = randomName(name);
        temp.fd = createExclusive(temp.name, O_WRONLY, mode & 0600);
        // A name taken by anyone else's file only means another name.
        if (!temp.fd && (errno != EEXIST || attempt == 99)) {
            failure = failed(temp.name, errno);
            return std::nullopt;
        }
    }
    temp.outward = temp.name;
    return temp;
}

// Gives an O_TMPFILE a name to rename from: name.tmp.uid<uid>, a name of
// this user's own, so that the leftover of a kill just before the rename is
// found by its name in the next save, without a scan of the directory. Where
// someone else's file holds that name, a random name serves.
bool nameTemp(const std::string &name, Temp &temp)
{
    const std::string own = name + ".tmp.uid" + std::to_string(geteuid());
    if (isOwnLeftover(AT_FDCWD, own.c_str())) {
        unlink(own.c_str());
    }
    const std::string source = "/proc/self/fd/" + std::to_string(temp.fd.get());
    temp.name = own;
    for (int attempt = 0; linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.name.c_str(), AT_SYMLINK_FOLLOW) != 0;
         ++attempt) {
        if (errno != EEXIST || attempt == 99) {
            temp.name.clear();
            return false;
        }
        temp.name = randomName(name);
    }
    return true;
}

// Makes the renames in name's directory durable; the errno of a failure,
// else 0. Some file systems cannot sync a directory (EINVAL); the rename
// stands there all the same.
int syncDirectory(const std::string &name)
{
    const UniqueFd fd(open(directoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && (fsync(fd.get()) == 0 || errno == EINVAL) ? 0 : errno;
}

// Waits until deadline at most for an exclusive flock on fd. It is polled
// rather than waited for, so that a lock that never comes free (a stopped
// game, or anyone who can open the file) costs at most the wait. The pause
// grows from 1 ms to 100 ms, as git's lockfile does.
bool lockBefore(int fd, std::chrono::steady_clock::time_point deadline, int &error)
{
    std::chrono::milliseconds pause(1);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        const auto now = std::chrono::steady_clock::now();
        if ((error != EWOULDBLOCK && error != EINTR) || now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    return true;
}

// Why the lock on name could not be had, after lockBefore failed with error.
Failure lockFailure(const std::string &name, int error, std::chrono::milliseconds wait)
{
    if (error == EWOULDBLOCK) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        return {name, "Bestenliste gesperrt, seit " + std::to_string(seconds) + " s nicht frei"};
    }
    if (error == EBADF || error == ENOLCK) {
        // On NFS, flock is a POSIX lock, which needs a file open for writing.
        return {name,
                std::string(std::strerror(error)) + "; auf NFS muss die Bestenliste fuer die Gruppe schreibbar sein"};
    }
    return failed(name, error);
}

} // namespace

std::optional<FileContents> readFile(const std::string &name, std::size_t limit, Failure &failure)
{
    UniqueFd fd;
    struct stat status {};
    switch (openRegular(name, false, fd, status, failure)) {
    case Look::missing: return FileContents{};
    case Look::failed: return std::nullopt;
    case Look::opened: break;
    }
    FileContents file;
    file.exists = true;
    if (!readUpTo(fd.get(), limit, file)) {
        failure = failed(name, errno);
        return std::nullopt;
    }
    return file;
}

Update::Update(std::string name, UniqueFd fd, uid_t owner, gid_t group, mode_t mode, FileContents current)
    : name_(std::move(name)), fd_(std::move(fd)), owner_(owner), group_(group), mode_(mode),
      current_(std::move(current))
{
}

Update::Update(Update &&other) noexcept
    : name_(std::move(other.name_)), fd_(std::move(other.fd_)), owner_(other.owner_), group_(other.group_),
      mode_(other.mode_), current_(std::move(other.current_)), madeCopy_(std::move(other.madeCopy_))
{
    other.madeCopy_.reset();
}

Update::~Update()
{
    if (madeCopy_) {
        unlink(madeCopy_->c_str());
    }
}

std::optional<Update> Update::begin(const std::string &name, std::size_t limit, std::chrono::milliseconds wait,
                                    Failure &failure)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Each round ends with the lock on the file that the name holds, or
    // starts again because another save replaced it meanwhile. The wait
    // bounds the rounds too, and so does their number: someone who keeps
    // replacing the name cannot keep a game spinning.
    for (int round = 0; round < 100; ++round) {
        UniqueFd fd;
        struct stat status {};
        const Look look = openRegular(name, true, fd, status, failure);
        if (look == Look::failed) {
            return std::nullopt;
        }
        if (look == Look::missing) {
            fd = createExclusive(name, O_RDWR, 0666);
            if (!fd && errno == EEXIST) {
                continue;
            }
            if (!fd || fstat(fd.get(), &status) != 0) {
                failure = failed(name, errno);
                return std::nullopt;
            }
        }
        int error = 0;
        if (!lockBefore(fd.get(), deadline, error)) {
            failure = lockFailure(name, error, wait);
            return std::nullopt;
        }
        struct stat named {};
        if (lstat(name.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            continue;
        }
        FileContents current;
        current.exists = true;
        if (!readUpTo(fd.get(), limit, current)) {
            failure = failed(name, errno);
            return std::nullopt;
        }
        return Update(name, std::move(fd), status.st_uid, status.st_gid, status.st_mode & 0666, std::move(current));
    }
    failure = {name, "wird laufend ersetzt, keine Sperre moeglich"};
    return std::nullopt;
}

std::optional<std::string> Update::keepCopy(Failure &failure)
{
    for (int number = 1; number <= 9; ++number) {
        std::string copy = name_ + ".bak";
        if (number > 1) {
            copy += '.';
            copy += std::to_string(number);
        }
        UniqueFd fd = createExclusive(copy, O_WRONLY, mode_ & 0600);
        if (!fd && errno == EEXIST) {
            // A copy of the same bytes, kept by an earlier save, serves.
            Failure ignored;
            const std::optional<FileContents> kept = readFile(copy, current_.text.size(), ignored);
            if (kept && kept->exists && !kept->cut && kept->text == current_.text) {
                return copy;
            }
            continue;
        }
        const bool created = static_cast<bool>(fd);
        if (!created || !writeAll(fd.get(), current_.text) || !takeOver(fd.get(), owner_, group_, mode_) ||
            !closeChecked(fd)) {
            const int error = errno;
            if (created) {
                unlink(copy.c_str());
            }
            failure = failed(copy, error);
            return std::nullopt;
        }
        madeCopy_ = copy;
        return copy;
    }
    failure = {name_ + ".bak", "alle Namen fuer eine Sicherung vergeben (bis .bak.9)"};
    return std::nullopt;
}

std::optional<Update::Committed> Update::commit(std::string_view text, Failure &failure)
{
    std::optional<Temp> temp = createTemp(name_, mode_, failure);
    if (!temp) {
        return std::nullopt;
    }
    // errno is taken before the temp file goes, and the message is built
    // only then: nothing that may throw runs while a named temp file stands.
    int error = 0;
    const std::string *about = &temp->outward;
    if (!writeAll(temp->fd.get(), text) || !takeOver(temp->fd.get(), owner_, group_, mode_) ||
        (temp->name.empty() && !nameTemp(name_, *temp)) || !closeChecked(temp->fd)) {
        error = errno;
    } else if (rename(temp->name.c_str(), name_.c_str()) != 0) {
        error = errno;
        about = &name_;
    }
    if (error != 0) {
        if (!temp->name.empty()) {
            unlink(temp->name.c_str());
        }
        failure = failed(*about, error);
        return std::nullopt;
    }
    madeCopy_.reset();
    return Committed{syncDirectory(name_)};
}

} // namespace highscore
