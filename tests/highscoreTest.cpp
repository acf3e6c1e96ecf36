// The parts of the highscore list that need no file: names made safe and
// measured, the line format, the points formula, the ranking and the table.

#include "highscore.h"
#include "highscore_cases.h"
#include "highscore_file.h"
#include "highscore_line.h"
#include "highscore_table.h"
#include "player_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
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
using cases::repeated;
using cases::rightToLeftOverride;

// Reduces entries to their names in list order, so that one vector comparison checks which entries
// are there, how many, and in what order.
std::vector<std::string> names(const std::vector<Entry> &entries)
{
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const Entry &entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

// The names are measured with the C library's wcwidth, which knows the
// characters only in a UTF-8 locale, as the game's players have it.
class Utf8Locale : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body. A machine without the C.UTF-8
    // locale therefore reports this one failure rather than a string of wrong widths.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    // The locale belongs to the whole process. A program starts in "C", so setting it back keeps
    // the plain TEST cases independent of which fixture ran before them.
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

using PlayerName = Utf8Locale;
using PlayerNameWidth = Utf8Locale;

// The table's lines without their line feeds.
std::vector<std::string> tableLines(const std::vector<Entry> &entries, std::optional<std::size_t> fresh,
                                    highscore::Charset charset)
{
    const std::string text = highscore::tableText(entries, fresh, charset);
    std::vector<std::string> lines;
    // The step is taken inside the body, since each line has its own length. Empty text gives no
    // lines, and two line feeds in a row give an empty one.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a last line without its line feed";
        lines.push_back(text.substr(start, end - start));
        // EXPECT_NE above does not stop the function, so a missing line feed has to be handled
        // here: npos + 1 wraps to 0 and would start the text over for ever. The unfinished line is
        // still returned, as substr clips its length to the text.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}
// The table shows dates in the local time zone: here UTC, whatever the
// machine's, so that the expected rows are the file's dates.
class HighscoreTable : public Utf8Locale {
protected:
    // The base's ASSERT returns only from the base's SetUp, so the zone is saved even when the
    // locale is missing. TearDown runs in that case too and relies on savedZone being filled.
    void SetUp() override
    {
        Utf8Locale::SetUp();
        const char *zone = std::getenv("TZ");
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        savedZone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
        // "UTC0" is a POSIX zone rule with its offset spelled out, so it needs no time zone
        // database on the machine. The last argument makes it replace a zone that is already set.
        setenv("TZ", "UTC0", 1);
        // The C library may keep the zone it read earlier, since localtime_r need not look at TZ
        // again. tzset makes the change take effect, here and after the restore in TearDown.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ must be unset again, not set to an empty string: unset means the system's
        // local time, while an empty value means UTC.
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        Utf8Locale::TearDown();
    }

private:
    // TZ as it was before the test; no value means that it was not set at all, which differs from
    // being set to an empty string.
    std::optional<std::string> savedZone;
};

// The columns a terminal gives a line of the tables tested here, counted
// apart from the code under test: ASCII takes one column a byte, and the
// few other characters these lines hold are listed with their widths. Any
// other character fails the test, as its width would need a rule of its own.
std::size_t drawnColumns(const std::string &line)
{
    const std::vector<std::pair<std::string, std::size_t>> known = {
        {"\xe2\x80\xa6", 1}, // U+2026 HORIZONTAL ELLIPSIS
        {"\xe6\xbc\xa2", 2}, // U+6F22, East Asian Wide
        {"\xcc\x81", 0},     // U+0301 COMBINING ACUTE ACCENT
    };
    std::size_t columns = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        // The cast matters where char is signed: there a byte such as 0xe2 is negative and would
        // pass for ASCII.
        if (static_cast<unsigned char>(line[pos]) < 0x80) {
            ++columns;
            ++pos;
            continue;
        }
        const auto character = std::find_if(known.begin(), known.end(), [&](const auto &entry) {
            // compare clips its range at the end of the line, so a character cut off in the middle
            // of its bytes matches no entry and ends up as a failure below.
            return line.compare(pos, entry.first.size(), entry.first) == 0;
        });
        if (character == known.end()) {
            ADD_FAILURE() << "no width known for byte " << pos << " of " << line;
            // ADD_FAILURE lets the function go on, so it must return something. The largest value
            // also fails the comparisons with 80 columns, and returning ends a loop that would
            // otherwise never move past this byte.
            return std::numeric_limits<std::size_t>::max();
        }
        columns += character->second;
        pos += character->first.size();
    }
    return columns;
}

} // namespace

