// The game as a player meets it: the real program, real pipes, a real
// "highscores.txt" in a temporary directory. Where the test must know the
// puzzle in advance, it plays duplicateGameFaults with a scripted draw.

#include "game_driver.h"
#include "process.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The verdict after a right answer, with the seconds and the points as its
// two groups.
const std::regex rightVerdict(
    R"(Sie haben die korrekte Zahl in ([0-9]+\.[0-9]{6}) Sekunde\(n\) gefunden und ([0-9]+) Punkte erzielt\.\n)");

struct Rating {
    double seconds = -1;
    unsigned long points = 0;
};

// The seconds and points of the verdict that follows the guess prompt in
// out; nothing when there is no such verdict in exactly that form.
std::optional<Rating> rating(const std::string &out)
{
    const std::size_t at = out.find(guessPrompt + "Sie haben");
    std::smatch match;
    const std::string rest = at == std::string::npos ? "" : out.substr(at + guessPrompt.size());
    if (!std::regex_search(rest, match, rightVerdict, std::regex_constants::match_continuous)) {
        return std::nullopt;
    }
    return Rating{std::stod(match[1]), std::stoul(match[2])};
}

class Game : public testing::Test {
protected:
    ProcessResult play(const std::vector<std::string> &args, const std::string &input)
    {
        std::vector<std::string> argv{gamePath};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(gamePath, argv, input, dir.path());
    }

    TempDir dir;
};

TEST_F(Game, WrongUsageWritesOnlyTheUsageLine)
{
    const struct {
        std::vector<std::string> argv;
        std::string usage;
    } rows[] = {
        {{gamePath}, "Usage: " + gamePath + " <player name>\n"},
        {{gamePath, "Alice", "Bob"}, "Usage: " + gamePath + " <player name>\n"},
        {{"./renamed", "a", "b", "c"}, "Usage: ./renamed <player name>\n"},
        {{}, "Usage: duplicateGame <player name>\n"},
    };
    for (const auto &row : rows) {
        const ProcessResult result = runProcess(gamePath, row.argv, "5\n1\n", dir.path());
        EXPECT_EQ(result.status, 1) << row.usage;
        EXPECT_EQ(result.err, row.usage);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(listIn(dir.path())));
}

// Standard error is a pipe whose reader has gone, and SIGPIPE is at its
// default, as a shell leaves it: the usage line cannot be written, and the
// status is still 1, not death by SIGPIPE.
TEST_F(Game, WrongUsageGivesStatusOneWhenStandardErrorIsABrokenPipe)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    close(pipeEnds[0]);
    const ProcessResult result = runProcess(gamePath, {gamePath, "Alice", "Bob"}, "", dir.path(), {},
                                            std::chrono::seconds(20), Streams{-1, pipeEnds[1]});
    close(pipeEnds[1]);
    EXPECT_EQ(result.status, 1) << "128 + the signal when killed";
    EXPECT_EQ(result.out, "");
}

