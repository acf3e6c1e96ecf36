// The text of a highscore file: its header, the fields of an entry's line,
// and the lines it keeps as they stand.

#include "list.h"
#include "highscore_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using highscore::Entry;

namespace {

using cases::header;

// Copies the names in list order with repeats kept, so one comparison with a table's names checks
// the number of entries, their order and their names at once.
std::vector<std::string> names(const std::vector<Entry> &entries)
{
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const Entry &entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

} // namespace

// The four lines are not in rank order: 1000000, 0, 9996 and 1 points. Getting the same text back
// therefore also shows that neither parseList nor formatList sorts; ranking is a separate step.
TEST(ListLine, ReadsEveryFieldAndWritesItBack)
{
    const std::string text = header + "1000000\t1000000000.000000\t1000\t9999-12-31T23:59:59Z\tZoe\n" +
                             "0\t0.000000\t3\t1970-01-01T00:00:00Z\t\n" +
                             "9996\t0.000353\t10\t2026-12-31T07:45:19Z\ta\\tb \xe6\xbc\xa2\n" +
                             "1\t0.500000\t3\t2028-02-29T12:34:56Z\tLeap\n";
    const highscore::ParsedList list = highscore::parseList(text);
    EXPECT_TRUE(list.isList);
    EXPECT_TRUE(list.kept.empty());
    // Stops the test here on a wrong count, since the indexing below would otherwise run past the
    // end of the vector.
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].points, 1000000u);
    EXPECT_EQ(list.entries[0].seconds, 1e9);
    EXPECT_EQ(list.entries[0].count, 1000u);
    // Dates are held as seconds since 1970 in UTC. This one is the last second of the year 9999,
    // far beyond 32 bits.
    EXPECT_EQ(list.entries[0].date, 253402300799);
    EXPECT_EQ(list.entries[1].name, "");
    EXPECT_EQ(list.entries[2].seconds, 0.000353);
    EXPECT_EQ(list.entries[2].date, 1798703119);
    // The name holds a backslash and the letter t, two characters that stay as they are; only real
    // tabs separate fields.
    EXPECT_EQ(list.entries[2].name, "a\\tb \xe6\xbc\xa2");
    EXPECT_EQ(list.entries[3].date, 1835440496);
    EXPECT_EQ(highscore::formatList(list.entries), text);
    EXPECT_EQ(highscore::formatList({}), header);
}

TEST(ListLine, ReadsWhatEarlierBuildsAndEditorsLeft)
{
    for (const cases::ListFileCase &c : cases::listFileCases()) {
        // A missing file is no text; the game's test meets that case.
        if (!c.text) {
            continue;
        }
        SCOPED_TRACE(c.label);
        const highscore::ParsedList list = highscore::parseList(*c.text);
        EXPECT_TRUE(list.isList);
        // Nothing may land among the kept lines here: a line that did would be missing from the
        // ranking although the file still held it.
        EXPECT_EQ(list.kept, std::vector<std::string>{});
        EXPECT_EQ(names(list.entries), c.names);
    }
}

TEST(ListLine, IsNoListWithoutTheHeaderOfThisVersion)
{
    // The header must be the very first line and match exactly: another number, a trailing blank
    // or an empty line ahead of it is enough to refuse the text.
    const std::vector<std::string> texts = {
        "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n",
        "Einkaufsliste\nMilch\n",
        "duplicateGame highscores 3\n5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n",
        "duplicateGame highscores 2 \n",
        "\n" + header,
    };
    for (const std::string &text : texts) {
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_FALSE(list.isList) << text;
        EXPECT_TRUE(list.entries.empty()) << text;
        // A refused text leaves no trace in the result, so formatting that result would write a
        // bare header and lose the text. Callers have to look at isList before they write.
        EXPECT_EQ(list.kept, std::vector<std::string>{}) << text;
    }
}

TEST(ListLine, KeepsLinesNoGameCouldHaveWritten)
{
    for (const cases::UnreadableLine &c : cases::unreadableLines()) {
        // A readable line goes first, so that the single entry expected below shows that a bad
        // line does not cost its neighbour.
        std::string text = header;
        text.append(cases::readableLine).append("\n").append(c.line).append("\n");
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_EQ(list.entries.size(), 1u) << c.label;
        EXPECT_EQ(list.kept, std::vector<std::string>{c.line + "\n"}) << c.label;
    }
}

TEST(ListLine, KeepsEveryOtherLineByteForByte)
{
    for (const cases::KeptLinesCase &c : cases::keptLinesCases()) {
        SCOPED_TRACE(c.label);
        const highscore::ParsedList list = highscore::parseList(header + c.body);
        EXPECT_TRUE(list.isList);
        EXPECT_EQ(names(list.entries), c.names);
        EXPECT_EQ(list.kept, c.kept);
        // Written and read again, the list is the same, and so is its text.
        const std::string written = highscore::formatList(list.entries, list.kept);
        const highscore::ParsedList reread = highscore::parseList(written);
        EXPECT_TRUE(reread.isList);
        EXPECT_EQ(names(reread.entries), c.names);
        EXPECT_EQ(reread.kept, c.kept);
        // Compared with the first written text, not with the input: writing moves entries ahead of
        // kept lines, so the first pass may reorder the file, and only from then on is the text
        // stable.
        EXPECT_EQ(highscore::formatList(reread.entries, reread.kept), written);
    }
}

TEST(ListLine, WritesKeptLinesBehindTheEntries)
{
    const std::vector<Entry> entries = {{9, 0.25, 3, 0, "Zoe"}, {5, 1.0, 10, 1798693200, "A"}};
    // The length 4 is needed because the literal starts with a NUL byte, at which the constructor
    // without a length would stop, giving an empty string.
    const std::vector<std::string> kept = {"z\r\n", std::string("\0\t\xff\n", 4), "a\n"};
    EXPECT_EQ(highscore::formatList(entries, kept), header + "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n" +
                                                        "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "z\r\n" +
                                                        std::string("\0\t\xff\n", 4) + "a\n");
    EXPECT_EQ(highscore::formatList({}, {"x\n"}), header + "x\n");

    // Ranking the entries anew moves no kept line: they stay behind the
    // entries, in file order.
    const std::string text = header + "a\n" + "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "b\r\n" +
                             "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n";
    highscore::ParsedList list = highscore::parseList(text);
    // Only the entries are passed, so Zoe's 9 points move ahead of A's 5 while the kept lines
    // cannot change.
    highscore::rankEntries(list.entries);
    EXPECT_EQ(highscore::formatList(list.entries, list.kept), header + "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n" +
                                                                  "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "a\n" +
                                                                  "b\r\n");
}

TEST(ListLine, StoresSecondsAsTheFileHoldsThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // NaN and negative times become 0, anything above 1e9 becomes 1e9, and the rest is rounded to
    // the six decimals of the file, so 1.23456789 turns into 1.234568.
    const std::vector<std::pair<double, double>> cases = {
        {0, 0}, {-1, 0}, {std::nan(""), 0}, {inf, 1e9}, {1e300, 1e9}, {1.23456789, 1.234568},
    };
    for (const auto &[given, stored] : cases) {
        EXPECT_EQ(highscore::storedSeconds(given), stored) << given;
    }
}
