#include "player_name.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include <langinfo.h>
#include <utf8proc.h>
#include <wchar.h>

namespace highscore {

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr utf8proc_int32_t zeroWidthJoiner = 0x200D;
constexpr utf8proc_int32_t emojiSelector = 0xFE0F; // VS16, emoji presentation

// One character of a text: its code point (-1 for a byte that starts no
// valid UTF-8 sequence) and how many bytes it takes.
struct Character {
    utf8proc_int32_t codePoint;
    std::size_t length;
};

Character characterAt(std::string_view text, std::size_t pos)
{
    utf8proc_int32_t codePoint = -1;
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data() + pos),
                                                     static_cast<utf8proc_ssize_t>(text.size() - pos), &codePoint);
    if (length <= 0) {
        return {-1, 1};
    }
    return {codePoint, static_cast<std::size_t>(length)};
}

// Printable ASCII is kept as it is, measured as one column and always
// breaks a grapheme cluster before the next printable ASCII character: the
// common case, which needs no Unicode table.
bool isPrintableAscii(char c)
{
    return c >= 0x20 && c < 0x7F;
}

bool isPictographic(utf8proc_int32_t codePoint)
{
    return utf8proc_get_property(codePoint)->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

// Characters that must not reach a terminal or a file raw: they break lines,
// start escape sequences, reorder the text around them or take no room.
// Unassigned code points have no agreed look, so they count among them
// unless keepUnassigned.
bool isHidden(utf8proc_int32_t codePoint, bool keepUnassigned)
{
    switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_CN: return !keepUnassigned;
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS: return true;
    default: return false;
    }
}

bool isPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isPrintableAscii(c); });
}

// Every code point below U+0300 is NFC and composes with nothing before it
// (the first combining marks start there), so a text of them is NFC as it
// stands and need not be composed.
constexpr utf8proc_int32_t firstComposing = 0x300;

// raw with every character that isHidden finds, every byte of invalid
// UTF-8 and every joiner outside an emoji sequence replaced by U+FFFD;
// composing tells whether a code point from firstComposing on remains.
std::string replaceHidden(std::string_view raw, bool keepUnassigned, bool &composing)
{
    std::string name;
    name.reserve(raw.size());
    composing = false;
    // Whether the name so far ends in a picture, perhaps with a skin tone or
    // a variation selector after it: only there may a joiner follow.
    bool afterPicture = false;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        if (isPrintableAscii(raw[pos])) {
            name += raw[pos++];
            afterPicture = false;
            continue;
        }
        const std::size_t start = pos;
        const Character c = characterAt(raw, pos);
        pos += c.length;
        const bool joinsPicture = c.codePoint == zeroWidthJoiner && afterPicture && pos < raw.size() &&
                                  isPictographic(characterAt(raw, pos).codePoint);
        const bool replaced = !joinsPicture && (c.codePoint < 0 || isHidden(c.codePoint, keepUnassigned));
        name += replaced ? std::string_view(replacement) : raw.substr(start, pos - start);
        composing = composing || (!replaced && c.codePoint >= firstComposing);
        const bool extendsPicture = afterPicture &&
                                    utf8proc_get_property(c.codePoint)->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
        afterPicture = !replaced && (joinsPicture || isPictographic(c.codePoint) || extendsPicture);
    }
    return name;
}

// text, valid UTF-8, in Unicode normal form C.
std::string composed(const std::string &text)
{
    utf8proc_uint8_t *result = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
                                                 static_cast<utf8proc_ssize_t>(text.size()), &result,
                                                 static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
    // Valid UTF-8 leaves memory as the one way to fail.
    if (length < 0) {
        throw std::bad_alloc();
    }
    return std::string(reinterpret_cast<const char *>(result), static_cast<std::size_t>(length));
}

// Of text, which replaceHidden has made clean, the characters that fit in
// maxNameBytes, without the blanks (category Zs) at either end. A joiner
// stays or goes with the picture after it, so that a cut never leaves a
// joiner at the end of a name.
std::string_view fitted(std::string_view text)
{
    std::size_t first = std::string_view::npos; // where the first character that is no blank starts
    std::size_t last = 0;                       // where the last one ends
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Character c = characterAt(text, pos);
        std::size_t length = c.length;
        if (c.codePoint == zeroWidthJoiner) {
            length += characterAt(text, pos + length).length;
        }
        if (pos + length > maxNameBytes) {
            break;
        }
        if (utf8proc_category(c.codePoint) != UTF8PROC_CATEGORY_ZS) {
            first = std::min(first, pos);
            last = pos + length;
        }
        pos += length;
    }
    return first == std::string_view::npos ? std::string_view() : text.substr(first, last - first);
}

// A name of printable ASCII that fits and has no blank at either end is
// clean as it stands: the common case, which needs no Unicode table and
// takes one pass. Every list line read holds a name.
bool isPlainName(std::string_view raw)
{
    return raw.size() <= maxNameBytes && isPrintableAscii(raw) &&
           (raw.empty() || (raw.front() != ' ' && raw.back() != ' '));
}

} // namespace

