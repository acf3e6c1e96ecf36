// The file's mechanics: how each step of a save is made safe against the
// other users of the directory. doc/highscore-file.md gives the steps in
// order, and why each is there.

#include "shared_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace highscore {

namespace {

using Clock = std::chrono::steady_clock;
using Step = Failure::Step;
using Bound = Failure::Bound;

// The effective user, looked up once as the program starts, before any
// look at a file: who may remove what, and whether the owner is kept.
const uid_t self = geteuid();

constexpr const char *aclName = "system.posix_acl_access";
// Every name is opened so: no symlink followed, no FIFO waited on, no
// terminal made the controlling one.
constexpr int openFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// A save gives up after this many rounds, each begun because the name held
// another file than the one locked, or because the file's access changed
// while the new file was written: someone who keeps doing either cannot
// keep a game spinning.
constexpr int rounds = 100;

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

// Who may do what with a file: its status (owner, group, mode, and the
// ctime, which every change of them moves) and its access ACL as it is,
// empty where it has none.
struct Access {
    struct stat status {};
    std::string acl;
};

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

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file to be locked exclusively, opened for writing where this user may
// write it and for reading elsewhere: on NFS, flock is a POSIX lock, which
// only a descriptor open for writing can take.
UniqueFd openToLock(int directory, const char *name)
{
    UniqueFd fd = openAt(directory, name, O_RDWR | openFlags);
    if (!fd && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = openAt(directory, name, O_RDONLY | openFlags);
    }
    return fd;
}

// Opens name in directory and keeps it only when it is a regular file. To
// lock it, it is opened as openToLock opens it, and created empty (0666
// less the umask, or as the directory's default ACL says) where it is
// missing. False with failure set: ENOENT for a missing file, and EEXIST
// when another game created it first, so that the caller looks again.
bool openRegular(int directory, const char *name, bool toLock, UniqueFd &fd, struct stat &status, Failure &failure)
{
    fd = toLock ? openToLock(directory, name) : openAt(directory, name, O_RDONLY | openFlags);
    if (!fd && toLock && errno == ENOENT) {
        fd = openAt(directory, name, O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    }
    // A directory opens for reading; it is told as what it is.
    const int error = !fd || fstat(fd.get(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0 || !S_ISREG(status.st_mode)) {
        failure = {error != 0 ? Step::open : Step::notRegular, error};
        return false;
    }
    return true;
}

// Reads all of fd, but no more than limit bytes: a longer file is a
// failure. One read more than the limit tells a file of exactly limit
// bytes from a longer one.
bool readWhole(int fd, std::size_t limit, std::string &text, Failure &failure)
{
    char buffer[64 * 1024];
    while (text.size() <= limit) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit + 1 - text.size()));
        if (got == 0) {
            return true;
        }
        if (got < 0 && errno != EINTR) {
            failure = {Step::read, errno};
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    failure = {Step::tooLong};
    return false;
}

// Writes all of text to fd. A write that takes nothing is a full disk, as
// git's write_in_full takes it: retrying it would loop for ever. False with
// errno set.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put == 0 || (put < 0 && errno != EINTR)) {
            errno = put == 0 ? ENOSPC : errno;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(put, 0)));
    }
    return true;
}

// Takes the owner, group, mode and access ACL of fd, whose status is given,
// into access. The ACL's size is asked first, so that a file without one
// costs one call and no buffer; an ACL that grew between the two calls
// (ERANGE) is asked for again, as often as a save has rounds. A file
// system without ACLs has none. False with failure set.
bool readAccess(int fd, const struct stat &status, Access &access, Failure &failure)
{
    access.status = status;
    ssize_t size = 0;
    for (int attempt = 0; attempt < rounds && (size = fgetxattr(fd, aclName, nullptr, 0)) > 0; ++attempt) {
        access.acl.resize(static_cast<std::size_t>(size));
        if ((size = fgetxattr(fd, aclName, access.acl.data(), access.acl.size())) >= 0 || errno != ERANGE) {
            break;
        }
    }
    access.acl.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    const bool read = size >= 0 || errno == ENODATA || errno == EOPNOTSUPP;
    failure = read ? failure : Failure{Step::read, errno};
    return read;
}

