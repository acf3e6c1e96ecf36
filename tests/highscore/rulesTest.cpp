// The game's rules for the list: the points a game earns and the rank of
// entries.

#include "rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using highscore::Entry;

namespace {

std::vector<std::string> names(const std::vector<Entry> &entries)
{
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const Entry &entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

} // namespace

TEST(RulesPoints, StayInRangeForAnyInput)
{
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        std::uint32_t count;
        std::uint32_t points;
    };
    const std::vector<Case> cases = {
        {0, 10, 10000},          {1, 10, 5000},    {3, 3, 750},         {nan, 10, 10000},    {-5, 10, 10000},
        {-inf, 10, 10000},       {inf, 10, 0},     {inf, most, 0},      {0, 0, 0},           {0, most, most},
        {1e-300, 1000, 1000000}, {1e300, most, 0}, {0.001, most, most}, {0.5, 1000, 666667}, {1e9, most, 4295},
        {0.333, 10, 7502},       {0.5, 10, 6667},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(highscore::points(c.seconds, c.count), c.points) << c.seconds << " s, " << c.count;
    }
}

TEST(RulesPoints, RoundHalfAwayFromZero)
{
    // 1 + seconds a power of two divides exactly: 3000 / 16 is 187.5. The
    // seconds just above give the largest double below the half, which
    // must round down; adding 0.5 and cutting would round 0.49999999999999994
    // up. Rounding half to even would give 2 for 2.5 and 312 for 312.5.
    struct Case {
        double seconds;
        std::uint32_t count;
        double quotient; // 1000 * count / (1 + seconds), as a double gives it
        std::uint32_t points;
    };
    const std::vector<Case> cases = {
        {1999, 1, 0.5, 1},
        {1999.0000000000002, 1, 0.49999999999999994, 0},
        {1999, 5, 2.5, 3},
        {15, 3, 187.5, 188},
        {15.000000000000004, 3, 187.49999999999997, 187},
        {15, 5, 312.5, 313},
        {15.000000000000004, 5, 312.49999999999994, 312},
        {15.000128001024008, 1000, 62499.49999999999, 62499},
        {34788.23526518564, std::numeric_limits<std::uint32_t>::max(), 123456789.49999999, 123456789},
    };
    for (const Case &c : cases) {
        // The case is what it says: the quotient lies where it should.
        ASSERT_EQ(1000.0 * c.count / (1.0 + c.seconds), c.quotient) << c.seconds << " s, " << c.count;
        EXPECT_EQ(highscore::points(c.seconds, c.count), c.points) << c.seconds << " s, " << c.count;
    }
}

TEST(RulesRanking, OrdersByPointsThenDateThenFileOrder)
{
    auto entry = [](std::uint32_t points, std::int64_t date, const char *name) {
        return Entry{points, 1.0, 3, date, name};
    };
    std::vector<Entry> entries = {entry(10, 5, "late"), entry(20, 9, "best"), entry(10, 1, "early"),
                                  entry(10, 5, "late too")};
    highscore::rankEntries(entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"best", "early", "late", "late too"}));

    // A tie with the new entry puts it behind the one already listed.
    EXPECT_EQ(highscore::mergeEntry(entries, entry(10, 5, "new")), 4u);
    EXPECT_EQ(highscore::mergeEntry(entries, entry(30, 99, "top")), 0u);
    EXPECT_EQ(entries[5].name, "new");

    std::vector<Entry> full;
    for (std::uint32_t i = 0; i < 15; ++i) {
        full.push_back(entry(100 + i, 0, "x"));
    }
    highscore::rankEntries(full);
    ASSERT_EQ(full.size(), 10u);
    EXPECT_EQ(full.front().points, 114u);
    EXPECT_EQ(full.back().points, 105u);
    EXPECT_EQ(highscore::mergeEntry(full, entry(105, 0, "tie at the end")), std::nullopt);
    EXPECT_EQ(full.size(), 10u);
    EXPECT_EQ(highscore::mergeEntry(full, entry(106, 0, "last place")), 9u);
    EXPECT_EQ(full.back().name, "last place");
    EXPECT_EQ(highscore::mergeEntry(full, entry(1000, 0, "first")), 0u);
    EXPECT_EQ(full.size(), 10u);

    std::vector<Entry> empty;
    EXPECT_EQ(highscore::mergeEntry(empty, entry(0, 0, "alone")), 0u);
}
