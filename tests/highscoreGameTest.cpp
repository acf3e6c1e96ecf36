// The highscore list as players meet it: the real game run in a temporary
// directory, with its highscores.txt prepared and inspected by the test.
// Players share a list, so other users are played too: the tests run as
// root and become them through setpriv (skipped where that is impossible).

#include "game_driver.h"
#include "highscore_cases.h"
#include "process.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cases::header;
const std::string listName = "highscores.txt";
const std::string noPlace = "Ihr Ergebnis reicht nicht fuer die Bestenliste.";

// A line of a highscore file, line feed included: name with points, one
// second for ten numbers, dated 2026-12-31T05:00:00Z.
std::string entryLine(const std::string &name, unsigned int points)
{
    return cases::entryLine(points, "1.000000", 10, "2026-12-31T05:00:00Z", name);
}

// The line of the shown table that holds text; empty when none does.
std::string tableLine(const std::string &out, const std::string &text)
{
    for (const std::string &line : lines(out)) {
        if (line.find(text) != std::string::npos) {
            return line;
        }
    }
    return "";
}

// Expects err, what a game wrote to standard error, to be empty when parts
// is, and otherwise one line naming the game that holds every part.
void expectMessage(const std::string &err, const std::vector<std::string> &parts)
{
    if (parts.empty()) {
        EXPECT_EQ(err, "");
        return;
    }
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_EQ(err.rfind("duplicateGame: ", 0), 0u) << err;
    for (const std::string &part : parts) {
        EXPECT_NE(err.find(part), std::string::npos) << part << " not in " << err;
    }
}

// Plays one right game of name in dir, through wrapper, while the test
// holds the lock on the list: once the game waits for it, duringWait runs,
// and then the lock is let go.
ProcessResult playWhileLocked(const fs::path &dir, const std::string &name, const std::vector<std::string> &wrapper,
                              const std::function<void()> &duringWait)
{
    const Descriptor holder{open(listIn(dir).c_str(), O_RDONLY | O_CLOEXEC)};
    EXPECT_EQ(flock(holder.fd, LOCK_EX), 0);
    const std::unique_ptr<Session> game = startGame(dir, name, wrapper);
    game->write(std::to_string(waitForGuessPrompt(*game, 10)) + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    duringWait();
    EXPECT_EQ(flock(holder.fd, LOCK_UN), 0);
    return game->wait();
}

// The users that the tests play beside root, and their group.
constexpr uid_t neighbour = 4241;
constexpr uid_t classmate = 4242;
constexpr gid_t sharedGroup = 4240;
constexpr gid_t otherGroup = 4243;

// A wrapper for startGame that runs game, not the game it is handed, with
// the given umask.
std::vector<std::string> withUmask(const std::string &umask, const fs::path &game)
{
    return {"/bin/sh", "-c", "umask " + umask + " && shift && exec \"$0\" \"$@\"", game.string()};
}

void chown(const fs::path &file, uid_t uid, gid_t gid = sharedGroup)
{
    ASSERT_EQ(lchown(file.c_str(), uid, gid), 0) << file << ": " << std::strerror(errno);
}

// The classmate's list of one entry in dir, and a file of the neighbour's
// at the classmate's own temp name; the planted file's path.
fs::path plantClassmatesTempName(const fs::path &dir)
{
    writeFile(listIn(dir), header + entryLine("Alt", 5));
    chown(listIn(dir), classmate);
    fs::path planted = dir / "highscores.txt.tmp.uid4242";
    writeFile(planted, "fremd\n");
    chown(planted, neighbour);
    return planted;
}

// Tests that need root to become other users and to own files for them.
class SharedDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> why = whyNotRootWithSetpriv()) {
            GTEST_SKIP() << *why;
        }
        // The build tree may lie where other users cannot go, so they play
        // a copy of the game; the directories are open to all of them.
        fs::permissions(bin.path(), static_cast<fs::perms>(0755));
        fs::copy_file(gamePath, game);
        fs::permissions(dir.path(), static_cast<fs::perms>(01777));
    }

    // The command prefix that plays the game as uid, with primary as its
    // group and, when alsoShared, sharedGroup as its only other one.
    std::vector<std::string> as(uid_t uid, const std::string &umask = "022", gid_t primary = sharedGroup,
                                bool alsoShared = false) const
    {
        std::vector<std::string> prefix = {findProgram("setpriv"), "--reuid=" + std::to_string(uid),
                                           "--regid=" + std::to_string(primary),
                                           alsoShared ? "--groups=" + std::to_string(sharedGroup) : "--clear-groups"};
        for (const std::string &part : withUmask(umask, game)) {
            prefix.push_back(part);
        }
        return prefix;
    }

    // The game played right by uid, as a player of the shared group.
    ProcessResult playAs(uid_t uid, const std::string &name, const std::string &umask = "022")
    {
        return playRight(dir.path(), name, 10, as(uid, umask));
    }

    TempDir bin;
    const fs::path game = bin.path() / "duplicateGame";
    TempDir dir;
};

} // namespace

TEST(HighscoreGame, ListPersistsAcrossGamesRanked)
{
    TempDir dir;
    const ProcessResult first = playRight(dir.path(), "Anna", 3);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(tableLine(first.out, "Platz"), " Platz  Punkte  Sekunden  Zahlen  Datum             Name");
    EXPECT_NE(markedRow(first.out).find("Anna"), std::string::npos) << first.out;

    // A thousand numbers earn far more than three in any time a test takes.
    const ProcessResult second = playRight(dir.path(), "Bert", 1000);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(tableLine(second.out, "Bert").rfind("    1.  ", 0), 0u) << second.out;
    EXPECT_NE(markedRow(second.out).find("Bert"), std::string::npos);
    EXPECT_EQ(tableLine(second.out, "Anna").rfind("    2.  ", 0), 0u);
    EXPECT_EQ(markedRow(second.out).find("Anna"), std::string::npos);

    const std::vector<std::string> stored = lines(readFile(listIn(dir.path())));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].rfind(std::to_string(announcedPoints(second.out).value_or(0)) + "\t" +
                                  announcedSeconds(second.out) + "\t1000\t",
                              0),
              0u)
        << stored[1];
    EXPECT_EQ(stored[1].substr(stored[1].size() - 5), "\tBert");
    EXPECT_EQ(stored[2].rfind(std::to_string(announcedPoints(first.out).value_or(0)) + "\t" +
                                  announcedSeconds(first.out) + "\t3\t",
                              0),
              0u)
        << stored[2];

    const ProcessResult third = playWrong(dir.path(), "Carl");
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(tableLine(third.out, "Bert").rfind("    1.  ", 0), 0u);
    EXPECT_EQ(tableLine(third.out, "Anna").rfind("    2.  ", 0), 0u);
    EXPECT_EQ(third.out.find("Carl"), std::string::npos);
    EXPECT_EQ(markedRow(third.out), "");
    EXPECT_EQ(third.out.find(noPlace), std::string::npos);
}

TEST(HighscoreGame, WrongGuessLeavesTheFileAlone)
{
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing file" : "missing file");
        TempDir dir;
        const std::string before = header + entryLine("Alt", 5) + entryLine("Alt", 3);
        if (exists) {
            writeFile(listIn(dir.path()), before);
        }
        const ProcessResult result = playWrong(dir.path(), "Falsch");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(exists ? "    1.       5     1.000      10  31.12.2026 05:00  Alt\n"
                                         : "Bestenliste:\n  Noch keine Eintraege.\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(fs::exists(listIn(dir.path())), exists);
        if (exists) {
            EXPECT_EQ(readFile(listIn(dir.path())), before);
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.path() / (listName + ".lock")));
    }
}

