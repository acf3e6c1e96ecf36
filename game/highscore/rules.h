// rules.h - the game's rules for the highscore list: what a game earns,
// how results rank, which of them the list keeps, and how many numbers a
// game may show. How a list is written down is list.h's.
//
// A name's best entry is its first in rank order; every other entry of it
// is a further one. The list holds the best entries of the listSize best
// names, and where fewer names have entries, the places left go to the
// further entries, best first. So a player alone keeps his ten best games;
// once ten names have played, each of the ten best stands once, with its
// best, and a name's better game replaces its own entry, never another's.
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
    std::string name;         // a clean name (player_name.h): the same bytes are the same player
};

// Points for finding the duplicate among count numbers in seconds:
// round(1000 * count / (1 + seconds)), at most UINT32_MAX. NaN and negative
// times count as 0 s, an infinite time earns 0 points.
std::uint32_t points(double seconds, std::uint32_t count);

// Sorts entries by rank (more points first, then the earlier date, then
// their order in entries) and keeps those that the list holds, in rank
// order: at most listSize.
void rankEntries(std::vector<Entry> &entries);

// Puts entry into entries, which rankEntries has ranked, behind every entry
// that ties with it, and keeps those that the list holds, in rank order.
// Returns entry's place, or nothing when the list does not hold it (entries
// is then unchanged).
std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry);

} // namespace highscore
