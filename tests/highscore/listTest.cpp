// The highscore list without a file: the line format, the points formula,
// the ranking and the merging of an entry.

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
using cases::oldHeader;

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

TEST(HighscoreLine, ReadsEveryFieldAndWritesItBack)
{
    const std::string text = header + "1000000\t1000000000.000000\t1000\t9999-12-31T23:59:59Z\tZoe\n" +
                             "0\t0.000000\t3\t1970-01-01T00:00:00Z\t\n" +
                             "9996\t0.000353\t10\t2026-12-31T07:45:19Z\ta\\tb \xe6\xbc\xa2\n" +
                             "1\t0.500000\t3\t2028-02-29T12:34:56Z\tLeap\n";
    const highscore::ParsedList list = highscore::parseList(text);
    EXPECT_TRUE(list.isList);
    EXPECT_TRUE(list.kept.empty());
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].points, 1000000u);
    EXPECT_EQ(list.entries[0].seconds, 1e9);
    EXPECT_EQ(list.entries[0].count, 1000u);
    EXPECT_EQ(list.entries[0].date, 253402300799);
    EXPECT_EQ(list.entries[1].name, "");
    EXPECT_EQ(list.entries[2].seconds, 0.000353);
    EXPECT_EQ(list.entries[2].date, 1798703119);
    EXPECT_EQ(list.entries[2].name, "a\\tb \xe6\xbc\xa2");
    EXPECT_EQ(list.entries[3].date, 1835440496);
    EXPECT_EQ(highscore::formatList(list.entries), text);
    EXPECT_EQ(highscore::formatList({}), header);
}

TEST(HighscoreLine, ReadsWhatEarlierBuildsAndEditorsLeft)
{
    for (const cases::ListFileCase &c : cases::listFileCases()) {
        // A missing file is no text; the game's test meets that case.
        if (!c.text) {
            continue;
        }
        SCOPED_TRACE(c.label);
        const highscore::ParsedList list = highscore::parseList(*c.text);
        EXPECT_TRUE(list.isList);
        EXPECT_EQ(list.kept, std::vector<std::string>{});
        EXPECT_EQ(names(list.entries), c.names);
    }
}

TEST(HighscoreLine, IsNoListWithoutTheHeaderOfThisVersion)
{
    // A list of the former version is recognised, and not read.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n", false},
        {"Einkaufsliste\nMilch\n", false},
        {"duplicateGame highscores 3\n", false},
        {"duplicateGame highscores 2 \n", false},
        {"\n" + header, false},
        {oldHeader + "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n", true},
        {"\xef\xbb\xbf" + oldHeader, true},
        {oldHeader + "garbage\n", true},
    };
    for (const auto &[text, former] : cases) {
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_FALSE(list.isList) << text;
        EXPECT_EQ(list.formerVersion, former) << text;
        EXPECT_TRUE(list.entries.empty()) << text;
        EXPECT_EQ(list.kept, std::vector<std::string>{}) << text;
    }
}

TEST(HighscoreLine, KeepsLinesNoGameCouldHaveWritten)
{
    for (const cases::UnreadableLine &c : cases::unreadableLines()) {
        std::string text = header;
        text.append(cases::readableLine).append("\n").append(c.line).append("\n");
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_EQ(list.entries.size(), 1u) << c.label;
        EXPECT_EQ(list.kept, std::vector<std::string>{c.line + "\n"}) << c.label;
    }
}

TEST(HighscoreLine, KeepsEveryOtherLineByteForByte)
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
        EXPECT_EQ(highscore::formatList(reread.entries, reread.kept), written);
    }
}

TEST(HighscoreLine, WritesKeptLinesBehindTheEntries)
{
    const std::vector<Entry> entries = {{9, 0.25, 3, 0, "Zoe"}, {5, 1.0, 10, 1798693200, "A"}};
    const std::vector<std::string> kept = {"z\r\n", std::string("\0\t\xff\n", 4), "a\n"};
    EXPECT_EQ(highscore::formatList(entries, kept), header + "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n" +
                                                        "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "z\r\n" +
                                                        std::string("\0\t\xff\n", 4) + "a\n");
    EXPECT_EQ(highscore::formatList({}, {"x\n"}), header + "x\n");

    // A save ranks the entries anew: the kept lines stay where they are.
    const std::string text = header + "a\n" + "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "b\r\n" +
                             "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n";
    highscore::ParsedList list = highscore::parseList(text);
    highscore::rankEntries(list.entries);
    EXPECT_EQ(highscore::formatList(list.entries, list.kept), header + "9\t0.250000\t3\t1970-01-01T00:00:00Z\tZoe\n" +
                                                                  "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n" + "a\n" +
                                                                  "b\r\n");
}

