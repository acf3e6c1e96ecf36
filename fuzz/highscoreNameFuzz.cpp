// Feeds arbitrary bytes to the name functions as a player name. A name cut
// to the length limit comes back byte for byte through the file's escaping;
// what goes to the file is valid UTF-8 without a control character, and
// what goes to the terminal can start no escape sequence.

#include "highscore_format.h"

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
        std::fprintf(stderr, "highscoreNameFuzz: %s\n", what);
        std::abort();
    }
}

// Whether text is valid UTF-8 in which visit accepts every code point.
// Written from the Unicode standard's table of well-formed sequences, apart
// from the module's own decoder, so that the two check each other.
template <typename Visit> bool isUtf8Where(std::string_view text, Visit visit)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - pos < length) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[pos + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (next & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || !visit(value)) {
            return false;
        }
        pos += length;
    }
    return true;
}

bool isUtf8(std::string_view text)
{
    return isUtf8Where(text, [](char32_t) { return true; });
}

// Valid UTF-8 without a C0 control (ESC among them), DEL or C1 control.
bool isInert(std::string_view text)
{
    return isUtf8Where(text, [](char32_t c) { return c >= 0x20 && (c < 0x7F || c > 0x9F); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char *>(data), size);

    const std::string kept = highscore::truncateName(name);
    require(kept.size() <= highscore::maxNameBytes, "truncateName kept too much");
    require(name.substr(0, kept.size()) == kept, "truncateName kept no prefix");
    require(highscore::truncateName(kept) == kept, "truncateName cut a name that fits");
    // A cut stops short of the limit by less than one character, and never
    // splits a character of valid UTF-8.
    require(kept.size() == name.size() || kept.size() > highscore::maxNameBytes - 4, "truncateName cut too early");
    require(!isUtf8(name) || isUtf8(kept), "truncateName split a character");

    for (const std::string_view text : {std::string_view(kept), name}) {
        const std::string stored = highscore::escapeName(text);
        require(isInert(stored), "escapeName left a control character or invalid UTF-8");
        require(highscore::unescapeName(stored) == std::string(text), "unescapeName did not give the name back");

        const std::string shown = highscore::displayName(text);
        require(isInert(shown), "displayName left a control character or invalid UTF-8");

        // Each character takes at most two columns and at least one byte.
        require(highscore::displayWidth(text) <= 2 * text.size(), "displayWidth too large");
        require(highscore::displayWidth(shown) <= 2 * shown.size(), "displayWidth too large");
    }

    // Read as a stored name, the bytes are accepted only in the one form
    // escapeName writes.
    if (const auto unescaped = highscore::unescapeName(name)) {
        require(highscore::escapeName(*unescaped) == name, "unescapeName accepted a form escapeName never writes");
    }
    return 0;
}
