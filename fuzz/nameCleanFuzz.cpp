// Feeds arbitrary bytes to the cleaning of player names. Whatever comes in,
// the name that comes out is valid UTF-8 of at most 64 bytes, holds no
// character that could break a line, start an escape sequence, reorder or
// hide text, and cleaning it again changes nothing. Its measure and its fit
// to the table's columns stay within their bounds in either character set.

#include "player_name.h"

#include <clocale>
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

// What the table writes in a locale that is not UTF-8: printable ASCII only.
bool isPrintableAscii(std::string_view text)
{
    for (const char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

// The measure asks wcwidth, which knows the characters in a UTF-8 locale.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/)
{
    require(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr, "no C.UTF-8 locale");
    return 0;
}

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
    for (const std::size_t width : {std::size_t{3}, std::size_t{14}}) {
        const std::string cut = highscore::fitToColumns(name, width, highscore::Charset::utf8);
        require(highscore::columns(cut) <= width, "a cut name is wider than its columns");
        require(cut == name || highscore::columns(name) > width, "a name that fits was cut");
        requireHarmless(cut);
        const std::string ascii = highscore::fitToColumns(name, width, highscore::Charset::ascii);
        require(isPrintableAscii(ascii), "a byte outside printable ASCII in the ASCII form of a name");
        require(ascii.size() <= width, "an ASCII name is wider than its columns");
        require(ascii == name || !isPrintableAscii(name) || name.size() > width, "an ASCII name that fits changed");
    }
    return 0;
}
