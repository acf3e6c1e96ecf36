// Feeds arbitrary bytes to the highscore file reader. Every entry it hands
// out is one that a game could have scored, and what it reads survives
// being written: the list formatted from the parsed entries and kept lines
// reads back to the same entries and the same kept lines, byte for byte,
// and writing it again gives the same text. No kept line shows in the
// table of the entries.

#include "list.h"
#include "player_name.h"
#include "table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "highscoreListFuzz: %s\n", what);
        std::abort();
    }
}

// What Entry promises of every entry the reader hands out.
void requireValid(const highscore::Entry &entry)
{
    require(entry.seconds >= 0 && entry.seconds <= highscore::maxSeconds, "seconds out of range");
    require(entry.count >= 3 && entry.count <= 1000, "count out of range");
    require(entry.points <= 1000 * entry.count, "more points than the count allows");
    require(entry.date >= 0 && entry.date <= highscore::maxDate, "date out of range");
    require(highscore::cleanName(entry.name) == entry.name, "a name that is not clean");
}

bool sameEntry(const highscore::Entry &a, const highscore::Entry &b)
{
    return a.points == b.points && a.seconds == b.seconds && a.count == b.count && a.date == b.date && a.name == b.name;
}

// Whether text holds only printable ASCII, blanks included.
bool printable(std::string_view text)
{
    for (const char c : text) {
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const highscore::ParsedList parsed = highscore::parseList(text);
    require(parsed.isList || (parsed.entries.empty() && parsed.kept.empty()), "a text that is no list has lines");
    for (const highscore::Entry &entry : parsed.entries) {
        requireValid(entry);
    }
    for (const std::string &line : parsed.kept) {
        require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
                "a kept line is not one line with its line end");
        require(line != "\n" && line != "\r\n", "an empty line is kept");
    }
    // The kept lines are the file's own, in its order: each stands in text
    // behind the one before, but for a line end added to the last line.
    std::size_t from = 0;
    for (const std::string &line : parsed.kept) {
        const std::string_view body(line.data(), line.size() - 1);
        std::size_t at = text.find(line, from);
        if (at == std::string_view::npos && &line == &parsed.kept.back() && text.ends_with(body)) {
            at = text.size() - body.size();
        }
        require(at != std::string_view::npos && at >= from, "a kept line is not in the file or out of its order");
        from = at + line.size();
    }
    const std::string written = highscore::formatList(parsed.entries, parsed.kept);
    const highscore::ParsedList reread = highscore::parseList(written);
    require(reread.isList, "a written list is no list");
    require(reread.entries.size() == parsed.entries.size(), "a written list reads back with another length");
    for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
        require(sameEntry(reread.entries[i], parsed.entries[i]), "a written entry reads back changed");
    }
    require(reread.kept == parsed.kept, "a written list reads back with other kept lines");
    require(highscore::formatList(reread.entries, reread.kept) == written, "writing a list twice gives two texts");

    // No kept line shows in the table. Only lines that hold a byte the
    // ASCII table never holds (a tab, another control character, a byte
    // outside ASCII) are looked for: a line of printable ASCII, however
    // long, may stand there by chance, as the header row of an empty list
    // " Platz  Punkte  Sekunden  Zahlen  Datum  Name" or the tail of a row
    // does.
    if (!parsed.kept.empty()) {
        const std::string table = highscore::tableText(parsed.entries, std::nullopt, highscore::Charset::ascii);
        for (const std::string &line : parsed.kept) {
            const std::string_view body(line.data(), line.size() - 1);
            if (!printable(body)) {
                require(table.find(body) == std::string::npos, "a kept line shows in the table");
            }
        }
    }
    return 0;
}
