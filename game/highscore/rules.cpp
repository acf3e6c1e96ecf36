#include "rules.h"

#include <algorithm>
#include <limits>

namespace highscore {

std::uint32_t points(double seconds, std::uint32_t count)
{
    // The 1 in the divisor keeps time 0 from dividing by zero and caps an
    // instant answer at 1000 points per number. The quotient is at most
    // 1000 * UINT32_MAX, which a double and a 64-bit integer hold exactly.
    if (!(seconds >= 0)) { // NaN too
        seconds = 0;
    }
    const double quotient = 1000.0 * count / (1.0 + seconds);
    // Half away from zero, as round() does, without the maths library: the
    // whole part, and one more when the rest, which the subtraction gives
    // exactly, is at least a half. Adding 0.5 first would round
    // 0.49999999999999994 up.
    auto whole = static_cast<std::uint64_t>(quotient);
    if (quotient - static_cast<double>(whole) >= 0.5) {
        ++whole;
    }
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    return whole >= most ? most : static_cast<std::uint32_t>(whole);
}

namespace {

bool ranksBefore(const Entry &a, const Entry &b)
{
    return a.points != b.points ? a.points > b.points : a.date < b.date;
}

} // namespace

void rankEntries(std::vector<Entry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), ranksBefore);
    entries.resize(std::min(entries.size(), listSize));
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
    entries.resize(std::min(entries.size(), listSize));
    return position;
}

} // namespace highscore