// Whether the file of status had a change of owner, group, mode or ACL
// since access was read. The ctime moves with each of them; the rest is
// compared too, for a change made within the clock's last tick.
bool changedSince(const struct stat &status, const Access &access)
{
    const struct stat &read = access.status;
    return status.st_ctim.tv_sec != read.st_ctim.tv_sec || status.st_ctim.tv_nsec != read.st_ctim.tv_nsec ||
           status.st_uid != read.st_uid || status.st_gid != read.st_gid || status.st_mode != read.st_mode;
}

// The one way a new file gets the access of the file it replaces. Every
// saver gives it the file's group, which works for a member of that group;
// root gives it the file's owner too. Where that fails (EPERM for a
// non-member; ENOSYS or EOPNOTSUPP where the file system keeps no owners)
// and the file does not have that group already, the group may do no more
// than the others (0664 becomes 0644, 0660 0600), and the file gets no ACL,
// which would give the old group's rights to the saver's; groupLost then
// holds the errno. The order matters. An ACL gives the file all its
// permission bits at once, from its entries, so no chmod comes after it,
// which would set the mask. Without one, an ACL that the new file
// inherited from the directory's default goes first, and then the chmod:
// the other way round, the new mask would let the inherited entries in
// for a moment. A file system without chmod (ENOSYS, EOPNOTSUPP) leaves
// the creation mode, which is never wider. False with errno set when root
// could not give the file away, or a call failed otherwise.
bool settle(int fd, const Access &access, int &groupLost)
{
    const uid_t owner = access.status.st_uid;
    const gid_t group = access.status.st_gid;
    mode_t mode = access.status.st_mode & 0666;
    bool acl = !access.acl.empty();
    groupLost = 0;
    if (fchown(fd, self == 0 ? owner : static_cast<uid_t>(-1), group) != 0) {
        const int error = errno;
        struct stat status {};
        if (fstat(fd, &status) != 0 || status.st_gid != group || (self == 0 && status.st_uid != owner)) {
            if (self == 0) {
                errno = error;
                return false;
            }
            groupLost = error;
            mode = (mode & ~mode_t{070}) | (mode & (mode << 3) & 070);
            acl = false;
        }
    }
    if (acl) {
        return fsetxattr(fd, aclName, access.acl.data(), access.acl.size(), 0) == 0;
    }
    if (fremovexattr(fd, aclName) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        return false;
    }
    return fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP;
}

// Bits for a random name and the varied pause, from the kernel; without
// getrandom, the process and the clock keep different games apart. Only
// O_EXCL makes a name safe, so nothing here needs to be unguessable, and
// rand() is never touched: its sequence belongs to the puzzle.
std::uint32_t randomBits()
{
    std::uint32_t bits = 0;
    const bool fromKernel = getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits);
    return fromKernel ? bits : static_cast<std::uint32_t>(getpid() ^ Clock::now().time_since_epoch().count());
}

// Whether fd, opened at name, could be locked at once, and name still holds
// its file once it is; the file's status goes to status. A file at a name
// that another save locks, or that was replaced meanwhile, is no one's to
// take.
bool lockedAtName(int directory, const char *name, int fd, struct stat &status)
{
    struct stat named {};
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0 &&
           fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(status, named);
}

// The one way a named file is made here: exclusively, never through a
// symlink, with at most mode, and locked. A save holds that lock
// from here to its rename, so that no other save takes the file for a
// leftover. A file that cannot be locked at once, or that the name no
// longer holds once it is, is being removed by another save as a leftover:
// the name counts as taken then. Invalid with errno set when it failed,
// EEXIST when the name is taken.
UniqueFd createLocked(int directory, const char *name, mode_t mode)
{
    UniqueFd fd = openAt(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    struct stat made {};
    if (fd && !lockedAtName(directory, name, fd.get(), made)) {
        fd.reset();
        errno = EEXIST;
    }
    return fd;
}

// Removes what stands at name when it is a leftover of this user's: a file
// that no live save holds locked, for root anything but a directory, for
// anyone else a file of their own, and still the one at the name once it
// is locked. It is opened as the list is, so that NFS can lock it. unlink
// follows no link, and a hard link's data lives on under its other name.
// False when nothing was removed.
bool removeLeftover(int directory, const char *name)
{
    const UniqueFd fd = openToLock(directory, name);
    struct stat opened {};
    const bool removed = fd && lockedAtName(directory, name, fd.get(), opened) && !S_ISDIR(opened.st_mode) &&
                         (self == 0 || opened.st_uid == self) && unlinkat(directory, name, 0) == 0;
    errno = EEXIST; // the name is taken, unless it was freed
    return removed;
}

// The new file of a save at temp, the saver's own name, a leftover there
// removed first, or, where that is taken, at a random name in its place:
// what follows prefix becomes eight hex digits until a name is free. temp
// is the name used. Invalid with errno set when it failed.
UniqueFd createTemp(int directory, std::string &temp, std::size_t prefix, mode_t mode)
{
    UniqueFd fd = createLocked(directory, temp.c_str(), mode);
    if (!fd && errno == EEXIST && removeLeftover(directory, temp.c_str())) {
        fd = createLocked(directory, temp.c_str(), mode);
    }
    for (int attempt = 0; attempt < 100 && !fd && errno == EEXIST; ++attempt) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned int>(randomBits()));
        temp.resize(prefix);
        temp += digits;
        fd = createLocked(directory, temp.c_str(), mode);
    }
    return fd;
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