// Each case is followed through two stages: the given name is cleaned to what is stored, and the
// stored name is cut to what is shown. Cleaning must leave its own result alone, otherwise a name
// would change each time it passed through.
TEST_F(PlayerName, IsCleanedOfEverythingThatHidesOrBreaksText)
{
    for (const cases::NameCase &c : cases::nameCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highscore::cleanName(c.given), c.stored);
        EXPECT_EQ(highscore::cleanName(c.stored), c.stored) << "cleaning twice changed it";
        EXPECT_EQ(highscore::fitToColumns(c.stored, cases::shownColumns, highscore::Charset::utf8), c.shown);
    }
}

TEST_F(PlayerName, StoredNamesMayHoldWhatEarlierVersionsKept)
{
    EXPECT_TRUE(highscore::isStoredName("Anna"));
    // The two bytes after the letter encode U+0378, a code point with no character assigned. It is
    // accepted in a stored name, while the escape character, the invalid byte and the direction
    // override below are refused.
    EXPECT_TRUE(highscore::isStoredName("a\xcd\xb8"));
    EXPECT_FALSE(highscore::isStoredName("a\x1b[2J"));
    EXPECT_FALSE(highscore::isStoredName("\xff"));
    EXPECT_FALSE(highscore::isStoredName(rightToLeftOverride));
}

