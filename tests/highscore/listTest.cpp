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
using cases::oldHeader;
using cases::rightToLeftOverride;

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

TEST(ListLine, ReadsEveryFieldAndWritesItBack)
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
        EXPECT_EQ(list.kept, std::vector<std::string>{});
        EXPECT_EQ(names(list.entries), c.names);
    }
}

TEST(ListLine, IsNoListWithoutTheHeaderOfThisVersion)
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

TEST(ListLine, KeepsLinesNoGameCouldHaveWritten)
{
    const std::string good = "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna";
    const std::string reversedAnna = rightToLeftOverride + "Anna";
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"four fields", "1234\t2.500000\t10\t2026-12-31T05:00:00Z"},
        {"tab in the name", good + "\tmore"},
        {"empty points", "\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"negative points", "-1\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"points with sign", "+1\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"points beyond 32 bits", "4294967296\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"more points than the count allows", "10001\t0.000000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"fractional points", "12.5\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"blank before number", " 1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"NaN seconds", "1234\tnan\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"infinite seconds", "1234\tinf\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"negative seconds", "1234\t-2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"negative zero seconds", "1234\t-0.000000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"seconds with exponent", "1234\t2e3\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"seconds with three decimals", "1234\t2.500\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"seconds with seven decimals", "1234\t2.5000004\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"seconds with a leading zero", "1234\t02.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"points with a leading zero", "01234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"count with a leading zero", "1234\t2.500000\t010\t2026-12-31T05:00:00Z\tAnna"},
        {"seconds too large", "1234\t1000000000.000001\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"decimal comma", "1234\t2,500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"count below 3", "1234\t2.500000\t2\t2026-12-31T05:00:00Z\tAnna"},
        {"count above 1000", "1234\t2.500000\t1001\t2026-12-31T05:00:00Z\tAnna"},
        {"epoch date", "1234\t2.500000\t10\t1798693200\tAnna"},
        {"month 13", "1234\t2.500000\t10\t2026-13-01T05:00:00Z\tAnna"},
        {"31 February", "1234\t2.500000\t10\t2026-02-31T05:00:00Z\tAnna"},
        {"29 February of a common year", "1234\t2.500000\t10\t2027-02-29T05:00:00Z\tAnna"},
        {"hour 24", "1234\t2.500000\t10\t2026-12-31T24:00:00Z\tAnna"},
        {"leap second", "1234\t2.500000\t10\t2026-12-31T23:59:60Z\tAnna"},
        {"blank in the date", "1234\t2.500000\t10\t2026-12- 1T05:00:00Z\tAnna"},
        {"one-digit day", "1234\t2.500000\t10\t2026-12-1T05:00:00Z\tAnna"},
        {"date without Z", "1234\t2.500000\t10\t2026-12-31T05:00:00\tAnna"},
        {"date before 1970", "1234\t2.500000\t10\t1969-12-31T23:59:59Z\tAnna"},
        {"year 10000", "1234\t2.500000\t10\t10000-01-01T00:00:00Z\tAnna"},
        {"raw escape character", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\x1b[2J"},
        {"raw invalid UTF-8", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\xff"},
        {"raw right-to-left override", good.substr(0, good.size() - 4) + reversedAnna},
        {"name too long", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t" + std::string(65, 'a')},
    };
    for (const auto &[label, line] : cases) {
        std::string text = header;
        text.append(good).append("\n").append(line).append("\n");
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_EQ(list.entries.size(), 1u) << label;
        EXPECT_EQ(list.kept, std::vector<std::string>{line + "\n"}) << label;
    }
}

TEST(ListLine, KeepsEveryOtherLineByteForByte)
{
    const std::string a = "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA";
    const std::string b = "7\t1.000000\t10\t2026-12-31T05:00:00Z\tB";
    struct Case {
        const char *label;
        std::string body; // what follows the header
        std::vector<std::string> names;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"CR LF", "note\r\n", {}, {"note\r\n"}},
        {"only one CR is a line end's", "\r\r\n", {}, {"\r\r\n"}},
        {"damaged entry with CR LF",
         a + "\r\n" + "5\t1.000000\t10\t2026-12-31T05:00:00\tX\r\n",
         {"A"},
         {"5\t1.000000\t10\t2026-12-31T05:00:00\tX\r\n"}},
        {"tabs", "\ta\t\tb\t\n", {}, {"\ta\t\tb\t\n"}},
        {"blanks only", " \n", {}, {" \n"}},
        {"invalid UTF-8", "\xff\xfe\xc3\n", {}, {"\xff\xfe\xc3\n"}},
        {"escape sequence", "\x1b[2J\n", {}, {"\x1b[2J\n"}},
        {"NUL inside", std::string("a\0b\n", 4), {}, {std::string("a\0b\n", 4)}},
        {"entry with a NUL in its name", a + std::string("\0\n", 2), {}, {a + std::string("\0\n", 2)}},
        {"byte-order mark under the header", "\xef\xbb\xbfx\n", {}, {"\xef\xbb\xbfx\n"}},
        {"headers under the header",
         "duplicateGame highscores 2\nduplicateGame highscores 3\r\n",
         {},
         {"duplicateGame highscores 2\n", "duplicateGame highscores 3\r\n"}},
        {"last line without a line end", "last", {}, {"last\n"}},
        {"last line with CR only", "last\r", {}, {"last\r\n"}},
        {"empty lines go", "\n\r\n\nx\n\n\r\n", {}, {"x\n"}},
        {"file order among the entries", "c\n" + a + "\na\n" + b + "\nb", {"A", "B"}, {"c\n", "a\n", "b\n"}},
    };
    for (const Case &c : cases) {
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

TEST(ListLine, WritesKeptLinesBehindTheEntries)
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

TEST(ListLine, StoresSecondsAsTheFileHoldsThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases = {
        {0, 0}, {-1, 0}, {std::nan(""), 0}, {inf, 1e9}, {1e300, 1e9}, {1.23456789, 1.234568},
    };
    for (const auto &[given, stored] : cases) {
        EXPECT_EQ(highscore::storedSeconds(given), stored) << given;
    }
}
