// Feeds arbitrary bytes to the highscore file reader. Every entry it hands
// out is one that a game could have scored, and what it accepts survives
// being written: the list formatted from the parsed entries reads back to
// the same entries with nothing skipped, and writing it again gives the
// same text.

#include "list.h"
#include "player_name.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const highscore::ParsedList parsed = highscore::parseList(text);
    require(parsed.isList || (parsed.entries.empty() && parsed.skipped == 0), "a text that is no list has entries");
    require(!(parsed.isList && parsed.formerVersion), "a list of the former version is read");
    for (const highscore::Entry &entry : parsed.entries) {
        requireValid(entry);
    }
    const std::string written = highscore::formatList(parsed.entries);
    const highscore::ParsedList reread = highscore::parseList(written);
    require(reread.isList && reread.skipped == 0, "a written list has lines that do not parse");
    require(reread.entries.size() == parsed.entries.size(), "a written list reads back with another length");
    for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
        require(sameEntry(reread.entries[i], parsed.entries[i]), "a written entry reads back changed");
    }
    require(highscore::formatList(reread.entries) == written, "writing a list twice gives two texts");
    return 0;
}
