// The session, through the five calls the game makes, in a temporary
// directory: what it shows on standard output, what it says on standard
// error and what it leaves in the file.

#include "highscore.h"
#include "highscore_cases.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using cases::header;

// What fn writes to the standard stream fd (1 or 2), taken through a file.
std::string capture(int fd, const std::function<void()> &fn)
{
    std::fflush(nullptr);
    const TempDir spool;
    const std::string path = (spool.path() / "out").string();
    const int saved = dup(fd);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    dup2(file, fd);
    close(file);
    fn();
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    return readFile(path);
}

// Runs the test in a directory of its own, the game's current directory.
class Session : public testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        setenv("TZ", "UTC0", 1);
    }
    void TearDown() override
    {
        clearHighscores();
        std::filesystem::current_path(previous);
    }

    const TempDir dir;
    std::filesystem::path previous;
};

TEST_F(Session, ARightAnswerIsRatedSavedShownAndReleased)
{
    writeFile(dir.path() / "highscores.txt", header + "750\t3.000000\t3\t2026-12-31T05:00:00Z\tAlt\nkaputt\n");
    EXPECT_EQ(addHighscore("Anna", 1.0, 10), 5000u);
    const std::string err = capture(2, [] { loadHighscores("highscores.txt"); });
    EXPECT_EQ(err, "duplicateGame: highscores.txt: 1 unlesbare Zeile(n) uebersprungen, bleiben in der Datei\n");
    const std::string out = capture(1, [] { showHighscores(); });
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Bestenliste:\n");
    EXPECT_NE(out.find("    1.    5000     1.000      10  "), std::string::npos) << out;
    EXPECT_NE(out.find("  Anna <- neu\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    2.     750     3.000       3  31.12.2026 05:00  Alt\n"), std::string::npos) << out;
    saveHighscores("highscores.txt");
    clearHighscores();
    const std::string stored = readFile(dir.path() / "highscores.txt");
    EXPECT_EQ(stored.rfind(header + "5000\t1.000000\t10\t", 0), 0u) << stored;
    EXPECT_NE(stored.find("\tAnna\n750\t3.000000\t3\t2026-12-31T05:00:00Z\tAlt\nkaputt\n"), std::string::npos)
        << stored;

    // Cleared, the next game has no entry of its own: it shows the list and
    // changes nothing.
    std::string again;
    const std::string againErr = capture(2, [&again] {
        again = capture(1, [] {
            loadHighscores("highscores.txt");
            showHighscores();
        });
    });
    EXPECT_EQ(againErr, err);
    EXPECT_EQ(again.find("<- neu"), std::string::npos) << again;
    EXPECT_EQ(readFile(dir.path() / "highscores.txt"), stored);
}

TEST_F(Session, WithoutARightAnswerNoFileIsMade)
{
    const std::string out = capture(1, [] {
        loadHighscores("highscores.txt");
        showHighscores();
        saveHighscores("highscores.txt");
    });
    EXPECT_EQ(out, "Bestenliste:\n  Noch keine Eintraege.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "highscores.txt"));
}

TEST_F(Session, AListThatCannotBeReadIsShownAsSuch)
{
    writeFile(dir.path() / "highscores.txt", "Einkaufsliste\n");
    addHighscore("Anna", 1.0, 10);
    const std::string err = capture(2, [] { loadHighscores("highscores.txt"); });
    EXPECT_EQ(err, "duplicateGame: highscores.txt: keine Bestenliste von duplicateGame, bleibt unveraendert, "
                   "Ergebnis nicht gespeichert\n");
    EXPECT_EQ(capture(1, [] { showHighscores(); }), "Bestenliste:\n  Nicht lesbar.\n");
    EXPECT_EQ(readFile(dir.path() / "highscores.txt"), "Einkaufsliste\n");
}

} // namespace
