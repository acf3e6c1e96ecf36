// The table's dates in the player's time zone, as the real game shows a
// prepared list, and the date of a new entry, which the file keeps in UTC.
// The zones are TZ strings of POSIX's own form, which need no time-zone
// data on the machine.

#include "game_driver.h"
#include "highscore_cases.h"
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace {

using cases::header;
const std::string tableHeader = " Platz  Punkte  Sekunden  Zahlen  Datum             Name";

// A line of the file: ten numbers in one second, with points and date.
std::string entryLine(unsigned int points, const std::string &date, const std::string &name)
{
    return cases::entryLine(points, "1.000000", 10, date, name);
}

struct Zone {
    const char *label;
    const char *tz;
    std::string list;              // the entries of highscores.txt
    std::vector<std::string> rows; // the table as the game shows it
};

TEST(LocalTime, EachDateIsShownInThePlayersZone)
{
    const std::string longName(30, 'W');
    const std::vector<Zone> zones = {
        {"three hours east, one date past midnight",
         "TZ=XST-3",
         entryLine(9, "2026-12-31T05:00:00Z", "Morgen") + entryLine(8, "2026-12-31T22:30:00Z", "Nacht"),
         {tableHeader, "    1.       9     1.000      10  31.12.2026 08:00  Morgen",
          "    2.       8     1.000      10  01.01.2027 01:30  Nacht"}},
        {"five hours west, dates before midnight",
         "TZ=YST+5",
         entryLine(9, "2026-12-31T05:00:00Z", "Mitternacht") + entryLine(8, "2027-01-01T03:59:00Z", "Silvester") +
             entryLine(7, "1970-01-01T00:00:00Z", "Anfang"),
         {tableHeader, "    1.       9     1.000      10  31.12.2026 00:00  Mitternacht",
          "    2.       8     1.000      10  31.12.2026 22:59  Silvester",
          "    3.       7     1.000      10  31.12.1969 19:00  Anfang"}},
        // Summer time from the last Sunday of March, 02:00, to the last of
        // October, 03:00: the hour from 02:00 to 03:00 on 25 October 2026
        // comes twice, and its two games show the same time.
        {"Central Europe, summer, winter and the repeated hour",
         "TZ=CET-1CEST,M3.5.0,M10.5.0/3",
         entryLine(9, "2026-07-15T12:00:00Z", "Sommer") + entryLine(8, "2026-01-15T12:00:00Z", "Winter") +
             entryLine(7, "2026-10-25T00:30:00Z", "Sommerzeit") + entryLine(6, "2026-10-25T01:30:00Z", "Winterzeit"),
         {tableHeader, "    1.       9     1.000      10  15.07.2026 14:00  Sommer",
          "    2.       8     1.000      10  15.01.2026 13:00  Winter",
          "    3.       7     1.000      10  25.10.2026 02:30  Sommerzeit",
          "    4.       6     1.000      10  25.10.2026 02:30  Winterzeit"}},
        // The file's last date is in the year 10000 east of UTC: the column
        // widens by one, and the names get one column less.
        {"the last date, east of UTC",
         "TZ=XST-3",
         entryLine(9, "9999-12-31T23:59:59Z", longName) + entryLine(8, "2026-12-31T05:00:00Z", "Kurz"),
         {" Platz  Punkte  Sekunden  Zahlen  Datum              Name",
          "    1.       9     1.000      10  01.01.10000 02:59  WWWWWWWWWWWWWWWWWWW\xe2\x80\xa6",
          "    2.       8     1.000      10  31.12.2026 08:00   Kurz"}},
        {"UTC",
         "TZ=UTC0",
         entryLine(9, "2026-12-31T05:00:00Z", "Morgen"),
         {tableHeader, "    1.       9     1.000      10  31.12.2026 05:00  Morgen"}},
    };
    for (const Zone &zone : zones) {
        SCOPED_TRACE(zone.label);
        TempDir dir;
        const std::string list = header + zone.list;
        writeFile(listIn(dir.path()), list);
        // 0 is never a puzzle value: the guess is wrong and nothing is saved.
        const ProcessResult result = runProcess(gamePath, {gamePath, "Gast"}, "3\n0\n", dir.path(), {zone.tz});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(tableRows(result.out), zone.rows) << result.out;
        EXPECT_EQ(readFile(listIn(dir.path())), list);
    }
}

// The date as the table shows it, "31.12.2026 08:00", of the moment when
// in a zone offset hours east of UTC.
std::string shownAt(std::time_t when, int offset)
{
    when += static_cast<std::time_t>(offset) * 3600;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &utc);
    return text;
}

// The same moment as the file writes it, "2026-12-31T05:00:00Z".
std::string storedAt(std::time_t when)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The current second on the clock that the game dates its entries by.
// time() reads a coarser clock, which may still show the second before.
std::time_t now()
{
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

TEST(LocalTime, TheFileKeepsUtc)
{
    TempDir dir;
    const std::time_t before = now();
    const ProcessResult result = playRight(dir.path(), "Osten", 3, {}, {"TZ=XST-3"});
    const std::time_t after = now();
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> stored = lines(readFile(listIn(dir.path())));
    ASSERT_EQ(stored.size(), 2u);
    std::smatch fields;
    const std::regex entry(R"(\d+\t\d+\.\d{6}\t3\t(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\tOsten)");
    ASSERT_TRUE(std::regex_match(stored[1], fields, entry)) << stored[1];
    // ISO dates of one length sort as they follow each other.
    EXPECT_GE(fields[1].str(), storedAt(before));
    EXPECT_LE(fields[1].str(), storedAt(after));
    const std::vector<std::string> rows = tableRows(result.out);
    ASSERT_EQ(rows.size(), 2u) << result.out;
    const std::string shown = rows[1].substr(34, 16);
    EXPECT_TRUE(shown == shownAt(before, 3) || shown == shownAt(after, 3)) << rows[1];
}

} // namespace
