#include "highscore_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace highscore {

namespace {

Failure failed(const std::string &file, int error)
{
    return {file, std::strerror(error)};
}

enum class Look { opened, missing, failed };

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

// Opens name only when it is a regular file. The look comes first, so that
// no device is ever opened on purpose; a name swapped in between for a
// symlink is refused by O_NOFOLLOW, and anything else that is no regular
// file by the fstat, while O_NONBLOCK keeps a FIFO from blocking the open.
// A regular file swapped in is another game's rename, which is no reason
// to refuse: the file opened is what the name holds now.
Look openRegular(const std::string &name, int flags, int &fd, struct stat &status, Failure &failure)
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
    fd = open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = fd < 0 || fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && S_ISREG(status.st_mode)) {
        return Look::opened;
    }
    if (fd >= 0) {
        close(fd);
    }
    failure = error != 0 ? failed(name, error) : Failure{name, "wurde beim Oeffnen ausgetauscht"};
    return error == ENOENT ? Look::missing : Look::failed;
}

// Writes all of text to fd, syncs and closes it. close can report a delayed
// write error, so its result counts too. Returns false with errno set.
bool writeAndClose(int fd, std::string_view text)
{
    bool written = true;
    while (written && !text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        written = put >= 0 || errno == EINTR;
        text.remove_prefix(put > 0 ? static_cast<std::size_t>(put) : 0);
    }
    written = written && fsync(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written) {
        errno = error;
    }
    return written && closed;
}

// Ignores SIGXFSZ for as long as it lives. A write beyond the file size
// limit (RLIMIT_FSIZE) then fails with EFBIG, which is reported like a full
// disk, instead of the signal killing the game with its temp file left.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (restore_) {
            sigaction(SIGXFSZ, &previous_, nullptr);
        }
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction previous_ {};
    bool restore_ = false;
};

std::filesystem::path directoryOf(const std::string &name)
{
    const std::filesystem::path directory = std::filesystem::path(name).parent_path();
    return directory.empty() ? "." : directory;
}

// The temporary names of replaceFile: name.tmp.<8 hex digits>.
std::string tempPrefix(const std::string &name)
{
    return name + ".tmp.";
}

// Only O_EXCL makes a temporary name safe; the random part only keeps the
// names of different games apart.
std::string randomSuffix()
{
    std::uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint32_t>(getpid());
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", bits);
    return digits;
}

