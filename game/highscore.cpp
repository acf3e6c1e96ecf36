// The highscore list: rates a game, reads the list from its file, shows it
// and stores it again.
//
// The file is plain UTF-8 text. Its first line is "duplicateGame highscores 1";
// every other line holds one entry as five tab-separated fields: points,
// seconds with six decimals, count, date in UTC as 2026-12-31T05:00:00Z,
// and the name, escaped so that no name can break or forge a line (see
// highscore_format.h). Lines that do not parse are skipped with one warning.
// Only the first maxFileBytes of a file are read.
//
// Points reward more numbers and less time:
//     points = round(1000 * count / (1 + seconds)), clamped to [0, UINT32_MAX]
// NaN and negative times count as 0 s and an infinite time earns 0, so no
// input divides by zero, overflows or gives NaN (highscore::points).
//
// Saving is safe against concurrent games and against a game being killed:
// under an exclusive flock on "<file>.lock" the file is read again, this
// game's entry merged in, and the result written to "<file>.tmp", synced
// and renamed over the file. Readers see the old list or the new one, never
// a mix. The lock file stays: removing it would let two games lock
// different files of the same name.

#include "highscore.h"

#include "highscore_format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using highscore::Entry;

// A file is read only this far (1 MiB), so a huge file cannot stall the game
// or fill its memory; ten entries need only about a kilobyte.
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

struct Highscores {
    std::optional<Entry> pending;     // this game's entry, from addHighscore
    std::vector<Entry> entries;       // the ranked list, best first
    std::optional<std::size_t> fresh; // where pending stands in entries
    bool readFailureReported = false; // loadHighscores already told why it could not read
};

Highscores state;

// What reading a highscore file found.
struct FileText {
    bool exists = false;
    std::string text;
    bool truncated = false; // the file is longer than maxFileBytes
    mode_t mode = 0;        // permission bits of an existing file
    std::string failure;    // why it could not be read; empty when it could
};

void reportFailure(const std::string &file, const char *what, const std::string &reason)
{
    std::fprintf(stderr, "duplicateGame: %s: %s: %s\n", file.c_str(), what, reason.c_str());
}

// Reads fd to its end, but no further than limit + 1 bytes: the byte beyond
// the bound tells a file of exactly limit bytes from a longer one. The buffer
// starts at sizeHint bytes, so a list of a few hundred bytes costs a few
// hundred, and doubles only if the file grows while it is read. A read
// interrupted by a signal is retried; on any other error failure is set to
// its strerror text and the bytes read so far are returned.
std::string readUpTo(int fd, std::size_t sizeHint, std::size_t limit, std::string &failure)
{
    std::string text(std::min(sizeHint, limit) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > limit) {
                break;
            }
            text.resize(std::min(2 * got, limit + 1));
        }
        const ssize_t part = read(fd, text.data() + got, text.size() - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            failure = std::strerror(errno);
            break;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    text.resize(got);
    return text;
}

// Reads up to maxFileBytes of fileName. A missing file is no failure; one
// that is not a regular file is, and O_NONBLOCK keeps a FIFO in its place
// from blocking the open.
FileText readListFile(const std::string &fileName)
{
    FileText file;
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            file.failure = std::strerror(errno);
        }
        return file;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        file.failure = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        file.failure = std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        file.failure = "keine regulaere Datei";
    } else {
        file.exists = true;
        file.mode = status.st_mode & 07777;
        const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
        file.text = readUpTo(fd, size, maxFileBytes, file.failure);
        file.truncated = file.text.size() > maxFileBytes;
        if (file.truncated) {
            file.text.resize(maxFileBytes);
        }
    }
    close(fd);
    if (!file.failure.empty()) {
        file.exists = false;
        file.text.clear();
    }
    return file;
}

