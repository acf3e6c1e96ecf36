#include "list.h"

#include "player_name.h"

#include <array>
#include <charconv>
#include <chrono>
#include <optional>

namespace highscore {

namespace {

constexpr std::string_view currentHeader = "duplicateGame highscores 2";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A number as to_string writes it; from_chars alone would also take
// leading zeros.
std::optional<std::uint32_t> parseNumber(std::string_view text)
{
    std::uint32_t value = 0;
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

// Seconds exactly as formatSeconds writes them: digits without a leading
// zero (but for 0), a point and six decimals, at most maxSeconds. Any other
// form ("2.5", "02.500000") would read as a time that the file does not
// hold once it is written again. The microseconds are an exact integer, so
// their quotient by 10^6 is the double nearest to the text, as from_chars
// would give it; up to maxSeconds a double tells every microsecond apart,
// so formatSeconds gives the text back.
std::optional<double> parseSeconds(std::string_view text)
{
    constexpr std::size_t decimals = 6;
    constexpr std::size_t longest = 17; // "1000000000.000000"
    if (text.size() < decimals + 2 || text.size() > longest) {
        return std::nullopt;
    }
    const std::size_t point = text.size() - decimals - 1;
    if (text[point] != '.' || (point > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t microseconds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point) {
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        microseconds = microseconds * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (microseconds > static_cast<std::uint64_t>(maxSeconds) * 1000000) {
        return std::nullopt;
    }
    return static_cast<double>(microseconds) / 1e6;
}

// The form of a date: "2026-12-31T05:00:00Z", the digits at fixed places.
constexpr std::string_view dateForm = "dddd-dd-ddTdd:dd:ddZ";

// The number that the digits of text from pos on make.
int digitsAt(std::string_view text, std::size_t pos, std::size_t length)
{
    int value = 0;
    for (std::size_t i = pos; i < pos + length; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

void writeDigits(char *out, unsigned int value, std::size_t length)
{
    for (std::size_t i = length; i-- > 0; value /= 10) {
        out[i] = static_cast<char>('0' + value % 10);
    }
}

// Only the one form that formatDate writes, of a day that exists, from 1970
// on: what a reader more lenient than this (blanks, one-digit fields, 31
// February, a leap second) took would be written back as another text.
std::optional<std::int64_t> parseDate(std::string_view text)
{
    if (text.size() != dateForm.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (dateForm[i] == 'd' ? !digit : text[i] != dateForm[i]) {
            return std::nullopt;
        }
    }
    using namespace std::chrono;
    const year_month_day calendar{year(digitsAt(text, 0, 4)), month(static_cast<unsigned int>(digitsAt(text, 5, 2))),
                                  day(static_cast<unsigned int>(digitsAt(text, 8, 2)))};
    const int hours = digitsAt(text, 11, 2);
    const int minutes = digitsAt(text, 14, 2);
    const int secondsOfMinute = digitsAt(text, 17, 2);
    if (!calendar.ok() || calendar.year() < year(1970) || hours > 23 || minutes > 59 || secondsOfMinute > 59) {
        return std::nullopt;
    }
    return std::int64_t{sys_days(calendar).time_since_epoch().count()} * 86400 + std::int64_t{hours} * 3600 +
           std::int64_t{minutes} * 60 + secondsOfMinute;
}

// The fields of an entry's line.
constexpr std::size_t fieldCount = 5;
using Fields = std::array<std::string_view, fieldCount>;

// Splits line at its first four tabs into fields; the fifth holds the
// rest, tabs and all. False when the line has fewer than five fields.
bool splitFields(std::string_view line, Fields &fields)
{
    for (std::size_t i = 0; i + 1 < fieldCount; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[fieldCount - 1] = line;
    return true;
}

// The entry of one line; nothing when a field is not in the form that the
// writer writes or holds what no game can have scored.
std::optional<Entry> parseLine(std::string_view line)
{
    Fields fields;
    if (!splitFields(line, fields)) {
        return std::nullopt;
    }
    const auto points = parseNumber(fields[0]);
    const auto seconds = parseSeconds(fields[1]);
    const auto count = parseNumber(fields[2]);
    const auto date = parseDate(fields[3]);
    const std::string_view name = fields[4];
    if (!points || !seconds || !count || !date || *count < minCount || *count > maxCount ||
        *points > std::uint64_t{1000} * *count || name.size() > maxNameBytes) {
        return std::nullopt;
    }
    // A name that neither this build nor an earlier one could have stored
    // (isStoredName) makes the line no entry: no game wrote it. An earlier
    // build's name is read as this one stores it.
    std::string clean = cleanName(name);
    if (clean != name && !isStoredName(name)) {
        return std::nullopt;
    }
    return Entry{*points, *seconds, *count, *date, std::move(clean)};
}

// The next line of text, without its "\n", which goes from text with it.
// A last line without a line end is a line too.
std::string_view takeLine(std::string_view &text)
{
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// How many lines of text are more than empty once a "\r" at their end is
// taken off.
std::size_t filledLines(std::string_view text)
{
    std::size_t count = 0;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        if (!line.empty() && line != "\r") {
            ++count;
        }
    }
    return count;
}

} // namespace

ParsedList parseList(std::string_view text)
{
    ParsedList list;
    // An empty file holds nothing to lose; it is an empty list.
    list.isList = text.empty();
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    // No line of an entry is shorter than this, line end included, so the
    // entries fit without growing the vector on the way.
    constexpr std::size_t shortestLine = std::string_view("0\t0.000000\t3\t1970-01-01T00:00:00Z\t\n").size();
    list.entries.reserve(text.size() / shortestLine);
    bool first = true;
    while (!text.empty()) {
        const std::string_view raw = takeLine(text);
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            first = false;
            list.isList = line == currentHeader;
            if (!list.isList) {
                return list;
            }
        } else if (!line.empty()) {
            if (std::optional<Entry> entry = parseLine(line)) {
                list.entries.push_back(std::move(*entry));
                continue;
            }
            // A kept line may be as short as one byte and a string takes
            // some 32, so the vector is sized once, to the lines that are
            // left, rather than doubled: a file of maxFileBytes in lines of
            // one byte then takes just under 16 MiB, and not twice that.
            if (list.kept.empty()) {
                list.kept.reserve(1 + filledLines(text));
            }
            // raw, not line: the "\r" stays, so the line is written back
            // as the file held it.
            std::string &kept = list.kept.emplace_back();
            kept.reserve(raw.size() + 1);
            kept.append(raw).push_back('\n');
        }
    }
    return list;
}

std::string formatList(const std::vector<Entry> &entries, const std::vector<std::string> &kept)
{
    std::string text(currentHeader);
    text += '\n';
    for (const Entry &entry : entries) {
        text += std::to_string(entry.points) + '\t' + formatSeconds(entry.seconds) + '\t' +
                std::to_string(entry.count) + '\t' + formatDate(entry.date) + '\t' + entry.name + '\n';
    }
    // The entries are ranked anew on each save, so a kept line has no
    // place among them; it goes behind them. Each ends with its "\n".
    for (const std::string &line : kept) {
        text += line;
    }
    return text;
}

double storedSeconds(double seconds)
{
    if (!(seconds > 0)) {
        return 0;
    }
    if (seconds > maxSeconds) {
        return maxSeconds;
    }
    return *parseSeconds(formatSeconds(seconds));
}

void writeDate(std::int64_t date, char *text)
{
    using namespace std::chrono;
    const sys_days midnight = floor<days>(sys_seconds(seconds(date)));
    const year_month_day calendar(midnight);
    const auto secondsOfDay = static_cast<unsigned int>(date - sys_seconds(midnight).time_since_epoch().count());
    dateForm.copy(text, dateLength);
    writeDigits(text, static_cast<unsigned int>(static_cast<int>(calendar.year())), 4);
    writeDigits(text + 5, static_cast<unsigned int>(calendar.month()), 2);
    writeDigits(text + 8, static_cast<unsigned int>(calendar.day()), 2);
    writeDigits(text + 11, secondsOfDay / 3600, 2);
    writeDigits(text + 14, secondsOfDay / 60 % 60, 2);
    writeDigits(text + 17, secondsOfDay % 60, 2);
}

std::string formatDate(std::int64_t date)
{
    std::string text(dateLength, ' ');
    writeDate(date, text.data());
    return text;
}

} // namespace highscore