TEST(HighscoreGame, OnceTenNamesStandAPlayersGamesMoveOnlyHisOwnEntry)
{
    // Ten names: eight far ahead, Anna with 500 points and Zoe last with 5.
    TempDir dir;
    std::string list = header;
    for (int i = 0; i < 8; ++i) {
        list += cases::entryLine(1000000, "0.000000", 1000, "2026-12-31T05:00:00Z", "Profi " + std::to_string(i));
    }
    writeFile(listIn(dir.path()), list + entryLine("Anna", 500) + entryLine("Zoe", 5));
    const std::vector<std::string> names = {"Profi 0", "Profi 1", "Profi 2", "Profi 3", "Profi 4",
                                            "Profi 5", "Profi 6", "Profi 7", "Anna",    "Zoe"};

    // Ten numbers answered within a second earn more than 5000 points:
    // Anna's better game replaces her own entry, and Zoe keeps her place.
    const ProcessResult better = playRight(dir.path(), "Anna", 10);
    EXPECT_EQ(better.err, "");
    EXPECT_EQ(markedRow(better.out).rfind("    9.  ", 0), 0u) << better.out;
    EXPECT_EQ(tableLine(better.out, "Zoe").rfind("   10.  ", 0), 0u) << better.out;
    EXPECT_EQ(storedNames(dir.path()), names);
    const std::string saved = readFile(listIn(dir.path()));
    EXPECT_EQ(lines(saved).at(9).rfind(std::to_string(announcedPoints(better.out).value_or(0)) + "\t", 0), 0u) << saved;

    // Three numbers earn at most 3000 points: worse than Anna's best, better
    // than Zoe's. The game enters nowhere, and knows it before the lock,
    // which the test holds: a game that asked for it would wait and say so.
    const Descriptor holder{open(listIn(dir.path()).c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_EQ(flock(holder.fd, LOCK_EX), 0);
    const ProcessResult worse = playRight(dir.path(), "Anna", 3);
    EXPECT_EQ(worse.err, "");
    EXPECT_NE(worse.out.find(noPlace), std::string::npos) << worse.out;
    EXPECT_EQ(markedRow(worse.out), "");
    EXPECT_EQ(readFile(listIn(dir.path())), saved);
}

TEST_F(HighscoreGameUnderStrace, ResultOutsideTheBestTenTouchesNothing)
{
    // Ten entries of a thousand numbers answered at once: no game of ten
    // numbers comes near them. strace shows that nothing is created,
    // locked or renamed, so a read-only directory would not matter either.
    TempDir dir;
    std::string full = header;
    for (int i = 0; i < 10; ++i) {
        full += cases::entryLine(1000000, "0.000000", 1000, "2026-12-31T05:00:00Z", "Profi " + std::to_string(i));
    }
    writeFile(listIn(dir.path()), full);
    const fs::path trace = dir.path() / "trace";
    const std::string calls = "trace=openat,open,creat,flock,rename,renameat,renameat2,unlink,unlinkat,link,linkat";
    const ProcessResult result = playRight(dir.path(), "Neu", 10, {strace, "-f", "-o", trace.string(), "-e", calls},
                                           env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(noPlace), std::string::npos) << result.out;
    EXPECT_EQ(markedRow(result.out), "");
    EXPECT_EQ(readFile(listIn(dir.path())), full);
    for (const std::string &line : lines(readFile(trace))) {
        if (line.find("highscores.txt") != std::string::npos) {
            EXPECT_EQ(line.find("O_CREAT"), std::string::npos) << line;
            EXPECT_EQ(line.find("flock"), std::string::npos) << line;
            EXPECT_EQ(line.find("rename"), std::string::npos) << line;
            EXPECT_EQ(line.find("unlink"), std::string::npos) << line;
        }
    }
}

TEST_F(HighscoreGameUnderStrace, EveryFileIsCreatedExclusivelyAndNoMoreOpenThanItEndsUp)
{
    // The empty list to lock takes the umask's mode; everything else is
    // made private and widened only once it is written. Under umask 022 no
    // file may be created with more than its final bits, 0644.
    struct Case {
        const char *label;
        std::optional<std::string> list;  // none: no file yet
        std::vector<std::string> created; // the names created, sorted
    };
    const std::string temp = "highscores.txt.tmp.uid" + std::to_string(geteuid());
    const std::vector<Case> cases = {
        {"first save", std::nullopt, {"highscores.txt", temp}},
        // Lines that cannot be read stay in the list: no copy is made.
        {"save of a list with an unreadable line", header + "unlesbar\n", {temp}},
    };
    const std::regex call(R"re(open(at)?\((\w+, )?"([^"]*)", ([A-Z_|]+)(, (0\d+))?\))re");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (c.list) {
            writeFile(listIn(dir.path()), *c.list);
            ASSERT_EQ(chmod(listIn(dir.path()).c_str(), 0644), 0);
        }
        const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
        std::vector<std::string> wrapper = {strace, "-f", "-o", trace.string(), "-e", "trace=openat,open,creat"};
        for (const std::string &part : withUmask("022", gamePath)) {
            wrapper.push_back(part);
        }
        const ProcessResult result = playRight(dir.path(), "Neu", 10, wrapper, env);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> created;
        for (const std::string &line : lines(readFile(trace))) {
            EXPECT_EQ(line.find("O_TMPFILE"), std::string::npos) << line;
            EXPECT_EQ(line.find("creat("), std::string::npos) << line;
            std::smatch fields;
            if (line.find("O_CREAT") == std::string::npos) {
                continue;
            }
            ASSERT_TRUE(std::regex_search(line, fields, call)) << line;
            const std::string flags = fields[4].str() + "|";
            EXPECT_NE(flags.find("O_EXCL|"), std::string::npos) << line;
            EXPECT_NE(flags.find("O_NOFOLLOW|"), std::string::npos) << line;
            ASSERT_TRUE(fields[6].matched) << line;
            EXPECT_EQ(std::stoul(fields[6].str(), nullptr, 8) & ~0644UL & ~022UL, 0UL)
                << "wider than it ends up: " << line;
            created.push_back(fields[3].str());
        }
        fs::remove(trace);
        std::sort(created.begin(), created.end());
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(modeOf(listIn(dir.path())), 0644u);
    }
}

TEST_F(HighscoreGameUnderStrace, SymlinksAreNeverFollowedNorOtherFilesRead)
{
    // Every open of the list follows no symlink, waits on no FIFO and takes
    // no terminal; what it opens is looked at then, and anything but a
    // regular file is refused unread.
    struct Case {
        const char *label;
        std::function<void(const fs::path &)> plant;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"symlink to a list",
         [](const fs::path &dir) {
             writeFile(dir / "elsewhere", header + entryLine("Ziel", 5));
             fs::create_symlink("elsewhere", listIn(dir));
         },
         "symbolischer Link"},
        {"symlink to an endless device", [](const fs::path &dir) { fs::create_symlink("/dev/zero", listIn(dir)); },
         "symbolischer Link"},
        {"dangling symlink", [](const fs::path &dir) { fs::create_symlink("nowhere", listIn(dir)); },
         "symbolischer Link"},
        {"directory", [](const fs::path &dir) { fs::create_directory(listIn(dir)); }, std::strerror(EISDIR)},
        {"FIFO", [](const fs::path &dir) { ASSERT_EQ(mkfifo(listIn(dir).c_str(), 0644), 0); }, "keine regulaere Datei"},
        {"character device",
         [](const fs::path &dir) {
             // The node of /dev/zero, which never ends; only root may make
             // one.
             if (mknod(listIn(dir).c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
                 mkfifo(listIn(dir).c_str(), 0644);
             }
         },
         "keine regulaere Datei"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        c.plant(dir.path());
        const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
        const ProcessResult result = playRight(
            dir.path(), "Neu", 10, {strace, "-f", "-o", trace.string(), "-e", "trace=openat,open,read"}, env);
        EXPECT_EQ(result.status, 0);
        expectMessage(result.err, {"highscores.txt: ", c.reason, "Ergebnis nicht gespeichert"});
        EXPECT_NE(result.out.find("Bestenliste:\n  Nicht lesbar.\n"), std::string::npos) << result.out;
        EXPECT_EQ(markedRow(result.out), "");
        const std::regex opened(R"re(open(at)?\(\w+, "highscores\.txt", ([A-Z_|]+)\) = (-?\d+))re");
        std::string listFd = "none";
        std::size_t opens = 0;
        for (const std::string &line : lines(readFile(trace))) {
            std::smatch fields;
            if (std::regex_search(line, fields, opened)) {
                ++opens;
                const std::string flags = fields[2].str() + "|";
                for (const char *flag : {"O_NOFOLLOW|", "O_NONBLOCK|", "O_NOCTTY|"}) {
                    EXPECT_NE(flags.find(flag), std::string::npos) << line;
                }
                EXPECT_EQ(flags.find("O_CREAT"), std::string::npos) << line;
                listFd = fields[3].str();
            } else if (line.find("read(" + listFd + ",") != std::string::npos) {
                ADD_FAILURE() << "read: " << line;
            }
        }
        EXPECT_EQ(opens, 1u) << "the first look refuses it, and no save follows";
        fs::remove(trace);
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(listIn(dir.path())))) << "replaced";
        if (fs::exists(dir.path() / "elsewhere")) {
            EXPECT_EQ(readFile(dir.path() / "elsewhere"), header + entryLine("Ziel", 5));
        }
    }
}