TEST_F(Game, CountIsAskedUntilItIsInRange)
{
    // Each rejected line brings the prompt back once; blank lines bring none.
    const ProcessResult result = play({"Alice"}, "0\n2\n1001\nabc\n\n   \n12abc 7\n1\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(countPrompt + countPrompt + countPrompt + countPrompt + countPrompt + "Numbers:", 0), 0u)
        << result.out;
    EXPECT_EQ(numberLine(result.out).size(), 12u);
}

TEST_F(Game, BoundsOfTheCountAreAcceptedAtOnce)
{
    for (unsigned int count : {3u, 1000u}) {
        const ProcessResult result = play({"Alice"}, std::to_string(count) + "\n0\n");
        EXPECT_EQ(occurrences(result.out, countPrompt), 1u);
        const std::vector<unsigned int> values = numberLine(result.out);
        ASSERT_EQ(values.size(), count);
        for (unsigned int value : values) {
            EXPECT_GE(value, 1u);
            EXPECT_LE(value, 2 * count);
        }
        EXPECT_EQ(result.out.find('\n'), result.out.find("Numbers:") + 8 + std::size_t{6} * count) << "all on one line";
    }
}

// The whole dialogue word for word, for the known puzzle 4, 2, 4: the
// number line, each verdict, and the list after either.
TEST_F(Game, ScriptedGameWritesItsDialogueWordForWord)
{
    const struct {
        std::string guess;
        std::string verdict; // a pattern
    } rows[] = {
        {"4", R"(Sie haben die korrekte Zahl in [0-9]+\.[0-9]{6} Sekunde\(n\) gefunden und [0-9]+ Punkte erzielt\.\n)"},
        {"2", R"(Leider ist 2 nicht korrekt\. Richtig waere 4 gewesen\.\n)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.guess);
        TempDir here;
        const ProcessResult result = runProcess(faultyGamePath, {faultyGamePath, "Alice"}, "3\n" + row.guess + "\n",
                                                here.path(), {scriptedDraw});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::string dialogue = countPrompt;
        dialogue += scriptedLine;
        dialogue += guessPrompt;
        ASSERT_EQ(result.out.rfind(dialogue, 0), 0u) << result.out;
        const std::string rest = result.out.substr(dialogue.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_search(rest, match, std::regex(row.verdict), std::regex_constants::match_continuous))
            << rest;
        EXPECT_EQ(rest.rfind("Bestenliste:\n", match.length()), std::size_t(match.length())) << rest;
    }
}

TEST_F(Game, NumbersStandRightAlignedInSixColumns)
{
    // 1000 numbers draw rand() % 2000 + 1: 1999 draws 2000, then 0 to 997
    // draw 1 to 998. rand() % 999 = 0 copies slot 0 to the last slot, and
    // the swap with slot rand() % 1000 = 999 leaves it there.
    std::string script = "DUPLICATE_RAND=1999";
    for (int value = 0; value <= 997; ++value) {
        script += "," + std::to_string(value);
    }
    script += ",0,999";
    const ProcessResult result = runProcess(faultyGamePath, {faultyGamePath, "Alice"}, "1000\n0\n", dir.path(),
                                            {script});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::size_t start = result.out.find("Numbers:");
    ASSERT_NE(start, std::string::npos) << result.out;
    const std::string line = result.out.substr(start, result.out.find('\n', start) + 1 - start);
    EXPECT_EQ(line.size(), 8u + 6000u + 1u);
    EXPECT_EQ(line.rfind("Numbers:  2000     1     2     3", 0), 0u) << line.substr(0, 40);
    EXPECT_NE(line.find("     9    10    11"), std::string::npos);
    EXPECT_NE(line.find("    99   100   101"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 19), "   997   998  2000\n");
}

TEST_F(Game, CorrectGuessIsTimedAndRated)
{
    const ProcessResult result = playRight(dir.path(), "Alice", 10);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(countPrompt + "Numbers:", 0), 0u);
    const std::optional<Rating> rated = rating(result.out);
    ASSERT_TRUE(rated) << result.out;
    EXPECT_GE(rated->seconds, 0.0);
    // Answered as soon as the numbers show, within milliseconds: a minute
    // is room for any busy machine.
    EXPECT_LT(rated->seconds, 60.0);
}

// The verdict's line is fixed whatever the player's locale, and so are the
// list's fields and the table's: under a German locale, which writes a
// decimal comma, each keeps its point. The locale is made for the test in
// a directory of its own, found through LOCPATH.
TEST_F(Game, AGermanLocaleKeepsTheDecimalPoint)
{
    if (const std::optional<std::string> why = whyNoGermanLocale()) {
        GTEST_SKIP() << *why;
    }
    const std::string localedef = findProgram("localedef");
    const std::filesystem::path locales = dir.path() / "locales";
    std::filesystem::create_directory(locales);
    const ProcessResult made = runProcess(localedef, {localedef, "-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"},
                                          "", dir.path(), {}, std::chrono::seconds(60));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> german = {"LOCPATH=" + locales.string(), "LC_ALL=de_DE.UTF-8"};
    // The locale takes: printf, which follows all of it, writes the comma.
    const std::string printf = findProgram("printf");
    ASSERT_EQ(runProcess(printf, {printf, "%.1f", "1.5"}, "", dir.path(), german).out, "1,5");

    const ProcessResult result = playRight(dir.path(), "J\xc3\xbcrgen", 10, {}, german);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(rating(result.out)) << result.out;
    EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(\n    1\. +[0-9]+ +[0-9]+\.[0-9]{3} +10  )")))
        << result.out;
    const std::string list = readFile(listIn(dir.path()));
    EXPECT_TRUE(std::regex_search(list, std::regex(R"(\n[0-9]+\t[0-9]+\.[0-9]{6}\t10\t)"))) << list;
}

TEST_F(Game, TheClockRunsFromTheNumbersToTheLineOfTheAnswer)
{
    // The player waits a tenth of a second and more, then types a line
    // without a number, then the answer: the clock must run through the
    // wait and the second prompt until the answer has been read.
    const std::unique_ptr<Session> alice = startGame(dir.path(), "Alice");
    const unsigned int answer = waitForGuessPrompt(*alice, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    alice->write("keine Zahl\n");
    ASSERT_TRUE(alice->readUntil(guessPrompt)) << alice->out();
    alice->write(std::to_string(answer) + "\n");
    const ProcessResult result = alice->wait();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::optional<Rating> rated = rating(result.out);
    ASSERT_TRUE(rated) << result.out;
    EXPECT_GE(rated->seconds, 0.1);
    // Ten numbers in 0.1 seconds earn round(10000 / 1.1) = 9091 points; a
    // longer time earns fewer.
    EXPECT_LE(rated->points, 9091u);
    EXPECT_GE(rated->points, 1u);
}

TEST_F(Game, WrongGuessNamesTheRightValue)
{
    const std::unique_ptr<Session> bob = startGame(dir.path(), "Bob");
    const unsigned int answer = waitForGuessPrompt(*bob, 10);
    bob->write(std::to_string(answer + 1) + "\n");
    const ProcessResult result = bob->wait();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected = guessPrompt + "Leider ist " + std::to_string(answer + 1) +
                                 " nicht korrekt. Richtig waere " + std::to_string(answer) + " gewesen.\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Sie haben"), std::string::npos);
}

