// The highscore file under stress: many games saving at once, games killed
// at every step of a save, and saves that cannot complete (an I/O error at
// every step, a file size limit, a read-only or vanished directory). The
// real game is played through pipes, answering from the number line it
// shows; strace's fault injection hits each step of a save exactly.

#include "game_driver.h"
#include "highscore_cases.h"
#include "process.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *listName = "highscores.txt";
constexpr const char *tempPrefix = "highscores.txt.tmp.";
constexpr int killedStatus = 128 + 9;

// Five entries of so few points that any played game ranks above them.
const std::string oldList = cases::header + "5\t105.000000\t3\t2026-12-31T05:00:05Z\tAlt 5\n"
                                            "4\t104.000000\t3\t2026-12-31T05:00:04Z\tAlt 4\n"
                                            "3\t103.000000\t3\t2026-12-31T05:00:03Z\tAlt 3\n"
                                            "2\t102.000000\t3\t2026-12-31T05:00:02Z\tAlt 2\n"
                                            "1\t101.000000\t3\t2026-12-31T05:00:01Z\tAlt 1\n";

// text with the date of every entry replaced by DATE.
std::string withoutDates(const std::string &text)
{
    static const std::regex date(R"(\t\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\t)");
    return std::regex_replace(text, date, "\tDATE\t");
}

// Whether text is the list that the game called name, which wrote gameOut,
// saves over old (oldList, or no list at all): its entry first, as
// announced, then the old ones.
bool isNewList(const std::string &text, const std::string &name, const std::string &gameOut,
               const std::string &old = oldList)
{
    const std::string entry = std::to_string(announcedPoints(gameOut).value_or(0)) + "\t" + announcedSeconds(gameOut) +
                              "\t10\tDATE\t" + name + "\n";
    const std::size_t headerEnd = oldList.find('\n') + 1;
    const std::string oldEntries = old.empty() ? "" : old.substr(headerEnd);
    return withoutDates(text) == withoutDates(oldList.substr(0, headerEnd) + entry + oldEntries);
}

// Two games on list, both brought to their guess: the first answers, and
// once its rename is seen, the second, a friend's, answers and ends. The
// friend's result; the first game is left to end.
ProcessResult friendAnswersAfterTheRename(Session &first, Session &second, const fs::path &list)
{
    const unsigned int firstAnswer = waitForGuessPrompt(first, 10);
    const unsigned int secondAnswer = waitForGuessPrompt(second, 10);
    first.write(std::to_string(firstAnswer) + "\n");
    EXPECT_TRUE(eventually([&] { return readFile(list) != oldList; })) << "the first save's rename was not seen";
    second.write(std::to_string(secondAnswer) + "\n");
    return second.wait();
}

// A game that comes after a broken save: it must read the list without a
// word on stderr, must not wait for a lock, must add its entry, and must
// clean up what the broken save left. Its thousand numbers earn more than
// the ten of any game before it.
void expectNextGameSaves(const fs::path &dir)
{
    std::vector<std::string> before = lines(readFile(listIn(dir)));
    if (before.empty()) {
        before = lines(cases::header);
    }
    const ProcessResult next = playRight(dir, "Danach", 1000);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, "") << "the next game complained";
    const std::vector<std::string> after = lines(readFile(listIn(dir)));
    ASSERT_EQ(after.size(), std::min<std::size_t>(before.size() + 1, 11));
    EXPECT_EQ(after[0] + "\n", cases::header);
    EXPECT_EQ(after[1].substr(after[1].size() - 7), "\tDanach");
    for (std::size_t i = 2; i < after.size(); ++i) {
        EXPECT_EQ(after[i], before[i - 1]);
    }
    EXPECT_EQ(strayFiles(dir), std::vector<std::string>{}) << "a file was left behind";
}

// One system call of a save: its name and which call of that name it is.
struct SaveStep {
    std::string syscall;
    int occurrence;
    std::string traced; // the line strace wrote for it, to name the step
};