// Every row counts at least what tmux 3.3a, xterm, VTE and wcwidth draw,
// and at least what terminals that measure whole clusters draw.
TEST_F(PlayerNameWidth, IsAnUpperBoundOfEveryTerminalsWidth)
{
    using highscore::Charset;
    // columns is the width of the whole text, and the two last fields are the text fitted into six
    // columns. The mark of a cut counts against those six: one column for the UTF-8 ellipsis,
    // three for the ASCII dots. "Annikas" needs 7, so it keeps five letters in UTF-8 and three in
    // ASCII.
    struct Case {
        const char *label;
        std::string text;
        std::size_t columns;
        std::string utf8In6;
        std::string asciiIn6;
    };
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string raisedHand = "\xe2\x9c\x8b";      // U+270B, wide
    const std::string splayedHand = "\xf0\x9f\x96\x90"; // U+1F590, narrow to wcwidth
    const std::string darkSkin = "\xf0\x9f\x8f\xbe";    // U+1F3FE
    const std::string choseong = "\xe1\x84\x80";        // U+1100
    const std::string extensionH = "\xf0\xb1\x8d\x90";  // U+31350, wide since Unicode 15, unknown to glibc 2.36
    const std::string hexagram = "\xe4\xb7\x80";        // U+4DC0, 2 to glibc, 1 to utf8proc 2.8
    // In ASCII each character outside it becomes one question mark, so a text may be cut in one
    // set and fit in the other: "abcd", a wide character and "x" take 7 columns in UTF-8, but 6 in
    // ASCII. Cuts fall between clusters in both. The 21 jamo form a single cluster, so nothing of
    // them is kept beside the mark, whereas ten separate ideographs leave two in UTF-8 (2 * 2 + 1
    // = 5 columns) and three question marks in ASCII.
    const std::vector<Case> cases = {
        {"empty", "", 0, "", ""},
        {"fits exactly", "Annika", 6, "Annika", "Annika"},
        {"one too many", "Annikas", 7, "Annik" + ellipsis, "Ann..."},
        {"CJK takes two each", "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97", 8,
         "\xe6\xbc\xa2\xe5\xad\x97" + ellipsis, "????"},
        {"combining accent takes none",
         "e\xcc\x81"
         "e\xcc\x81",
         2,
         "e\xcc\x81"
         "e\xcc\x81",
         "e?e?"},
        {"ambiguous width takes one", "\xc3\xbc\xce\xb1\xd0\xb6\xe2\x80\xa6", 4, "\xc3\xbc\xce\xb1\xd0\xb6\xe2\x80\xa6",
         "????"},
        {"skin tone on a wide base", raisedHand + darkSkin, 4, raisedHand + darkSkin, "??"},
        {"skin tone on a narrow base", splayedHand + darkSkin, 4, splayedHand + darkSkin, "??"},
        {"Hangul leading jamo", choseong + choseong, 4, choseong + choseong, "??"},
        {"spacing combining mark",
         "a\xe0\xa4\x83"
         "b",
         3,
         "a\xe0\xa4\x83"
         "b",
         "a?b"},
        {"joined emoji on a narrow base", "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5", 4,
         "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5", "????"},
        {"emoji newer than the C library", "\xf0\x9f\xa9\xb6", 2, "\xf0\x9f\xa9\xb6", "?"},
        {"keycap", "1\xef\xb8\x8f\xe2\x83\xa3", 2, "1\xef\xb8\x8f\xe2\x83\xa3", "1??"},
        {"flag", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 4, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "??"},
        {"family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 6,
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", "?????"},
        {"cut keeps a letter with its accent",
         "abcde\xcc\x81"
         "fg",
         7, "abcde\xcc\x81" + ellipsis, "abc..."},
        {"wide character not split at the cut", "abcd\xe6\xbc\xa2x", 7, "abcd" + ellipsis, "abcd?x"},
        {"skin-toned emoji and blanks", repeated(raisedHand + darkSkin + " ", 3), 15,
         raisedHand + darkSkin + " " + ellipsis, "?? ..."},
        {"one cluster wider than the column", repeated(choseong, 21), 42, ellipsis, "..."},
        {"wide and newer than the C library", repeated(extensionH, 10), 20, repeated(extensionH, 2) + ellipsis,
         "???..."},
        {"wide to the C library, narrow to utf8proc", repeated(hexagram, 10), 20, repeated(hexagram, 2) + ellipsis,
         "???..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highscore::columns(c.text), c.columns);
        EXPECT_EQ(highscore::fitToColumns(c.text, 6, Charset::utf8), c.utf8In6);
        EXPECT_EQ(highscore::fitToColumns(c.text, 6, Charset::ascii), c.asciiIn6);
    }
}

TEST(HighscoreLine, ReadsEveryFieldAndWritesItBack)
{
    // The lines sit at the edges of what is accepted: the largest and smallest points, seconds and
    // count, the last and first second of the date range, an empty name and a leap day. Points are
    // not recomputed from the seconds: the first line pairs the top score for 1000 numbers with a
    // billion seconds and is still valid.
    const std::string text = header + "1000000\t1000000000.000000\t1000\t9999-12-31T23:59:59Z\tZoe\n" +
                             "0\t0.000000\t3\t1970-01-01T00:00:00Z\t\n" +
                             "9996\t0.000353\t10\t2026-12-31T07:45:19Z\ta\\tb \xe6\xbc\xa2\n" +
                             "1\t0.500000\t3\t2028-02-29T12:34:56Z\tLeap\n";
    const highscore::ParsedList list = highscore::parseList(text);
    EXPECT_TRUE(list.isList);
    EXPECT_EQ(list.skipped, 0u);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].points, 1000000u);
    EXPECT_EQ(list.entries[0].seconds, 1e9);
    EXPECT_EQ(list.entries[0].count, 1000u);
    EXPECT_EQ(list.entries[0].date, 253402300799);
    EXPECT_EQ(list.entries[1].name, "");
    // Exact equality is meant: the parser must return the double nearest to the decimal text,
    // which is what the compiler makes of the same literal.
    EXPECT_EQ(list.entries[2].seconds, 0.000353);
    EXPECT_EQ(list.entries[2].date, 1798703119);
    // The file holds a backslash and the letter t, not a tab. Reading must not turn them into one,
    // which would also split the line into six fields when it is written again.
    EXPECT_EQ(list.entries[2].name, "a\\tb \xe6\xbc\xa2");
    EXPECT_EQ(list.entries[3].date, 1835440496);
    // Comparing whole texts shows that nothing is lost on the way: six decimals are written again,
    // and the empty name still has the tab before it.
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
        EXPECT_EQ(list.skipped, 0u);
        // The comparison covers the order too: parsing hands the entries over in the order the
        // case lists.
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
    };
    // The two flags are separate answers. Text may be no list and not a former one either, as with
    // another number, a blank after the header or an empty line before it. The former header is
    // recognised even behind a byte order mark, yet its entries are neither read nor counted as
    // skipped.
    for (const auto &[text, former] : cases) {
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_FALSE(list.isList) << text;
        EXPECT_EQ(list.formerVersion, former) << text;
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.skipped, 0u);
    }
}