TEST_F(Game, GuessPromptReturnsAfterALineWithoutANumber)
{
    const ProcessResult result = play({"Alice"}, "5\nkeine Ahnung\n\n0\n");
    EXPECT_EQ(occurrences(result.out, guessPrompt), 2u) << result.out;
    EXPECT_NE(result.out.find(guessPrompt + guessPrompt + "Leider ist 0 nicht korrekt."), std::string::npos);
}

TEST_F(Game, EmptyNamePlaysANormalGame)
{
    const ProcessResult result = playRight(dir.path(), "", 5);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Sie haben die korrekte Zahl"), std::string::npos);
}

TEST_F(Game, EndOfInputStopsWithAMessageAndLeavesTheListAlone)
{
    writeFile(listIn(dir.path()), "unberuehrt\n");
    const struct {
        std::string input;
        std::size_t prompts;
        std::string last; // the prompt that was waiting
    } rows[] = {
        {"", 1, countPrompt},      // at the count prompt
        {"abc\n", 2, countPrompt}, // after a line without a number
        {"2\n", 2, countPrompt},   // after a count out of range
        {"5\n", 2, guessPrompt},   // at the guess prompt
        {"5\nx", 2, guessPrompt},  // in a last line without a line end
        {"5\n  \n", 2, guessPrompt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.input);
        const ProcessResult result = play({"Alice"}, row.input);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(occurrences(result.out, countPrompt) + occurrences(result.out, guessPrompt), row.prompts);
        // The prompt's line is ended, so that on a terminal the message
        // stands on a line of its own.
        const std::string end = row.last + "\n";
        EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), end.size())), end) << result.out;
        EXPECT_EQ(result.err, "duplicateGame: Eingabe zu Ende, bevor eine Zahl gelesen wurde.\n");
    }
    EXPECT_EQ(readFile(listIn(dir.path())), "unberuehrt\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "highscores.txt.lock"));
}

