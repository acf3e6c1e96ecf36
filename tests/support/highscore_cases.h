// The tables of cases that the highscore list is tested on at more than
// one level, so that a case added here is met at each: the names by
// playerNameTest and through the real game, which takes the name as its
// argument (highscoreGameTest); the files by listTest, through the game,
// which reads highscores.txt from its directory, and by the manual page's
// recipe that mends a list (tests/manual/recipeTest.cpp); the unreadable
// and the kept lines by listTest and by that recipe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cases {

// U+FFFD, which stands for everything a clean name may not hold.
inline const std::string fffd = "\xef\xbf\xbd";
// U+2026, which ends a name cut to fit its column.
inline const std::string ellipsis = "\xe2\x80\xa6";
// U+202E, built from bytes, so that no literal holds it.
inline const std::string rightToLeftOverride{'\xe2', '\x80', '\xae'};
// The first line of a file of this version.
inline const std::string header = "duplicateGame highscores 2\n";

// A line of a highscore file from its fields, line feed included: the
// points, the seconds as the file writes them ("1.000000"), the count of
// numbers, the date in UTC ("2026-12-31T05:00:00Z") and the name.
inline std::string entryLine(unsigned long points, const std::string &seconds, unsigned int count,
                             const std::string &date, const std::string &name)
{
    return std::to_string(points) + "\t" + seconds + "\t" + std::to_string(count) + "\t" + date + "\t" + name + "\n";
}

