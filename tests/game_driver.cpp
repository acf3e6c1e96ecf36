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

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string rawControl(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return "byte " + std::to_string(byte) + " at " + std::to_string(i) +
                   " in: " + highscore::escapeName(text.substr(i < 40 ? 0 : i - 40, 80));
        }
    }
    return "";
}

void playBadFile(const BadFileCase &c, const std::string &messagePrefix)
{
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.prepare(dir.path());
    const ProcessResult result = playRight(dir.path(), "Neu");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Bestenliste:"), std::string::npos);
    EXPECT_EQ(rawControl(result.out), "");
    EXPECT_EQ(rawControl(result.err), "");
    expectMessage(result.err, messagePrefix, c.message);
    const std::filesystem::path file = dir.path() / "highscores.txt";
    if (c.entriesAfter < 0) {
        EXPECT_FALSE(std::filesystem::is_regular_file(file));
    } else {
        const std::string text = readFile(file);
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_EQ(list.skipped, 0u);
        EXPECT_EQ(list.entries.size(), static_cast<std::size_t>(c.entriesAfter));
        EXPECT_TRUE(!text.empty() && text.back() == '\n');
    }
    EXPECT_FALSE(std::filesystem::is_regular_file(dir.path() / "highscores.txt.tmp")) << "temp file left";
}

std::string entryLine(const std::string &name, unsigned int points)
{
    return highscore::formatLine(highscore::Entry{points, 1.0, 10, 1798693200, name}) + "\n";
}
