// Feeds arbitrary bytes to the highscore file reader. Whatever it accepts
// must be what the writer would have written: every line that parses is
// formatted back to the very same text, and the list formatted from the
// parsed entries reads back to the same entries with nothing skipped.

#include "highscore_format.h"

#include <algorithm>
#include <cmath>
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
    require(std::isfinite(entry.seconds) && entry.seconds >= 0 && entry.seconds <= highscore::maxSeconds,
            "seconds out of range");
    require(entry.date >= 0 && entry.date <= highscore::maxDate, "date out of range");
    require(entry.name.size() <= highscore::maxNameBytes, "name too long");
}

bool sameEntry(const highscore::Entry &a, const highscore::Entry &b)
{
    return a.points == b.points && a.seconds == b.seconds && a.count == b.count && a.date == b.date && a.name == b.name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // Line by line: only the one form formatLine writes is accepted.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (const auto entry = highscore::parseLine(line)) {
            requireValid(*entry);
            require(highscore::formatLine(*entry) == line, "a line parsed that formatLine would not write");
        }
        start = end + 1;
    }

    // The whole file: written again, it reads back unchanged.
    const highscore::ParsedList parsed = highscore::parseList(text);
    for (const highscore::Entry &entry : parsed.entries) {
        requireValid(entry);
    }
    const std::string written = highscore::formatList(parsed.entries);
    const highscore::ParsedList reread = highscore::parseList(written);
    require(reread.skipped == 0, "a written list has lines that do not parse");
    require(reread.entries.size() == parsed.entries.size(), "a written list reads back with another length");
    for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
        require(sameEntry(reread.entries[i], parsed.entries[i]), "a written entry reads back changed");
    }
    require(highscore::formatList(reread.entries) == written, "writing a list twice gives two texts");
    return 0;
}
