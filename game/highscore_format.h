// highscore_format.h - the pure parts of the highscore list: the points
// formula, the ranking, the line format of the highscore file and the safe
// display of player names. Nothing here touches a file, a stream or any
// global state, so all of it can be tested and fuzzed on plain strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace highscore {

// One result on the list.
struct Entry {
    std::uint32_t points = 0;
    double seconds = 0;      // finite, from 0 to maxSeconds
    std::uint32_t count = 0; // how many numbers were shown
    std::int64_t date = 0;   // seconds since 1970-01-01T00:00:00Z, from 0 to maxDate
    std::string name;        // raw bytes, at most maxNameBytes; any byte value allowed
};

// The list keeps this many entries.
constexpr std::size_t listSize = 10;
// A name is cut to this many bytes, at a character boundary.
constexpr std::size_t maxNameBytes = 64;
// Largest time a line may hold (about 31 years); larger times are stored as this.
constexpr double maxSeconds = 1e9;
// 9999-12-31T23:59:59Z, the last moment with a four-digit year.
constexpr std::int64_t maxDate = 253402300799;
// First line of every highscore file: the format's name and version.
constexpr std::string_view fileHeader = "duplicateGame highscores 1";

// Points for finding the duplicate among count numbers in seconds:
// round(1000 * count / (1 + seconds)), at most UINT32_MAX. NaN and negative
// times count as 0 s, an infinite time earns 0 points. This function can't
// fail.
std::uint32_t points(double seconds, std::uint32_t count);

// The time as it is stored: NaN and negative times become 0, times above
// maxSeconds (infinity included) become maxSeconds, and the rest is rounded
// to the microseconds that a line holds.
double storedSeconds(double seconds);

// The longest prefix of name that has at most maxNameBytes bytes and does
// not split a UTF-8 sequence. A byte that belongs to no valid sequence
// counts as a character of its own.
std::string truncateName(std::string_view name);

// The name as the file stores it: printable UTF-8 stays as it is; backslash,
// tab, line feed and carriage return become \\, \t, \n and \r; every other
// C0 control, DEL, the bytes of a C1 control (U+0080 to U+009F) and every
// byte of invalid UTF-8 become \xHH with two lower-case hex digits. The
// result holds no control character and no invalid UTF-8.
std::string escapeName(std::string_view name);

// The inverse of escapeName for a text that escapeName could have made;
// nothing for any other text (an unknown or cut escape, a raw control
// byte, invalid UTF-8, \x for a byte that needs no escape, upper-case hex).
std::optional<std::string> unescapeName(std::string_view text);

// The name as the terminal may show it: like escapeName, except that a
// backslash stays as it is. The result can neither move the cursor nor
// start an escape sequence.
std::string displayName(std::string_view name);

// The columns a terminal gives text: a wide (East Asian) character takes 2,
// a combining one 0, any other 1. Uses wcwidth under the C.UTF-8 locale and
// counts one column per character when that locale is missing. Bytes that
// are not valid UTF-8 count one column each.
std::size_t displayWidth(std::string_view text);

// displayWidth for many texts: the locale is set up once, and is the
// calling thread's while the object lives.
class TerminalColumns {
public:
    TerminalColumns();
    ~TerminalColumns();
    TerminalColumns(const TerminalColumns &) = delete;
    TerminalColumns &operator=(const TerminalColumns &) = delete;
    std::size_t width(std::string_view text) const;

private:
    locale_t locale_;   // C.UTF-8, or nullptr where the system lacks it
    locale_t previous_; // the thread's locale before
};

// date as ISO 8601 in UTC, "2026-12-31T05:00:00Z"; date must lie in
// [0, maxDate].
std::string formatDate(std::int64_t date);

// The inverse of formatDate; nothing for any text that formatDate would not
// have written.
std::optional<std::int64_t> parseDate(std::string_view text);

// One line of the file, without its line end: points, seconds with six
// decimals, count, date and the escaped name, separated by tabs. The entry
// must hold what Entry promises (a name of at most maxNameBytes and so on).
std::string formatLine(const Entry &entry);

// The entry of one line (without its line end); nothing when the line has
// not exactly five fields or one of them is not in the form formatLine
// writes or is out of range.
std::optional<Entry> parseLine(std::string_view line);

// What a whole file holds.
struct ParsedList {
    std::vector<Entry> entries; // in file order
    std::size_t skipped = 0;    // lines that did not parse
};

// Reads the text of a highscore file: the header line, then one entry per
// line. A last line without a line end counts; empty lines are ignored.
// A text whose first line is not the header is not taken as a highscore
// file at all: every non-empty line of it counts as skipped.
ParsedList parseList(std::string_view text);

// The text of a highscore file holding entries in their order.
std::string formatList(const std::vector<Entry> &entries);

// Whether a ranks above b: more points first, and among equal points the
// earlier date.
bool ranksBefore(const Entry &a, const Entry &b);

// Sorts entries by rank, keeping the given order among entries that tie
// on points and date, and keeps the best listSize.
void rankEntries(std::vector<Entry> &entries);

// Puts entry into the ranked list entries behind every entry that ties with
// it, and keeps the best listSize. Returns entry's position when it made
// the list, nothing when it did not.
std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry);

} // namespace highscore
