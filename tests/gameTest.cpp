// The game as a player meets it: the real program, real pipes, a real
// "highscores.txt" in a temporary directory.

#include "game_driver.h"
#include "process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string game = DUPLICATE_GAME_PATH;
const std::string countPrompt = "Wie viele Zahlen sollen gezeigt werden: ";
const std::string guessPrompt = "Welche Zahl kommt doppelt vor: ";

class Game : public testing::Test {
protected:
    ProcessResult play(const std::vector<std::string> &args, const std::string &input)
    {
        std::vector<std::string> argv{game};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(game, argv, input, dir.path());
    }

    TempDir dir;
};

TEST_F(Game, WrongUsageWritesOnlyTheUsageLine)
{
    const struct {
        std::vector<std::string> argv;
        std::string usage;
    } rows[] = {
        {{game}, "Usage: " + game + " <player name>\n"},
        {{game, "Alice", "Bob"}, "Usage: " + game + " <player name>\n"},
        {{"./renamed", "a", "b", "c"}, "Usage: ./renamed <player name>\n"},
        {{}, "Usage: duplicateGame <player name>\n"},
    };
    for (const auto &row : rows) {
        const ProcessResult result = runProcess(game, row.argv, "5\n1\n", dir.path());
        EXPECT_EQ(result.status, 1) << row.usage;
        EXPECT_EQ(result.err, row.usage);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "highscores.txt"));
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

TEST_F(Game, CorrectGuessIsTimedAndRated)
{
    const ProcessResult result = playRight(dir.path(), "Alice", 10);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string line = countPrompt + "Numbers:";
    EXPECT_EQ(result.out.rfind(line, 0), 0u);
    const std::size_t verdict = result.out.find(guessPrompt + "Sie haben die korrekte Zahl in ");
    ASSERT_NE(verdict, std::string::npos) << result.out;
    double seconds = -1;
    unsigned int points = 0;
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(result.out.c_str() + verdict + guessPrompt.size(),
                          "Sie haben die korrekte Zahl in %lf Sekunde(n) gefunden und %u Punkte %63[^\n]", &seconds,
                          &points, tail),
              3);
    EXPECT_EQ(std::string(tail), "erzielt.");
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
    // six decimal places
    const std::size_t dot = result.out.find('.', verdict + guessPrompt.size());
    EXPECT_EQ(result.out.substr(dot + 7, 12), " Sekunde(n) ");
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
    EXPECT_NE(result.out.find("Leider ist 0 nicht korrekt."), std::string::npos);
}

TEST_F(Game, EmptyNamePlaysANormalGame)
{
    const ProcessResult result = playRight(dir.path(), "", 5);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Sie haben die korrekte Zahl"), std::string::npos);
}

TEST_F(Game, EndOfInputStopsWithAMessageAndLeavesTheListAlone)
{
    writeFile(dir.path() / "highscores.txt", "unberuehrt\n");
    const struct {
        std::string input;
        std::size_t prompts;
    } rows[] = {
        {"", 1},      // at the count prompt
        {"abc\n", 2}, // after a line without a number
        {"2\n", 2},   // after a count out of range
        {"5\n", 2},   // at the guess prompt
        {"5\nx", 2},  // in a last line without a line end
    };
    for (const auto &row : rows) {
        const ProcessResult result = play({"Alice"}, row.input);
        EXPECT_EQ(result.status, 2) << row.input;
        EXPECT_EQ(occurrences(result.out, countPrompt) + occurrences(result.out, guessPrompt), row.prompts)
            << row.input;
        EXPECT_EQ(result.err, "duplicateGame: Eingabe zu Ende, bevor eine Zahl gelesen wurde.\n") << row.input;
    }
    EXPECT_EQ(readFile(dir.path() / "highscores.txt"), "unberuehrt\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "highscores.txt.lock"));
}

// Odd lines are read like any other, by the C library's %u conversion: a
// value out of range asks again, one that wraps into range is taken.
TEST_F(Game, OddCountLinesAreReadLikeAnyOther)
{
    const struct {
        std::string line;
        std::size_t shown;
    } rows[] = {
        {"-5", 5},                            // wraps far beyond 1000: asked again
        {"-", 5},                             // no number
        {"+7", 7},                            //
        {"4294967296", 5},                    // wraps to 0
        {"4294967299", 3},                    // wraps to 3
        {std::string(1'000'000, '9'), 5},     // saturates
        {std::string("\0\xff\x1b[2J", 6), 5}, // binary bytes
    };
    for (const auto &row : rows) {
        const ProcessResult result = play({"Alice"}, row.line + "\n5\n0\n");
        EXPECT_EQ(result.status, 0) << row.line.substr(0, 20);
        EXPECT_EQ(numberLine(result.out).size(), row.shown) << row.line.substr(0, 20);
    }
}

TEST_F(Game, LastNumberWithoutLineEndStillCounts)
{
    const ProcessResult result = play({"Alice"}, "5\n0");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Leider ist 0 nicht korrekt."), std::string::npos);
}

} // namespace