// unit written count times.
inline std::string repeated(const std::string &unit, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// The columns that a table of one entry of ten numbers leaves its name
// beside the marker " <- neu": 80 less the 52 of the fields before it and
// the marker's 7.
constexpr std::size_t shownColumns = 21;

// A player's name as given, as the file stores it (cleaned), and as the
// table shows it in a UTF-8 locale within shownColumns.
struct NameCase {
    const char *label;
    std::string given;
    std::string stored;
    std::string shown;
};

inline std::vector<NameCase> nameCases()
{
    const std::string man = "\xf0\x9f\x91\xa8"; // U+1F468
    const std::string zwj = "\xe2\x80\x8d";     // U+200D
    const std::string euro = "\xe2\x82\xac";    // U+20AC, three bytes, one column
    const std::string han = "\xe6\xbc\xa2";     // U+6F22, two columns
    const std::string ji = "\xe5\xad\x97";      // U+5B57, two columns
    return {
        {"empty", "", "", ""},
        {"plain", "Anna", "Anna", "Anna"},
        {"backslash and t stay", "a\\tb", "a\\tb", "a\\tb"},
        {"printf format specifiers", "%n%s%x%p%99999999d%%", "%n%s%x%p%99999999d%%", "%n%s%x%p%99999999d%%"},
        // Controls.
        {"tab", "a\tb", "a" + fffd + "b", "a" + fffd + "b"},
        {"line feed and carriage return", "a\n\rb", "a" + fffd + fffd + "b", "a" + fffd + fffd + "b"},
        {"forged line", "x\n9999\t0.000000\t10\t2026-12-31T05:00:00Z\tFake",
         "x" + fffd + "9999" + fffd + "0.000000" + fffd + "10" + fffd + "2026-12-31T05:00:00Z" + fffd + "Fake",
         "x" + fffd + "9999" + fffd + "0.000000" + fffd + "10" + fffd + "2" + ellipsis},
        {"escape sequence", "\x1b[2J", fffd + "[2J", fffd + "[2J"},
        {"escape sequences with a title", "\x1b[2J\x1b]0;pwned\x07", fffd + "[2J" + fffd + "]0;pwned" + fffd,
         fffd + "[2J" + fffd + "]0;pwned" + fffd},
        {"NUL and DEL", std::string("a\0\x7f", 3), "a" + fffd + fffd, "a" + fffd + fffd},
        {"every C0 control and DEL",
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
         "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
         repeated(fffd, 21), repeated(fffd, 21)},
        {"C1 control CSI",
         "\xc2\x9b"
         "31m",
         fffd + "31m", fffd + "31m"},
        // What reorders or hides text.
        {"no-break space inside stays", "a\xc2\xa0\xc3\xa9", "a\xc2\xa0\xc3\xa9", "a\xc2\xa0\xc3\xa9"},
        {"right-to-left override", "Eve" + rightToLeftOverride + "321", "Eve" + fffd + "321", "Eve" + fffd + "321"},
        {"bidi isolates", "\xe2\x81\xa6x\xe2\x81\xa9", fffd + "x" + fffd, fffd + "x" + fffd},
        {"zero-width space",
         "a\xe2\x80\x8b"
         "b",
         "a" + fffd + "b", "a" + fffd + "b"},
        {"byte-order mark",
         "\xef\xbb\xbf"
         "Anna",
         fffd + "Anna", fffd + "Anna"},
        {"zero-width space and byte-order mark at the end", "Z\xe2\x80\x8b\xef\xbb\xbf", "Z" + fffd + fffd,
         "Z" + fffd + fffd},
        {"soft hyphen",
         "a\xc2\xad"
         "b",
         "a" + fffd + "b", "a" + fffd + "b"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a" + fffd + "b" + fffd, "a" + fffd + "b" + fffd},
        // Bytes that are no UTF-8: one U+FFFD each.
        {"invalid bytes", "\xff\xfe", fffd + fffd, fffd + fffd},
        {"cut sequence", "\xe6\xbc", fffd + fffd, fffd + fffd},
        {"overlong slash", "\xc0\xaf", fffd + fffd, fffd + fffd},
        {"surrogate", "\xed\xa0\x80", repeated(fffd, 3), repeated(fffd, 3)},
        {"above U+10FFFF", "\xf4\x90\x80\x80", repeated(fffd, 4), repeated(fffd, 4)},
        // Characters that stay, and the joiner only inside a picture.
        {"CJK and an accent with no precomposed form stay", han + "x\xcc\x81", han + "x\xcc\x81", han + "x\xcc\x81"},
        {"wide characters", repeated(han + ji, 3) + han, repeated(han + ji, 3) + han, repeated(han + ji, 3) + han},
        {"emoji joined by ZWJ stays", man + zwj + "\xf0\x9f\x91\xa9", man + zwj + "\xf0\x9f\x91\xa9",
         man + zwj + "\xf0\x9f\x91\xa9"},
        {"ZWJ after a skin tone stays", man + "\xf0\x9f\x8f\xbb" + zwj + "\xf0\x9f\x92\xbb",
         man + "\xf0\x9f\x8f\xbb" + zwj + "\xf0\x9f\x92\xbb", man + "\xf0\x9f\x8f\xbb" + zwj + "\xf0\x9f\x92\xbb"},
        {"ZWJ between letters", "a" + zwj + "b", "a" + fffd + "b", "a" + fffd + "b"},
        {"ZWJ at the end", man + zwj, man + fffd, man + fffd},
        // No agreed look.
        {"unassigned code point",
         "a\xcd\xb8"
         "b",
         "a" + fffd + "b", "a" + fffd + "b"},
        {"noncharacter", "\xef\xbf\xbf", fffd, fffd},
        {"unassigned plane 14 code point", "\xf3\xa0\x82\x80", fffd, fffd},
        // The 64 bytes that are stored, and the columns that are shown.
        {"ASCII cut at 64 bytes", std::string(200, 'a'), std::string(64, 'a'), std::string(20, 'a') + ellipsis},
        // Linux passes a single argument of at most MAX_ARG_STRLEN bytes,
        // its terminating NUL included.
        {"longest argument", std::string(128 * 1024 - 1, 'a'), std::string(64, 'a'), std::string(20, 'a') + ellipsis},
        {"three-byte characters cut at 63", repeated(euro, 30), repeated(euro, 21), repeated(euro, 21)},
        // 131071 bytes: 43690 euro signs and the first byte of another.
        {"longest argument, ending inside a character", repeated(euro, 43690) + "\xe2", repeated(euro, 21),
         repeated(euro, 21)},
        {"replacements count after cleaning", repeated("\x01", 30), repeated(fffd, 21), repeated(fffd, 21)},
        {"escape sequence cut at the limit", std::string(60, 'a') + "\x1b[31mred", std::string(60, 'a') + fffd + "[",
         std::string(20, 'a') + ellipsis},
        {"a joined picture goes whole or not at all", std::string(57, 'a') + man + zwj + "\xf0\x9f\x91\xa9",
         std::string(57, 'a') + man, std::string(20, 'a') + ellipsis},
        {"wider than the column", repeated(han + ji, 6), repeated(han + ji, 6), repeated(han + ji, 5) + ellipsis},
    };
}

// A highscore file as an earlier version or an editor left it, and the
// names of its entries as they are read, in file order. None of its lines
// is skipped.
struct ListFileCase {
    const char *label;
    std::optional<std::string> text; // none: no file
    std::vector<std::string> names;
};

inline std::vector<ListFileCase> listFileCases()
{
    const std::string line = "5\t1.000000\t10\t2026-12-31T05:00:00Z\t";
    return {
        {"missing file", std::nullopt, {}},
        {"empty file", "", {}},
        {"header without a line end", header.substr(0, header.size() - 1), {}},
        {"byte-order mark and CR LF",
         "\xef\xbb\xbf" + header.substr(0, header.size() - 1) + "\r\n" + line + "A\r\n",
         {"A"}},
        {"last line without a line end", header + line + "A\n" + line + "B", {"A", "B"}},
        {"empty lines", header + "\n\n" + line + "A\n\n", {"A"}},
        {"100,000 empty lines", header + std::string(100'000, '\n') + line + "A\n", {"A"}},
        {"unassigned code point that an earlier build kept, cleaned", header + line + "a\xcd\xb8\n", {"a" + fffd}},
        {"names that an earlier build neither composed nor trimmed, cleaned",
         header + line + "Zoe\xcc\x88\n" + line + " Anna \n",
         {"Zo\xc3\xab", "Anna"}},
    };
}

// An entry's line as the list unit's tests put it before each unreadable
// line, without its line feed.
inline const std::string readableLine = "1234\t2.500000\t10\t2026-12-31T05:00:00Z\tAnna";

// A line under the header that no game can have written, without its line
// feed, and what is wrong with it: each is kept in the list as it stands,
// never read as an entry.
struct UnreadableLine {
    const char *label;
    std::string line;
};

inline std::vector<UnreadableLine> unreadableLines()
{
    return {
        {"four fields", "1234\t2.500000\t10\t2026-12-31T05:00:00Z"},
        {"tab in the name", readableLine + "\tmore"},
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
        {"raw C1 control", readableLine.substr(0, readableLine.size() - 4) + "\xc2\x9b" + "31m"},
        {"raw invalid UTF-8", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\xff"},
        {"raw right-to-left override", readableLine.substr(0, readableLine.size() - 4) + rightToLeftOverride + "Anna"},
        {"name too long", "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t" + std::string(65, 'a')},
    };
}

// What may follow the header, and how it is read: the names of its entries
// and the lines kept as they stand, each ended by "\n", in file order.
struct KeptLinesCase {
    const char *label;
    std::string body;
    std::vector<std::string> names;
    std::vector<std::string> kept;
};

inline std::vector<KeptLinesCase> keptLinesCases()
{
    const std::string a = "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA";
    const std::string b = "7\t1.000000\t10\t2026-12-31T05:00:00Z\tB";
    return {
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
}

} // namespace cases