// The ranked entries of a file's text and how many lines were skipped. In
// a truncated text the line cut by the bound is dropped and counted, so
// that a cut name never passes as a whole one.
highscore::ParsedList parseListFile(const FileText &file)
{
    std::string_view text = file.text;
    bool cutLine = false;
    if (file.truncated) {
        const std::size_t lastEnd = text.rfind('\n');
        cutLine = lastEnd != text.size() - 1;
        text = text.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    highscore::ParsedList list = highscore::parseList(text);
    list.skipped += cutLine ? 1 : 0;
    highscore::rankEntries(list.entries);
    return list;
}

// Puts the pending entry into entries and notes where it landed.
void mergePending(std::vector<Entry> &entries)
{
    state.fresh = state.pending ? highscore::mergeEntry(entries, *state.pending) : std::nullopt;
}

// Writes all of text to fd, resuming after short writes and signals.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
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

// Writes text into tempName and syncs it; the file gets mode when one is
// given and 0666 less the umask otherwise. Returns false with errno set.
bool writeTempFile(const std::string &tempName, std::string_view text, std::optional<mode_t> mode)
{
    const FileSizeSignalIgnored fileSizeSignal;
    // A temp file left by a killed game goes first, so that the new one is
    // created afresh with this process's umask and owner.
    if (unlink(tempName.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    const int fd = open(tempName.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return false;
    }
    const bool written = (!mode || fchmod(fd, *mode) == 0) && writeAll(fd, text) && fsync(fd) == 0;
    const int writeError = errno;
    // close can report a delayed write error, so its result counts too.
    const bool closed = close(fd) == 0;
    if (!written) {
        errno = writeError;
    }
    return written && closed;
}

// Makes the rename in the directory of fileName durable. Some file systems
// cannot sync a directory (EINVAL); the rename stands there all the same.
void syncDirectory(const std::string &fileName)
{
    std::filesystem::path directory = std::filesystem::path(fileName).parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || (fsync(fd) != 0 && errno != EINVAL)) {
        reportFailure(directory.string(), "Bestenliste gespeichert, aber nicht sicher auf Platte",
                      std::strerror(errno));
    }
    if (fd >= 0) {
        close(fd);
    }
}

// Replaces fileName with text through fileName.tmp and a rename. On failure
// the old file stays as it was, the temp file is removed and the reason is
// reported.
void replaceFile(const std::string &fileName, std::string_view text, std::optional<mode_t> mode)
{
    const std::string tempName = fileName + ".tmp";
    if (!writeTempFile(tempName, text, mode)) {
        reportFailure(tempName, "Bestenliste nicht gespeichert", std::strerror(errno));
        unlink(tempName.c_str());
        return;
    }
    if (rename(tempName.c_str(), fileName.c_str()) != 0) {
        reportFailure(fileName, "Bestenliste nicht gespeichert", std::strerror(errno));
        unlink(tempName.c_str());
        return;
    }
    syncDirectory(fileName);
}

// Opens fileName.lock and waits for the exclusive lock on it. Returns the
// descriptor, whose close releases the lock, or -1 after reporting why.
int lockList(const std::string &fileName)
{
    const std::string lockName = fileName + ".lock";
    const int fd = open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        reportFailure(lockName, "Bestenliste nicht gespeichert", std::strerror(errno));
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            reportFailure(lockName, "Bestenliste nicht gespeichert", std::strerror(errno));
            close(fd);
            return -1;
        }
    }
    return fd;
}

// "  12" or "12  ": text, which takes columns on the terminal, padded with
// blanks to width columns.
std::string padded(const std::string &text, std::size_t columns, std::size_t width, bool right)
{
    const std::string fill(width > columns ? width - columns : 0, ' ');
    return right ? fill + text : text + fill;
}

std::string formatShownSeconds(double seconds)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

} // namespace

unsigned int addHighscore(const char *name, double seconds, unsigned int count)
{
    const std::int64_t now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
    Entry entry;
    entry.points = highscore::points(seconds, count);
    entry.seconds = highscore::storedSeconds(seconds);
    entry.count = count;
    entry.date = std::clamp<std::int64_t>(now, 0, highscore::maxDate);
    entry.name = highscore::truncateName(name != nullptr ? name : "");
    state.pending = std::move(entry);
    return state.pending->points;
}

