#include "highscore_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <locale.h>
#include <wchar.h>

namespace highscore {

namespace {

// Length of the well-formed UTF-8 sequence that starts at text[pos], with
// its code point in *codePoint; 0 when the byte there starts none. Follows
// the table of well-formed byte sequences of the Unicode standard, so
// overlong forms, surrogates and values above U+10FFFF are all rejected.
std::size_t utf8Sequence(std::string_view text, std::size_t pos, char32_t *codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    // The allowed range of the second byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - pos < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    *codePoint = value;
    return length;
}

void appendHex(std::string &out, unsigned char byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// The common part of escapeName and displayName: every control character
// and every byte of invalid UTF-8 gets an escape, a backslash only when
// asked for.
std::string escapeBytes(std::string_view name, bool escapeBackslash)
{
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(name, pos, &codePoint);
        if (length == 0) {
            appendHex(out, static_cast<unsigned char>(name[pos]));
            ++pos;
            continue;
        }
        if (codePoint == '\\' && escapeBackslash) {
            out += "\\\\";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            for (std::size_t i = 0; i < length; ++i) {
                appendHex(out, static_cast<unsigned char>(name[pos + i]));
            }
        } else {
            out.append(name, pos, length);
        }
        pos += length;
    }
    return out;
}

std::optional<unsigned char> hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    return std::nullopt;
}

// A number as to_string writes it; from_chars alone would also take
// leading zeros.
template <typename Number> std::optional<Number> parseUnsigned(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    return value;
}

std::string formatSeconds(double seconds)
{
    // to_chars, unlike printf, never writes a decimal comma whatever the
    // locale. maxSeconds with six decimals takes 17 characters.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// Seconds as formatSeconds writes them, with exactly six decimals: any
// other form ("2.5", "02.500000", "2.5000004") would read as a time that
// the file does not hold once it is written again. Up to maxSeconds a
// double tells every microsecond apart, so the check is exact.
std::optional<double> parseSeconds(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || std::signbit(value) ||
        value > maxSeconds || formatSeconds(value) != text) {
        return std::nullopt;
    }
    return value;
}

// The fields of a line, split at every tab, but at most limit of them: the
// last holds the rest of the line, tabs and all. The limit keeps a line of
// a million tabs from costing a million fields.
std::vector<std::string_view> splitFields(std::string_view line, std::size_t limit)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = fields.size() + 1 < limit ? line.find('\t', start) : std::string_view::npos;
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace

std::uint32_t points(double seconds, std::uint32_t count)
{
    // The 1 in the divisor keeps time 0 from dividing by zero and caps what
    // an instant answer is worth at 1000 points per number. The quotient is
    // at most 1000 * UINT32_MAX, which a double holds exactly, so the clamp
    // below is the only bound needed.
    if (std::isnan(seconds) || seconds < 0) {
        seconds = 0;
    }
    const double raw = std::round(1000.0 * count / (1.0 + seconds));
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    return raw >= most ? most : static_cast<std::uint32_t>(raw);
}

double storedSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    if (seconds > maxSeconds) {
        return maxSeconds;
    }
    return *parseSeconds(formatSeconds(seconds));
}

std::string truncateName(std::string_view name)
{
    std::size_t kept = 0;
    while (kept < name.size()) {
        char32_t codePoint = 0;
        const std::size_t length = std::max<std::size_t>(utf8Sequence(name, kept, &codePoint), 1);
        if (kept + length > maxNameBytes) {
            break;
        }
        kept += length;
    }
    return std::string(name.substr(0, kept));
}

std::string escapeName(std::string_view name)
{
    return escapeBytes(name, true);
}

std::string displayName(std::string_view name)
{
    return escapeBytes(name, false);
}

std::optional<std::string> unescapeName(std::string_view text)
{
    std::string name;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '\\') {
            name += text[pos];
            continue;
        }
        if (++pos == text.size()) {
            return std::nullopt;
        }
        switch (text[pos]) {
        case '\\': name += '\\'; break;
        case 't': name += '\t'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        case 'x': {
            if (text.size() - pos < 3) {
                return std::nullopt;
            }
            const auto high = hexDigit(text[pos + 1]);
            const auto low = hexDigit(text[pos + 2]);
            if (!high || !low) {
                return std::nullopt;
            }
            name += static_cast<char>(*high << 4 | *low);
            pos += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    // Only the one form escapeName writes is accepted, so a raw control
    // byte, raw invalid UTF-8 or a needless \x in the file fails here.
    if (escapeName(name) != text) {
        return std::nullopt;
    }
    return name;
}

// The C.UTF-8 locale becomes the calling thread's, so that wcwidth knows
// the widths of all of Unicode whatever locale the program runs in. Setting
// it up reads locale files, which is why a table holds one object for all
// its cells.
TerminalColumns::TerminalColumns()
    : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)), previous_(locale_ ? uselocale(locale_) : nullptr)
{
}

