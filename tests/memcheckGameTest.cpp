// The game under a memory checker: a correct guess, a wrong guess and end of
// input. The checker's command line comes as this program's arguments
// (after GoogleTest's own); it must end the checked program with a status of
// its own on any error or leak.

#include "game_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> checker;

TEST(MemcheckGame, CorrectGuess)
{
    TempDir dir;
    const ProcessResult result = playRight(dir.path(), "Valerie", 20, checker);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Sie haben die korrekte Zahl"), std::string::npos) << result.out;
}

TEST(MemcheckGame, WrongGuess)
{
    TempDir dir;
    const std::unique_ptr<Session> game = startGame(dir.path(), "Walter", checker);
    waitForGuessPrompt(*game, 5);
    game->write("0\n");
    const ProcessResult result = game->wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Leider ist 0 nicht korrekt."), std::string::npos) << result.out;
}

TEST(MemcheckGame, EndOfInputAtTheGuess)
{
    TempDir dir;
    const std::unique_ptr<Session> game = startGame(dir.path(), "Eve", checker);
    waitForGuessPrompt(*game, 5);
    const ProcessResult result = game->wait(); // closes the input first
    EXPECT_EQ(result.status, 2) << result.err;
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
