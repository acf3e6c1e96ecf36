/*
 * Plays the real game for the tests and picks its output apart. A session starts with startGame,
 * then waitForGuessPrompt sends the count and works out the duplicate from the number line, and
 * playRight sends that back as the guess and collects the result. The remaining functions work on
 * captured text, except playBadFile, which puts a whole round on top of a prepared directory.
 * Failed expectations here are not fatal, so a helper still returns a value after one.
 */
#include "game_driver.h"

#include "highscore_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

const std::string gamePath = DUPLICATE_GAME_PATH;

} // namespace

std::unique_ptr<Session> startGame(const std::filesystem::path &dir, const std::string &name,
                                   const std::vector<std::string> &wrapper, const std::vector<std::string> &extraEnv)
{
    // The wrapper's words come first and the game follows as their arguments: wrapper {"a", "b"}
    // runs a with a, b, gamePath, name. Without a wrapper the game itself is the program.
    std::vector<std::string> argv = wrapper;
    argv.push_back(gamePath);
    argv.push_back(name);
    const std::string program = wrapper.empty() ? gamePath : wrapper.front();
    return std::make_unique<Session>(program, argv, dir, extraEnv);
}

// Must be the first thing done with a new session, as it answers the count prompt. Once the guess
// prompt is there, the number line before it is complete and can be read. Returns 0 after a
// failure, also when the numbers show no duplicate.
unsigned int waitForGuessPrompt(Session &game, unsigned int count)
{
    game.write(std::to_string(count) + "\n");
    if (!game.readUntil(guessPrompt)) {
        ADD_FAILURE() << "no guess prompt; out:\n" << game.out() << "\nerr:\n" << game.err();
        return 0;
    }
    return duplicateShown(game.out());
}

ProcessResult playRight(const std::filesystem::path &dir, const std::string &name, unsigned int count,
                        const std::vector<std::string> &wrapper, const std::vector<std::string> &extraEnv)
{
    const std::unique_ptr<Session> game = startGame(dir, name, wrapper, extraEnv);
    const unsigned int answer = waitForGuessPrompt(*game, count);
    game->write(std::to_string(answer) + "\n");
    ProcessResult result = game->wait();
    EXPECT_FALSE(game->timedOut()) << name << " did not finish; out:\n" << result.out;
    return result;
}

std::vector<unsigned int> numberLine(const std::string &out)
{
    const std::size_t start = out.find("Numbers:");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = out.find('\n', start);
    // Skips the 8 characters of "Numbers:". Each number then takes 6 columns, a blank and 5 for
    // the right-aligned value, so three numbers give 18 characters.
    const std::string fields = out.substr(start + 8, end - start - 8);
    EXPECT_EQ(fields.size() % 6, 0u) << fields;
    std::vector<unsigned int> values;
    for (std::size_t at = 0; at + 6 <= fields.size(); at += 6) {
        EXPECT_EQ(fields[at], ' ');
        values.push_back(static_cast<unsigned int>(std::stoul(fields.substr(at + 1, 5))));
    }
    return values;
}

unsigned int duplicateShown(const std::string &out)
{
    const std::vector<unsigned int> values = numberLine(out);
    for (auto at = values.begin(); at != values.end(); ++at) {
        // Searches only the values before this one: in 4, 2, 4 the third finds the first, and 4 is
        // returned.
        if (std::find(values.begin(), at, *at) != at) {
            return *at;
        }
    }
    return 0;
}

std::optional<unsigned long> announcedPoints(const std::string &out)
{
    const std::string marker = "gefunden und ";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoul(out.c_str() + at + marker.size(), nullptr, 10);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line end runs to the end of the text; a final line end adds no
        // empty line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// An empty message demands an empty err. Otherwise err must be a single line that starts with
// prefix and holds every part, in whatever order.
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

// Counts without overlap, so "aa" occurs once in "aaa". The part must not be empty, since the
// search advances by its length.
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
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are control characters too, which UTF-8 writes as 0xC2 and a byte from
        // 0x80 to 0x9F.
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
    // A negative entriesAfter means that no regular file may stand there after the game; otherwise
    // it is the exact number of entries, with no line skipped.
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