// Every system call on files and descriptors that one game makes from
// opening the list's directory to lock the list until it shows the table, seen by strace in a
// game saved over old (no list at all when it is empty).
std::vector<SaveStep> saveSteps(const std::string &strace, const std::vector<std::string> &extraEnv,
                                const std::string &old)
{
    TempDir dir;
    if (!old.empty()) {
        writeFile(listIn(dir.path()), old);
    }
    const fs::path trace = dir.path() / "trace";
    const ProcessResult result = playRight(dir.path(), "Opfer", 10,
                                           {strace, "-f", "-o", trace.string(), "-e", "trace=%file,%desc"}, extraEnv);
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, int> seen;
    std::vector<SaveStep> steps;
    bool saving = false;
    for (const std::string &line : lines(readFile(trace))) {
        // "1234 openat(AT_FDCWD, ...) = 3"; lines of signals and exits
        // hold no call.
        std::size_t start = line.find_first_not_of("0123456789 ");
        const std::size_t open = line.find('(', start);
        if (start == std::string::npos || open == std::string::npos || line.compare(start, 3, "+++") == 0 ||
            line.compare(start, 3, "---") == 0) {
            continue;
        }
        const std::string syscall = line.substr(start, open - start);
        const int occurrence = ++seen[syscall];
        // A save begins with the open of the list's directory.
        saving = saving || (line.find("(AT_FDCWD, \".\", ") != std::string::npos &&
                            line.find("O_DIRECTORY") != std::string::npos);
        if (line.find("\"Bestenliste:") != std::string::npos) {
            break;
        }
        if (saving) {
            steps.push_back({syscall, occurrence, line.substr(start, 100)});
        }
    }
    EXPECT_GT(steps.size(), 10u) << "the save was not seen in the trace:\n" << readFile(trace);
    return steps;
}

// Where the list is replaced; steps before it leave the old file.
std::size_t renameStep(const std::vector<SaveStep> &steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].syscall.rfind("rename", 0) == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no rename in the save";
    return steps.size();
}

} // namespace

TEST(HighscoreGame, ConcurrentGamesKeepTheBestTen)
{
    TempDir dir;
    constexpr int players = 32;
    std::vector<std::unique_ptr<Session>> games;
    std::vector<unsigned int> answers;
    games.reserve(players);
    answers.reserve(players);
    for (int i = 0; i < players; ++i) {
        games.push_back(startGame(dir.path(), "Spieler " + std::to_string(i)));
    }
    // Counts from 100 to 1000 spread the points, so the best ten differ
    // from the last ten to have saved.
    for (int i = 0; i < players; ++i) {
        answers.push_back(waitForGuessPrompt(*games[i], 100 + static_cast<unsigned int>(i * 29)));
    }
    for (int i = 0; i < players; ++i) {
        games[i]->write(std::to_string(answers[i]) + "\n");
    }
    std::map<std::string, unsigned long> announced;
    std::vector<unsigned long> allPoints;
    for (int i = 0; i < players; ++i) {
        const ProcessResult result = games[i]->wait();
        SCOPED_TRACE("Spieler " + std::to_string(i));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::optional<unsigned long> points = announcedPoints(result.out);
        ASSERT_TRUE(points.has_value()) << result.out;
        announced["Spieler " + std::to_string(i)] = *points;
        allPoints.push_back(*points);
    }

    // Each entry line: points, seconds, count, date, name.
    const std::vector<std::string> stored = lines(readFile(listIn(dir.path())));
    ASSERT_EQ(stored.size(), 11u);
    EXPECT_EQ(stored[0] + "\n", cases::header);
    std::sort(allPoints.rbegin(), allPoints.rend());
    std::vector<unsigned long> storedPoints;
    for (std::size_t i = 1; i < stored.size(); ++i) {
        const std::string name = stored[i].substr(stored[i].rfind('\t') + 1);
        ASSERT_EQ(announced.count(name), 1u) << stored[i];
        EXPECT_EQ(std::stoul(stored[i]), announced[name]) << stored[i];
        storedPoints.push_back(announced[name]);
        announced.erase(name); // each name once
    }
    EXPECT_EQ(storedPoints, std::vector<unsigned long>(allPoints.begin(), allPoints.begin() + 10))
        << "not the best ten, or not ranked";
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(HighscoreGameUnderStrace, KilledAtAnyStepOfTheSaveLeavesTheOldListOrTheNew)
{
    // A first save locks an empty list that it makes first, so a kill
    // before its rename leaves that empty list, or none.
    for (const std::string &old : {oldList, std::string()}) {
        SCOPED_TRACE(old.empty() ? "first save" : "save over a list");
        const std::vector<SaveStep> steps = saveSteps(strace, env, old);
        const std::size_t renameAt = renameStep(steps);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const SaveStep &step = steps[i];
            SCOPED_TRACE("killed on entering " + step.traced);
            TempDir dir;
            if (!old.empty()) {
                writeFile(listIn(dir.path()), old);
            }
            const ProcessResult killed = playRight(dir.path(), "Opfer", 10,
                                                   injecting(step.syscall, "signal=KILL", step.occurrence), env);
            ASSERT_EQ(killed.status, killedStatus) << "the game was not killed at this step:\n" << killed.err;

            const std::string text = readFile(listIn(dir.path()));
            if (i <= renameAt) {
                EXPECT_EQ(text, old) << "the old list changed before the rename";
            } else {
                EXPECT_TRUE(isNewList(text, "Opfer", killed.out, old)) << text;
            }
            const std::vector<std::string> stray = strayFiles(dir.path());
            EXPECT_TRUE(stray.empty() || (stray.size() == 1 && stray[0].rfind(tempPrefix, 0) == 0)) << stray.front();
            expectNextGameSaves(dir.path());
        }
    }
}

