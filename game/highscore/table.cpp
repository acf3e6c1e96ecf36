// The table of the highscore list. Every row is written into one buffer
// and copied once: the table is built in every game.

#include "table.h"

#include "list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace highscore {

namespace {

constexpr std::string_view marker = " <- neu";
// A name is given at least the room of a cut name's "...".
constexpr std::size_t leastNameColumns = 3;

// One cell of ASCII text, so that its length is its columns.
struct Cell {
    char text[24] = {};
    std::size_t size = 0;

    Cell() = default;
    explicit Cell(std::string_view given) : size(given.copy(text, sizeof text)) {}
    std::string_view view() const { return {text, size}; }
};

Cell number(std::uint64_t value, std::string_view after = "")
{
    Cell cell;
    char *end = std::to_chars(cell.text, cell.text + sizeof cell.text, value).ptr;
    end += after.copy(end, static_cast<std::size_t>(cell.text + sizeof cell.text - end));
    cell.size = static_cast<std::size_t>(end - cell.text);
    return cell;
}

// Three decimals, or whole seconds from 100000 s (about 28 hours) on, so
// that the column never takes more than ten characters. A list's times are
// whole microseconds, which are rounded half up as the file writes them.
Cell shownSeconds(double seconds)
{
    const double scaled = seconds * 1e6;
    auto microseconds = static_cast<std::uint64_t>(scaled);
    if (scaled - static_cast<double>(microseconds) >= 0.5) {
        ++microseconds;
    }
    if (seconds >= 1e5) {
        return number((microseconds + 500000) / 1000000);
    }
    const std::uint64_t milliseconds = (microseconds + 500) / 1000;
    Cell cell = number(milliseconds / 1000, ".");
    const auto fraction = static_cast<unsigned int>(milliseconds % 1000);
    cell.text[cell.size++] = static_cast<char>('0' + fraction / 100);
    cell.text[cell.size++] = static_cast<char>('0' + fraction / 10 % 10);
    cell.text[cell.size++] = static_cast<char>('0' + fraction % 10);
    return cell;
}

// Writes value with at least digits digits, zeros in front; returns the
// end.
char *putDigits(char *text, unsigned int value, int digits)
{
    char reversed[10];
    int size = 0;
    do {
        reversed[size++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || size < digits);
    while (size > 0) {
        *text++ = reversed[--size];
    }
    return text;
}

// The date in the player's time zone, "31.12.2026 06:16": each entry
// converted on its own, so that daylight saving time is right for each. The
// year has five digits only for maxDate east of UTC. Where the zone cannot
// convert it, or a 32-bit time_t (i386) cannot hold it, the date as the
// file holds it, in UTC.
Cell shownDate(std::int64_t date)
{
    Cell cell;
    const auto when = static_cast<std::time_t>(date);
    std::tm local{};
    if (static_cast<std::int64_t>(when) != date || localtime_r(&when, &local) == nullptr) {
        writeDate(date, cell.text);
        cell.size = dateLength;
        return cell;
    }
    char *end = putDigits(cell.text, static_cast<unsigned int>(local.tm_mday), 2);
    *end++ = '.';
    end = putDigits(end, static_cast<unsigned int>(local.tm_mon + 1), 2);
    *end++ = '.';
    end = putDigits(end, static_cast<unsigned int>(local.tm_year + 1900), 4);
    *end++ = ' ';
    end = putDigits(end, static_cast<unsigned int>(local.tm_hour), 2);
    *end++ = ':';
    end = putDigits(end, static_cast<unsigned int>(local.tm_min), 2);
    cell.size = static_cast<std::size_t>(end - cell.text);
    return cell;
}

enum Column { rank, points, seconds, count, date, columnCount };

// Writes text into a row at pos, in width columns, to the right or left.
std::size_t put(char *row, std::size_t pos, std::string_view text, std::size_t width, bool right)
{
    const std::size_t fill = width - std::min(width, text.size());
    std::memset(row + pos, ' ', fill);
    text.copy(row + pos + (right ? fill : 0), text.size());
    if (!right) {
        std::memset(row + pos + text.size(), ' ', fill);
    }
    return pos + fill + text.size();
}

} // namespace

std::string tableText(const std::vector<Entry> &entries, std::optional<std::size_t> fresh, Charset charset)
{
    std::vector<std::array<Cell, columnCount>> rows;
    rows.reserve(entries.size() + 1);
    rows.push_back({Cell("Platz"), Cell("Punkte"), Cell("Sekunden"), Cell("Zahlen"), Cell("Datum")});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        rows.push_back({number(i + 1, "."), number(entry.points), shownSeconds(entry.seconds), number(entry.count),
                        shownDate(entry.date)});
    }
    std::size_t widths[columnCount] = {};
    for (const std::array<Cell, columnCount> &row : rows) {
        for (std::size_t column = rank; column < columnCount; ++column) {
            widths[column] = std::max(widths[column], row[column].size);
        }
    }
    // " rank  points  seconds  count  date  name": a blank before the first
    // column, two between columns.
    std::size_t before = 1;
    for (const std::size_t width : widths) {
        before += width + 2;
    }
    const std::size_t nameColumns = std::max(leastNameColumns,
                                             tableColumns - std::min(tableColumns, before + marker.size()));

    std::string text;
    // A name's bytes may outnumber its columns, up to the longest name.
    text.reserve(rows.size() * (before + maxNameBytes + marker.size() + 1));
    // Five cells of at most 24 characters and their blanks.
    char row[columnCount * (sizeof(Cell::text) + 2) + 1];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::size_t pos = 0;
        row[pos++] = ' ';
        for (std::size_t column = rank; column < columnCount; ++column) {
            // Numbers read from the right, the date from the left.
            pos = put(row, pos, rows[i][column].view(), widths[column], column != date);
            row[pos++] = ' ';
            row[pos++] = ' ';
        }
        const std::size_t lineStart = text.size();
        text.append(row, pos);
        if (i == 0) {
            text += "Name";
        } else {
            text += fitToColumns(entries[i - 1].name, nameColumns, charset);
        }
        if (fresh && i == *fresh + 1) {
            text += marker;
        }
        // An empty name leaves blanks at the end of its row.
        while (text.size() > lineStart && text.back() == ' ') {
            text.pop_back();
        }
        text += '\n';
    }
    return text;
}

} // namespace highscore
