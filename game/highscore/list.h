// list.h - the text of a highscore file: a header line that names
// the format and its version, then one entry per line.
//
//     duplicateGame highscores 2
//     1828<TAB>1.734512<TAB>5<TAB>2026-12-31T05:16:52Z<TAB>Alice
//
// The fields are an Entry's (rules.h): points, seconds with six decimals
// up to maxSeconds, count, date (UTC) up to maxDate and the name, which
// cleanName has made free of tabs and line ends.
//
// A line under the header that is no entry (an editor's note, a damaged
// entry, a line that a later version writes) is a kept line: formatList
// writes it again behind the entries, so a save loses no line that it
// could not read, and needs no copy of the old file. What a save does drop
// are empty lines and the entries that the list no longer holds (rules.h).
// A kept line may hold any bytes, escape sequences too: it is for writing
// back only, and nothing shows it.
#pragma once

#include "rules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace highscore {

// A list's file is never longer than this (1 MiB): a longer one is not
// read, so it cannot stall a game or fill its memory, and no longer one is
// written. Ten entries need about a kilobyte.
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

// Largest time a line may hold (about 31 years).
constexpr double maxSeconds = 1e9;
// 9999-12-31T23:59:59Z, the last moment with a four-digit year.
constexpr std::int64_t maxDate = 253402300799;

// What the text of a file holds.
struct ParsedList {
    bool isList = false;        // a list of this version, or an empty text
    std::vector<Entry> entries; // in file order
    // The lines under the header that are no entry, in file order, each
    // byte for byte as the file holds it and ended by "\n" (a "\r" before
    // it stays); only a last line without a line end has had its "\n"
    // added.
    std::vector<std::string> kept;
};

// Reads a file's text. A text of no bytes is an empty list. Any other
// text is a list only when its first line, after a byte-order mark if one
// is there, is the header; one that starts with an empty line is no list,
// and of no list nothing is read. Under the header, a line that is empty
// or only "\r" is passed over, and every other line is an entry or a kept
// line. CR LF line ends are taken, and a last line without a line end
// counts.
ParsedList parseList(std::string_view text);

// The text of a file in the current version: the header, entries in their
// order, then the kept lines as they are. parseList gives both back.
std::string formatList(const std::vector<Entry> &entries, const std::vector<std::string> &kept = {});

// The time as a line stores it: NaN and negative times become 0, times
// above maxSeconds become maxSeconds, and the rest is rounded to whole
// microseconds.
double storedSeconds(double seconds);

// A date as ISO 8601 in UTC takes this many characters.
constexpr std::size_t dateLength = 20;

// date as ISO 8601 in UTC, "2026-12-31T05:00:00Z"; date must lie in
// [0, maxDate]. Pure arithmetic: no time zone is looked up.
std::string formatDate(std::int64_t date);

// The same text written to the dateLength characters at text, without a
// terminating NUL.
void writeDate(std::int64_t date, char *text);

} // namespace highscore