// A number is an optional '+' and decimal digits after any blanks and line
// ends, at most 4294967295; only the first of a line counts. A minus sign
// or a larger value is no number: the same prompt comes again.
TEST_F(Game, OddLinesAreReadLikeAnyOther)
{
    enum Prompt { count, guess };
    const struct {
        const char *label;
        Prompt prompt;
        std::string line;
        std::optional<unsigned int> read; // the number taken; none: asked again
    } rows[] = {
        {"minus five", count, "-5", std::nullopt},
        {"minus sign alone", count, "-", std::nullopt},
        {"plus sign", count, "+7", 7},
        {"2 to the 32", count, "4294967296", std::nullopt},
        {"2 to the 32, plus 3", count, "4294967299", std::nullopt},
        {"2 to the 32, plus 5", count, "4294967301", std::nullopt},
        {"leading zeros", count, "0000000000007", 7},
        {"a million digits", count, std::string(1'000'000, '9'), std::nullopt},
        {"binary bytes", count, std::string("\0\xff\x1b[2J", 6), std::nullopt},
        {"minus sign alone", guess, "-", std::nullopt},
        {"minus one", guess, "-1", std::nullopt},
        {"minus zero", guess, "-0", std::nullopt},
        {"the largest number", guess, "4294967295", 4294967295u},
        {"2 to the 32", guess, "4294967296", std::nullopt},
        {"2 to the 32, plus 1", guess, "4294967297", std::nullopt},
        {"2 to the 64, plus 42", guess, "18446744073709551658", std::nullopt},
        {"a million digits", guess, std::string(1'000'000, '9'), std::nullopt},
        {"binary bytes", guess, std::string("\0\xff\x1b[2J\x07", 7), std::nullopt},
        {"plus sign and zeros", guess, "+0042", 42},
        {"a hundred leading zeros", guess, std::string(100, '0') + "42", 42},
        {"blanks, then two numbers", guess, " \t 42 17", 42},
        {"blank lines first", guess, "\n  \n\t\n42", 42},
        {"letters after the number", guess, "42abc", 42},
        {"plus sign, then a blank", guess, "+ 42", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        // Four numbers lie between 1 and 8, so none of these guesses is right;
        // 0 is taken after a line without a number.
        const std::string input = row.prompt == count ? row.line + "\n4\n0\n" : "4\n" + row.line + "\n0\n";
        const ProcessResult result = play({"Alice"}, input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(rawControl(result.out), "");
        const std::size_t prompts = row.read ? 1 : 2;
        if (row.prompt == count) {
            EXPECT_EQ(occurrences(result.out, countPrompt), prompts);
            EXPECT_EQ(numberLine(result.out).size(), row.read.value_or(4));
        } else {
            EXPECT_EQ(occurrences(result.out, guessPrompt), prompts);
            const std::string verdict = "Leider ist " + std::to_string(row.read.value_or(0)) + " nicht korrekt.";
            EXPECT_NE(result.out.find(verdict), std::string::npos) << result.out;
        }
    }
}

TEST_F(Game, ALongLineIsDroppedWithoutBeingHeld)
{
    if (const std::optional<std::string> why = whyNoDataLimit()) {
        GTEST_SKIP() << *why;
    }
    // A guess line of 16 MiB digits under a data limit of 8 MiB, four times
    // what the game needs: a game that held the line could not read it.
    // The number is too large, so the prompt comes again and 0 is the guess.
    const std::string line(std::size_t{16} * 1024 * 1024, '9');
    const ProcessResult result = runProcess("/bin/sh", {"sh", "-c", "ulimit -d 8192 && exec \"$0\" Alice", gamePath},
                                            "5\n" + line + "\n0\n", dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(occurrences(result.out, guessPrompt), 2u);
    EXPECT_NE(result.out.find("Leider ist 0 nicht korrekt."), std::string::npos) << result.out;
}

TEST_F(Game, LastNumberWithoutLineEndStillCounts)
{
    const ProcessResult result = play({"Alice"}, "5\n0");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Leider ist 0 nicht korrekt."), std::string::npos);
}

} // namespace
