// The game under a memory checker: a correct guess, a wrong guess, end of
// input, and memory running out for the puzzle and for its answer. The
// checker's command line comes as this program's arguments (after
// GoogleTest's own); it must end the checked program with a status of its
// own on any error or leak.

#include "game_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> checker;

TEST(MemcheckGame, EveryWayAGameEnds)
{
    const struct {
        const char *label;
        const std::string &program;
        std::vector<std::string> env;
        std::string count;
        std::string guess; // "=": the right answer, read off the number line; "": none, the input ends
        int status;
        std::string text; // on standard output, or on standard error for a status other than 0
    } rows[] = {
        {"correct guess", gamePath, {}, "20", "=", 0, "Sie haben die korrekte Zahl"},
        {"wrong guess", gamePath, {}, "5", "0", 0, "Leider ist 0 nicht korrekt."},
        {"end of input at the guess", gamePath, {}, "5", "", 2, "Eingabe zu Ende"},
        // Three values take 12 bytes: the first such block is the puzzle,
        // the second the sorted copy that finds its duplicate.
        {"no memory for the puzzle", faultyGamePath, {"DUPLICATE_FAIL_MALLOC=12:1"}, "3", "", 3, "Speicher"},
        {"no memory for the answer",
         faultyGamePath,
         {scriptedDraw, "DUPLICATE_FAIL_MALLOC=12:2"},
         "3",
         "4",
         3,
         "Speicher"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        std::vector<std::string> argv = checker;
        argv.emplace_back(row.program);
        argv.emplace_back("Valerie");
        Session game(argv.front(), argv, dir.path(), row.env);
        game.write(row.count + "\n");
        if (row.guess == "=") {
            ASSERT_TRUE(game.readUntil(guessPrompt)) << game.out() << game.err();
            game.write(std::to_string(duplicateShown(game.out())) + "\n");
        } else if (!row.guess.empty()) {
            game.write(row.guess + "\n");
        }
        const ProcessResult result = game.wait(); // closes the input first
        EXPECT_FALSE(game.timedOut());
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_NE((row.status == 0 ? result.out : result.err).find(row.text), std::string::npos)
            << result.out << result.err;
    }
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    checker.assign(argv + 1, argv + argc);
    if (checker.empty()) {
        std::fprintf(stderr, "usage: memcheckGameTest CHECKER [OPTIONS...]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
