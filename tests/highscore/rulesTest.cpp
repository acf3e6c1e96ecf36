// The game's rules for the list: the points a game earns, the rank of
// entries, and which of them the list holds, each name's best first.

#include "rules.h"
#include "player_name.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using highscore::Entry;

namespace {

// A game as the rows give it: a name as the player typed it, its points,
// its date and its count of numbers.
struct Game {
    std::string name;
    std::uint32_t points;
    std::int64_t date = 0;
    std::uint32_t count = 10;
};

// The entry of game, its name cleaned as the game cleans every name, both
// given and read.
Entry entryOf(const Game &game)
{
    return Entry{game.points, 1.0, game.count, game.date, highscore::cleanName(game.name)};
}

std::vector<Entry> entriesOf(const std::vector<Game> &games)
{
    std::vector<Entry> entries;
    entries.reserve(games.size());
    for (const Game &game : games) {
        entries.push_back(entryOf(game));
    }
    return entries;
}

// Each entry as "name points", in order.
std::vector<std::string> shown(const std::vector<Entry> &entries)
{
    std::vector<std::string> rows;
    rows.reserve(entries.size());
    for (const Entry &entry : entries) {
        rows.push_back(entry.name + " " + std::to_string(entry.points));
    }
    return rows;
}

// name's games of the given points, in that order.
std::vector<Game> gamesOf(const std::string &name, const std::vector<std::uint32_t> &points)
{
    std::vector<Game> games;
    games.reserve(points.size());
    for (const std::uint32_t each : points) {
        games.push_back({name, each});
    }
    return games;
}

std::vector<Game> joined(std::vector<Game> games, const std::vector<Game> &more)
{
    games.insert(games.end(), more.begin(), more.end());
    return games;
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
    std::vector<Entry> entries = entriesOf({{"late", 10, 5}, {"best", 20, 9}, {"early", 10, 1}, {"late too", 10, 5}});
    highscore::rankEntries(entries);
    EXPECT_EQ(shown(entries), (std::vector<std::string>{"best 20", "early 10", "late 10", "late too 10"}));
    EXPECT_EQ(highscore::mergeEntry(entries, entryOf({"new", 10, 5})), 4u);
    EXPECT_EQ(highscore::mergeEntry(entries, entryOf({"top", 30, 99})), 0u);
    EXPECT_EQ(shown(entries),
              (std::vector<std::string>{"top 30", "best 20", "early 10", "late 10", "late too 10", "new 10"}));

    std::vector<Entry> empty;
    EXPECT_EQ(highscore::mergeEntry(empty, entryOf({"alone", 0})), 0u);
    EXPECT_EQ(shown(empty), std::vector<std::string>{"alone 0"});
}

// Each row ranks a file's entries, merges one game's entry into them and
// shows what the list then holds. Rows against the wrong rules that come
// to mind: a cap of one entry per name even for a player alone (the first
// rows), a name told by name and count (the games of 3 numbers), names
// compared without case, and a worse own game that takes the better one's
// place.
TEST(RulesList, HoldsEachNamesBestAndFillsTheRestBestFirst)
{
    // Ten names, each once, from 100 points down to 10.
    const std::vector<Game> tenNames = {{"N0", 100}, {"N1", 90}, {"N2", 80}, {"N3", 70}, {"N4", 60},
                                        {"N5", 50},  {"N6", 40}, {"N7", 30}, {"N8", 20}, {"N9", 10}};
    const std::vector<std::string> tenNamesHeld = {"N0 100", "N1 90", "N2 80", "N3 70", "N4 60",
                                                   "N5 50",  "N6 40", "N7 30", "N8 20", "N9 10"};
    const std::vector<Game> anna = gamesOf("Anna", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    const std::vector<std::string> annaHeld = {"Anna 100", "Anna 90", "Anna 80", "Anna 70", "Anna 60",
                                               "Anna 50",  "Anna 40", "Anna 30", "Anna 20", "Anna 10"};
    // Ten names, one of them Zoë written precomposed and one Anna.
    std::vector<Game> withZoeAndAnna = tenNames;
    withZoeAndAnna[4].name = "Zo\xc3\xab";
    withZoeAndAnna[5].name = "Anna";
    const std::vector<std::string> withZoeAndAnnaHeld = {"N0 100",  "N1 90", "N2 80", "N3 70", "Zo\xc3\xab 60",
                                                         "Anna 50", "N6 40", "N7 30", "N8 20", "N9 10"};
    struct Case {
        const char *label;
        std::vector<Game> stored; // in file order
        Game played;
        std::optional<std::size_t> place;
        std::vector<std::string> held; // in rank order
    };
    const std::vector<Case> cases = {
        // A player alone.
        {"alone: twelve games keep the ten best",
         joined(anna, {{"Anna", 110}}),
         {"Anna", 55},
         6,
         {"Anna 110", "Anna 100", "Anna 90", "Anna 80", "Anna 70", "Anna 60", "Anna 55", "Anna 50", "Anna 40",
          "Anna 30"}},
        {"alone: a game below all ten does not enter", anna, {"Anna", 5}, std::nullopt, annaHeld},
        {"alone: a game of another count is the same player's", anna, {"Anna", 5, 0, 3}, std::nullopt, annaHeld},
        {"a second name below all ten enters, and the first name's tenth goes",
         anna,
         {"Bert", 5},
         9,
         {"Anna 100", "Anna 90", "Anna 80", "Anna 70", "Anna 60", "Anna 50", "Anna 40", "Anna 30", "Anna 20",
          "Bert 5"}},
        {"fewer names: the places left go to further entries, best first, above later names' bests",
         joined(gamesOf("Anna", {100, 95, 90, 85, 80, 75, 70, 65}), {{"Bert", 10}, {"Carl", 5}}),
         {"Dora", 1},
         9,
         {"Anna 100", "Anna 95", "Anna 90", "Anna 85", "Anna 80", "Anna 75", "Anna 70", "Bert 10", "Carl 5", "Dora 1"}},
        // Ten names and an eleventh.
        {"eleven names: the ten best names stand",
         tenNames,
         {"Kai", 55},
         5,
         {"N0 100", "N1 90", "N2 80", "N3 70", "N4 60", "Kai 55", "N5 50", "N6 40", "N7 30", "N8 20"}},
        {"eleven names: a name below all ten does not enter", tenNames, {"Kai", 5}, std::nullopt, tenNamesHeld},
        {"eleven names in the file: the eleventh is not held, nor its further entries",
         joined(tenNames, {{"Kai", 5}, {"Kai", 4}}),
         {"N9", 1},
         std::nullopt,
         tenNamesHeld},
        // A listed name's better and worse games.
        {"ten names: a better game replaces the name's own entry",
         tenNames,
         {"N5", 95, 0, 3},
         1,
         {"N0 100", "N5 95", "N1 90", "N2 80", "N3 70", "N4 60", "N6 40", "N7 30", "N8 20", "N9 10"}},
        {"ten names: a worse game does not enter", tenNames, {"N0", 15}, std::nullopt, tenNamesHeld},
        {"ten names: a worse game of another count does not enter",
         tenNames,
         {"N0", 15, 0, 3},
         std::nullopt,
         tenNamesHeld},
        {"ten names: a game as good as the name's best, later, does not enter",
         tenNames,
         {"N3", 70, 1},
         std::nullopt,
         tenNamesHeld},
        {"fewer names: a better game keeps the former best as a further entry",
         {{"Anna", 50}, {"Bert", 40}},
         {"Anna", 60},
         0,
         {"Anna 60", "Anna 50", "Bert 40"}},
        {"fewer names: a worse game takes a place that no name's best needs",
         {{"Anna", 100}, {"Bert", 90}, {"Carl", 80}},
         {"Anna", 50},
         3,
         {"Anna 100", "Bert 90", "Carl 80", "Anna 50"}},
        // Ties.
        {"ties in points: the earlier date first, and the new entry behind its tie",
         {{"Anna", 50, 200}, {"Bert", 50, 100}, {"Carl", 50, 100}},
         {"Dora", 50, 100},
         2,
         {"Bert 50", "Carl 50", "Dora 50", "Anna 50"}},
        {"a tie with the tenth name's best: the new name goes behind it, out",
         tenNames,
         {"Kai", 10},
         std::nullopt,
         tenNamesHeld},
        // Which names are one.
        {"a name in another normal form is the same name",
         withZoeAndAnna,
         {"Zoe\xcc\x88", 15},
         std::nullopt,
         withZoeAndAnnaHeld},
        {"a name with outer blanks is the same name",
         withZoeAndAnna,
         {"\xc2\xa0"
          "Anna ",
          15},
         std::nullopt,
         withZoeAndAnnaHeld},
        {"a name in another case is another name",
         withZoeAndAnna,
         {"anna", 15},
         9,
         {"N0 100", "N1 90", "N2 80", "N3 70", "Zo\xc3\xab 60", "Anna 50", "N6 40", "N7 30", "N8 20", "anna 15"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Entry> entries = entriesOf(c.stored);
        highscore::rankEntries(entries);
        EXPECT_EQ(highscore::mergeEntry(entries, entryOf(c.played)), c.place);
        EXPECT_EQ(shown(entries), c.held);
        // The file that the save writes, read again, holds the same: ranking
        // the file's entries with the game's behind them gives this list.
        std::vector<Entry> all = entriesOf(joined(c.stored, {c.played}));
        highscore::rankEntries(all);
        EXPECT_EQ(shown(all), c.held);
    }
}