TEST(HighscoreLine, SkipsLinesNoGameCouldHaveWritten)
{
    const std::string good = "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna";
    const std::string reversedAnna = rightToLeftOverride + "Anna";
    // Most cases change one field of the good line, so that a single rule refuses it. Examples:
    // 4294967296 is 2^32, one more than 32 bits hold; 10001 is one more than 1000 * 10, the most
    // for ten numbers; 1798693200 is the very instant of the good line's date, refused for its
    // form alone.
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
    // The bad line stands behind a good one, so the counts show that it is dropped by itself: the
    // good entry stays, and exactly one line is reported as skipped.
    for (const auto &[label, line] : cases) {
        std::string text = header;
        text.append(good).append("\n").append(line).append("\n");
        const highscore::ParsedList list = highscore::parseList(text);
        EXPECT_EQ(list.entries.size(), 1u) << label;
        EXPECT_EQ(list.skipped, 1u) << label;
    }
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
    // The formula is 1000 * count / (1 + seconds), rounded: 3 numbers in 3 s give 3000 / 4 = 750.
    // NaN and negative times count as 0 s, and an infinite time gives 0 points. The largest count
    // at 0 s would give about 4.3 * 10^12, far beyond 32 bits, and must stop at the largest value
    // instead of wrapping.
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
    // The halves come in pairs with the double just below them: 3000 / 16 = 187.5 becomes 188,
    // while 187.49999999999997 becomes 187. The last cases test large quotients, where an added
    // 0.5 is itself rounded and could carry the sum to the next whole number.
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
    // The results are values that the line format can hold: no NaN, nothing negative, at most 1e9,
    // and six decimals, so 1.23456789 becomes 1.234568. An entry built from them equals the one
    // read back from the file.
    const std::vector<std::pair<double, double>> cases = {
        {0, 0}, {-1, 0}, {std::nan(""), 0}, {inf, 1e9}, {1e300, 1e9}, {1.23456789, 1.234568},
    };
    for (const auto &[given, stored] : cases) {
        EXPECT_EQ(highscore::storedSeconds(given), stored) << given;
    }
}

