#include "game_driver.h"

#include "highscore_format.h"
#include "numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

const std::string gamePath = DUPLICATE_GAME_PATH;
constexpr const char *correctVerdict = "Sie haben die korrekte Zahl";

// createNumbers reseeds the shared generator, so concurrent players take
// turns at it.
std::mutex numbersMutex;

} // namespace

// The game reseeds from time(), so the numbers drawn here in the same second
// are the game's own; when the game ran in the next second its verdict says
// so, the highscore file is left alone, and the game is played again.
ProcessResult playRight(const std::filesystem::path &dir, const std::string &name, unsigned int count)
{
    ProcessResult result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        unsigned int duplicate = 0;
        {
            const std::lock_guard<std::mutex> lock(numbersMutex);
            unsigned int *numbers = createNumbers(count);
            duplicate = getDuplicate(numbers, count);
            std::free(numbers);
        }
        const std::string input = std::to_string(count) + "\n" + std::to_string(duplicate) + "\n";
        result = runProcess(gamePath, {gamePath, name}, input, dir);
        if (result.out.find(correctVerdict) != std::string::npos) {
            return result;
        }
    }
    ADD_FAILURE() << "no right answer in five games:\n" << result.out;
    return result;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void expectMessage(const std::string &err, const std::string &prefix, const std::vector<std::string> &message)
{
    if (message.empty()) {
        EXPECT_EQ(err, "");
        return;
    }
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    for (const std::string &part : message) {
        EXPECT_NE(err.find(part), std::string::npos) << part << " not in " << err;
    }
}

std::string entryLine(const std::string &name, unsigned int points)
{
    return highscore::formatLine(highscore::Entry{points, 1.0, 10, 1798693200, name}) + "\n";
}