// Makes the renames in name's directory durable. Some file systems cannot
// sync a directory (EINVAL); the rename stands there all the same.
void syncDirectory(const std::string &name, Failure &failure)
{
    const std::filesystem::path directory = directoryOf(name);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
    if (!synced) {
        failure = {directory.string(),
                   std::string("gespeichert, aber nicht sicher auf Platte: ") + std::strerror(errno)};
    }
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace

std::optional<FileContents> readFile(const std::string &name, std::size_t limit, Failure &failure)
{
    int fd = -1;
    struct stat status {};
    switch (openRegular(name, O_RDONLY, fd, status, failure)) {
    case Look::missing: return FileContents{};
    case Look::failed: return std::nullopt;
    case Look::opened: break;
    }
    FileContents file;
    file.exists = true;
    file.owner = status.st_uid;
    file.mode = status.st_mode & 07777;
    // One byte beyond the limit tells a file of exactly limit bytes from a
    // longer one.
    char buffer[64 * 1024];
    while (file.text.size() <= limit) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit + 1 - file.text.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failure = failed(name, errno);
            close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        file.text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    file.cut = file.text.size() > limit;
    file.text.resize(std::min(file.text.size(), limit));
    return file;
}

std::optional<FileLock> FileLock::take(const std::string &name, std::chrono::milliseconds timeout, Failure &failure)
{
    int fd = -1;
    // A lock file that vanishes between the look and the exclusive create
    // is looked at again; a few rounds settle any race.
    for (int round = 0; fd < 0; ++round) {
        struct stat status {};
        const Look look = openRegular(name, O_RDONLY, fd, status, failure);
        if (look == Look::failed) {
            return std::nullopt;
        }
        if (look == Look::missing) {
            fd = open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && (errno != EEXIST || round == 3)) {
                failure = failed(name, errno);
                return std::nullopt;
            }
        }
    }
    // Polled rather than waited for, so that a lock that never comes free
    // (a stopped game, or anyone who can read the lock file) costs at most
    // timeout. The pause grows from 1 ms to 100 ms, as git's lockfile does.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause(1);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const auto now = std::chrono::steady_clock::now();
        if ((error != EWOULDBLOCK && error != EINTR) || now >= deadline) {
            close(fd);
            failure = error == EWOULDBLOCK ? Failure{name, "Bestenliste gesperrt, seit " +
                                                               std::to_string(timeout.count() / 1000) + " s nicht frei"}
                                           : failed(name, error);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock &&other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

FileLock::~FileLock()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool replaceFile(const std::string &name, std::string_view text, std::optional<mode_t> mode, Failure &failure)
{
    const FileSizeSignalIgnored fileSizeSignal;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = tempPrefix(name) + randomSuffix();
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // A name taken by anyone else's file only means another name.
        if (fd < 0 && (errno != EEXIST || attempt == 99)) {
            failure = failed(temp, errno);
            return false;
        }
    }
    // errno is taken before the temp file goes: building a message may
    // allocate, and nothing may throw while the temp file stands.
    int error = 0;
    const std::string *about = &temp;
    if (mode && fchmod(fd, *mode & 0666) != 0) {
        error = errno;
        close(fd);
    } else if (!writeAndClose(fd, text)) {
        error = errno;
    } else if (rename(temp.c_str(), name.c_str()) != 0) {
        error = errno;
        about = &name;
    }
    if (error != 0) {
        unlink(temp.c_str());
        failure = failed(*about, error);
        return false;
    }
    failure = {};
    // The list is replaced now: running out of memory for this last step
    // must not make it look unsaved, so only the warning is lost.
    try {
        syncDirectory(name, failure);
    } catch (const std::bad_alloc &) {
        failure = {};
    }
    return true;
}

std::optional<std::string> keepCopy(const std::string &name, std::string_view text, mode_t mode, Failure &failure)
{
    const FileSizeSignalIgnored fileSizeSignal;
    for (int number = 1; number <= 9; ++number) {
        std::string copy = name + ".bak";
        if (number > 1) {
            copy += '.';
            copy += std::to_string(number);
        }
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0 || !writeAndClose(fd, text)) {
            const int error = errno;
            if (fd >= 0) {
                unlink(copy.c_str());
            }
            failure = failed(copy, error);
            return std::nullopt;
        }
        return copy;
    }
    failure = {name + ".bak", "alle Namen fuer eine Sicherung vergeben (bis .bak.9)"};
    return std::nullopt;
}

void removeLeftovers(const std::string &name)
{
    const std::filesystem::path directory = directoryOf(name);
    // Also the one fixed name that earlier versions used.
    const std::string prefix = std::filesystem::path(name).filename().string() + ".tmp";
    DIR *entries = opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    const int dirFd = dirfd(entries);
    // readdir_r is deprecated; readdir is safe on a stream of one's own.
    // cppcheck-suppress readdirCalled
    while (const dirent *entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        struct stat status {};
        // Only this user's own regular files, each its only link: anything
        // else may be another user's, or not a leftover at all.
        const bool temporary = entryName.substr(0, prefix.size()) == prefix &&
                               (entryName.size() == prefix.size() || entryName[prefix.size()] == '.');
        if (temporary && fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && status.st_nlink == 1) {
            unlinkat(dirFd, entry->d_name, 0);
        }
    }
    closedir(entries);
}

} // namespace highscore
