// The highscore list as players meet it: the real game run in a temporary
// directory, with its highscores.txt prepared and inspected by the test.

#include "game_driver.h"
#include "highscore_format.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string gamePath = DUPLICATE_GAME_PATH;
const std::string header = std::string(highscore::fileHeader) + "\n";

// Plays one game and answers 0, which is never a puzzle value.
ProcessResult playWrong(const fs::path &dir, const std::string &name)
{
    return runProcess(gamePath, {gamePath, name}, "10\n0\n", dir);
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

highscore::ParsedList storedList(const fs::path &dir)
{
    return highscore::parseList(readFile(dir / "highscores.txt"));
}

} // namespace

TEST(HighscoreGame, ListPersistsAcrossGamesRanked)
{
    TempDir dir;
    const ProcessResult first = playRight(dir.path(), "Anna", 3);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("Bestenliste:"), std::string::npos);
    EXPECT_NE(tableLine(first.out, "Anna").find("<- neu"), std::string::npos) << first.out;

    // A thousand numbers earn far more than three in any time a test takes.
    const ProcessResult second = playRight(dir.path(), "Bert", 1000);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(tableLine(second.out, "Bert").rfind("     1.  Bert", 0), 0u) << second.out;
    EXPECT_NE(tableLine(second.out, "Bert").find("<- neu"), std::string::npos);
    EXPECT_EQ(tableLine(second.out, "Anna").rfind("     2.  Anna", 0), 0u);
    EXPECT_EQ(tableLine(second.out, "Anna").find("<- neu"), std::string::npos);

    const highscore::ParsedList stored = storedList(dir.path());
    EXPECT_EQ(stored.skipped, 0u);
    ASSERT_EQ(stored.entries.size(), 2u);
    EXPECT_EQ(stored.entries[0].name, "Bert");
    EXPECT_EQ(stored.entries[0].count, 1000u);
    EXPECT_EQ(stored.entries[0].points, announcedPoints(second.out).value_or(0));
    EXPECT_EQ(stored.entries[1].name, "Anna");
    EXPECT_EQ(stored.entries[1].points, announcedPoints(first.out).value_or(0));

    const ProcessResult third = playWrong(dir.path(), "Carl");
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(third.out.find("Bert"), std::string::npos);
    EXPECT_NE(third.out.find("Anna"), std::string::npos);
    EXPECT_EQ(third.out.find("Carl"), std::string::npos);
    EXPECT_EQ(third.out.find("<- neu"), std::string::npos);
}