// A save's wait for the lock: its bounds, the name for the notice, when it
// began, when the stall ends, and whether waiting was called.
struct Waiting {
    const LockWait &bounds;
    const std::string &name;
    Clock::time_point start;
    Clock::time_point stalled;
    bool told = false;
};

// Waits for an exclusive flock on fd until the stall or the whole wait
// ends, and calls waiting once the whole wait passes the notice. It is
// polled rather than waited for, so that a lock that never comes free (a
// stopped game, or anyone who can open the file) costs at most the wait.
// The pause doubles from 1 ms up to 100 ms, and each is varied by up to a
// quarter, as git's lock_file_timeout varies its own, so that games
// waiting together do not poll in step. False with failure set, its bound
// saying which ended the wait.
bool lockBefore(int fd, Waiting &waiting, Failure &failure)
{
    const LockWait &wait = waiting.bounds;
    const auto deadline = std::min(waiting.stalled, waiting.start + wait.total);
    std::chrono::microseconds pause(1000);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const auto now = Clock::now();
        const bool busy = error == EWOULDBLOCK || error == EINTR;
        if (!busy || now >= deadline) {
            const Bound bound = now >= waiting.start + wait.total ? Bound::total : Bound::stall;
            failure = {Step::lock, error, busy ? bound : Bound::none};
            return false;
        }
        if (!waiting.told && now - waiting.start >= wait.notice) {
            waiting.told = true;
            if (wait.waiting != nullptr) {
                wait.waiting(waiting.name);
            }
        }
        const auto varied = pause * (75 + randomBits() % 51) / 100;
        std::this_thread::sleep_for(std::min<Clock::duration>(varied, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
    }
    return true;
}

// How a step of a save's round ends: the round goes on, the next round
// begins, or the save fails, with failure set.
enum class Next { on, again, fail };

// Opens the file at base, creating it empty where it is missing, and locks
// it. Again when another game created it first.
Next lockName(int directory, const char *base, Waiting &waiting, UniqueFd &locked, struct stat &status,
              Failure &failure)
{
    if (!openRegular(directory, base, true, locked, status, failure)) {
        return failure.error == EEXIST ? Next::again : Next::fail;
    }
    return lockBefore(locked.get(), waiting, failure) ? Next::on : Next::fail;
}

// What the file at base holds, and its access, read through the name
// opened anew: the kernel judges this user's access as it is now. It must
// be the locked file; anything else there is a later save's (or a planted
// name, which the next round refuses), and the next round begins.
Next lookAt(int directory, const char *base, const struct stat &locked, std::size_t limit, std::string &current,
            Access &access, Failure &failure)
{
    struct stat named {};
    const UniqueFd look = openAt(directory, base, O_RDONLY | openFlags);
    if ((!look && errno != ENOENT && errno != ELOOP) || (look && fstat(look.get(), &named) != 0)) {
        failure = {Step::open, errno};
        return Next::fail;
    }
    if (!look || !sameFile(named, locked)) {
        return Next::again;
    }
    return readWhole(look.get(), limit, current, failure) && readAccess(look.get(), named, access, failure)
               ? Next::on
               : Next::fail;
}

// Writes text, which may be at most limit bytes, to a new file beside
// base, gives it access, and renames it over base, unless the last look
// finds that the access of the locked file changed since it was read: a
// chmod, chgrp or setfacl made meanwhile moved its ctime, as does a
// replacement of its name from outside, which drops its link count, and
// the next round reads the name and the access again. The new file is made with at most the
// owner's bits, so that nobody else can open it before it has its access;
// no name is made while it stands, and none stays when this fails or
// begins again. Its lock goes as this returns.
Next putInPlace(int directory, const std::string &base, int locked, const std::string &text, std::size_t limit,
                const Access &access, int &groupLost, Failure &failure)
{
    if (text.size() > limit) {
        failure = {Step::newTooLong};
        return Next::fail;
    }
    std::string temp = base + ".tmp.uid" + std::to_string(self);
    temp.reserve(temp.size() + 8);
    const UniqueFd fd = createTemp(directory, temp, base.size() + 5, access.status.st_mode & 0600);
    if (!fd) {
        failure = {Step::write, errno};
        return Next::fail;
    }
    struct stat now {};
    const bool written = writeAll(fd.get(), text) && settle(fd.get(), access, groupLost) && fsync(fd.get()) == 0 &&
                         fstat(locked, &now) == 0;
    const bool changed = written && changedSince(now, access);
    if (!written || changed || renameat(directory, temp.c_str(), directory, base.c_str()) != 0) {
        failure = {Step::write, errno};
        unlinkat(directory, temp.c_str(), 0);
        return changed ? Next::again : Next::fail;
    }
    return Next::on;
}

// The errno of a failed sync of the directory, 0 when it is synced. A
// directory opened with O_PATH cannot be synced; some file systems cannot
// sync one at all (EINVAL), and the rename stands there anyway.
int syncDirectory(int directory, int unreadable)
{
    return unreadable != 0 ? unreadable : fsync(directory) == 0 || errno == EINVAL ? 0 : errno;
}

} // namespace