TEST(HighscoreGame, FilesThatAreNotThisGamesListAreNeverReplaced)
{
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    struct Case {
        const char *label;
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"another game's list", "HIGHSCORES\nAnna 100\nBert 90\n", "keine Bestenliste von duplicateGame"},
        {"notes", "Einkaufsliste:\n- Milch\n", "keine Bestenliste von duplicateGame"},
        {"a later version", "duplicateGame highscores 3\n" + entryLine("Zukunft", 5),
         "keine Bestenliste von duplicateGame"},
        {"entries without a header", entryLine("A", 1) + entryLine("B", 2), "keine Bestenliste von duplicateGame"},
        {"binary bytes", everyByte, "keine Bestenliste von duplicateGame"},
        {"longer than 1 MiB", header + entryLine("Alt", 5) + std::string(2 << 20, 'x') + "\n" + entryLine("Spaet", 9),
         "laenger als 1048576 Bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        writeFile(listIn(dir.path()), c.text);
        const ProcessResult result = playRight(dir.path(), "Neu");
        EXPECT_EQ(result.status, 0);
        expectMessage(result.err, {"highscores.txt: ", c.reason, "bleibt unveraendert", "Ergebnis nicht gespeichert"});
        EXPECT_NE(result.out.find("Bestenliste:\n  Nicht lesbar.\n"), std::string::npos) << result.out;
        EXPECT_EQ(rawControl(result.out), "");
        EXPECT_EQ(readFile(listIn(dir.path())), c.text);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST(HighscoreGame, ASaveNeverMakesTheListLongerThanOneMebibyte)
{
    // The list holds one long unreadable line and is read whole; a new
    // entry line takes some 40 bytes. With 10 bytes left the save is
    // refused and the list stays; with 100 left it is saved.
    for (const std::size_t room : {std::size_t{10}, std::size_t{100}}) {
        SCOPED_TRACE(room);
        TempDir dir;
        const std::string before = header + std::string(1048576 - header.size() - room - 1, 'x') + "\n";
        writeFile(listIn(dir.path()), before);
        const ProcessResult result = playRight(dir.path(), "Neu");
        EXPECT_EQ(result.status, 0);
        const std::string kept =
            "duplicateGame: highscores.txt: 1 unlesbare Zeile(n) uebersprungen, bleiben in der Datei\n";
        if (room == 10) {
            EXPECT_EQ(result.err, "duplicateGame: highscores.txt: neue Fassung waere laenger als 1048576 Bytes, "
                                  "Ergebnis nicht gespeichert\n" +
                                      kept);
            EXPECT_EQ(markedRow(result.out), "");
            EXPECT_TRUE(readFile(listIn(dir.path())) == before) << "the list changed";
        } else {
            EXPECT_EQ(result.err, kept);
            EXPECT_NE(markedRow(result.out), "");
            const std::string after = readFile(listIn(dir.path()));
            EXPECT_LE(after.size(), 1048576u);
            EXPECT_EQ(entryNames(after.substr(0, after.size() - (before.size() - header.size()))),
                      std::vector<std::string>{"Neu"});
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST(HighscoreGame, EverySaveKeepsTheUnreadableLinesAndMakesNoCopy)
{
    // Each save meets one more unreadable line: all of them stay in the
    // list, in order, and no copy of the list is ever made. Names beside
    // the list that look like copies are left alone.
    TempDir dir;
    writeFile(dir.path() / "highscores.txt.bak", "fremd\n");
    fs::create_symlink("highscores.txt", dir.path() / "highscores.txt.bak.2");
    std::string kept;
    writeFile(listIn(dir.path()), header + entryLine("Alt", 5));
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        const std::string line = "unlesbar " + std::to_string(save) + "\n";
        kept += line;
        writeFile(listIn(dir.path()), readFile(listIn(dir.path())) + line);
        const ProcessResult result = playRight(dir.path(), "Neu");
        EXPECT_EQ(result.err, "duplicateGame: highscores.txt: " + std::to_string(save) +
                                  " unlesbare Zeile(n) uebersprungen, bleiben in der Datei\n");
        EXPECT_NE(markedRow(result.out), "") << result.out;
        const std::string stored = readFile(listIn(dir.path()));
        EXPECT_EQ(stored.substr(stored.size() - std::min(stored.size(), kept.size())), kept);
    }
    EXPECT_EQ(strayFiles(dir.path()), (std::vector<std::string>{"highscores.txt.bak", "highscores.txt.bak.2"}));
    EXPECT_EQ(readFile(dir.path() / "highscores.txt.bak"), "fremd\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "highscores.txt.bak.2"));

    // Without a save the lines are told of all the same, and nothing is
    // written.
    const std::string before = readFile(listIn(dir.path()));
    const ProcessResult wrong = playWrong(dir.path(), "Falsch");
    EXPECT_EQ(wrong.err, "duplicateGame: highscores.txt: 3 unlesbare Zeile(n) uebersprungen, bleiben in der Datei\n");
    EXPECT_EQ(readFile(listIn(dir.path())), before);
}

TEST(HighscoreGame, AModeChangedWhileAGameWaitsIsKept)
{
    // The list is made private while a game waits for its lock: the save
    // takes the mode the list has then, not the one it had before.
    TempDir dir;
    const fs::path file = listIn(dir.path());
    writeFile(file, header + entryLine("Alt", 5));
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    const ProcessResult result = playWhileLocked(dir.path(), "Wartend", {},
                                                 [&] { EXPECT_EQ(chmod(file.c_str(), 0600), 0); });
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Wartend", "Alt"}));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(HighscoreGame, AnEntrySavedWhileAGameWaitsIsKept)
{
    // The holder of the lock adds a friend's entry while a game waits for
    // it: a save that merged into what its first read saw, before the
    // lock, would drop the friend's entry.
    TempDir dir;
    const fs::path file = listIn(dir.path());
    writeFile(file, header + entryLine("Alt", 5));
    const ProcessResult result = playWhileLocked(
        dir.path(), "Wartend", {}, [&] { writeFile(file, header + entryLine("Freund", 7) + entryLine("Alt", 5)); });
    EXPECT_EQ(result.err, "");
    EXPECT_NE(markedRow(result.out).find("Wartend"), std::string::npos) << result.out;
    EXPECT_NE(tableLine(result.out, "Freund"), "") << result.out;
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Wartend", "Freund", "Alt"}));
}

TEST_F(HighscoreGameUnderStrace, ChmodsWhileTheSaveSyncsAreNeverUndone)
{
    // The owner changes the list's mode while a save syncs its new file
    // (the first two syncs held for 300 ms), and again during the sync that
    // follows the save's look at the first change: the list keeps the
    // second.
    TempDir dir;
    const fs::path file = listIn(dir.path());
    writeFile(file, header + entryLine("Alt", 5));
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    const fs::path own = dir.path() / ("highscores.txt.tmp.uid" + std::to_string(geteuid()));
    // The new file has its access, given after its text, right before its
    // sync.
    auto syncing = [&own](mode_t mode) {
        return eventually([&] {
            struct stat status {};
            return lstat(own.c_str(), &status) == 0 && status.st_size > 0 && (status.st_mode & 07777) == mode;
        });
    };
    const std::unique_ptr<Session> game = startGame(dir.path(), "Neu",
                                                    injecting("fsync", "delay_enter=300000:when=1..2"), env);
    game->write(std::to_string(waitForGuessPrompt(*game, 10)) + "\n");
    ASSERT_TRUE(syncing(0664)) << "the save's new file was not seen";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(syncing(0644)) << "the save did not take the first change";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const ProcessResult result = game->wait();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(HighscoreGameUnderStrace, AFailedFchownLosesTheGroupOnlyWhereTheNewFileLacksIt)
{
    // fchown fails (EPERM injected). In a setgid directory of the list's
    // group the new file has that group already: the save loses nothing
    // and says nothing. Root, who gives another user's list back to its
    // owner, replaces it not at all where it cannot.
    struct Case {
        const char *label;
        bool rootOnly;
        std::optional<uid_t> owner; // another user's list; none: the saver's own
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a setgid directory of the list's group", false, std::nullopt, ""},
        {"root and another user's list", true, neighbour,
         std::string("duplicateGame: highscores.txt: ") + std::strerror(EPERM) + ", Ergebnis nicht gespeichert\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.rootOnly && geteuid() != 0) {
            continue;
        }
        TempDir dir;
        const fs::path file = listIn(dir.path());
        const std::string before = header + entryLine("Alt", 5);
        writeFile(file, before);
        if (c.owner) {
            chown(file, *c.owner);
        } else {
            fs::permissions(dir.path(), static_cast<fs::perms>(02755));
        }
        ASSERT_EQ(chmod(file.c_str(), 0664), 0);
        struct stat old {};
        ASSERT_EQ(lstat(file.c_str(), &old), 0);
        const ProcessResult result = playRight(dir.path(), "Neu", 10, injecting("fchown", "error=EPERM"), env);
        EXPECT_EQ(result.err, c.err);
        const std::vector<std::string> names = c.owner ? std::vector<std::string>{"Alt"}
                                                       : std::vector<std::string>{"Neu", "Alt"};
        EXPECT_EQ(storedNames(dir.path()), names);
        struct stat status {};
        ASSERT_EQ(lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, old.st_uid);
        EXPECT_EQ(status.st_gid, old.st_gid);
        EXPECT_EQ(status.st_mode & 07777, 0664u);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST_F(HighscoreGameUnderStrace, ADefaultAclNeverOpensTheNewFileForAMoment)
{
    // The directory's default ACL gives user 12345 write access; the new
    // file inherits it, masked by its creation mode. While the save gives
    // the file its access, each step held 100 ms, in which getfacl looks
    // some twenty times, the inherited entry must never count: neither
    // before the list's own ACL replaces it, nor between removing it and
    // the chmod.
    TempDir dir;
    if (const std::optional<std::string> why = whyNoAcl(dir.path())) {
        GTEST_SKIP() << *why;
    }
    const std::string setfacl = findProgram("setfacl");
    const std::string getfacl = findProgram("getfacl");
    struct Case {
        const char *label;
        std::vector<std::string> listAcl; // setfacl arguments for the list; none: no ACL
    };
    const std::vector<Case> cases = {
        {"a list without an ACL", {}},
        {"a list with an ACL of its own", {"-m", "u:4241:r"}},
    };
    const fs::path file = listIn(dir.path());
    const fs::path own = dir.path() / ("highscores.txt.tmp.uid" + std::to_string(geteuid()));
    ASSERT_EQ(runProcess(setfacl, {"setfacl", "-d", "-m", "u:12345:rw", dir.path().string()}, "", dir.path()).status,
              0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(file, header + entryLine("Alt", 5));
        ASSERT_EQ(runProcess(setfacl, {"setfacl", "-b", file.string()}, "", dir.path()).status, 0);
        ASSERT_EQ(chmod(file.c_str(), 0660), 0);
        if (!c.listAcl.empty()) {
            std::vector<std::string> argv = {"setfacl"};
            argv.insert(argv.end(), c.listAcl.begin(), c.listAcl.end());
            argv.push_back(file.string());
            ASSERT_EQ(runProcess(setfacl, argv, "", dir.path()).status, 0);
        }
        const std::unique_ptr<Session> game = startGame(
            dir.path(), "Neu", injecting("fchmod,fsetxattr,fremovexattr", "delay_enter=100000"), env);
        game->write(std::to_string(waitForGuessPrompt(*game, 10)) + "\n");
        std::size_t seen = 0;
        EXPECT_TRUE(eventually([&] {
            const ProcessResult acl = runProcess(getfacl, {"getfacl", "-n", "-p", "-e", own.string()}, "", dir.path());
            seen += acl.status == 0 ? 1 : 0;
            for (const std::string &line : lines(acl.status == 0 ? acl.out : "")) {
                if (line.rfind("user:12345:", 0) == 0) {
                    EXPECT_NE(line.find("#effective:---"), std::string::npos) << line;
                }
            }
            return readFile(file).find("\tNeu\n") != std::string::npos;
        })) << "the entry was not saved";
        EXPECT_GT(seen, 0u) << "the new file was never seen";
        const ProcessResult result = game->wait();
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
    }
}

TEST(HighscoreGame, LeftoversOfKilledSavesAreCleanedUp)
{
    // A save writes its new list under its user's own name,
    // highscores.txt.tmp.uid<uid>, where a kill leaves it; the next save of
    // that user removes a file of its own there before it makes its own.
    // A name's other link keeps its data. What it may not remove, or what
    // is no file, stays, and the save takes a random name instead; what is
    // no name of this user's stays too.
    const std::string own = "highscores.txt.tmp.uid" + std::to_string(geteuid());
    struct Case {
        const char *label;
        std::function<void(const fs::path &)> plant;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"own leftover", [&](const fs::path &dir) { writeFile(dir / own, "halb"); }, {}},
        {"a second link to a file",
         [&](const fs::path &dir) {
             writeFile(dir / "wertvoll", "wertvoll\n");
             fs::create_hard_link(dir / "wertvoll", dir / own);
         },
         {"wertvoll"}},
        {"a symlink",
         [&](const fs::path &dir) {
             writeFile(dir / "wertvoll", "wertvoll\n");
             fs::create_symlink("wertvoll", dir / own);
         },
         {own, "wertvoll"}},
        {"a directory", [&](const fs::path &dir) { fs::create_directory(dir / own); }, {own}},
        {"names that are no leftover of this user's",
         [&](const fs::path &dir) {
             writeFile(dir / ("highscores.txt.tmp.uid" + std::to_string(geteuid() + 1)), "fremd");
             writeFile(dir / (own + "0"), "fremd");
             writeFile(dir / (own + ".2"), "fremd");
             writeFile(dir / "highscores.txt.tmpfremd", "anderes");
         },
         {"highscores.txt.tmp.uid" + std::to_string(geteuid() + 1), own + "0", own + ".2", "highscores.txt.tmpfremd"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        writeFile(listIn(dir.path()), header + entryLine("Alt", 5));
        c.plant(dir.path());
        std::vector<std::string> after = c.after;
        std::sort(after.begin(), after.end());
        const ProcessResult result = playRight(dir.path(), "Neu");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
        EXPECT_EQ(strayFiles(dir.path()), after);
        if (fs::exists(dir.path() / "wertvoll")) {
            EXPECT_EQ(readFile(dir.path() / "wertvoll"), "wertvoll\n");
        }
    }
}

TEST_F(HighscoreGameUnderStrace, AKilledSavesLeftoverGoesWhereOnlyAWritableFileCanBeLocked)
{
    // On NFS, flock locks exclusively only a file open for writing (the
    // preloaded flock does as the NFSv4 client does). A save killed before
    // its rename leaves its file at the own temp name; the same user's next
    // save must still lock it as a leftover and remove it.
    TempDir dir;
    writeFile(listIn(dir.path()), header + entryLine("Alt", 5));
    const std::string own = "highscores.txt.tmp.uid" + std::to_string(geteuid());
    // AddressSanitizer's runtime must come first unless told otherwise.
    const std::vector<std::string> nfs = {env.front() + ":verify_asan_link_order=0",
                                          std::string("LD_PRELOAD=") + DUPLICATE_NFS_FLOCK_PATH};
    const ProcessResult killed = playRight(dir.path(), "Abgebrochen", 10, injecting("renameat", "signal=KILL"), nfs);
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    ASSERT_EQ(strayFiles(dir.path()), std::vector<std::string>{own}) << "the killed save left nothing";
    const ProcessResult next = playRight(dir.path(), "Danach", 10, {}, nfs);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Danach", "Alt"}));
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(HighscoreGameUnderStrace, KilledSavesAtARandomNameLeaveOnlyTheirOwnPrivateFiles)
{
    // With the own name taken, each save writes at a random name; killed
    // before its rename, it leaves that file, which nothing removes. Three
    // kills leave at most three files, all of them the saver's, with no
    // bit that the list lacks.
    TempDir dir;
    const std::string own = "highscores.txt.tmp.uid" + std::to_string(geteuid());
    fs::create_directory(dir.path() / own);
    writeFile(listIn(dir.path()), header + entryLine("Alt", 5));
    ASSERT_EQ(chmod(listIn(dir.path()).c_str(), 0600), 0);
    for (int kill = 0; kill < 3; ++kill) {
        const ProcessResult killed = playRight(dir.path(), "Abgebrochen", 10, injecting("renameat", "signal=KILL"),
                                               env);
        EXPECT_EQ(killed.status, 128 + SIGKILL);
    }
    std::vector<std::string> left = strayFiles(dir.path());
    left.erase(std::remove(left.begin(), left.end(), own), left.end());
    EXPECT_LE(left.size(), 3u);
    EXPECT_GE(left.size(), 1u);
    for (const std::string &name : left) {
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(highscores\.txt\.tmp\.[0-9a-f]{8})"))) << name;
        EXPECT_EQ(modeOf(dir.path() / name), 0600u) << name;
        EXPECT_EQ(ownerOf(dir.path() / name), geteuid()) << name;
    }
    EXPECT_EQ(storedNames(dir.path()), std::vector<std::string>{"Alt"});
}

TEST_F(HighscoreGameUnderStrace, ASaveTouchesNoNameButItsOwn)
{
    // Names like those of a save's temporary files, planted by the
    // thousand, are neither listed nor looked at; nor does a save need
    // /proc or O_TMPFILE, which a chroot or a FUSE mount may lack.
    TempDir dir;
    writeFile(listIn(dir.path()), header + entryLine("Alt", 5));
    for (int i = 0; i < 1000; ++i) {
        writeFile(dir.path() / (listName + ".tmp." + std::to_string(i)), "");
    }
    const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
    const ProcessResult result = playRight(dir.path(), "Neu", 10,
                                           {strace, "-f", "-o", trace.string(), "-e", "trace=%file,%desc"}, env);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
    const std::string own = "\"highscores.txt.tmp.uid" + std::to_string(geteuid());
    // What a sanitizer's runtime reads at start-up is no concern of the
    // save, which begins with the open of the list's directory.
    bool saving = false;
    for (const std::string &line : lines(readFile(trace))) {
        saving = saving || (line.find("(AT_FDCWD, \".\", ") != std::string::npos &&
                            line.find("O_DIRECTORY") != std::string::npos);
        if (!saving) {
            continue;
        }
        EXPECT_EQ(line.find("getdents"), std::string::npos) << line;
        EXPECT_EQ(line.find("/proc/"), std::string::npos) << line;
        EXPECT_EQ(line.find("O_TMPFILE"), std::string::npos) << line;
        const std::size_t temp = line.find("\"highscores.txt.tmp.");
        if (temp != std::string::npos) {
            const char next = line.size() > temp + own.size() ? line[temp + own.size()] : '\0';
            EXPECT_TRUE(line.compare(temp, own.size(), own) == 0 && next == '"') << line;
        }
    }
    EXPECT_TRUE(saving) << "the save was not seen in the trace";
    fs::remove(trace);
}

TEST(HighscoreGame, FilesFromEarlierVersionsAndEditorsAreRead)
{
    for (const cases::ListFileCase &c : cases::listFileCases()) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (c.text) {
            writeFile(listIn(dir.path()), *c.text);
        }
        const ProcessResult result = playRight(dir.path(), "Neu");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Every entry of the file has 5 points, far fewer than a right
        // answer earns: the new entry heads the file the game rewrote.
        std::vector<std::string> after = {"Neu"};
        after.insert(after.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(storedNames(dir.path()), after);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST(HighscoreGame, PlayersNamesAreStoredAndShownClean)
{
    for (const cases::NameCase &c : cases::nameCases()) {
        // An argument ends at its first NUL: no player can give one.
        if (c.given.find('\0') != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(c.label);
        TempDir dir;
        const ProcessResult result = playRight(dir.path(), c.given);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(rawControl(result.out), "");
        EXPECT_EQ(storedNames(dir.path()), std::vector<std::string>{c.stored});
        // The name comes last, after the date, and only the marker follows it.
        const std::string row = markedRow(result.out);
        EXPECT_EQ(row.rfind("    1.  ", 0), 0u) << result.out;
        // Everything before the name is ASCII: it starts at byte 52, two
        // columns after the date's 16.
        EXPECT_EQ(row.substr(std::min<std::size_t>(row.size(), 52)), c.shown + " <- neu") << row;
    }
}

TEST(HighscoreGame, WidestTableFitsEightyColumns)
{
    TempDir dir;
    std::string list = header;
    // Nine names, as a name stands once beside others.
    for (int i = 0; i < 9; ++i) {
        list += cases::entryLine(1000000, "1000000000.000000", 1000, "9999-12-31T23:59:59Z",
                                 std::string(63, 'W') + std::to_string(i));
    }
    // A thousand numbers answered within a minute rank above the tenth
    // entry's one point.
    writeFile(listIn(dir.path()),
              list + cases::entryLine(1, "1000000000.000000", 1000, "9999-12-31T23:59:59Z", "Letzter"));
    const ProcessResult result = playRight(dir.path(), "Neu", 1000);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> rows = tableRows(result.out);
    ASSERT_EQ(rows.size(), 11u) << result.out;
    EXPECT_EQ(rows.at(0), " Platz   Punkte    Sekunden  Zahlen  Datum             Name");
    EXPECT_EQ(rows.at(1), "    1.  1000000  1000000000    1000  31.12.9999 23:59  WWWWWWWWWWWWWWWWW\xe2\x80\xa6");
    for (const std::string &line : rows) {
        // Everything but the ellipsis is ASCII, so bytes less two per
        // ellipsis are columns.
        const std::size_t ellipses = occurrences(line, "\xe2\x80\xa6");
        EXPECT_LE(line.size() - 2 * ellipses, 80u) << line;
    }
    EXPECT_EQ(rows.back().substr(rows.back().size() - 12), "  Neu <- neu");
}

TEST_F(HighscoreGameUnderStrace, ALockThatNeverComesFreeCostsOnlyTheSave)
{
    // The game's own bound: after 3 s of a lock that never comes free, the
    // save is given up and said so, and the old list is shown unmarked.
    // Meanwhile the game's tries, which strace times, pause ever longer up
    // to 100 ms, each varied by up to a quarter, so that games waiting
    // together drift apart instead of polling in step.
    TempDir dir;
    const std::string before = header + entryLine("Alt", 5);
    writeFile(listIn(dir.path()), before);
    // The list itself is the lock. Anyone who can read it can hold the
    // lock, as a stopped game does.
    const Descriptor holder{open(listIn(dir.path()).c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(holder.fd, 0);
    ASSERT_EQ(flock(holder.fd, LOCK_EX), 0);
    const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = playRight(dir.path(), "Wartend", 10,
                                           {strace, "-f", "-ttt", "-o", trace.string(), "-e", "trace=flock"}, env);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "duplicateGame: highscores.txt: Bestenliste gesperrt, warte auf Freigabe\n"
                          "duplicateGame: highscores.txt: Bestenliste gesperrt, seit 3 s nicht frei, Ergebnis "
                          "nicht gespeichert\n");
    EXPECT_GE(waited, std::chrono::seconds(3));
    // Five times the bound, for a machine busy with the rest of the suite.
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_NE(result.out.find("    1.       5     1.000      10  31.12.2026 05:00  Alt\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(markedRow(result.out), "") << "marked as saved:\n" << result.out;
    EXPECT_EQ(result.out.find("Wartend"), std::string::npos);
    EXPECT_EQ(readFile(listIn(dir.path())), before);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});

    std::vector<double> tries;
    for (const std::string &line : lines(readFile(trace))) {
        std::istringstream fields(line);
        std::string pid;
        double at = 0;
        if (line.find("flock(") != std::string::npos && fields >> pid >> at) {
            tries.push_back(at);
        }
    }
    fs::remove(trace);
    // 1, 2, 4 ... 64 ms, then 100 ms: the pauses from the eighth on, but
    // the last, which the deadline cuts short. A busy machine makes pauses
    // only longer and more varied.
    ASSERT_GT(tries.size(), 20u);
    std::vector<double> pauses;
    for (std::size_t i = 8; i + 1 < tries.size(); ++i) {
        pauses.push_back(tries[i] - tries[i - 1]);
    }
    const auto [shortest, longest] = std::minmax_element(pauses.begin(), pauses.end());
    EXPECT_GE(*shortest, 0.070) << "a pause shorter than 75 ms";
    EXPECT_GE(*longest - *shortest, 0.020) << "the pauses are not varied";
}

TEST_F(HighscoreGameUnderStrace, ALockThatCannotBeHadSaysWhatTheListNeeds)
{
    // On NFS, flock needs a file open for writing, and fails with EBADF
    // (or ENOLCK where the server keeps no locks).
    for (const char *error : {"EBADF", "ENOLCK"}) {
        SCOPED_TRACE(error);
        TempDir dir;
        const std::string before = header + entryLine("Alt", 5);
        writeFile(listIn(dir.path()), before);
        const ProcessResult result = playRight(dir.path(), "Neu", 10, injecting("flock", std::string("error=") + error),
                                               env);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, std::string("duplicateGame: highscores.txt: ") +
                                  std::strerror(std::string(error) == "EBADF" ? EBADF : ENOLCK) +
                                  "; auf NFS muss die Bestenliste fuer die Gruppe schreibbar sein, Ergebnis nicht "
                                  "gespeichert\n");
        EXPECT_EQ(markedRow(result.out), "") << result.out;
        EXPECT_EQ(readFile(listIn(dir.path())), before);
    }
}

TEST(HighscoreGame, ConcurrentGamesLoseNoEntry)
{
    TempDir dir;
    constexpr int players = 8;
    std::vector<std::thread> games;
    games.reserve(players);
    for (int i = 0; i < players; ++i) {
        games.emplace_back([&dir, i] {
            const ProcessResult result = playRight(dir.path(), "Spieler " + std::to_string(i));
            EXPECT_EQ(result.err, "") << i;
        });
    }
    for (std::thread &game : games) {
        game.join();
    }
    std::vector<std::string> names = storedNames(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Spieler 0", "Spieler 1", "Spieler 2", "Spieler 3", "Spieler 4",
                                               "Spieler 5", "Spieler 6", "Spieler 7"}));
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(SharedDirectory, AReplacedListKeepsItsOwnersAndItsModeExactly)
{
    // The umask applies only when a list is first made: a replaced list
    // keeps the read and write bits of the old one, never wider and never
    // narrower, and when root replaces another user's list, its owner and
    // group too, so that the owner plays on.
    struct Case {
        const char *label;
        std::optional<uid_t> owner; // none: no list yet
        mode_t before;
        std::string umask;
        mode_t after;
        uid_t ownerAfter;
    };
    const std::vector<Case> cases = {
        {"new file", std::nullopt, 0, "022", 0644, 0},
        {"new file, group umask", std::nullopt, 0, "002", 0664, 0},
        {"own private file", 0, 0600, "022", 0600, 0},
        {"own group-writable file, private umask", 0, 0664, "077", 0664, 0},
        {"own file with set-id, sticky and execute bits", 0, 07777, "022", 0666, 0},
        {"another user's set-id file", neighbour, 06777, "022", 0666, neighbour},
        {"another user's private file", neighbour, 0600, "022", 0600, neighbour},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = listIn(dir.path());
        fs::remove(file);
        if (c.owner) {
            writeFile(file, header + entryLine("Alt", 5));
            chown(file, *c.owner);
            ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        }
        const ProcessResult result = playRight(dir.path(), "Root", 10, withUmask(c.umask, gamePath));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(storedNames(dir.path()).front(), "Root");
        EXPECT_EQ(modeOf(file), c.after);
        EXPECT_EQ(ownerOf(file), c.ownerAfter);
        if (c.ownerAfter != 0) {
            const ProcessResult owner = playAs(c.ownerAfter, "Eigner");
            EXPECT_EQ(owner.err, "");
            EXPECT_NE(markedRow(owner.out).find("Eigner"), std::string::npos) << owner.out;
            EXPECT_EQ(modeOf(file), c.after);
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST_F(SharedDirectory, AGroupSharesItsList)
{
    // A class directory: group-writable, new files take its group, and its
    // members keep umask 002. No file beside the list is needed to share
    // it, so none can be left with one player's umask.
    fs::permissions(dir.path(), static_cast<fs::perms>(02775));
    chown(dir.path(), 0, sharedGroup);
    const ProcessResult first = playAs(neighbour, "Erste", "002");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(modeOf(listIn(dir.path())), 0664u);
    const ProcessResult second = playAs(classmate, "Zweite", "077");
    EXPECT_EQ(second.err, "");
    EXPECT_NE(markedRow(second.out).find("Zweite"), std::string::npos) << second.out;
    std::vector<std::string> names = storedNames(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Erste", "Zweite"}));
    EXPECT_EQ(ownerOf(listIn(dir.path())), classmate);
    EXPECT_EQ(modeOf(listIn(dir.path())), 0664u) << "one member's umask took the list from the group";
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});

    // A first player with umask 077 makes a private list; once its owner
    // opens it to the group, nothing else stands in the group's way.
    fs::remove(listIn(dir.path()));
    EXPECT_EQ(playAs(neighbour, "Privat", "077").err, "");
    EXPECT_EQ(modeOf(listIn(dir.path())), 0600u);
    ASSERT_EQ(chmod(listIn(dir.path()).c_str(), 0664), 0);
    const ProcessResult member = playAs(classmate, "Mitglied", "002");
    EXPECT_EQ(member.err, "");
    EXPECT_NE(markedRow(member.out).find("Mitglied"), std::string::npos) << member.out;
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(SharedDirectory, OthersFilesInAStickyDirectoryAreNeitherBlockersNorVictims)
{
    // The neighbour owns the list and plants a hard link to a file of theirs
    // under root's own temporary name, and files at names a save might pick.
    const fs::path file = listIn(dir.path());
    writeFile(file, header + entryLine("Nachbar", 5));
    chown(file, neighbour);
    writeFile(dir.path() / "opfer", "wertvoll\n");
    chown(dir.path() / "opfer", neighbour);
    // It stands where root's killed save might have left a file given to
    // the list's owner: root removes any file there, the data lives on.
    ASSERT_EQ(link((dir.path() / "opfer").c_str(), (dir.path() / (listName + ".tmp.uid0")).c_str()), 0);
    for (const char *suffix : {".tmp", ".tmp.00000000", ".tmp.ffffffff", ".tmp.uid4242", ".bak"}) {
        writeFile(dir.path() / (listName + suffix), "fremd\n");
        chown(dir.path() / (listName + suffix), neighbour);
    }

    // The classmate may not replace the neighbour's list in a sticky
    // directory; root may, and touches nothing else.
    const ProcessResult refused = playAs(classmate, "Gast");
    expectMessage(refused.err, {"highscores.txt", std::strerror(EPERM), "Ergebnis nicht gespeichert"});
    EXPECT_EQ(markedRow(refused.out), "") << refused.out;
    const ProcessResult root = playRight(dir.path(), "Root");
    EXPECT_EQ(root.err, "");
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Root", "Nachbar"}));
    EXPECT_EQ(readFile(dir.path() / "opfer"), "wertvoll\n");
    EXPECT_EQ(strayFiles(dir.path()),
              (std::vector<std::string>{"highscores.txt.bak", "highscores.txt.tmp", "highscores.txt.tmp.00000000",
                                        "highscores.txt.tmp.ffffffff", "highscores.txt.tmp.uid4242", "opfer"}));
}

TEST_F(SharedDirectory, RefusedSavesLeaveNothingAndRootKeepsTheOwnersList)
{
    const fs::path file = listIn(dir.path());
    const std::string spoilt = header + entryLine("Nachbar", 5) + "unlesbar\n";
    writeFile(file, spoilt);
    chown(file, neighbour);
    ASSERT_EQ(chmod(file.c_str(), 06777), 0);
    // Others' saves fail in a sticky directory, and leave no file behind.
    for (int i = 0; i < 10; ++i) {
        const ProcessResult refused = playAs(classmate, "Gast");
        EXPECT_EQ(lines(refused.err).size(), 2u) << refused.err;
        EXPECT_NE(refused.err.find(std::string(std::strerror(EPERM)) + ", Ergebnis nicht gespeichert"),
                  std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(readFile(file), spoilt);
    // Root's new list is the neighbour's, with the list's read and write
    // bits and nothing more, and the unreadable line still in it.
    const ProcessResult root = playRight(dir.path(), "Root");
    EXPECT_EQ(root.err, "duplicateGame: highscores.txt: 1 unlesbare Zeile(n) uebersprungen, bleiben in der Datei\n");
    const std::string stored = readFile(file);
    ASSERT_GE(stored.size(), 9u);
    EXPECT_EQ(stored.substr(stored.size() - 9), "unlesbar\n");
    EXPECT_EQ(entryNames(stored.substr(0, stored.size() - 9)), (std::vector<std::string>{"Root", "Nachbar"}));
    EXPECT_EQ(modeOf(file), 0666u);
    EXPECT_EQ(ownerOf(file), neighbour);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(SharedDirectory, AnotherUsersFileAtTheOwnTempNameIsNeverRemoved)
{
    // The neighbour holds the classmate's own temp name: in a sticky
    // directory, and in a group directory that is not sticky, where the
    // classmate could remove it. The classmate's save goes to a random
    // name and leaves the neighbour's file as it is.
    for (const mode_t directoryMode : {01777, 02775}) {
        SCOPED_TRACE(directoryMode);
        TempDir shared;
        ASSERT_EQ(lchown(shared.path().c_str(), 0, sharedGroup), 0);
        fs::permissions(shared.path(), static_cast<fs::perms>(directoryMode));
        const fs::path planted = plantClassmatesTempName(shared.path());
        const ProcessResult result = playRight(shared.path(), "Gast", 10, as(classmate, "022", sharedGroup));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(storedNames(shared.path()), (std::vector<std::string>{"Gast", "Alt"}));
        EXPECT_EQ(strayFiles(shared.path()), std::vector<std::string>{"highscores.txt.tmp.uid4242"});
        EXPECT_EQ(readFile(planted), "fremd\n");
        EXPECT_EQ(ownerOf(planted), neighbour);
    }
}

TEST_F(SharedDirectory, ASaveKeepsTheListsGroupOrNarrowsItsBits)
{
    // A member of the list's group keeps it, wherever the new file would
    // get another group; a saver who is no member gives the group no more
    // than the others, and says so; root keeps owner and group.
    struct Case {
        const char *label;
        std::optional<uid_t> saver; // none: root
        bool member;
        mode_t before;
        gid_t groupAfter;
        mode_t after;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"member", classmate, true, 0640, sharedGroup, 0640, ""},
        {"member, group-writable", classmate, true, 0664, sharedGroup, 0664, ""},
        {"no member", classmate, false, 0640, otherGroup, 0600,
         "duplicateGame: highscores.txt: gespeichert, aber Gruppe 4240 nicht behalten: Operation not permitted\n"},
        {"no member, group-writable", classmate, false, 0664, otherGroup, 0644,
         "duplicateGame: highscores.txt: gespeichert, aber Gruppe 4240 nicht behalten: Operation not permitted\n"},
        // The group may do no more than the others: here nothing, as before.
        {"no member, the group shut out", classmate, false, 0604, otherGroup, 0604,
         "duplicateGame: highscores.txt: gespeichert, aber Gruppe 4240 nicht behalten: Operation not permitted\n"},
        {"root", std::nullopt, false, 0640, sharedGroup, 0640, ""},
    };
    const fs::path file = listIn(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(file, header + entryLine("Alt", 5));
        chown(file, c.saver.value_or(neighbour), sharedGroup);
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        const ProcessResult result = c.saver
                                         ? playRight(dir.path(), "Neu", 10, as(*c.saver, "022", otherGroup, c.member))
                                         : playRight(dir.path(), "Neu", 10);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
        struct stat status {};
        ASSERT_EQ(lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_gid, c.groupAfter);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        EXPECT_EQ(status.st_uid, c.saver.value_or(neighbour));
        // A member of the list's group, who may not replace it here, still
        // reads it.
        if (!c.saver) {
            const ProcessResult member = playWrong(dir.path(), "Mitglied", as(classmate, "022", sharedGroup));
            EXPECT_NE(tableLine(member.out, "Neu").find("    1."), std::string::npos) << member.out;
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST_F(SharedDirectory, AMemberReplacesAnotherMembersList)
{
    // A group directory that is not sticky: a member may replace a list
    // that only its owner may write, and the list stays the group's.
    fs::permissions(dir.path(), static_cast<fs::perms>(02775));
    chown(dir.path(), 0, sharedGroup);
    const fs::path file = listIn(dir.path());
    writeFile(file, header + entryLine("Alt", 5));
    chown(file, neighbour);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const ProcessResult result = playAs(classmate, "Mitglied");
    EXPECT_EQ(result.err, "");
    EXPECT_NE(markedRow(result.out).find("Mitglied"), std::string::npos) << result.out;
    EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Mitglied", "Alt"}));
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(SharedDirectory, ADirectoryThePlayerMayNotReadStillTakesTheSave)
{
    // Members may enter and write the directory, not list it: only the
    // directory's sync needs it readable, and that is told.
    fs::permissions(dir.path(), static_cast<fs::perms>(0730));
    chown(dir.path(), 0, sharedGroup);
    const ProcessResult result = playAs(classmate, "Blind");
    EXPECT_EQ(result.err, std::string("duplicateGame: highscores.txt: gespeichert, aber nicht sicher auf Platte: ") +
                              std::strerror(EACCES) + "\n");
    EXPECT_NE(markedRow(result.out).find("Blind"), std::string::npos) << result.out;
    EXPECT_EQ(storedNames(dir.path()), std::vector<std::string>{"Blind"});
}

TEST_F(SharedDirectory, AListClosedWhileAGameWaitsIsNeitherReadNorReplaced)
{
    // The list's owner makes it private while a member's game waits for
    // the lock: that game may no longer read it, so it saves nothing, and
    // the list keeps its new mode.
    fs::permissions(dir.path(), static_cast<fs::perms>(02775));
    chown(dir.path(), 0, sharedGroup);
    const fs::path file = listIn(dir.path());
    const std::string before = header + entryLine("Geheim", 5);
    writeFile(file, before);
    chown(file, neighbour);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    const ProcessResult result = playWhileLocked(dir.path(), "Wartend", as(classmate),
                                                 [&] { EXPECT_EQ(chmod(file.c_str(), 0600), 0); });
    expectMessage(result.err, {"highscores.txt: ", std::strerror(EACCES), "Ergebnis nicht gespeichert"});
    EXPECT_EQ(markedRow(result.out), "") << result.out;
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(ownerOf(file), neighbour);
}

TEST_F(SharedDirectory, AListClosedWhileASaveSyncsIsNeitherReadNorReplaced)
{
    // While a member's save syncs its new file (the sync held for 300 ms), the
    // member's read of the list is taken away: by the owner's chmod, by an
    // ACL entry, or by root's chgrp to a group the member is not in. The
    // save fails as it would had the change come while it waited, and the
    // list stays as it was made, its owner's.
    if (const std::optional<std::string> why = whyNoStrace()) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char *label;
        std::vector<std::string> change; // the command, run on the list
        bool acl;                        // it needs ACLs
        mode_t mode;
        gid_t group;
    };
    const std::vector<Case> cases = {
        {"chmod 600", {"chmod", "600"}, false, 0600, sharedGroup},
        {"an ACL entry", {"setfacl", "-m", "u:4242:---"}, true, 0660, sharedGroup},
        {"chgrp to another group", {"chgrp", std::to_string(otherGroup)}, false, 0660, otherGroup},
    };
    fs::permissions(dir.path(), static_cast<fs::perms>(02775));
    chown(dir.path(), 0, sharedGroup);
    const fs::path file = listIn(dir.path());
    const fs::path own = dir.path() / "highscores.txt.tmp.uid4242";
    const std::string before = header + entryLine("Geheim", 5);
    std::vector<std::string> wrapper = straceInjecting(findProgram("strace"), "fsync", "delay_enter=300000", 1);
    for (const std::string &part : as(classmate)) {
        wrapper.push_back(part);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.acl && whyNoAcl(dir.path())) {
            continue;
        }
        writeFile(file, before);
        chown(file, neighbour);
        ASSERT_EQ(chmod(file.c_str(), 0660), 0);
        const std::unique_ptr<Session> game = startGame(dir.path(), "Mitglied", wrapper, tracedEnv());
        game->write(std::to_string(waitForGuessPrompt(*game, 10)) + "\n");
        ASSERT_TRUE(eventually([&] {
            struct stat status {};
            return lstat(own.c_str(), &status) == 0 && status.st_size > 0 && (status.st_mode & 07777) == 0660;
        })) << "the save's new file was not seen";
        std::vector<std::string> argv = c.change;
        argv.push_back(file.string());
        const ProcessResult changed = runProcess(findProgram(argv[0]), argv, "", dir.path());
        ASSERT_EQ(changed.status, 0) << changed.err;
        const ProcessResult result = game->wait();
        expectMessage(result.err, {"highscores.txt: ", std::strerror(EACCES), "Ergebnis nicht gespeichert"});
        EXPECT_EQ(markedRow(result.out), "") << result.out;
        EXPECT_EQ(readFile(file), before);
        struct stat status {};
        ASSERT_EQ(lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, neighbour);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
        runProcess(findProgram("setfacl"), {"setfacl", "-b", file.string()}, "", dir.path());
    }
}

TEST_F(SharedDirectory, ASaveAtARandomNameLeavesTheNextSavesTempFileAlone)
{
    // The neighbour holds the classmate's own temp name, so the first save
    // writes at a random one; once its rename is done the plant goes, and
    // the classmate's second game, waiting for the new list, writes at the
    // own name. The first save is held at its last step, the directory's
    // sync, after it let the lock go, and the second at its rename, so that
    // the second's file stands while the first save ends: nothing the
    // first does may touch it, and both entries are saved.
    if (const std::optional<std::string> why = whyNoStrace()) {
        GTEST_SKIP() << *why;
    }
    const fs::path file = listIn(dir.path());
    const fs::path own = plantClassmatesTempName(dir.path());
    const std::string before = readFile(file);
    auto traced = [&](const std::string &syscall, int when) {
        std::vector<std::string> wrapper = straceInjecting(findProgram("strace"), syscall, "delay_enter=300000", when);
        for (const std::string &part : as(classmate)) {
            wrapper.push_back(part);
        }
        return wrapper;
    };
    // Both games wait at the guess first, so that the second saves as soon
    // as it is told the answer: each hold of 300 ms is many times what the
    // other game needs meanwhile.
    const std::unique_ptr<Session> first = startGame(dir.path(), "Erster", traced("fsync", 2), tracedEnv());
    const std::unique_ptr<Session> second = startGame(dir.path(), "Zweiter", traced("renameat", 0), tracedEnv());
    const unsigned int firstAnswer = waitForGuessPrompt(*first, 10);
    const unsigned int secondAnswer = waitForGuessPrompt(*second, 10);
    first->write(std::to_string(firstAnswer) + "\n");
    ASSERT_TRUE(eventually([&] { return readFile(file) != before; })) << "the first save's rename was not seen";
    fs::remove(own);
    second->write(std::to_string(secondAnswer) + "\n");
    const ProcessResult firstResult = first->wait();
    const ProcessResult secondResult = second->wait();
    EXPECT_EQ(firstResult.err, "");
    EXPECT_EQ(secondResult.err.find("nicht gespeichert"), std::string::npos) << secondResult.err;
    EXPECT_NE(markedRow(secondResult.out).find("Zweiter"), std::string::npos) << secondResult.out;
    const std::vector<std::string> names = storedNames(dir.path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Erster"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Zweiter"), 1);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(SharedDirectory, AListsAclStaysWithItsGroupAndGoesWithoutIt)
{
    // The list gives the neighbour write access by an ACL; its group bits
    // are the mask. A member of its group keeps the ACL entry by entry. A
    // saver who cannot keep the group gives the new list no ACL, which
    // would hand the old group's rights to the saver's, and narrows it.
    if (const std::optional<std::string> why = whyNoAcl(dir.path())) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char *label;
        bool member;
        std::string acl; // getfacl -n of the new list
        std::string err;
    };
    const std::vector<Case> cases = {
        {"member", true, "user::rw-\nuser:4241:rw-\ngroup::r--\nmask::rw-\nother::---\n\n", ""},
        {"no member", false, "user::rw-\ngroup::---\nother::---\n\n",
         "duplicateGame: highscores.txt: gespeichert, aber Gruppe 4240 nicht behalten: Operation not permitted\n"},
    };
    const fs::path file = listIn(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(file, header + entryLine("Alt", 5));
        chown(file, classmate, sharedGroup);
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        const ProcessResult set = runProcess(findProgram("setfacl"), {"setfacl", "-m", "u:4241:rw", file.string()}, "",
                                             dir.path());
        ASSERT_EQ(set.status, 0) << set.err;
        const ProcessResult result = playRight(dir.path(), "Neu", 10, as(classmate, "022", otherGroup, c.member));
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(storedNames(dir.path()), (std::vector<std::string>{"Neu", "Alt"}));
        const ProcessResult acl = runProcess(findProgram("getfacl"), {"getfacl", "-n", "-c", "-p", file.string()}, "",
                                             dir.path());
        EXPECT_EQ(acl.out, c.acl);
    }
}