std::string cleanName(std::string_view raw)
{
    if (isPlainName(raw)) {
        return std::string(raw);
    }
    // NFC comes before the cut, since composing may shorten a name or
    // lengthen it; the blanks go after it, so that none is left at the end.
    bool composing = false;
    std::string name = replaceHidden(raw, false, composing);
    if (composing) {
        name = composed(name);
    }
    return std::string(fitted(name));
}

bool isStoredName(std::string_view name)
{
    // Only what replaceHidden replaces is looked for, unassigned code
    // points aside; the normal form and the blanks are not looked at.
    bool composing = false;
    return isPlainName(name) || (name.size() <= maxNameBytes && replaceHidden(name, true, composing) == name);
}

Charset localCharset()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::string_view(codeset) == "UTF-8" ? Charset::utf8 : Charset::ascii;
}

namespace {

// The widest that a terminal in a UTF-8 locale of non-CJK width draws a
// code point outside ASCII, given the columns counted for the code point
// before it in its cluster.
std::size_t widestColumns(utf8proc_int32_t codePoint, std::size_t previous)
{
    const utf8proc_property_t *property = utf8proc_get_property(codePoint);
    // Pictures are drawn 2 wide by every terminal that draws them as emoji,
    // and so are the two halves of a flag by some.
    if (property->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC ||
        property->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR) {
        return 2;
    }
    // The selector turns a one-column character such as a keycap's digit
    // into a two-column emoji on terminals that honour it.
    if (codePoint == emojiSelector) {
        return previous == 1 ? 1 : 0;
    }
    // A character unknown to the C library is drawn as a box, a blank or
    // nothing; newer tables than glibc's may make it wide.
    const int known = wcwidth(static_cast<wchar_t>(codePoint));
    if (known < 0) {
        return 2;
    }
    // Where glibc and utf8proc's newer table disagree, a terminal may follow
    // either; a spacing mark always takes its own column.
    const int width = std::max(known, utf8proc_charwidth(codePoint));
    if (property->category == UTF8PROC_CATEGORY_MC) {
        return static_cast<std::size_t>(std::max(width, 1));
    }
    return static_cast<std::size_t>(width);
}

// Walks clean text one grapheme cluster at a time and measures each in the
// columns of a charset: with utf8 the upper bound of columns(), with ascii
// one column per code point, as each is written either as itself or as '?'.
class Clusters {
public:
    Clusters(std::string_view text, Charset charset) : text_(text), charset_(charset) {}

    // The byte where the next cluster starts.
    std::size_t position() const { return pos_; }

    // Passes the next cluster and gives its columns; false at the end of
    // the text.
    bool next(std::size_t &width)
    {
        if (pos_ >= text_.size()) {
            return false;
        }
        if (isPrintableAscii(text_[pos_]) && (pos_ + 1 == text_.size() || isPrintableAscii(text_[pos_ + 1]))) {
            ++pos_;
            width = 1;
            return true;
        }
        width = 0;
        std::size_t last = 0;
        utf8proc_int32_t previous = -1;
        utf8proc_int32_t state = 0;
        while (pos_ < text_.size()) {
            const Character c = characterAt(text_, pos_);
            if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, c.codePoint, &state)) {
                break;
            }
            const bool ascii = c.codePoint >= 0 && c.codePoint < 0x80;
            last = charset_ == Charset::ascii || ascii ? 1 : widestColumns(c.codePoint, last);
            width += last;
            previous = c.codePoint;
            pos_ += c.length;
        }
        return true;
    }

private:
    std::string_view text_;
    Charset charset_;
    std::size_t pos_ = 0;
};

// text as charset allows it to be written.
std::string written(std::string_view text, Charset charset)
{
    if (charset == Charset::utf8) {
        return std::string(text);
    }
    std::string shown;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            shown += text[pos++];
        } else {
            shown += '?';
            pos += characterAt(text, pos).length;
        }
    }
    return shown;
}

} // namespace

std::size_t columns(std::string_view text)
{
    std::size_t total = 0;
    std::size_t width = 0;
    for (Clusters clusters(text, Charset::utf8); clusters.next(width);) {
        total += width;
    }
    return total;
}

std::string fitToColumns(std::string_view text, std::size_t width, Charset charset)
{
    if (text.size() <= width && isPrintableAscii(text)) {
        return std::string(text);
    }
    const std::string_view ellipsis = charset == Charset::utf8 ? "\xE2\x80\xA6" : "...";
    const std::size_t ellipsisColumns = charset == Charset::utf8 ? 1 : 3;
    // Where the text is cut if it does not fit: after the last cluster that
    // leaves room for the ellipsis.
    std::size_t cut = 0;
    std::size_t used = 0;
    std::size_t clusterWidth = 0;
    for (Clusters clusters(text, charset); clusters.next(clusterWidth);) {
        used += clusterWidth;
        if (used <= width - ellipsisColumns) {
            cut = clusters.position();
        } else if (used > width) {
            return written(text.substr(0, cut), charset).append(ellipsis);
        }
    }
    return written(text, charset);
}

} // namespace highscore