std::optional<std::string> readFile(const std::string &name, std::size_t limit, Failure &failure)
{
    UniqueFd fd;
    struct stat status {};
    std::string text;
    if (!openRegular(AT_FDCWD, name.c_str(), false, fd, status, failure)) {
        return failure.error == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    return readWhole(fd.get(), limit, text, failure) ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<Replaced> replaceFile(const std::string &name, std::size_t limit, const LockWait &wait,
                                    const Change &change, Failure &failure)
{
    int unreadable = 0;
    const UniqueFd directory = openDirectoryOf(name, unreadable);
    if (!directory) {
        failure = {Step::open, errno};
        return std::nullopt;
    }
    const std::string base = name.substr(name.rfind('/') + 1);
    const auto start = Clock::now();
    Waiting waiting{wait, name, start, start + wait.stall};
    UniqueFd locked; // the file that the name held when it was locked
    struct stat lockedStatus {};
    // Each round ends with the file replaced, or begins the next: with the
    // lock on the file that the name holds now, when another save replaced
    // it, which restarts the stall; or under the same lock, when its access
    // changed while the new file was written.
    for (int round = 0; round < rounds; ++round) {
        std::string current;
        Access access;
        Next next = locked ? Next::on : lockName(directory.get(), base.c_str(), waiting, locked, lockedStatus, failure);
        next = next != Next::on ? next
                                : lookAt(directory.get(), base.c_str(), lockedStatus, limit, current, access, failure);
        if (next == Next::again && locked) {
            locked.reset();
            waiting.stalled = Clock::now() + wait.stall;
        }
        if (next != Next::on) {
            if (next == Next::fail) {
                return std::nullopt;
            }
            continue;
        }
        const std::optional<std::string> text = change(current);
        if (!text) {
            return Replaced{};
        }
        Replaced replaced{true, 0, 0, access.status.st_gid};
        next = putInPlace(directory.get(), base, locked.get(), *text, limit, access, replaced.groupLost, failure);
        if (next == Next::fail) {
            return std::nullopt;
        }
        if (next == Next::on) {
            // The new file's lock is the list's now, and the old file's is
            // on a file that no name holds: both go before the directory's
            // sync, so that games waiting on either go on.
            locked.reset();
            replaced.notOnDisk = syncDirectory(directory.get(), unreadable);
            return replaced;
        }
    }
    failure = {Step::lock, 0, Bound::rounds};
    return std::nullopt;
}

} // namespace highscore
