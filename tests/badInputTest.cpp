// The real game against hostile input: odd player names and odd highscore
// files (odd answers are in gameTest). Whatever comes in, the game plays to
// its end with status 0, writes nothing to the terminal that could move the
// cursor or start an escape sequence, and leaves a highscore file that reads
// back cleanly. The test's time limit in CTest catches a game that hangs.

#include "game_driver.h"
#include "highscore_format.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string gamePath = DUPLICATE_GAME_PATH;
const std::string header = std::string(highscore::fileHeader) + "\n";

// The text must not be empty, or the loop would never end. Whole copies are added until the size
// is reached, then the surplus is cut off, perhaps inside a character: 131071 bytes of a
// three-byte character end with one lone byte.
std::string repeated(const std::string &text, std::size_t bytes)
{
    std::string result;
    while (result.size() < bytes) {
        result += text;
    }
    result.resize(bytes);
    return result;
}

} // namespace

TEST(BadInput, AnyNamePlaysAndIsStoredCut)
{
    // Linux passes a single argument of at most MAX_ARG_STRLEN bytes, its
    // terminating NUL included.
    constexpr std::size_t longestArgument = 128 * 1024 - 1;
    // NUL is left out: it would end the argument, so the game could never receive it.
    std::string controls;
    for (char byte = 1; byte < 0x20; ++byte) {
        controls += byte;
    }
    controls += '\x7f';
    const struct {
        const char *label;
        std::string name;
    } rows[] = {
        {"empty", ""},
        {"longest argument", std::string(longestArgument, 'a')},
        {"longest argument, cut inside a character", repeated("\xe2\x82\xac", longestArgument)},
        {"every C0 control and DEL", controls},
        {"escape sequence cut at the length limit", std::string(60, 'a') + "\x1b[31mred"},
        {"invalid UTF-8", "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\x80\xfe\xe6\xbc"},
        {"printf format specifiers", "%n%s%x%p%99999999d%%"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh directory for each row keeps the file to this one game's entry; in a shared one,
        // entries of earlier rows would upset the count of 1 below.
        TempDir dir;
        const ProcessResult result = playRight(dir.path(), row.name);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(rawControl(result.out), "");
        const std::string stored = highscore::truncateName(row.name);
        if (!stored.empty()) {
            EXPECT_NE(result.out.find(highscore::displayName(stored)), std::string::npos) << result.out;
        }
        const highscore::ParsedList list = highscore::parseList(readFile(dir.path() / "highscores.txt"));
        EXPECT_EQ(list.skipped, 0u);
        // Fatal, unlike the checks above: with an empty list, entries[0] would read past the end
        // of the vector.
        ASSERT_EQ(list.entries.size(), 1u);
        EXPECT_EQ(list.entries[0].name, stored);
    }
}

TEST(BadInput, OddHighscoreFilesCostAtMostOneMessage)
{
    // The newline stays out so that the other 255 byte values form a single line. The garbage case
    // then has three bad lines: this one, the three NULs and the tabs.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\n') {
            everyByte += static_cast<char>(byte);
        }
    }
    const std::string oneEntry = header + entryLine("Alt", 5);
    // Sits on the limits, 4294967295 being 2^32 - 1, and has to be accepted: the expected 5 is
    // made up by the lines of tooLarge alone, each a step too far in a single field.
    const std::string largest = "4294967295\t1000000000.000000\t4294967295\t9999-12-31T23:59:59Z\tMax\n";
    std::string tooLarge;
    for (const char *line :
         {"4294967296\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n", "5\t1.000000\t4294967296\t2026-12-31T05:00:00Z\tA\n",
          "5\t1000000000.000001\t10\t2026-12-31T05:00:00Z\tA\n", "5\t1.000000\t10\t10000-01-01T00:00:00Z\tA\n"}) {
        tooLarge += line;
    }
    tooLarge += "5\t1.000000\t10\t2026-12-31T05:00:00Z\t" + std::string(highscore::maxNameBytes + 1, 'a') + "\n";
    std::string badTimes;
    // -0.000000 compares equal to zero, so a plain test for values below zero would let it pass;
    // the sign itself has to count.
    for (const char *time : {"nan", "-nan", "inf", "-1.000000", "-0.000000"}) {
        badTimes += std::string("5\t") + time + "\t10\t2026-12-31T05:00:00Z\tA\n";
    }
    // Header and entry each gain a carriage return, and neither line may be taken as valid, hence
    // the 2 in that case.
    std::string crlf;
    for (const char c : oneEntry) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }

    // The returned function holds its own copy of text: most callers pass a temporary string,
    // which is gone by the time the loop at the end uses the cases.
    const auto file = [](const std::string &text) {
        return [text](const fs::path &dir) { writeFile(dir / "highscores.txt", text); };
    };
    const std::vector<BadFileCase> cases = {
        {"empty file", file(""), {}, 1},
        {"header without a line end", file(std::string(highscore::fileHeader)), {}, 1},
        {"last entry without a line end", file(oneEntry.substr(0, oneEntry.size() - 1)), {}, 2},
        {"binary garbage",
         file(oneEntry + everyByte + "\n" + std::string(3, '\0') + "\n\x1b[2J\t\t\t\t\n"),
         {"highscores.txt", " 3 "},
         2},
        {"numbers too large for their fields", file(header + largest + tooLarge), {"highscores.txt", " 5 "}, 2},
        {"NaN, infinite and negative times", file(header + badTimes), {"highscores.txt", " 5 "}, 1},
        {"CRLF line ends", file(crlf), {"highscores.txt", " 2 "}, 1},
        {"100,000 lines that do not parse", file(header + repeated("x\n", 200'000)), {"highscores.txt", " 100000 "}, 1},
        {"100,000 empty lines", file(header + std::string(100'000, '\n') + entryLine("Alt", 5)), {}, 2},
        {"endless device in its place",
         [](const fs::path &dir) { fs::create_symlink("/dev/zero", dir / "highscores.txt"); },
         {"highscores.txt", "regulaere Datei"},
         -1},
    };
    for (const BadFileCase &c : cases) {
        playBadFile(c, "duplicateGame: highscores.txt: ");
    }
}
