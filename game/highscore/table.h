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

// The columns that the table is fitted to.
constexpr std::size_t tableColumns = 80;

// The table of the ranked entries, each line ended by a line feed: a
// header, then one row per entry with the columns Platz, Punkte, Sekunden,
// Zahlen and Datum (in the local time zone, "31.12.2026 06:16") and the
// name last, as "ls -l" puts it, so that however a terminal draws a name,
// no other column moves. " <- neu" follows the name of the entry at fresh.
// Each name is cut (fitToColumns, in charset) to what the other columns
// and the marker leave of tableColumns, so that no row of entries that a
// list can hold is wider on any terminal of charset; with ascii the table
// is all ASCII.
std::string tableText(const std::vector<Entry> &entries, std::optional<std::size_t> fresh, Charset charset);

} // namespace highscore
