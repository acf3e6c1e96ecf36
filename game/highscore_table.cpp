// The table of the highscore list: one row per entry, its columns aligned,
// every row within 80 columns.

#include "highscore_table.h"

#include "player_name.h"

#include <algorithm>
#include <cstdio>

namespace highscore {

namespace {

// The table's name column; with it the widest row fits 80 columns.
constexpr std::size_t nameColumns = 14;

std::string formatShownSeconds(double seconds)
{
    // Three decimals, or whole seconds for a time of more than a day, so
    // that the column never takes more than ten characters.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, seconds < 1e5 ? "%.3f" : "%.0f", seconds);
    return buffer;
}

} // namespace

std::vector<std::string> tableLines(const std::vector<Entry> &entries, std::optional<std::size_t> fresh)
{
    enum Column { rank, name, points, seconds, count, date, columnCount };
    // Name and date read from the left, the numbers from the right.
    constexpr bool alignRight[columnCount] = {true, false, true, true, true, false};
    std::vector<std::vector<std::string>> rows = {{"Platz", "Name", "Punkte", "Sekunden", "Zahlen", "Datum"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        rows.push_back({std::to_string(i + 1) + ".", cutToColumns(entry.name, nameColumns),
                        std::to_string(entry.points), formatShownSeconds(entry.seconds), std::to_string(entry.count),
                        formatDate(entry.date)});
    }
    std::vector<std::vector<std::size_t>> cellWidths;
    std::size_t widths[columnCount] = {};
    for (const std::vector<std::string> &row : rows) {
        std::vector<std::size_t> rowWidths;
        for (std::size_t column = rank; column < columnCount; ++column) {
            rowWidths.push_back(highscore::columns(row[column]));
            widths[column] = std::max(widths[column], rowWidths.back());
        }
        cellWidths.push_back(std::move(rowWidths));
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        for (std::size_t column = rank; column < columnCount; ++column) {
            const std::string fill(widths[column] - cellWidths[i][column], ' ');
            line += column == rank ? " " : "  ";
            line += alignRight[column] ? fill + rows[i][column] : rows[i][column] + fill;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (fresh && i == *fresh + 1) {
            line += " <- neu";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace highscore