TEST(HighscoreRanking, OrdersByPointsThenDateThenFileOrder)
{
    // Seconds and count are the same in every entry, so the order can come only from points, date
    // and position. The points need not agree with the formula here.
    auto entry = [](std::uint32_t points, std::int64_t date, const char *name) {
        return Entry{points, 1.0, 3, date, name};
    };
    std::vector<Entry> entries = {entry(10, 5, "late"), entry(20, 9, "best"), entry(10, 1, "early"),
                                  entry(10, 5, "late too")};
    // The two entries with 10 points and date 5 are equal to the ranking, so the sort must be
    // stable to keep "late" before "late too".
    highscore::rankEntries(entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"best", "early", "late", "late too"}));

    // A tie with the new entry puts it behind the one already listed.
    EXPECT_EQ(highscore::mergeEntry(entries, entry(10, 5, "new")), 4u);
    EXPECT_EQ(highscore::mergeEntry(entries, entry(30, 99, "top")), 0u);
    // "new" went in at index 4, and "top" at index 0 then moved it down by one.
    EXPECT_EQ(entries[5].name, "new");

    std::vector<Entry> full;
    // Fifteen entries with 100 to 114 points, added in rising order: ranking has to reverse them
    // and also cut the list to ten, which leaves 114 down to 105.
    for (std::uint32_t i = 0; i < 15; ++i) {
        full.push_back(entry(100 + i, 0, "x"));
    }
    highscore::rankEntries(full);
    ASSERT_EQ(full.size(), 10u);
    EXPECT_EQ(full.front().points, 114u);
    EXPECT_EQ(full.back().points, 105u);
    // The newcomer ties with the last entry in points and date and so ranks behind it, in eleventh
    // place. No index is returned, and the list stays as it was.
    EXPECT_EQ(highscore::mergeEntry(full, entry(105, 0, "tie at the end")), std::nullopt);
    EXPECT_EQ(full.size(), 10u);
    // The listed 106 is at index 8, so the new one goes behind it to index 9 and pushes out the
    // 105. The next merge, at index 0, pushes out "last place" in turn.
    EXPECT_EQ(highscore::mergeEntry(full, entry(106, 0, "last place")), 9u);
    EXPECT_EQ(full.back().name, "last place");
    EXPECT_EQ(highscore::mergeEntry(full, entry(1000, 0, "first")), 0u);
    EXPECT_EQ(full.size(), 10u);

    std::vector<Entry> empty;
    // Zero points are no reason to leave an entry out while there is room.
    EXPECT_EQ(highscore::mergeEntry(empty, entry(0, 0, "alone")), 0u);
}

TEST_F(HighscoreTable, PutsTheNameLastAndMarksTheNewEntry)
{
    const std::vector<Entry> entries = {
        {1828, 1.734512, 5, 1798693200, "Alice"},
        {750, 3.0, 3, 1798693201, "\xe6\xbc\xa2\xe5\xad\x97"},
        {1, 0, 3, 0, ""},
    };
    // The marked entry is given by its index from 0, so 1 marks the row of place 2. The last row
    // has an empty name and must end right after the date, without trailing blanks.
    EXPECT_EQ(tableLines(entries, 1, highscore::Charset::utf8),
              (std::vector<std::string>{
                  " Platz  Punkte  Sekunden  Zahlen  Datum             Name",
                  "    1.    1828     1.735       5  31.12.2026 05:00  Alice",
                  "    2.     750     3.000       3  31.12.2026 05:00  \xe6\xbc\xa2\xe5\xad\x97 <- neu",
                  "    3.       1     0.000       3  01.01.1970 00:00",
              }));
    // Without a fresh entry no row carries the marker. The two wide characters become one question
    // mark each.
    EXPECT_EQ(tableLines(entries, std::nullopt, highscore::Charset::ascii),
              (std::vector<std::string>{
                  " Platz  Punkte  Sekunden  Zahlen  Datum             Name",
                  "    1.    1828     1.735       5  31.12.2026 05:00  Alice",
                  "    2.     750     3.000       3  31.12.2026 05:00  ??",
                  "    3.       1     0.000       3  01.01.1970 00:00",
              }));
}

