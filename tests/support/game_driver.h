// Plays the real game for the tests that drive it as a process, answering
// from the number line it shows, and reads what it wrote: the helpers those
// tests share on top of the process harness.
#pragma once

#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The dialogue's prompts, as the game writes them.
inline const std::string countPrompt = "Wie viele Zahlen sollen gezeigt werden: ";
inline const std::string guessPrompt = "Welche Zahl kommt doppelt vor: ";

// The game as it is built and installed.
inline const std::string gamePath = DUPLICATE_GAME_PATH;

// duplicateGameFaults, the game built with malloc and rand under the tests'
// control (game_faults.cpp), and the script for a known puzzle of three
// numbers. For 3 numbers a value is rand() % 6 + 1, so 3 and 1 draw 4 and
// 2; then the value at rand() % 2 = 0 is copied to the last slot, and the
// swap with slot rand() % 3 = 2 leaves it there: the puzzle is 4, 2, 4.
inline const std::string faultyGamePath = DUPLICATE_GAME_FAULTS_PATH;
inline const std::string scriptedDraw = "DUPLICATE_RAND=3,1,0,2";
inline const std::string scriptedLine = "Numbers:     4     2     4\n";

// The game for one player in dir, started through an optional wrapper
// command (strace, prlimit, ...) that ends by running the game's argv.
std::unique_ptr<Session> startGame(const std::filesystem::path &dir, const std::string &name,
                                   const std::vector<std::string> &wrapper = {},
                                   const std::vector<std::string> &extraEnv = {});

// Chooses count numbers and waits for the guess prompt. Returns the right
// answer, read off the number line; 0 when the prompt never came.
unsigned int waitForGuessPrompt(Session &game, unsigned int count);

// Plays one game of count numbers in dir as name and answers right, with
// the value the number line shows twice. Safe to call from several threads
// at once.
ProcessResult playRight(const std::filesystem::path &dir, const std::string &name, unsigned int count = 10,
                        const std::vector<std::string> &wrapper = {}, const std::vector<std::string> &extraEnv = {});

// Plays one game of ten numbers in dir as name and answers 0, which is
// never a puzzle value, through an optional wrapper command as startGame's.
ProcessResult playWrong(const std::filesystem::path &dir, const std::string &name,
                        const std::vector<std::string> &wrapper = {});

// The values of the "Numbers:" line of out, checked to be six columns each;
// none when there is no such line.
std::vector<unsigned int> numberLine(const std::string &out);

// The value that occurs twice on the number line of out; 0 when there is
// no such line or no value repeats.
unsigned int duplicateShown(const std::string &out);

// The points the game announced after a right answer; nothing before that.
std::optional<unsigned long> announcedPoints(const std::string &out);

// The seconds the game announced after a right answer, as it wrote them
// ("1.734512"); empty before that.
std::string announcedSeconds(const std::string &out);

// The line of out that marks this game's entry as new ("<- neu"); empty
// when none does. A second marked line is a failed check.
std::string markedRow(const std::string &out);

// How often part occurs in text, not overlapping.
std::size_t occurrences(const std::string &text, const std::string &part);

// The lines of text without their line feeds; a last line without one is a
// line too, and an empty text has none.
std::vector<std::string> lines(const std::string &text);

// The lines of out after the table's heading "Bestenliste:", the column
// header first; none when out holds no such line.
std::vector<std::string> tableRows(const std::string &out);

// The first control byte in text other than the line feed (ESC among them),
// DEL, or a C1 control in UTF-8, described for a failure message; empty
// when there is none.
std::string rawControl(const std::string &text);

// The permission bits and the owner of file itself, never of what a link
// points to; a failed check when it cannot be looked at.
mode_t modeOf(const std::filesystem::path &file);
uid_t ownerOf(const std::filesystem::path &file);

// Where the game keeps its highscore list when it runs in dir.
std::filesystem::path listIn(const std::filesystem::path &dir);

// The names in the entry lines of a list's text, in file order; the header
// and every line's form are checked.
std::vector<std::string> entryNames(const std::string &list);

// The names in the list of dir, as entryNames.
std::vector<std::string> storedNames(const std::filesystem::path &dir);

// Polls condition every 5 ms until it holds or timeout passes; whether it
// held.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Names in dir other than the highscore list itself, sorted: what a game
// left beside it.
std::vector<std::string> strayFiles(const std::filesystem::path &dir);

// The environment for a game under strace: LeakSanitizer cannot run under
// a tracer.
std::vector<std::string> tracedEnv();

// The wrapper of strace at path that traces syscall alone, its output
// dropped, and makes it fail or stop as what says ("error=EIO",
// "signal=KILL", "delay_enter=300000"): every call, or with when only the
// call of that number (1 = the first).
std::vector<std::string> straceInjecting(const std::string &strace, const std::string &syscall, const std::string &what,
                                         int when = 0);

// A test of the game's highscore list that watches the game's system calls,
// or makes them fail or stop, with strace; skipped where there is none.
class HighscoreGameUnderStrace : public testing::Test {
protected:
    void SetUp() override;

    // straceInjecting with this strace.
    std::vector<std::string> injecting(const std::string &syscall, const std::string &what, int when = 0) const;

    std::string strace;                         // its full path
    std::vector<std::string> env = tracedEnv(); // for every traced game
};