TEST_F(HighscoreGameUnderStrace, ErrorAtAnyStepOfTheSaveIsToldOnceAndCostsNothing)
{
    struct Fault {
        SaveStep step;
        std::string injected;
        int error;     // what the message must tell
        bool mustFail; // the save cannot have gone through
    };
    std::vector<Fault> faults;
    for (const SaveStep &step : saveSteps(strace, env, oldList)) {
        // The trace holds the mmap calls of large allocations too; a game
        // out of memory is no case of a failing file.
        if (step.syscall == "mmap" || step.syscall == "munmap" || step.syscall == "mremap") {
            continue;
        }
        // A full disk shows in the writes, anything else as an I/O error. A
        // write that takes nothing is a full disk too: retried, it could
        // take nothing for ever.
        if (step.syscall == "write") {
            faults.push_back({step, "error=ENOSPC", ENOSPC, false});
            faults.push_back({step, "retval=0", ENOSPC, true});
        } else {
            faults.push_back({step, "error=EIO", EIO, false});
        }
    }
    for (const auto &[step, injected, error, mustFail] : faults) {
        SCOPED_TRACE(injected + " from " + step.traced);
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        const ProcessResult result = playRight(dir.path(), "Opfer", 10,
                                               injecting(step.syscall, injected, step.occurrence), env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Bestenliste:"), std::string::npos);

        // Either the save failed, which is told, or it went through and any
        // message says what could not be made sure of.
        const std::string text = readFile(listIn(dir.path()));
        const std::vector<std::string> told = lines(result.err);
        if (text == oldList || mustFail) {
            EXPECT_EQ(text, oldList);
            ASSERT_EQ(told.size(), 1u) << "a failed save must be told once:\n" << result.err;
        } else {
            EXPECT_TRUE(isNewList(text, "Opfer", result.out)) << text;
            ASSERT_LE(told.size(), 1u) << result.err;
        }
        for (const std::string &line : told) {
            EXPECT_EQ(line.rfind("duplicateGame: ", 0), 0u) << line;
            EXPECT_NE(line.find(std::strerror(error)), std::string::npos) << line;
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
        expectNextGameSaves(dir.path());
    }
}

namespace {

// What a game whose save cannot complete must leave: status 0, the old list
// as it was, no temporary file, and one line on stderr holding every part.
void expectOldListKept(const ProcessResult &result, const fs::path &dir, const std::vector<std::string> &parts)
{
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(announcedPoints(result.out).has_value()) << result.out;
    EXPECT_EQ(readFile(listIn(dir)), oldList);
    EXPECT_EQ(markedRow(result.out), "") << "an entry not saved was marked as new";
    EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
    ASSERT_EQ(lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("duplicateGame: ", 0), 0u) << result.err;
    for (const std::string &part : parts) {
        EXPECT_NE(result.err.find(part), std::string::npos) << part << " not in " << result.err;
    }
}

} // namespace

TEST(HighscoreGame, FileSizeLimitKeepsTheOldList)
{
    if (const std::optional<std::string> why = whyNoPrlimit()) {
        GTEST_SKIP() << *why;
    }
    const std::string prlimit = findProgram("prlimit");
    // Past the limit the kernel sends SIGXFSZ, which by default kills.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, oldList.size()}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        const ProcessResult result = playRight(dir.path(), "Gross", 10, {prlimit, "--fsize=" + std::to_string(limit)});
        expectOldListKept(result, dir.path(), {"highscores.txt: ", std::strerror(EFBIG)});
    }
}

TEST(HighscoreGame, ReadOnlyDirectoryKeepsTheOldList)
{
    // Root writes through any permission bits, so the directory is made
    // read-only by a bind mount in a mount namespace of the game's own.
    if (const std::optional<std::string> why = whyNoReadOnlyMount()) {
        GTEST_SKIP() << *why;
    }
    const std::string unshare = findProgram("unshare");
    {
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        const std::string readOnly =
            R"(mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && cd "$0" && exec "$@")";
        const ProcessResult result = playRight(dir.path(), "Lesend", 10,
                                               {unshare, "-m", "sh", "-c", readOnly, dir.path().string()});
        expectOldListKept(result, dir.path(), {"highscores.txt", std::strerror(EROFS)});
    }
}

TEST(HighscoreGame, VanishedDirectoryIsToldAndNotRecreated)
{
    TempDir base;
    const fs::path dir = base.path() / "spiel";
    fs::create_directory(dir);
    writeFile(listIn(dir), oldList);
    const std::unique_ptr<Session> game = startGame(dir, "Weg");
    const unsigned int answer = waitForGuessPrompt(*game, 10);
    fs::remove_all(dir);
    game->write(std::to_string(answer) + "\n");
    const ProcessResult result = game->wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(announcedPoints(result.out).has_value()) << result.out;
    ASSERT_EQ(lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("duplicateGame: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("highscores.txt"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(std::strerror(ENOENT)), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir)) << "the game made its vanished directory again";
}

TEST_F(HighscoreGameUnderStrace, ClosedStandardStreamsChangeNoStatusAndReachNoFile)
{
    // A stream closed by the caller stays closed: no file the game opens
    // takes its number, so no message lands in the list, and every status
    // is the one of an open stream that fails. The puzzle is the scripted
    // one, answered without reading it; where asked, the save fails at its
    // rename.
    struct Case {
        const char *label;
        std::string closing; // the shell's redirection
        bool failSave;
        int status;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"standard input", "0<&-", false, 2, false},
        {"standard output", "1>&-", false, 4, true},
        {"standard error, the save failing", "2>&-", true, 0, false},
        {"standard output and error, the save failing", "1>&- 2>&-", true, 4, false},
    };
    std::vector<std::string> gameEnv = env;
    gameEnv.push_back(scriptedDraw);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        std::vector<std::string> argv;
        if (c.failSave) {
            argv = injecting("renameat", "error=EIO");
        }
        for (const std::string &part : {std::string("/bin/sh"), std::string("-c"), "exec \"$0\" \"$@\" " + c.closing,
                                        faultyGamePath, std::string("Zu")}) {
            argv.push_back(part);
        }
        const ProcessResult result = runProcess(argv.front(), argv, "3\n4\n", dir.path(), gameEnv);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::string text = readFile(listIn(dir.path()));
        if (c.saved) {
            EXPECT_NE(withoutDates(text).find("\t3\tDATE\tZu\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, oldList);
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
    // Wrong usage with standard error closed: status 1, and not a word on
    // standard output instead.
    TempDir dir;
    const ProcessResult usage = runProcess("/bin/sh", {"/bin/sh", "-c", "exec \"$0\" 2>&-", faultyGamePath}, "",
                                           dir.path());
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "");
}

TEST_F(HighscoreGameUnderStrace, AFileSystemWithoutChmodOrAclsStillSaves)
{
    // FAT through FUSE answers fchmod with ENOSYS: the new list keeps the
    // mode it was made with, the owner's bits of the list's. A file system
    // without ACLs answers fgetxattr with EOPNOTSUPP: the list has none.
    // Either way the save goes on without a word.
    struct Case {
        const char *syscall;
        const char *error;
        mode_t mode;
    };
    const Case cases[] = {
        {"fchmod", "ENOSYS", 0600},
        {"fchmod", "EOPNOTSUPP", 0600},
        {"fgetxattr", "EOPNOTSUPP", 0644},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.syscall) + " " + c.error);
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        ASSERT_EQ(chmod(listIn(dir.path()).c_str(), 0644), 0);
        const ProcessResult result = playRight(dir.path(), "Fat", 10,
                                               injecting(c.syscall, std::string("error=") + c.error), env);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(isNewList(readFile(listIn(dir.path())), "Fat", result.out));
        EXPECT_EQ(modeOf(listIn(dir.path())), c.mode);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST_F(HighscoreGameUnderStrace, TheDirectorysSyncIsToldOnlyWhereItFailed)
{
    // The first fsync is the new list's, the second its directory's, after
    // the rename: where that fails, the entry is in the list, only not yet
    // sure on disk. A file system that cannot sync a directory (EINVAL)
    // has the rename as sure as it can be, and nothing is said.
    struct Case {
        const char *error;
        std::string err;
    };
    const Case cases[] = {
        {"EIO", std::string("duplicateGame: highscores.txt: gespeichert, aber nicht sicher auf Platte: ") +
                    std::strerror(EIO) + "\n"},
        {"EINVAL", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        writeFile(listIn(dir.path()), oldList);
        const ProcessResult result = playRight(dir.path(), "Fluechtig", 10,
                                               injecting("fsync", std::string("error=") + c.error, 2), env);
        EXPECT_EQ(result.err, c.err);
        EXPECT_TRUE(isNewList(readFile(listIn(dir.path())), "Fluechtig", result.out));
        EXPECT_NE(markedRow(result.out).find("Fluechtig <- neu"), std::string::npos) << result.out;
    }
}

TEST_F(HighscoreGameUnderStrace, AFriendsSaveWaitsNotForTheDirectorysSync)
{
    // The first game's sync of the directory, after its rename, is held
    // for half a second. Its locks are gone by then, so a friend's game
    // saves at once, and ends before the first game shows its table.
    TempDir dir;
    const fs::path list = listIn(dir.path());
    writeFile(list, oldList);
    const std::unique_ptr<Session> first = startGame(dir.path(), "Erster", injecting("fsync", "delay_enter=500000", 2),
                                                     env);
    const std::unique_ptr<Session> second = startGame(dir.path(), "Zweiter");
    const ProcessResult friendly = friendAnswersAfterTheRename(*first, *second, list);
    EXPECT_FALSE(first->readUntil("Bestenliste:", std::chrono::milliseconds(20)))
        << "the friend's save waited for the first game's sync";
    const ProcessResult result = first->wait();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(friendly.err, "");
    EXPECT_NE(markedRow(friendly.out).find("Zweiter"), std::string::npos) << friendly.out;
    const std::vector<std::string> names = storedNames(dir.path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Erster"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Zweiter"), 1);
}

TEST_F(HighscoreGameUnderStrace, AFriendsSaveRightAfterTheRenameLeavesTheEntrySaved)
{
    // The first game's rename is done, and the game held there for a
    // moment; a friend's game, waiting at the guess until then, saves
    // meanwhile. The new list is locked from its making, so the friend
    // waits, and the first game, whose entry the file holds, says nothing
    // else.
    TempDir dir;
    const fs::path list = listIn(dir.path());
    writeFile(list, oldList);
    const std::unique_ptr<Session> first = startGame(dir.path(), "Erster", injecting("renameat", "delay_exit=300000"),
                                                     env);
    const std::unique_ptr<Session> second = startGame(dir.path(), "Zweiter");
    const ProcessResult friendly = friendAnswersAfterTheRename(*first, *second, list);
    const ProcessResult result = first->wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(markedRow(result.out).find("Erster"), std::string::npos) << result.out;
    EXPECT_EQ(friendly.err.find("nicht gespeichert"), std::string::npos) << friendly.err;
    EXPECT_NE(markedRow(friendly.out).find("Zweiter"), std::string::npos) << friendly.out;
    const std::vector<std::string> names = storedNames(dir.path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Erster"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Zweiter"), 1);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(HighscoreGameUnderStrace, AListReplacedFromOutsideDuringASaveStaysWhole)
{
    // A restore (cp and mv) replaces the list while a save writes: its
    // lock no longer holds the list, and a second game of the same user
    // locks the new one. The second finds the first's temp file at its own
    // name, locked, and takes another name; neither removes nor renames the
    // other's file, so the list is always one save's whole text. The second
    // game waits at the guess until the restore, so that the first save's
    // hold of 700 ms need only outlast the second's save, some ten times
    // over on a busy machine.
    TempDir dir;
    const fs::path list = listIn(dir.path());
    writeFile(list, oldList);
    ASSERT_EQ(chmod(list.c_str(), 0644), 0);
    const std::unique_ptr<Session> first = startGame(dir.path(), "Erster", injecting("renameat", "delay_enter=700000"),
                                                     env);
    const std::unique_ptr<Session> later = startGame(dir.path(), "Zweiter");
    const unsigned int firstAnswer = waitForGuessPrompt(*first, 10);
    const unsigned int laterAnswer = waitForGuessPrompt(*later, 10);
    first->write(std::to_string(firstAnswer) + "\n");
    const fs::path own = dir.path() / ("highscores.txt.tmp.uid" + std::to_string(geteuid()));
    ASSERT_TRUE(eventually([&] { return !readFile(own).empty(); })) << "the first save's temp file was not seen";
    const std::string written = readFile(own);
    writeFile(dir.path() / "restored", oldList);
    ASSERT_EQ(chmod((dir.path() / "restored").c_str(), 0644), 0);
    ASSERT_EQ(rename((dir.path() / "restored").c_str(), list.c_str()), 0);
    later->write(std::to_string(laterAnswer) + "\n");
    const ProcessResult second = later->wait();
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(readFile(own), written) << "the second save took the first one's live temp file";
    const ProcessResult result = first->wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The first save renamed its own whole text last.
    EXPECT_EQ(readFile(list), written);
    EXPECT_EQ(modeOf(list), 0644u);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}
