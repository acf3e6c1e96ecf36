#include "rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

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

// Places in a ranked vector, ascending; never more than the list holds.
struct Places {
    std::array<std::size_t, listSize> at{};
    std::size_t count = 0;

    void add(std::size_t place) { at[count++] = place; }
    const std::size_t *begin() const { return at.data(); }
    const std::size_t *end() const { return at.data() + count; }
};

// The places of the ranked entries that the list holds (rules.h),
// ascending. Once listSize names are found, no place is left for a
// further entry and no later name can enter, so the walk ends there:
// however long the file, each entry's name is compared with fewer than
// listSize others.
Places heldPlaces(const std::vector<Entry> &ranked)
{
    std::array<std::string_view, listSize> names{};
    std::size_t nameCount = 0;
    Places bests;
    Places further;
    for (std::size_t place = 0; place < ranked.size() && nameCount < listSize; ++place) {
        const std::string_view name = ranked[place].name;
        std::string_view *const listed = names.data() + nameCount;
        if (std::find(names.data(), listed, name) == listed) {
            names[nameCount++] = name;
            bests.add(place);
        } else if (further.count < listSize) {
            further.add(place);
        }
    }
    // The bests take nameCount places; the further entries fill the rest.
    Places held;
    held.count = nameCount + std::min(further.count, listSize - nameCount);
    std::merge(bests.begin(), bests.end(), further.begin(), further.begin() + (held.count - nameCount),
               held.at.begin());
    return held;
}

// Keeps of ranked only the entries at held, in their order.
void keepOnly(std::vector<Entry> &ranked, const Places &held)
{
    std::size_t next = 0;
    for (const std::size_t place : held) {
        // place >= next, as held ascends: nothing held is overwritten.
        if (place != next) {
            ranked[next] = std::move(ranked[place]);
        }
        ++next;
    }
    ranked.resize(next);
}

} // namespace

void rankEntries(std::vector<Entry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), ranksBefore);
    keepOnly(entries, heldPlaces(entries));
}

std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry)
{
    // upper_bound passes over every entry that entry does not rank before,
    // ties included, so entry goes in as if it came last in the file.
    const auto position = static_cast<std::size_t>(
        std::upper_bound(entries.begin(), entries.end(), entry, ranksBefore) - entries.begin());
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), entry);
    const Places held = heldPlaces(entries);
    const auto *const found = std::find(held.begin(), held.end(), position);
    if (found == held.end()) {
        // The rest is a list that the rule held before, and holds still: an
        // entry that does not stand takes no place and adds no name that
        // could push another out.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
        return std::nullopt;
    }
    keepOnly(entries, held);
    return static_cast<std::size_t>(found - held.begin());
}

} // namespace highscore