TEST_F(HighscoreTable, WidestRowsFitEightyColumns)
{
    // The largest value of every field that a list can hold, and names
    // wider than what is left for them in narrow and in wide characters:
    // 18 columns, which the marker's 7 still leave on every row.
    const std::vector<Entry> entries = {
        {1000000, 1e9, 1000, 253402300799, std::string(64, 'W')},
        {999999, 99999.9994, 1000, 253402300799, repeated("\xe6\xbc\xa2", 21)},
        {1, 0, 3, 0, "e\xcc\x81" + std::string(20, 'x')},
    };
    // The columns for points and seconds widen to their largest value, header included. A billion
    // seconds is shown without decimals, which keeps it to ten characters. Names get 55 columns
    // less than 80, minus 7 for the marker: 18. The wide name keeps 8 characters, 16 columns plus
    // the ellipsis; a ninth would make it 19. The accent takes no column, so the last name keeps
    // 17 letters.
    const std::vector<std::string> expected = {
        " Platz   Punkte    Sekunden  Zahlen  Datum             Name",
        "    1.  1000000  1000000000    1000  31.12.9999 23:59  WWWWWWWWWWWWWWWWW\xe2\x80\xa6 <- neu",
        "    2.   999999   99999.999    1000  31.12.9999 23:59  " + repeated("\xe6\xbc\xa2", 8) + "\xe2\x80\xa6",
        "    3.        1       0.000       3  01.01.1970 00:00  e\xcc\x81xxxxxxxxxxxxxxxx\xe2\x80\xa6",
    };
    EXPECT_EQ(tableLines(entries, 0, highscore::Charset::utf8), expected);
    // The three dots take two columns more than the ellipsis, so 15 characters of a name remain
    // instead of 17. The accent now needs a column of its own as a question mark.
    const std::vector<std::string> ascii = tableLines(entries, 0, highscore::Charset::ascii);
    ASSERT_EQ(ascii.size(), 4u);
    EXPECT_EQ(ascii[1], "    1.  1000000  1000000000    1000  31.12.9999 23:59  WWWWWWWWWWWWWWW... <- neu");
    EXPECT_EQ(ascii[2], "    2.   999999   99999.999    1000  31.12.9999 23:59  ???????????????...");
    EXPECT_EQ(ascii[3], "    3.        1       0.000       3  01.01.1970 00:00  e?xxxxxxxxxxxxx...");
    // The marked row of the longest name takes all 80 columns, in either
    // character set, and no row takes more.
    EXPECT_EQ(drawnColumns(expected[1]), 80u);
    EXPECT_EQ(drawnColumns(ascii[1]), 80u);
    for (const std::string &line : expected) {
        EXPECT_LE(drawnColumns(line), 80u) << line;
    }
    for (const std::string &line : ascii) {
        EXPECT_LE(drawnColumns(line), 80u) << line;
    }
}

TEST(HighscoreFile, AnUpdateIsUsedOnce)
{
    // A second commit would replace the list while the lock is held on the
    // file it replaced; a copy of a list read only in part would keep less
    // than the list held. Both are refused, and so is a copy after commit.
    std::string pattern = (std::filesystem::temp_directory_path() / "highscoreFileXXXXXX").string();
    // mkdtemp writes the name it chose over the X characters, so it needs the string's own buffer,
    // and the path is taken from pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string name = (dir / "liste").string();
    highscore::Failure failure;
    // The list does not exist yet: an update can begin on a missing file, and its first commit
    // makes it.
    std::optional<highscore::Update> update = highscore::Update::begin(name, 1024, std::chrono::milliseconds(100),
                                                                       failure);
    ASSERT_TRUE(update.has_value()) << failure.reason;
    EXPECT_TRUE(update->commit("erste\n", failure).has_value()) << failure.reason;
    EXPECT_FALSE(update->commit("zweite\n", failure).has_value());
    EXPECT_FALSE(update->keepCopy(failure).has_value());
    // Ends the first update before another one begins on the same name, so that two are never live
    // at once here.
    update.reset();

    // The limit of 3 bytes is below the 6 of "erste" and its line feed, so the update begins with
    // the text "ers" and says that it was cut.
    std::optional<highscore::Update> cut = highscore::Update::begin(name, 3, std::chrono::milliseconds(100), failure);
    ASSERT_TRUE(cut.has_value()) << failure.reason;
    EXPECT_TRUE(cut->current().cut);
    EXPECT_EQ(cut->current().text, "ers");
    EXPECT_FALSE(cut->keepCopy(failure).has_value());
    cut.reset();

    // Both updates have ended by now, so the directory must hold the list alone: no temporary file
    // and no copy from the refused calls.
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"liste"});
    std::string text;
    if (std::FILE *file = std::fopen(name.c_str(), "r")) {
        char buffer[64];
        // The buffer has no terminating zero, so the length comes from what fread returned. If the
        // file cannot be opened, text stays empty and the comparison below fails.
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    EXPECT_EQ(text, "erste\n");
    std::filesystem::remove_all(dir);
}