void loadHighscores(const char *fileName)
{
    const FileText file = readListFile(fileName);
    if (!file.failure.empty()) {
        reportFailure(fileName, "Bestenliste nicht lesbar", file.failure);
        state.readFailureReported = true;
    }
    highscore::ParsedList list = parseListFile(file);
    // All that went wrong with the lines goes into one warning.
    std::string problems;
    if (list.skipped > 0) {
        problems = std::to_string(list.skipped) + " unlesbare Zeile(n) der Bestenliste uebersprungen";
    }
    if (file.truncated) {
        problems += problems.empty() ? "" : ", ";
        problems += "nur die ersten " + std::to_string(maxFileBytes) + " Bytes der Bestenliste gelesen";
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "duplicateGame: %s: %s\n", fileName, problems.c_str());
    }
    state.entries = std::move(list.entries);
    mergePending(state.entries);
}

void showHighscores()
{
    std::fputs("Bestenliste:\n", stdout);
    if (state.entries.empty()) {
        std::fputs("  Noch keine Eintraege.\n", stdout);
    } else {
        // Every cell is made first, so each column can be as wide as its
        // widest cell; names are measured in terminal columns, not bytes.
        const std::vector<std::string> headings = {"Platz", "Name", "Punkte", "Sekunden", "Zahlen", "Datum"};
        std::vector<std::vector<std::string>> rows = {headings};
        for (std::size_t i = 0; i < state.entries.size(); ++i) {
            const Entry &entry = state.entries[i];
            rows.push_back({std::to_string(i + 1) + ".", highscore::displayName(entry.name),
                            std::to_string(entry.points), formatShownSeconds(entry.seconds),
                            std::to_string(entry.count), highscore::formatDate(entry.date)});
        }
        std::vector<std::vector<std::size_t>> cellWidths;
        std::vector<std::size_t> widths(headings.size(), 0);
        {
            const highscore::TerminalColumns terminal;
            for (const auto &row : rows) {
                std::vector<std::size_t> rowWidths;
                for (std::size_t column = 0; column < row.size(); ++column) {
                    rowWidths.push_back(terminal.width(row[column]));
                    widths[column] = std::max(widths[column], rowWidths.back());
                }
                cellWidths.push_back(std::move(rowWidths));
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::string line = " ";
            for (std::size_t column = 0; column < rows[i].size(); ++column) {
                // Name and date read from the left, the numbers from the right.
                const bool right = column != 1 && column != 5;
                line += ' ';
                line += padded(rows[i][column], cellWidths[i][column], widths[column], right);
                line += ' ';
            }
            if (state.fresh && i == *state.fresh + 1) {
                line += " <- neu";
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            std::fprintf(stdout, "%s\n", line.c_str());
        }
    }
    if (state.pending && !state.fresh) {
        std::fputs("Ihr Ergebnis reicht nicht fuer die Bestenliste.\n", stdout);
    }
    std::fflush(stdout);
}

void saveHighscores(const char *fileName)
{
    // Without a new entry the file already holds the best it can; a game
    // whose guess was wrong leaves it alone.
    if (!state.pending) {
        return;
    }
    const int lock = lockList(fileName);
    if (lock < 0) {
        return;
    }
    // Other games may have saved since loadHighscores, so the list is
    // merged again from what the file holds now.
    const FileText file = readListFile(fileName);
    if (!file.failure.empty()) {
        // Writing now would throw away entries that could not be read.
        if (!state.readFailureReported) {
            reportFailure(fileName, "Bestenliste nicht gespeichert", file.failure);
        }
    } else {
        std::vector<Entry> entries = parseListFile(file).entries;
        mergePending(entries);
        replaceFile(fileName, highscore::formatList(entries),
                    file.exists ? std::optional<mode_t>(file.mode) : std::nullopt);
        state.entries = std::move(entries);
    }
    close(lock);
}

void clearHighscores()
{
    state = Highscores{};
}