TEST(HighscorePoints, StayInRangeForAnyInput)
{
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        std::uint32_t count;
        std::uint32_t points;
    };
    const std::vector<Case> cases = {
        {0, 10, 10000},          {1, 10, 5000},    {3, 3, 750},         {nan, 10, 10000},    {-5, 10, 10000},
        {-inf, 10, 10000},       {inf, 10, 0},     {inf, most, 0},      {0, 0, 0},           {0, most, most},
        {1e-300, 1000, 1000000}, {1e300, most, 0}, {0.001, most, most}, {0.5, 1000, 666667}, {1e9, most, 4295},
        {0.333, 10, 7502},       {0.5, 10, 6667},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(highscore::points(c.seconds, c.count), c.points) << c.seconds << " s, " << c.count;
    }
}

TEST(HighscorePoints, RoundHalfAwayFromZero)
{
    // 1 + seconds a power of two divides exactly: 3000 / 16 is 187.5. The
    // seconds just above give the largest double below the half, which
    // must round down; adding 0.5 and cutting would round 0.49999999999999994
    // up. Rounding half to even would give 2 for 2.5 and 312 for 312.5.
    struct Case {
        double seconds;
        std::uint32_t count;
        double quotient; // 1000 * count / (1 + seconds), as a double gives it
        std::uint32_t points;
    };
    const std::vector<Case> cases = {
        {1999, 1, 0.5, 1},
        {1999.0000000000002, 1, 0.49999999999999994, 0},
        {1999, 5, 2.5, 3},
        {15, 3, 187.5, 188},
        {15.000000000000004, 3, 187.49999999999997, 187},
        {15, 5, 312.5, 313},
        {15.000000000000004, 5, 312.49999999999994, 312},
        {15.000128001024008, 1000, 62499.49999999999, 62499},
        {34788.23526518564, std::numeric_limits<std::uint32_t>::max(), 123456789.49999999, 123456789},
    };
    for (const Case &c : cases) {
        // The case is what it says: the quotient lies where it should.
        ASSERT_EQ(1000.0 * c.count / (1.0 + c.seconds), c.quotient) << c.seconds << " s, " << c.count;
        EXPECT_EQ(highscore::points(c.seconds, c.count), c.points) << c.seconds << " s, " << c.count;
    }
}

TEST(HighscorePoints, StoredSecondsFitTheFile)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases = {
        {0, 0}, {-1, 0}, {std::nan(""), 0}, {inf, 1e9}, {1e300, 1e9}, {1.23456789, 1.234568},
    };
    for (const auto &[given, stored] : cases) {
        EXPECT_EQ(highscore::storedSeconds(given), stored) << given;
    }
}

TEST(HighscoreRanking, OrdersByPointsThenDateThenFileOrder)
{
    auto entry = [](std::uint32_t points, std::int64_t date, const char *name) {
        return Entry{points, 1.0, 3, date, name};
    };
    std::vector<Entry> entries = {entry(10, 5, "late"), entry(20, 9, "best"), entry(10, 1, "early"),
                                  entry(10, 5, "late too")};
    highscore::rankEntries(entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"best", "early", "late", "late too"}));

    // A tie with the new entry puts it behind the one already listed.
    EXPECT_EQ(highscore::mergeEntry(entries, entry(10, 5, "new")), 4u);
    EXPECT_EQ(highscore::mergeEntry(entries, entry(30, 99, "top")), 0u);
    EXPECT_EQ(entries[5].name, "new");

    std::vector<Entry> full;
    for (std::uint32_t i = 0; i < 15; ++i) {
        full.push_back(entry(100 + i, 0, "x"));
    }
    highscore::rankEntries(full);
    ASSERT_EQ(full.size(), 10u);
    EXPECT_EQ(full.front().points, 114u);
    EXPECT_EQ(full.back().points, 105u);
    EXPECT_EQ(highscore::mergeEntry(full, entry(105, 0, "tie at the end")), std::nullopt);
    EXPECT_EQ(full.size(), 10u);
    EXPECT_EQ(highscore::mergeEntry(full, entry(106, 0, "last place")), 9u);
    EXPECT_EQ(full.back().name, "last place");
    EXPECT_EQ(highscore::mergeEntry(full, entry(1000, 0, "first")), 0u);
    EXPECT_EQ(full.size(), 10u);

    std::vector<Entry> empty;
    EXPECT_EQ(highscore::mergeEntry(empty, entry(0, 0, "alone")), 0u);
}
