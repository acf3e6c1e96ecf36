// Feeds arbitrary bytes to the cleaning of player names. Whatever comes in,
// the name that comes out is valid UTF-8 of at most 64 bytes in normal form
// C, without a blank at either end, holds no character that could break a
// line, start an escape sequence, reorder or hide text, is a name that the
// list reads, and cleaning it again changes nothing. The same name in
// another normal form, or with a blank more at either end where it fits,
// cleans to the same bytes. Its measure and its fit to the table's columns
// stay within their bounds in either character set.

#include "player_name.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// Decodes the character at pos of strict UTF-8 (RFC 3629: the shortest
// form, no surrogates, nothing above U+10FFFF) into codePoint. Returns its
// length in bytes, or 0 where the bytes are no UTF-8.
std::size_t decode(std::string_view text, std::size_t pos, char32_t &codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t shortest = 0; // the least code point that needs length bytes
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1FU;
        shortest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0FU;
        shortest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07U;
        shortest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0U) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6U | (byte(i) & 0x3FU);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < shortest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

// Code points that must never reach a terminal or a line of the file, as
// ranges: they break lines, start or end escape sequences, reorder the text
// around them, or take no room and so hide in a name.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range neverShown[] = {
    {0x0000, 0x001F},   // C0 controls: tab, line ends, escape
    {0x007F, 0x009F},   // DEL and the C1 controls, CSI and OSC among them
    {0x00AD, 0x00AD},   // soft hyphen
    {0x061C, 0x061C},   // Arabic letter mark
    {0x180E, 0x180E},   // Mongolian vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner and joiner, direction marks
    {0x2028, 0x202E},   // line and paragraph separators, bidi embeddings and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, bidi isolates
    {0xFDD0, 0xFDEF},   // noncharacters
    {0xFEFF, 0xFEFF},   // byte-order mark
    {0xFFF9, 0xFFFB},   // interlinear annotation
    {0xE0001, 0xE0001}, // language tag
    {0xE0020, 0xE007F}, // tag characters
};

bool isNeverShown(char32_t codePoint)
{
    // U+nFFFE and U+nFFFF of every plane are noncharacters too.
    if ((codePoint & 0xFFFEU) == 0xFFFE) {
        return true;
    }
    for (const Range &range : neverShown) {
        if (codePoint >= range.first && codePoint <= range.last) {
            return true;
        }
    }
    return false;
}

bool isPicture(char32_t codePoint)
{
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(codePoint))->boundclass ==
           UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

// Checks every character of a clean name, written apart from the cleaning:
// valid UTF-8, none of the code points above but a joiner between two
// pictures, and no code point that the Unicode of the linked utf8proc
// leaves unassigned, as such a code point has no agreed look.
void requireHarmless(std::string_view name)
{
    bool afterCharacter = false;
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decode(name, pos, codePoint);
        require(length > 0, "invalid UTF-8 in a clean name");
        if (codePoint == 0x200D) {
            char32_t next = 0;
            require(afterCharacter && pos + length < name.size() && decode(name, pos + length, next) > 0 &&
                        isPicture(next),
                    "a joiner that joins no picture");
        } else {
            require(!isNeverShown(codePoint), "a control, separator or hidden character in a clean name");
            require(utf8proc_category(static_cast<utf8proc_int32_t>(codePoint)) != UTF8PROC_CATEGORY_CN,
                    "an unassigned code point in a clean name");
        }
        afterCharacter = true;
        pos += length;
    }
}

// text in normal form C, by utf8proc, or nothing when text is no UTF-8.
std::optional<std::string> nfc(std::string_view text)
{
    utf8proc_uint8_t *result = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
                                                 static_cast<utf8proc_ssize_t>(text.size()), &result,
                                                 static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (length < 0) {
        return std::nullopt;
    }
    std::string composed(reinterpret_cast<const char *>(result), static_cast<std::size_t>(length));
    std::free(result);
    return composed;
}

// Whether the first or the last character of a clean name is a blank.
bool hasOuterBlank(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    utf8proc_int32_t first = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(name.data()),
                     static_cast<utf8proc_ssize_t>(name.size()), &first);
    std::size_t start = name.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0U) == 0x80) {
        --start;
    }
    utf8proc_int32_t last = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(name.data() + start),
                     static_cast<utf8proc_ssize_t>(name.size() - start), &last);
    return utf8proc_category(first) == UTF8PROC_CATEGORY_ZS || utf8proc_category(last) == UTF8PROC_CATEGORY_ZS;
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
    require(highscore::isStoredName(name), "a clean name that the list would not read");
    require(nfc(name) == name, "a clean name that is not NFC");
    require(!hasOuterBlank(name), "a clean name that begins or ends with a blank");
    if (const std::optional<std::string> composed = nfc(raw)) {
        require(highscore::cleanName(*composed) == name, "a name in normal form C cleans to another name");
    }
    if (name.size() < highscore::maxNameBytes) {
        require(highscore::cleanName(" " + name) == name && highscore::cleanName(name + " ") == name,
                "a blank more at an end of a name makes another name");
    }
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
