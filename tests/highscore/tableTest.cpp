// The table as the player sees it: the columns, the marker of the new
// entry, and names fitted so that no row is wider than 80 columns.

#include "table.h"
#include "highscore_cases.h"
#include "list.h"
#include "utf8_locale.h"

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

using cases::repeated;

// The table's lines without their line feeds.
std::vector<std::string> tableLines(const std::vector<Entry> &entries, std::optional<std::size_t> fresh,
                                    highscore::Charset charset)
{
    const std::string text = highscore::tableText(entries, fresh, charset);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a last line without its line feed";
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}
// The table shows dates in the local time zone: here UTC, whatever the
// machine's, so that the expected rows are the file's dates.
class Table : public Utf8Locale {
protected:
    void SetUp() override
    {
        Utf8Locale::SetUp();
        const char *zone = std::getenv("TZ");
        savedZone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        Utf8Locale::TearDown();
    }

private:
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
        if (static_cast<unsigned char>(line[pos]) < 0x80) {
            ++columns;
            ++pos;
            continue;
        }
        const auto character = std::find_if(known.begin(), known.end(), [&](const auto &entry) {
            return line.compare(pos, entry.first.size(), entry.first) == 0;
        });
        if (character == known.end()) {
            ADD_FAILURE() << "no width known for byte " << pos << " of " << line;
            return std::numeric_limits<std::size_t>::max();
        }
        columns += character->second;
        pos += character->first.size();
    }
    return columns;
}

} // namespace

TEST_F(Table, PutsTheNameLastAndMarksTheNewEntry)
{
    const std::vector<Entry> entries = {
        {1828, 1.734512, 5, 1798693200, "Alice"},
        {750, 3.0, 3, 1798693201, "\xe6\xbc\xa2\xe5\xad\x97"},
        {1, 0, 3, 0, ""},
    };
    EXPECT_EQ(tableLines(entries, 1, highscore::Charset::utf8),
              (std::vector<std::string>{
                  " Platz  Punkte  Sekunden  Zahlen  Datum             Name",
                  "    1.    1828     1.735       5  31.12.2026 05:00  Alice",
                  "    2.     750     3.000       3  31.12.2026 05:00  \xe6\xbc\xa2\xe5\xad\x97 <- neu",
                  "    3.       1     0.000       3  01.01.1970 00:00",
              }));
    EXPECT_EQ(tableLines(entries, std::nullopt, highscore::Charset::ascii),
              (std::vector<std::string>{
                  " Platz  Punkte  Sekunden  Zahlen  Datum             Name",
                  "    1.    1828     1.735       5  31.12.2026 05:00  Alice",
                  "    2.     750     3.000       3  31.12.2026 05:00  ??",
                  "    3.       1     0.000       3  01.01.1970 00:00",
              }));
}

TEST_F(Table, WidestRowsFitEightyColumns)
{
    // The largest value of every field that a list can hold, and names
    // wider than what is left for them in narrow and in wide characters:
    // 18 columns, which the marker's 7 still leave on every row.
    const std::vector<Entry> entries = {
        {1000000, 1e9, 1000, 253402300799, std::string(64, 'W')},
        {999999, 99999.9994, 1000, 253402300799, repeated("\xe6\xbc\xa2", 21)},
        {1, 0, 3, 0, "e\xcc\x81" + std::string(20, 'x')},
    };
    const std::vector<std::string> expected = {
        " Platz   Punkte    Sekunden  Zahlen  Datum             Name",
        "    1.  1000000  1000000000    1000  31.12.9999 23:59  WWWWWWWWWWWWWWWWW\xe2\x80\xa6 <- neu",
        "    2.   999999   99999.999    1000  31.12.9999 23:59  " + repeated("\xe6\xbc\xa2", 8) + "\xe2\x80\xa6",
        "    3.        1       0.000       3  01.01.1970 00:00  e\xcc\x81xxxxxxxxxxxxxxxx\xe2\x80\xa6",
    };
    EXPECT_EQ(tableLines(entries, 0, highscore::Charset::utf8), expected);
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
