// highscore_table.h - the highscore list as the player sees it: a table of
// the ranked entries that fits an 80-column terminal.
#pragma once

#include "highscore_line.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace highscore {

// The table of the ranked entries, one text per line without its line end,
// "<- neu" behind the entry at fresh. Names longer than 14 columns are cut
// with "…"; every line fits 80 columns.
std::vector<std::string> tableLines(const std::vector<Entry> &entries, std::optional<std::size_t> fresh);

} // namespace highscore