TEST(HighscoreGame, HostileNameNeverReachesTheTerminalRaw)
{
    TempDir dir;
    const std::string name = "\x1b[2J\x1b]0;pwned\x07\nforged\t1\t2\\\xc2\x9b"
                             "31m\xff";
    const ProcessResult played = playRight(dir.path(), name);
    EXPECT_EQ(played.status, 0);
    EXPECT_EQ(played.err, "");
    const ProcessResult shownAgain = playWrong(dir.path(), "Dora");
    for (const ProcessResult *result : {&played, &shownAgain}) {
        const std::string &out = result->out;
        for (const char *raw : {"\x1b", "\x07", "\t", "\xc2\x9b", "\xff"}) {
            EXPECT_EQ(out.find(raw), std::string::npos) << "raw " << highscore::escapeName(raw);
        }
        for (const std::string &line : lines(out)) {
            EXPECT_NE(line.rfind("forged", 0), 0u) << "the name started a line of its own";
        }
        EXPECT_NE(out.find(highscore::displayName(name)), std::string::npos) << out;
    }

    const std::string text = readFile(dir.path() / "highscores.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "header and one entry";
    const highscore::ParsedList stored = highscore::parseList(text);
    EXPECT_EQ(stored.skipped, 0u);
    ASSERT_EQ(stored.entries.size(), 1u);
    EXPECT_EQ(stored.entries[0].name, name);
}

TEST(HighscoreGame, BadFilesCostOneMessageAndNeverTheGame)
{
    const std::string oneEntry = header + entryLine("Alt", 5);
    const std::vector<BadFileCase> cases = {
        {"missing file", [](const fs::path &) {}, {}, 1},
        {"garbage lines",
         [&](const fs::path &dir) {
             writeFile(dir / "highscores.txt",
                       oneEntry + "garbage\n1\t2\t3\n5\t1.000000\t10\t2026-12-31T05:00:00Z\tBad\\q\n");
         },
         {"highscores.txt", " 3 "},
         2},
        {"no header",
         [&](const fs::path &dir) { writeFile(dir / "highscores.txt", entryLine("A", 1) + entryLine("B", 2)); },
         {"highscores.txt", " 2 "},
         1},
        {"huge file",
         [&](const fs::path &dir) {
             writeFile(dir / "highscores.txt", oneEntry + std::string(2 << 20, 'x') + "\n" + entryLine("Late", 9));
         },
         {"highscores.txt", " 1 ", "1048576"},
         2},
        {"directory in its place",
         [](const fs::path &dir) { fs::create_directory(dir / "highscores.txt"); },
         {"highscores.txt", std::strerror(EISDIR)},
         -1},
        {"FIFO in its place",
         [](const fs::path &dir) { mkfifo((dir / "highscores.txt").c_str(), 0644); },
         {"highscores.txt", "regulaere Datei"},
         -1},
        {"temp file left by a killed game",
         [&](const fs::path &dir) { writeFile(dir / "highscores.txt.tmp", "half a list"); },
         {},
         1},
        {"temp name taken by a directory",
         [&](const fs::path &dir) {
             writeFile(dir / "highscores.txt", oneEntry);
             fs::create_directory(dir / "highscores.txt.tmp");
         },
         {"highscores.txt.tmp", std::strerror(EISDIR)},
         1},
        {"lock name taken by a directory",
         [&](const fs::path &dir) {
             writeFile(dir / "highscores.txt", oneEntry);
             fs::create_directory(dir / "highscores.txt.lock");
         },
         {"highscores.txt.lock", std::strerror(EISDIR)},
         1},
    };
    for (const BadFileCase &c : cases) {
        playBadFile(c, "duplicateGame: ");
    }
}

TEST(HighscoreGame, WrongGuessLeavesTheFileAlone)
{
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing file" : "missing file");
        TempDir dir;
        const std::string before = header + entryLine("Alt", 5) + entryLine("Alt", 3);
        if (exists) {
            writeFile(dir.path() / "highscores.txt", before);
        }
        const ProcessResult result = playWrong(dir.path(), "Falsch");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(exists ? "Alt" : "Noch keine Eintraege."), std::string::npos) << result.out;
        EXPECT_EQ(fs::exists(dir.path() / "highscores.txt"), exists);
        if (exists) {
            EXPECT_EQ(readFile(dir.path() / "highscores.txt"), before);
        }
        EXPECT_FALSE(fs::exists(dir.path() / "highscores.txt.tmp"));
        EXPECT_FALSE(fs::exists(dir.path() / "highscores.txt.lock"));
    }
}

TEST(HighscoreGame, SavingKeepsThePermissions)
{
    // A new file gets 0666 less the umask, as any file a program creates;
    // a replaced one keeps the mode it had.
    const mode_t mask = umask(0);
    umask(mask);
    struct Case {
        const char *label;
        bool exists;
        fs::perms before;
        fs::perms after;
    };
    const std::vector<Case> cases = {
        {"new file", false, fs::perms::none, static_cast<fs::perms>(0666 & ~mask)},
        {"private file", true, static_cast<fs::perms>(0600), static_cast<fs::perms>(0600)},
        {"group-readable file", true, static_cast<fs::perms>(0640), static_cast<fs::perms>(0640)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path file = dir.path() / "highscores.txt";
        if (c.exists) {
            writeFile(file, header);
            fs::permissions(file, c.before);
        }
        playRight(dir.path(), "Rita");
        EXPECT_EQ(storedList(dir.path()).entries.size(), 1u);
        EXPECT_EQ(fs::status(file).permissions(), c.after);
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
    const highscore::ParsedList stored = storedList(dir.path());
    EXPECT_EQ(stored.skipped, 0u);
    std::vector<std::string> names;
    for (const highscore::Entry &entry : stored.entries) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    expected.reserve(players);
    for (int i = 0; i < players; ++i) {
        expected.push_back("Spieler " + std::to_string(i));
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(fs::exists(dir.path() / "highscores.txt.tmp"));
}
