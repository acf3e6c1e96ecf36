// Plays the real game for the tests that drive it as a process, answering
// from the number line it shows, and reads what it wrote: the helpers those
// tests share on top of the process harness.
#pragma once

#include "process.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The dialogue's prompts, as the game writes them.
inline const std::string countPrompt = "Wie viele Zahlen sollen gezeigt werden: ";
inline const std::string guessPrompt = "Welche Zahl kommt doppelt vor: ";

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

// The values of the "Numbers:" line of out, checked to be six columns each;
// none when there is no such line.
std::vector<unsigned int> numberLine(const std::string &out);

// The value that occurs twice on the number line of out; 0 when there is
// no such line or no value repeats.
unsigned int duplicateShown(const std::string &out);

// The points the game announced after a right answer; nothing before that.
std::optional<unsigned long> announcedPoints(const std::string &out);

// How often part occurs in text, not overlapping.
std::size_t occurrences(const std::string &text, const std::string &part);

// The lines of text without their line feeds; a last line without one is a
// line too, and an empty text has none.
std::vector<std::string> lines(const std::string &text);

// A row of the tables of highscore files that the game must survive: how
// the file is spoilt before a game, and what the game must make of it.
struct BadFileCase {
    const char *label;
    std::function<void(const std::filesystem::path &)> prepare; // spoils the file in the given directory
    std::vector<std::string> message; // parts of the one stderr line; none: stderr stays empty
    int entriesAfter;                 // in the file after the game; -1: not a regular file
};

// Plays a right game as "Neu" on the file that c spoils and checks that the
// game copes: status 0, the list shown, no raw control byte on either
// stream, the one message of c (each starting with messagePrefix) or none,
// the file left as c says, ending in a line feed, and no temp file.
void playBadFile(const BadFileCase &c, const std::string &messagePrefix);

// The first control byte in text other than the line feed (ESC among them),
// DEL, or a C1 control in UTF-8, described for a failure message; empty
// when there is none.
std::string rawControl(const std::string &text);

// Expects err, what a game wrote to standard error, to be empty when message
// is, and otherwise to be one line that starts with prefix and holds every
// part of message.
void expectMessage(const std::string &err, const std::string &prefix, const std::vector<std::string> &message);

// A line of a highscore file, line feed included: name with points, one
// second for ten numbers, dated 2026-12-31T05:00:00Z.
std::string entryLine(const std::string &name, unsigned int points);
