// The game when the machine lets it down: memory that runs out while the
// puzzle is made or solved and in each step of the highscore list, and
// standard output that cannot be written. It runs as duplicateGameFaults,
// the game's own sources with malloc, operator new and rand under control
// (support/game_faults.cpp), so the puzzle is known in advance.

#include "game_driver.h"
#include "highscore_cases.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(GameFault, MemoryRunningOutEndsTheGameWithoutAVerdict)
{
    // Three values take 12 bytes; the draw tree's allocations are of 24
    // bytes (a node) and 4 (its copy of a value), so the first 12-byte block
    // is the puzzle and the second the sorted copy that finds its duplicate.
    const struct {
        const char *label;
        std::string fault;
        std::string out; // all of standard output
    } rows[] = {
        {"the puzzle array", "DUPLICATE_FAIL_MALLOC=12:1", countPrompt},
        {"the draw tree's first node", "DUPLICATE_FAIL_MALLOC=24:1", countPrompt},
        {"the draw tree's copy of the second value", "DUPLICATE_FAIL_MALLOC=4:2", countPrompt},
        {"the copy that finds the duplicate", "DUPLICATE_FAIL_MALLOC=12:2", countPrompt + scriptedLine + guessPrompt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        writeFile(listIn(dir.path()), "unberuehrt\n");
        // 4 is the right answer.
        const ProcessResult result = runProcess(faultyGamePath, {faultyGamePath, "Ann"}, "3\n4\n", dir.path(),
                                                {scriptedDraw, row.fault});
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "duplicateGame: Nicht genug Speicher fuer das Raetsel.\n");
        EXPECT_EQ(result.out, row.out);
        // No highscore step ran: nothing shown, nothing read or written.
        EXPECT_EQ(readFile(listIn(dir.path())), "unberuehrt\n");
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
}

TEST(GameFault, OutputThatCannotBeWrittenIsReportedAndTheScoreKept)
{
    const struct {
        const char *label;
        int (*open)(); // the standard output to give the game
        std::string message;
    } rows[] = {
        {"a pipe whose reader has gone",
         [] {
             int ends[2] = {-1, -1};
             EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
             close(ends[0]);
             return ends[1];
         },
         "duplicateGame: Ausgabe konnte nicht geschrieben werden: Broken pipe\n"},
        {"a full device", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); },
         "duplicateGame: Ausgabe konnte nicht geschrieben werden: No space left on device\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        const int out = row.open();
        ASSERT_GE(out, 0);
        // 4 is the right answer.
        // SIGPIPE at its default, as a shell starts the game.
        const ProcessResult result = runProcess(faultyGamePath, {faultyGamePath, "Ann"}, "3\n4\n", dir.path(),
                                                {scriptedDraw}, std::chrono::seconds(20), Streams{out});
        close(out);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(occurrences(readFile(listIn(dir.path())), "\tAnn\n"), 1u) << "score not saved";
    }
}

} // namespace

TEST(GameFault, MemoryRunningOutInTheHighscoreListCostsAtMostTheSave)
{
    // Every operator new of the game's own code fails in turn, until a game
    // runs through without one. The game always ends as usual; the list
    // either holds the new entry or stays as it was, and the message says
    // which.
    const std::string old = cases::entryLine(5, "1.000000", 10, "2026-12-31T05:00:00Z", "Alt");
    const std::string before = cases::header + old;
    const std::string rightAnswer = countPrompt + scriptedLine + guessPrompt + "Sie haben die korrekte Zahl in ";
    unsigned long failing = 1;
    for (;; ++failing) {
        SCOPED_TRACE("operator new number " + std::to_string(failing));
        TempDir dir;
        writeFile(listIn(dir.path()), before);
        const ProcessResult result = runProcess(faultyGamePath, {faultyGamePath, "Ann"}, "3\n4\n", dir.path(),
                                                {scriptedDraw, "DUPLICATE_FAIL_NEW=" + std::to_string(failing)});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.rfind(rightAnswer, 0), 0u) << result.out;
        if (result.err.empty()) {
            break;
        }
        const std::string after = readFile(listIn(dir.path()));
        if (result.err == "duplicateGame: Bestenliste: kein Speicher mehr, Ergebnis nicht gespeichert\n") {
            EXPECT_EQ(after, before);
            EXPECT_EQ(markedRow(result.out), "") << result.out;
        } else {
            // Saved: the table may be cut short, but never calls the list unreadable.
            EXPECT_EQ(result.out.find("Nicht lesbar."), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "duplicateGame: Bestenliste: kein Speicher mehr\n");
            EXPECT_EQ(after.rfind(cases::header, 0), 0u) << after;
            EXPECT_NE(after.find("\tAnn\n" + old), std::string::npos) << after;
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});
    }
    EXPECT_GT(failing, 20u) << "the highscore list allocated hardly anything: was operator new wrapped?";
}
