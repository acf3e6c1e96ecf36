#include "shared_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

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

// The one way a descriptor is opened here. With a standard stream closed,
// open would hand out its number, and a message meant for standard error
// would land in the file; such a descriptor is moved above them. Invalid,
// with errno set, when the open failed.
UniqueFd openAt(int directory, const char *name, int flags, mode_t mode = 0)
{
    int fd = openat(directory, name, flags | O_CLOEXEC, mode);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        close(fd);
        fd = moved;
        errno = error;
    }
    return UniqueFd(fd);
}

// The one way a named file is made here: exclusively, never through a
// symlink, with mode less the umask. Invalid with errno set when it failed,
// EEXIST among the reasons.
UniqueFd createExclusive(int directory, const char *name, int flags, mode_t mode)
{
    return openAt(directory, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Why a file of this type is not read; nullptr for a regular file.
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

// Opens name in directory only when it is a regular file; writable asks
// for O_RDWR where this user may write the file, and O_RDONLY elsewhere.
// The look comes first, so that no device is opened on purpose; a name
// swapped in between for a symlink is refused by O_NOFOLLOW, and anything
// else that is no regular file by the fstat, while O_NONBLOCK keeps a FIFO
// from blocking the open. A regular file swapped in is another game's
// rename, which is no reason to refuse: the file opened is what the name
// holds now. shown names the file in a failure.
Look openRegular(int directory, const char *name, const std::string &shown, bool writable, UniqueFd &fd,
                 struct stat &status, Failure &failure)
{
    struct stat looked {};
    if (fstatat(directory, name, &looked, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        failure = failed(shown, error);
        return error == ENOENT ? Look::missing : Look::failed;
    }
    if (const char *reason = refusal(looked.st_mode)) {
        failure = {shown, reason};
        return Look::failed;
    }
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK;
    fd = openAt(directory, name, (writable ? O_RDWR : O_RDONLY) | flags);
    if (!fd && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = openAt(directory, name, O_RDONLY | flags);
    }
    if (!fd || fstat(fd.get(), &status) != 0) {
        const int error = errno;
        failure = failed(shown, error);
        return error == ENOENT ? Look::missing : Look::failed;
    }
    if (const char *reason = refusal(status.st_mode)) {
        failure = {shown, reason};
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

// Writes all of text to fd. A write that takes nothing is a full disk, as
// git's write_in_full takes it: retrying it would loop for ever. False with
// errno set.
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
    return true;
}

// The one way a new file gets its group and mode: the mode rule. It was
// made with at most the owner's bits of mode, so that nobody else could
// open it before this. Every saver gives it the list's group, which works
// for a member of that group; root gives it the list's owner too. Where
// that fails (EPERM for a non-member; ENOSYS or EOPNOTSUPP where the file
// system keeps no owners) and the file does not have that group already,
// the group may do no more than the others: 0664 becomes 0644, 0660 0600.
// groupLost then holds the errno. A file system without chmod (ENOSYS,
// EOPNOTSUPP) leaves the file its creation mode, which is never wider.
// False with errno set when root could not give the file away, or fchmod
// failed otherwise.
bool settle(int fd, uid_t owner, gid_t group, mode_t mode, int &groupLost)
{
    const bool root = geteuid() == 0;
    if (fchown(fd, root ? owner : static_cast<uid_t>(-1), group) != 0) {
        const int error = errno;
        struct stat status {};
        if (fstat(fd, &status) != 0 || status.st_gid != group || (root && status.st_uid != owner)) {
            if (root) {
                errno = error;
                return false;
            }
            groupLost = error;
            mode = (mode & ~mode_t{070}) | (mode & (mode << 3) & 070);
        }
    }
    return fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP;
}

// Bits for a random name and the varied pause, from the kernel; without
// getrandom, the process and the clock keep different games apart. Only
// O_EXCL makes a name safe, so nothing here needs to be unguessable.
std::uint32_t randomBits()
{
    std::uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint32_t>(getpid()) * 2654435761U ^
               static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return bits;
}

// A new file at a random name prefix + 8 hex digits, where a user's fixed
// names are all taken. Invalid with errno set when it failed.
UniqueFd createRandom(int directory, const std::string &prefix, mode_t mode, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned int>(randomBits()));
        name = prefix + digits;
        UniqueFd fd = createExclusive(directory, name.c_str(), O_WRONLY, mode);
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return UniqueFd();
}

// Removes what stands at name when it may be this user's leftover: for
// root anything that is not a directory, for anyone else only a file of
// their own. unlink follows no link, and a hard link's data lives on under
// its other name. False when nothing was removed.
bool removeLeftover(int directory, const char *name)
{
    struct stat status {};
    const uid_t self = geteuid();
    return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode) &&
           (self == 0 || status.st_uid == self) && unlinkat(directory, name, 0) == 0;
}

// The names that this user's saves write a new list under, found again by
// name after a kill: base.tmp.uid<euid>, then .2 up to .9.
std::vector<std::string> ownTempNames(const std::string &base)
{
    const std::string first = base + ".tmp.uid" + std::to_string(geteuid());
    std::vector<std::string> names = {first};
    for (int number = 2; number <= 9; ++number) {
        names.push_back(first + "." + std::to_string(number));
    }
    return names;
}

// The new list's file, at the first of names that is free or holds a
// leftover of this user's, else at a random name. Invalid with errno set
// when it failed; name is the one tried last.
UniqueFd createTemp(int directory, const std::vector<std::string> &names, const std::string &base, mode_t mode,
                    std::string &name)
{
    for (const std::string &candidate : names) {
        // Named first: nothing may allocate while a file of ours stands.
        name = candidate;
        UniqueFd fd = createExclusive(directory, candidate.c_str(), O_WRONLY, mode);
        if (!fd && errno == EEXIST) {
            if (!removeLeftover(directory, candidate.c_str())) {
                continue;
            }
            fd = createExclusive(directory, candidate.c_str(), O_WRONLY, mode);
            if (!fd && errno == EEXIST) {
                continue;
            }
        }
        return fd;
    }
    return createRandom(directory, base + ".tmp.", mode, name);
}

// Whether the file at name already holds text as a copy that the mode rule
// could have made of a list of owner, group and mode: see keepCopy.
bool isKeptCopy(int directory, const std::string &name, uid_t owner, gid_t group, mode_t mode, const std::string &text)
{
    UniqueFd fd;
    struct stat status {};
    Failure ignored;
    if (openRegular(directory, name.c_str(), name, false, fd, status, ignored) != Look::opened) {
        return false;
    }
    const mode_t bits = status.st_mode & 07777;
    if ((status.st_uid != owner && status.st_uid != geteuid()) || status.st_nlink != 1 ||
        (status.st_gid != group && (bits & 070) != 0) || (bits & ~mode) != 0) {
        return false;
    }
    FileContents kept;
    return readUpTo(fd.get(), text.size(), kept) && !kept.cut && kept.text == text;
}

// Makes the renames in directory durable; the errno of a failure, else 0.
// unreadable is the errno of a directory that could only be opened with
// O_PATH, which cannot be synced. Some file systems cannot sync a directory
// (EINVAL); the rename stands there all the same.
int syncDirectory(int directory, int unreadable)
{
    if (unreadable != 0) {
        return unreadable;
    }
    return fsync(directory) == 0 || errno == EINVAL ? 0 : errno;
}

// The directory that holds name, opened for the calls relative to it. A
// directory that this user may enter and write but not read (0730, say)
// still takes a save: only its sync needs it open for reading, and
// unreadable then holds why that cannot be. Invalid with errno set when it
// cannot be opened at all.
UniqueFd openDirectoryOf(const std::string &name, int &unreadable)
{
    const std::size_t slash = name.rfind('/');
    const std::string path = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    UniqueFd directory = openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
    if (!directory && errno == EACCES) {
        unreadable = EACCES;
        directory = openAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY);
    }
    return directory;
}

// Opens the list base in directory to lock it, as openRegular does, or
// creates it empty (0666 less the umask) where it is missing. missing here
// means that another game created it first: the caller looks again.
Look openOrCreate(int directory, const std::string &base, const std::string &shown, UniqueFd &fd, struct stat &status,
                  Failure &failure)
{
    const Look look = openRegular(directory, base.c_str(), shown, true, fd, status, failure);
    if (look != Look::missing) {
        return look;
    }
    fd = createExclusive(directory, base.c_str(), O_RDWR, 0666);
    if (!fd && errno == EEXIST) {
        return Look::missing;
    }
    if (!fd || fstat(fd.get(), &status) != 0) {
        failure = failed(shown, errno);
        return Look::failed;
    }
    return Look::opened;
}

// Waits until deadline at most for an exclusive flock on fd. It is polled
// rather than waited for, so that a lock that never comes free (a stopped
// game, or anyone who can open the file) costs at most the wait. The pause
// grows from 1 ms to 100 ms and each is varied by up to a quarter, as in
// git's lock_file_timeout, so that games waiting together do not poll in
// step.
bool lockBefore(int fd, std::chrono::steady_clock::time_point deadline, int &error)
{
    std::chrono::microseconds pause(1000);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        const auto now = std::chrono::steady_clock::now();
        if ((error != EWOULDBLOCK && error != EINTR) || now >= deadline) {
            return false;
        }
        const auto varied = pause * (75 + randomBits() % 51) / 100;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(varied, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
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
    switch (openRegular(AT_FDCWD, name.c_str(), name, false, fd, status, failure)) {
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

Update::Update(std::string name, UniqueFd directory, int directoryUnreadable, UniqueFd fd, uid_t owner, gid_t group,
               mode_t mode, FileContents current)
    : name_(std::move(name)), base_(name_.substr(name_.rfind('/') + 1)), directory_(std::move(directory)),
      directoryUnreadable_(directoryUnreadable), fd_(std::move(fd)), owner_(owner), group_(group), mode_(mode),
      current_(std::move(current))
{
}

Update::Update(Update &&other) noexcept
    : name_(std::move(other.name_)), base_(std::move(other.base_)), directory_(std::move(other.directory_)),
      directoryUnreadable_(other.directoryUnreadable_), fd_(std::move(other.fd_)), owner_(other.owner_),
      group_(other.group_), mode_(other.mode_), current_(std::move(other.current_)),
      madeCopy_(std::move(other.madeCopy_)), groupLost_(other.groupLost_), used_(other.used_)
{
    other.madeCopy_.reset();
}

Update::~Update()
{
    if (madeCopy_) {
        unlinkat(directory_.get(), madeCopy_->c_str(), 0);
    }
}

std::optional<Update> Update::begin(const std::string &name, std::size_t limit, std::chrono::milliseconds wait,
                                    Failure &failure)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::string base = name.substr(name.rfind('/') + 1);
    int directoryUnreadable = 0;
    UniqueFd directory = openDirectoryOf(name, directoryUnreadable);
    if (!directory) {
        failure = failed(name, errno);
        return std::nullopt;
    }
    // Each round ends with the lock on the file that the name holds, or
    // starts again because another save replaced it meanwhile. The wait
    // bounds the rounds too, and so does their number: someone who keeps
    // replacing the name cannot keep a game spinning.
    for (int round = 0; round < 100; ++round) {
        UniqueFd fd;
        struct stat status {};
        const Look look = openOrCreate(directory.get(), base, name, fd, status, failure);
        if (look == Look::failed) {
            return std::nullopt;
        }
        if (look == Look::missing) {
            continue;
        }
        int error = 0;
        if (!lockBefore(fd.get(), deadline, error)) {
            failure = lockFailure(name, error, wait);
            return std::nullopt;
        }
        // What the file holds, and its owner, group and mode, are read
        // through the name opened anew: the kernel checks the access as it
        // is now, and a change made during the wait counts. It must be the
        // locked file; anything else there is a later save's (or a planted
        // name, which the next round refuses).
        struct stat named {};
        const UniqueFd reread = openAt(directory.get(), base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (!reread && (errno == ENOENT || errno == ELOOP)) {
            continue;
        }
        if (!reread || fstat(reread.get(), &named) != 0) {
            failure = failed(name, errno);
            return std::nullopt;
        }
        if (named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            continue;
        }
        FileContents current;
        current.exists = true;
        if (!readUpTo(reread.get(), limit, current)) {
            failure = failed(name, errno);
            return std::nullopt;
        }
        return Update(name, std::move(directory), directoryUnreadable, std::move(fd), named.st_uid, named.st_gid,
                      named.st_mode & 0666, std::move(current));
    }
    failure = {name, "wird laufend ersetzt, keine Sperre moeglich"};
    return std::nullopt;
}

std::optional<std::string> Update::keepCopy(Failure &failure)
{
    if (used_ || current_.cut) {
        failure = {name_, used_ ? "Aenderung schon abgeschlossen" : "nicht ganz gelesen, keine Sicherung"};
        return std::nullopt;
    }
    const std::string shownPrefix = name_.substr(0, name_.size() - base_.size());
    const mode_t created = mode_ & 0600;
    std::string copy;
    UniqueFd fd;
    bool allTaken = true;
    for (int number = 1; number <= 9 && allTaken; ++number) {
        copy = base_ + ".bak";
        if (number > 1) {
            copy += '.';
            copy += std::to_string(number);
        }
        fd = createExclusive(directory_.get(), copy.c_str(), O_WRONLY, created);
        allTaken = !fd && errno == EEXIST;
        // A copy of the same bytes, kept by an earlier save, serves.
        if (allTaken && isKeptCopy(directory_.get(), copy, owner_, group_, mode_, current_.text)) {
            return shownPrefix + copy;
        }
    }
    // Planted names never stop a save: past them, a random one serves.
    if (allTaken) {
        fd = createRandom(directory_.get(), base_ + ".bak.", created, copy);
    }
    const bool made = static_cast<bool>(fd);
    if (!made || !writeAll(fd.get(), current_.text) || !settle(fd.get(), owner_, group_, mode_, groupLost_) ||
        fsync(fd.get()) != 0 || close(fd.release()) != 0) {
        const int error = errno;
        if (made) {
            unlinkat(directory_.get(), copy.c_str(), 0);
        }
        failure = failed(shownPrefix + copy, error);
        return std::nullopt;
    }
    madeCopy_.emplace(std::move(copy));
    return shownPrefix + *madeCopy_;
}

std::optional<Update::Committed> Update::commit(std::string_view text, Failure &failure)
{
    if (used_) {
        failure = {name_, "Aenderung schon abgeschlossen"};
        return std::nullopt;
    }
    used_ = true;
    // Every name is made before the first file is, so that nothing that
    // may throw runs while a temporary file stands or after the rename.
    const std::vector<std::string> ownNames = ownTempNames(base_);
    std::string temp;
    UniqueFd fd = createTemp(directory_.get(), ownNames, base_, mode_ & 0600, temp);
    if (!fd) {
        failure = failed(name_, errno);
        return std::nullopt;
    }
    // The temporary file stays open past the rename, so that what the name
    // holds then can be told from it: on NFS without working locks, another
    // host's save of the same user may have taken this name for a leftover.
    Committed committed{0, groupLost_};
    struct stat written {};
    if (!writeAll(fd.get(), text) || !settle(fd.get(), owner_, group_, mode_, committed.groupLost) ||
        fsync(fd.get()) != 0 || fstat(fd.get(), &written) != 0 ||
        renameat(directory_.get(), temp.c_str(), directory_.get(), base_.c_str()) != 0) {
        const int error = errno;
        unlinkat(directory_.get(), temp.c_str(), 0);
        failure = failed(name_, error);
        return std::nullopt;
    }
    // The old list is gone: a copy made of it stays whatever follows.
    madeCopy_.reset();
    // A name that can no longer be looked at leaves the save in doubt, as
    // a failed sync does.
    struct stat named {};
    const bool looked = fstatat(directory_.get(), base_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    if (!looked && errno != ENOENT) {
        committed.notOnDisk = errno;
    } else if (!looked || named.st_dev != written.st_dev || named.st_ino != written.st_ino) {
        failure = {name_, "gleichzeitig von anderer Seite ersetzt; funktionieren die Sperren (NFS)?"};
        return std::nullopt;
    }
    fd.reset();
    // Leftovers of earlier saves under this user's other names go now.
    for (const std::string &other : ownNames) {
        if (other != temp) {
            removeLeftover(directory_.get(), other.c_str());
        }
    }
    if (committed.notOnDisk == 0) {
        committed.notOnDisk = syncDirectory(directory_.get(), directoryUnreadable_);
    }
    return committed;
}

} // namespace highscore