TerminalColumns::~TerminalColumns()
{
    if (locale_) {
        uselocale(previous_);
        freelocale(locale_);
    }
}

std::size_t TerminalColumns::width(std::string_view text) const
{
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text, pos, &codePoint);
        if (length == 0) {
            ++width;
            ++pos;
            continue;
        }
        // wcwidth gives -1 for what it cannot print; such a character still
        // takes a cell on a terminal that shows a placeholder for it.
        const int columns = locale_ ? wcwidth(static_cast<wchar_t>(codePoint)) : 1;
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        pos += length;
    }
    return width;
}

std::size_t displayWidth(std::string_view text)
{
    return TerminalColumns().width(text);
}

std::string formatDate(std::int64_t date)
{
    const auto time = static_cast<std::time_t>(date);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(buffer, length);
}

std::optional<std::int64_t> parseDate(std::string_view text)
{
    // strptime is lenient (blanks, one-digit fields, 31 February), so the
    // result is formatted again and must give back the very same text.
    const std::string copy(text);
    std::tm parts{};
    const char *end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    const std::int64_t date = timegm(&parts);
    if (date < 0 || date > maxDate || formatDate(date) != text) {
        return std::nullopt;
    }
    return date;
}

std::string formatLine(const Entry &entry)
{
    std::string line = std::to_string(entry.points);
    line += '\t';
    line += formatSeconds(entry.seconds);
    line += '\t';
    line += std::to_string(entry.count);
    line += '\t';
    line += formatDate(entry.date);
    line += '\t';
    line += escapeName(entry.name);
    return line;
}

std::optional<Entry> parseLine(std::string_view line)
{
    // A sixth field, if any, takes what follows the fifth tab.
    const std::vector<std::string_view> fields = splitFields(line, 6);
    if (fields.size() != 5) {
        return std::nullopt;
    }
    const auto points = parseUnsigned<std::uint32_t>(fields[0]);
    const auto seconds = parseSeconds(fields[1]);
    const auto count = parseUnsigned<std::uint32_t>(fields[2]);
    const auto date = parseDate(fields[3]);
    auto name = unescapeName(fields[4]);
    if (!points || !seconds || !count || !date || !name || name->size() > maxNameBytes) {
        return std::nullopt;
    }
    return Entry{*points, *seconds, *count, *date, std::move(*name)};
}

ParsedList parseList(std::string_view text)
{
    ParsedList list;
    bool headerSeen = false;
    bool isHighscoreFile = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!headerSeen) {
            headerSeen = true;
            isHighscoreFile = line == fileHeader;
            if (isHighscoreFile) {
                continue;
            }
        }
        if (line.empty()) {
            continue;
        }
        std::optional<Entry> entry = isHighscoreFile ? parseLine(line) : std::nullopt;
        if (entry) {
            list.entries.push_back(std::move(*entry));
        } else {
            ++list.skipped;
        }
    }
    return list;
}

std::string formatList(const std::vector<Entry> &entries)
{
    std::string text(fileHeader);
    text += '\n';
    for (const Entry &entry : entries) {
        text += formatLine(entry);
        text += '\n';
    }
    return text;
}

bool ranksBefore(const Entry &a, const Entry &b)
{
    if (a.points != b.points) {
        return a.points > b.points;
    }
    return a.date < b.date;
}

void rankEntries(std::vector<Entry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), ranksBefore);
    if (entries.size() > listSize) {
        entries.resize(listSize);
    }
}

std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry)
{
    // upper_bound passes over every entry that entry does not rank before,
    // ties included, so entry goes in as if it came last in the file.
    const auto place = std::upper_bound(entries.begin(), entries.end(), entry, ranksBefore);
    const auto position = static_cast<std::size_t>(place - entries.begin());
    if (position >= listSize) {
        return std::nullopt;
    }
    entries.insert(place, entry);
    if (entries.size() > listSize) {
        entries.resize(listSize);
    }
    return position;
}

} // namespace highscore
