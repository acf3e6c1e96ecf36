// rules.h - the game's rules for the highscore list: what a game earns,
// how results rank, which of them the list keeps, and how many numbers a
// game may show. How a list is written down is list.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace highscore {

// A game shows from minCount to maxCount numbers.
constexpr std::uint32_t minCount = 3;
constexpr std::uint32_t maxCount = 1000;

// The list keeps this many entries.
constexpr std::size_t listSize = 10;

// One result on the list.
struct Entry {
    std::uint32_t points = 0; // at most 1000 * count, as points() gives them
    double seconds = 0;       // finite and not negative
    std::uint32_t count = 0;  // how many numbers were shown, minCount to maxCount
    std::int64_t date = 0;    // seconds since 1970-01-01T00:00:00Z, not negative
    std::string name;         // a clean name (player_name.h)
};

// Points for finding the duplicate among count numbers in seconds:
// round(1000 * count / (1 + seconds)), at most UINT32_MAX. NaN and negative
// times count as 0 s, an infinite time earns 0 points.
std::uint32_t points(double seconds, std::uint32_t count);

// Sorts entries by rank (more points first, then the earlier date, then
// their order in entries) and keeps the best listSize.
void rankEntries(std::vector<Entry> &entries);

// Puts entry into entries, which rankEntries has ranked, behind every entry
// that ties with it, and keeps the best listSize. Returns its place, or
// nothing when it did not make the list (entries is then unchanged).
std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry);

} // namespace highscore
