// The table of the highscore list: the columns of known width first, the
// name last and cut to what they leave of 80 columns.

#include "highscore_table.h"

#include <algorithm>
#include <charconv>

namespace highscore {

namespace {

constexpr std::string_view marker = " <- neu";
// A name is given at least the room of a cut name's "...".
constexpr std::size_t leastNameColumns = 3;

std::string number(std::uint32_t value)
{
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Three decimals, or whole seconds for a time of more than a day, so that
// the column never takes more than ten characters. to_chars rounds as
// printf does, and writes a point whatever the locale.
std::string shownSeconds(double seconds)
{
    char buffer[32];
    const int decimals = seconds < 1e5 ? 3 : 0;
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, decimals).ptr);
}

// The cells of one row, all ASCII, so that their lengths are their columns.
struct Cells {
    std::string rank, points, seconds, count, date;
};

void appendRight(std::string &line, std::string_view text, std::size_t width)
{
    line.append(width - std::min(width, text.size()), ' ').append(text);
}

void appendLeft(std::string &line, std::string_view text, std::size_t width)
{
    line.append(text).append(width - std::min(width, text.size()), ' ');
}

} // namespace

std::vector<std::string> tableLines(const std::vector<Entry> &entries, std::optional<std::size_t> fresh,
                                    Charset charset)
{
    std::vector<Cells> rows;
    rows.reserve(entries.size() + 1);
    rows.push_back({"Platz", "Punkte", "Sekunden", "Zahlen", "Datum"});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        rows.push_back({std::to_string(i + 1) + ".", number(entry.points), shownSeconds(entry.seconds),
                        number(entry.count), formatDate(entry.date)});
    }
    std::size_t rank = 0, points = 0, seconds = 0, count = 0, date = 0;
    for (const Cells &row : rows) {
        rank = std::max(rank, row.rank.size());
        points = std::max(points, row.points.size());
        seconds = std::max(seconds, row.seconds.size());
        count = std::max(count, row.count.size());
        date = std::max(date, row.date.size());
    }
    // " rank  points  seconds  count  date  name": a blank before the first
    // column, two between columns.
    const std::size_t before = 1 + rank + 2 + points + 2 + seconds + 2 + count + 2 + date + 2;
    const std::size_t nameColumns = std::max(leastNameColumns,
                                             tableColumns - std::min(tableColumns, before + marker.size()));

    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Cells &row = rows[i];
        std::string line(1, ' ');
        line.reserve(tableColumns + 16);
        appendRight(line, row.rank, rank);
        appendRight(line.append(2, ' '), row.points, points);
        appendRight(line.append(2, ' '), row.seconds, seconds);
        appendRight(line.append(2, ' '), row.count, count);
        appendLeft(line.append(2, ' '), row.date, date);
        line.append(2, ' ');
        line += i == 0 ? std::string("Name") : fitToColumns(entries[i - 1].name, nameColumns, charset);
        if (fresh && i == *fresh + 1) {
            line += marker;
        }
        // An empty name leaves blanks at the end of its row.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace highscore
