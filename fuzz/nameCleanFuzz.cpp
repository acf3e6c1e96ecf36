// Feeds arbitrary bytes to the cleaning of player names. Whatever comes in,
// the name that comes out is valid UTF-8 of at most 64 bytes, holds no
// character that could break a line, start an escape sequence, reorder or
// hide text, and cleaning it again changes nothing. Its measure and its cut
// to the table's column stay within their bounds.

#include "player_name.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <utf8proc.h>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "nameCleanFuzz: %s\n", what);
        std::abort();
    }
}

// Checks every character of a clean name, written independently of the
// cleaning: valid UTF-8, and no control, format or separator character but
// a joiner between two pictures.
void requireHarmless(std::string_view name)
{
    auto bytes = reinterpret_cast<const utf8proc_uint8_t *>(name.data());
    const auto size = static_cast<utf8proc_ssize_t>(name.size());
    utf8proc_int32_t previous = -1;
    for (utf8proc_ssize_t pos = 0; pos < size;) {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + pos, size - pos, &codePoint);
        require(length > 0, "invalid UTF-8 in a clean name");
        const utf8proc_category_t category = utf8proc_category(codePoint);
        if (codePoint == 0x200D) {
            utf8proc_int32_t next = 0;
            require(pos + length < size && utf8proc_iterate(bytes + pos + length, size - pos - length, &next) > 0 &&
                        utf8proc_get_property(next)->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC &&
                        previous >= 0,
                    "a joiner that joins no picture");
        } else {
            require(category != UTF8PROC_CATEGORY_CC && category != UTF8PROC_CATEGORY_CF &&
                        category != UTF8PROC_CATEGORY_ZL && category != UTF8PROC_CATEGORY_ZP &&
                        category != UTF8PROC_CATEGORY_CS,
                    "a hidden or control character in a clean name");
        }
        previous = codePoint;
        pos += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char *>(data), size);
    const std::string name = highscore::cleanName(raw);
    require(name.size() <= highscore::maxNameBytes, "a clean name longer than 64 bytes");
    requireHarmless(name);
    require(highscore::cleanName(name) == name, "cleaning a clean name changed it");
    // A raw name that is clean already is kept whole when it fits.
    if (raw.size() <= highscore::maxNameBytes && highscore::cleanName(raw) == raw) {
        require(name == raw, "a clean name was changed");
    }
    for (const std::size_t width : {std::size_t{1}, std::size_t{14}}) {
        const std::string cut = highscore::cutToColumns(name, width);
        require(highscore::columns(cut) <= width, "a cut name is wider than its column");
        require(cut == name || highscore::columns(name) > width, "a name that fits was cut");
        requireHarmless(cut);
    }
    return 0;
}
