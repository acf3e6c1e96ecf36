// table.h - the highscore list as the player sees it: a table of
// the ranked entries that no name can put out of line.
#pragma once

#include "player_name.h"
#include "rules.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace highscore {

// A table row is never wider than this many columns.
constexpr std::size_t tableColumns = 80;

// The table of the ranked entries, each line ended by a line feed: a
// header, then one row per entry with the columns Platz, Punkte,
// Sekunden, Zahlen and Datum (in the local time zone, "31.12.2026 06:16"),
// whose widths the numbers and dates fix, and the name last, as "ls -l"
// puts it, so that however a terminal draws a name, no other column moves. " <- neu" follows the name of the entry at
// fresh. Every name is fitted (fitToColumns, in charset) to the columns that
// the others and that marker leave of tableColumns, so no row of an entry
// that a list can hold is wider on any terminal of charset; the table
// holds no byte outside ASCII when charset is ascii.
std::string tableText(const std::vector<Entry> &entries, std::optional<std::size_t> fresh, Charset charset);

} // namespace highscore
