// The pure parts of the highscore list: names through the file format and
// onto the screen, the line parser, the points formula and the ranking.

#include "highscore_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using highscore::Entry;

namespace {

// A valid entry to vary; each test changes the fields it is about.
Entry sampleEntry(std::string name = "Anna")
{
    return Entry{1234, 2.5, 10, 1798693200, std::move(name)}; // 2026-12-31T05:00:00Z
}

// Whether text could reach a terminal without moving the cursor or
// starting an escape sequence: no C0 control, no DEL, no C1 control and no
// byte of invalid UTF-8.
bool isInert(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F ||
            (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            return false;
        }
    }
    // Valid UTF-8 comes back unchanged from an escape of its controls,
    // and there are none left to escape.
    return highscore::displayName(text) == text;
}

} // namespace

TEST(HighscoreName, EscapesAndReadsBackAwkwardNames)
{
    struct Case {
        const char *label;
        std::string name;
        std::string stored; // as escapeName writes it
        std::string shown;  // as displayName writes it
    };
    const std::vector<Case> cases = {
        {"empty", "", "", ""},
        {"plain", "Anna", "Anna", "Anna"},
        {"backslash", "a\\b", "a\\\\b", "a\\b"},
        {"tab", "a\tb", "a\\tb", "a\\tb"},
        {"line feed", "a\nb", "a\\nb", "a\\nb"},
        {"carriage return", "a\rb", "a\\rb", "a\\rb"},
        {"escape sequences", "\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07", "\\x1b[2J\\x1b]0;x\\x07"},
        {"NUL and DEL", std::string("a\0\x7f", 3), "a\\x00\\x7f", "a\\x00\\x7f"},
        {"C1 controls", "\xc2\x80\xc2\x9b", "\\xc2\\x80\\xc2\\x9b", "\\xc2\\x80\\xc2\\x9b"},
        {"first printable above C1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        {"invalid bytes", "\xff\xfe", "\\xff\\xfe", "\\xff\\xfe"},
        {"lone continuation", "a\x80", "a\\x80", "a\\x80"},
        {"cut sequence", "\xe6\xbc", "\\xe6\\xbc", "\\xe6\\xbc"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"CJK", "\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97"},
        {"looks like an escape", "\\x41\\n", "\\\\x41\\\\n", "\\x41\\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highscore::escapeName(c.name), c.stored);
        EXPECT_EQ(highscore::displayName(c.name), c.shown);
        EXPECT_TRUE(isInert(c.stored));
        EXPECT_TRUE(isInert(c.shown));
        EXPECT_EQ(highscore::unescapeName(c.stored), c.name);

        const std::string line = highscore::formatLine(sampleEntry(c.name));
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto entry = highscore::parseLine(line);
        ASSERT_TRUE(entry.has_value()) << line;
        EXPECT_EQ(entry->name, c.name);
    }
}

TEST(HighscoreName, IsCutAtACharacterBoundary)
{
    struct Case {
        const char *label;
        std::string unit; // repeated to 200 bytes or just beyond
        std::size_t keptBytes;
    };
    const std::vector<Case> cases = {
        {"ASCII", "a", 64},
        {"two-byte", "\xc3\xa9", 64},
        {"three-byte", "\xe6\xbc\xa2", 63},
        {"four-byte", "\xf0\x9f\x98\x80", 64},
        {"one byte then four-byte", "a\xf0\x9f\x98\x80", 61},
        {"invalid bytes", "\xff", 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string name;
        while (name.size() < 200) {
            name += c.unit;
        }
        const std::string kept = highscore::truncateName(name);
        EXPECT_EQ(kept.size(), c.keptBytes);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        EXPECT_EQ(highscore::escapeName(kept).find("\\x"), c.unit == "\xff" ? 0 : std::string::npos)
            << "a character was split";
        const auto entry = highscore::parseLine(highscore::formatLine(sampleEntry(kept)));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, kept);
    }
    EXPECT_EQ(highscore::truncateName("short"), "short");
}

TEST(HighscoreLine, RoundTripsEveryField)
{
    const Entry entry{std::numeric_limits<std::uint32_t>::max(), highscore::maxSeconds,
                      std::numeric_limits<std::uint32_t>::max(), highscore::maxDate, "Zoe"};
    const std::string line = highscore::formatLine(entry);
    EXPECT_EQ(line, "4294967295\t1000000000.000000\t4294967295\t9999-12-31T23:59:59Z\tZoe");
    const auto back = highscore::parseLine(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->points, entry.points);
    EXPECT_EQ(back->seconds, entry.seconds);
    EXPECT_EQ(back->count, entry.count);
    EXPECT_EQ(back->date, entry.date);

    EXPECT_EQ(highscore::formatLine(Entry{0, 0, 0, 0, ""}), "0\t0.000000\t0\t1970-01-01T00:00:00Z\t");
    EXPECT_EQ(highscore::parseLine("0\t0.000000\t0\t1970-01-01T00:00:00Z\t")->name, "");
}

TEST(HighscoreLine, RejectsMalformedLines)
{
    const std::string good = "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna";
    ASSERT_TRUE(highscore::parseLine(good).has_value());
    const std::string longName(highscore::maxNameBytes + 1, 'a');
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"empty", ""},
        {"four fields", "1234\t2.500000\t10\t2026-12-31T05:00:00Z"},
        {"six fields", good + "\tmore"},
        {"empty points", "\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"negative points", "-1\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"points with sign", "+1\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
        {"points beyond 32 bits", "4294967296\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna"},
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
        {"count beyond 32 bits", "1234\t2.500000\t99999999999\t2026-12-31T05:00:00Z\tAnna"},
        {"epoch date", "1234\t2.500000\t10\t1798693200\tAnna"},
        {"month 13", "1234\t2.500000\t10\t2026-13-01T05:00:00Z\tAnna"},
        {"31 February", "1234\t2.500000\t10\t2026-02-31T05:00:00Z\tAnna"},
        {"one-digit day", "1234\t2.500000\t10\t2026-12-1T05:00:00Z\tAnna"},
        {"date without Z", "1234\t2.500000\t10\t2026-12-31T05:00:00\tAnna"},
        {"date before 1970", "1234\t2.500000\t10\t1969-12-31T23:59:59Z\tAnna"},
        {"unknown escape", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAn\\qna"},
        {"trailing backslash", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna\\"},
        {"cut hex escape", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna\\x4"},
        {"bad hex digits", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\\xzz"},
        {"upper-case hex", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\\x1B"},
        {"needless escape", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\\x41"},
        {"raw escape character", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\x1b[2J"},
        {"raw invalid UTF-8", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\xff"},
        {"carriage return of a CRLF file", good + "\r"},
        {"name too long", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t" + longName},
    };
    for (const auto &[label, line] : cases) {
        EXPECT_FALSE(highscore::parseLine(line).has_value()) << label;
    }
}

TEST(HighscoreList, SkipsWhatDoesNotParse)
{
    const std::string good = "5\t1.000000\t3\t2026-01-01T00:00:00Z\tA\n";
    struct Case {
        const char *label;
        std::string text;
        std::size_t entries;
        std::size_t skipped;
    };
    const std::vector<Case> cases = {
        {"empty file", "", 0, 0},
        {"header only", "duplicateGame highscores 1\n", 0, 0},
        {"last line without line end", "duplicateGame highscores 1\n" + good + good.substr(0, good.size() - 1), 2, 0},
        {"empty lines", "duplicateGame highscores 1\n\n" + good + "\n", 1, 0},
        {"garbage between entries", "duplicateGame highscores 1\n" + good + "junk\n\t\t\t\t\n" + good, 2, 2},
        {"no header", good + good, 0, 2},
        {"other version", "duplicateGame highscores 2\n" + good, 0, 2},
        {"header twice", "duplicateGame highscores 1\nduplicateGame highscores 1\n" + good, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const highscore::ParsedList list = highscore::parseList(c.text);
        EXPECT_EQ(list.entries.size(), c.entries);
        EXPECT_EQ(list.skipped, c.skipped);
    }

    const std::vector<Entry> entries = {sampleEntry("a\nb"), sampleEntry("\\")};
    const highscore::ParsedList back = highscore::parseList(highscore::formatList(entries));
    EXPECT_EQ(back.skipped, 0u);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].name, "a\nb");
    EXPECT_EQ(back.entries[1].name, "\\");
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
    };
    for (const Case &c : cases) {
        EXPECT_EQ(highscore::points(c.seconds, c.count), c.points) << c.seconds << " s, " << c.count;
    }
    // More numbers never earn less, more time never earns more.
    for (std::uint32_t count = 3; count < 1000; count += 97) {
        EXPECT_LE(highscore::points(2.0, count), highscore::points(2.0, count + 1));
        EXPECT_GE(highscore::points(2.0, count), highscore::points(2.5, count));
    }
}

TEST(HighscorePoints, StoredSecondsFitTheFile)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases = {
        {0, 0},
        {-1, 0},
        {std::nan(""), 0},
        {inf, highscore::maxSeconds},
        {1e300, highscore::maxSeconds},
        {1.23456789, 1.234568},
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
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const Entry &e : entries) {
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"best", "early", "late", "late too"}));

    // A tie with the new entry puts it behind the one already listed.
    EXPECT_EQ(highscore::mergeEntry(entries, entry(10, 5, "new")), 4u);
    EXPECT_EQ(highscore::mergeEntry(entries, entry(30, 99, "top")), 0u);
    EXPECT_EQ(entries[5].name, "new");

    std::vector<Entry> full;
    for (std::uint32_t i = 0; i < 15; ++i) {
        full.push_back(entry(100 + i, 0, "x"));
    }
    highscore::rankEntries(full);
    ASSERT_EQ(full.size(), highscore::listSize);
    EXPECT_EQ(full.front().points, 114u);
    EXPECT_EQ(full.back().points, 105u);
    EXPECT_EQ(highscore::mergeEntry(full, entry(105, 0, "tie at the end")), std::nullopt);
    EXPECT_EQ(highscore::mergeEntry(full, entry(106, 0, "last place")), 9u);
    EXPECT_EQ(full.size(), highscore::listSize);
    EXPECT_EQ(full.back().name, "last place");
    EXPECT_EQ(highscore::mergeEntry(full, entry(1000, 0, "first")), 0u);
    EXPECT_EQ(full.size(), highscore::listSize);

    std::vector<Entry> empty;
    EXPECT_EQ(highscore::mergeEntry(empty, entry(0, 0, "alone")), 0u);
}

TEST(HighscoreDisplay, MeasuresTerminalColumns)
{
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"Anna", 4},
        {"\xe6\xbc\xa2\xe5\xad\x97", 4}, // two CJK ideographs
        {"e\xcc\x81", 1},                // e and a combining acute accent
        {"\xf0\x9f\x98\x80", 2},         // an emoji
        {"\xc3\xa9t\xc3\xa9", 3},        // precomposed accents
        {"\xff", 1},                     // invalid UTF-8
        {"\\x1b[2J", 7},                 // an escaped control as shown
    };
    for (const auto &[text, width] : cases) {
        EXPECT_EQ(highscore::displayWidth(text), width) << highscore::escapeName(text);
    }
}

TEST(HighscoreDate, FormatsAndParsesUtc)
{
    const std::vector<std::pair<std::int64_t, const char *>> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {1798693200, "2026-12-31T05:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {highscore::maxDate, "9999-12-31T23:59:59Z"},
    };
    for (const auto &[date, text] : cases) {
        EXPECT_EQ(highscore::formatDate(date), text);
        EXPECT_EQ(highscore::parseDate(text), date) << text;
    }
}
