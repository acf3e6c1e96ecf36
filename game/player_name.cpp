#include "player_name.h"

#include <algorithm>

#include <utf8proc.h>

namespace highscore {

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr char ellipsis[] = "\xE2\x80\xA6";    // U+2026, one column
constexpr utf8proc_int32_t zeroWidthJoiner = 0x200D;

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

bool isPictographic(utf8proc_int32_t codePoint)
{
    return utf8proc_get_property(codePoint)->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

// Characters that must not reach a terminal or a file raw: they break lines,
// start escape sequences, reorder the text around them or take no room.
bool isHidden(utf8proc_int32_t codePoint)
{
    switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS: return true;
    default: return false;
    }
}

} // namespace

std::string cleanName(std::string_view raw)
{
    std::string name;
    // Whether the name so far ends in a picture, perhaps with a skin tone or
    // a variation selector after it: only there may a joiner follow.
    bool afterPicture = false;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t start = pos;
        const Character c = characterAt(raw, pos);
        pos += c.length;
        const bool joinsPicture = c.codePoint == zeroWidthJoiner && afterPicture && pos < raw.size() &&
                                  isPictographic(characterAt(raw, pos).codePoint);
        if (joinsPicture) {
            // The joiner and the picture it joins stay or go together, so
            // that a cut never leaves a joiner at the end of a name.
            pos += characterAt(raw, pos).length;
        }
        const bool replaced = !joinsPicture && (c.codePoint < 0 || isHidden(c.codePoint));
        const std::string_view kept = replaced ? std::string_view(replacement) : raw.substr(start, pos - start);
        if (name.size() + kept.size() > maxNameBytes) {
            break;
        }
        name += kept;
        const bool extendsPicture = afterPicture &&
                                    utf8proc_get_property(c.codePoint)->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
        afterPicture = !replaced && (joinsPicture || isPictographic(c.codePoint) || extendsPicture);
    }
    return name;
}

namespace {

// Walks text one grapheme cluster at a time.
class Clusters {
public:
    explicit Clusters(std::string_view text) : text_(text) {}

    // The next cluster's bytes and columns; false at the end of the text.
    bool next(std::string_view &cluster, std::size_t &width)
    {
        if (pos_ >= text_.size()) {
            return false;
        }
        const std::size_t start = pos_;
        width = 0;
        int regionalIndicators = 0;
        utf8proc_int32_t previous = -1;
        utf8proc_int32_t state = 0;
        while (pos_ < text_.size()) {
            const Character c = characterAt(text_, pos_);
            if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, c.codePoint, &state)) {
                break;
            }
            // A flag is a pair of regional indicators, each of width 1 alone.
            if (utf8proc_get_property(c.codePoint)->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR &&
                ++regionalIndicators == 2) {
                width = std::max<std::size_t>(width, 2);
            }
            width = std::max(width, static_cast<std::size_t>(utf8proc_charwidth(c.codePoint)));
            previous = c.codePoint;
            pos_ += c.length;
        }
        cluster = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::size_t columns(std::string_view text)
{
    std::size_t total = 0;
    std::string_view cluster;
    std::size_t width = 0;
    for (Clusters clusters(text); clusters.next(cluster, width);) {
        total += width;
    }
    return total;
}

std::string cutToColumns(std::string_view text, std::size_t width)
{
    if (columns(text) <= width) {
        return std::string(text);
    }
    std::string cut;
    std::size_t used = 0;
    std::string_view cluster;
    std::size_t clusterWidth = 0;
    for (Clusters clusters(text); clusters.next(cluster, clusterWidth) && used + clusterWidth < width;) {
        cut += cluster;
        used += clusterWidth;
    }
    return cut + ellipsis;
}

} // namespace highscore
