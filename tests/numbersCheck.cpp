// Checks of the puzzle numbers.

#include "alloc_fault.h"
#include "numbers.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Puzzle {
    explicit Puzzle(unsigned int len) : len(len), numbers(createNumbers(len)) {}
    ~Puzzle() { std::free(numbers); }
    Puzzle(const Puzzle &) = delete;
    Puzzle &operator=(const Puzzle &) = delete;

    std::vector<unsigned int> values() const { return {numbers, numbers + len}; }

    unsigned int len;
    unsigned int *numbers;
};

// Checks that values form a puzzle for len: all in 1..2*len, exactly one of
// them twice, the rest once; returns the doubled value, 0 if not a puzzle.
unsigned int doubledValue(const std::vector<unsigned int> &values, unsigned int len)
{
    std::map<unsigned int, int> counts;
    for (unsigned int value : values) {
        if (value < 1 || value > 2 * len) {
            return 0;
        }
        ++counts[value];
    }
    unsigned int doubled = 0;
    for (const auto &[value, count] : counts) {
        if (count > 2 || (count == 2 && doubled != 0)) {
            return 0;
        }
        if (count == 2) {
            doubled = value;
        }
    }
    return doubled;
}

// The largest count whose draw can finish: len - 1 distinct values out of
// the RAND_MAX + 1 that rand() reaches, and 2 * len within 32 bits. Where
// RAND_MAX is 32767 that is RAND_MAX + 2 = 32769; with glibc's 2^31 - 1 the
// 32-bit bound is the lower one, 2^31 - 1, and the other never binds.
constexpr unsigned int largestLen = RAND_MAX < 0x7FFFFFFD ? RAND_MAX + 2u : 0x7FFFFFFFu;

// The first allocation fails, so a count that is taken up costs one malloc
// and gives NULL; a refused one allocates nothing. Neither touches rand().
TEST(CreateNumbers, RefusesCountsThatCannotMakeAPuzzleAtOnce)
{
    struct Row {
        unsigned int len;
        long mallocs;
    };
    std::vector<Row> rows{{0u, 0}, {1u, 0}, {largestLen, 1}, {largestLen + 1, 0}, {0xFFFFFFFFu, 0}};
    if (largestLen + 1 != 0x80000000u) {
        rows.push_back({0x80000000u, 0}); // the first count whose 2 * len needs 33 bits
    }
    for (const auto [len, mallocs] : rows) {
        std::srand(99);
        const int expected = std::rand();
        std::srand(99);
        allocfault::Watch watch(0);
        EXPECT_EQ(createNumbers(len), nullptr) << "len " << len;
        EXPECT_EQ(watch.mallocs(), mallocs) << "len " << len << (mallocs == 0 ? " is refused" : " is taken up");
        EXPECT_EQ(std::rand(), expected) << "the generator is left alone, len " << len;
    }
}

TEST(CreateNumbers, MakesExactlyOneDuplicateInRange)
{
    for (unsigned int len : {2u, 3u, 10u, 50u, 100u, 1000u}) {
        Puzzle puzzle(len);
        ASSERT_NE(puzzle.numbers, nullptr) << "len " << len;
        const unsigned int doubled = doubledValue(puzzle.values(), len);
        EXPECT_NE(doubled, 0u) << "len " << len;
        EXPECT_EQ(getDuplicate(puzzle.numbers, len), doubled) << "len " << len;
    }
}

// The documented draw, written out again from its description: srand with
// the low 32 bits of time(), len - 1 distinct values (rand() mod 2*len) + 1
// in the order first drawn, then dubIndx = rand() mod (len - 1) is copied to
// the last slot and copyIndx = rand() mod len swapped with it.
struct Replay {
    std::vector<unsigned int> numbers;
    bool secondCopyMoved = false; // whether the swap took it out of the last slot
};

Replay replayDraw(std::time_t now, unsigned int len)
{
    std::srand(static_cast<unsigned int>(static_cast<std::uint64_t>(now) & 0xFFFFFFFFu));
    Replay replay;
    std::set<unsigned int> drawn;
    while (replay.numbers.size() < len - 1) {
        const unsigned int val = static_cast<unsigned int>(std::rand()) % (2 * len) + 1;
        if (drawn.insert(val).second) {
            replay.numbers.push_back(val);
        }
    }
    const unsigned int dubIndx = static_cast<unsigned int>(std::rand()) % (len - 1);
    const unsigned int copyIndx = static_cast<unsigned int>(std::rand()) % len;
    replay.numbers.push_back(replay.numbers[dubIndx]);
    std::swap(replay.numbers[copyIndx], replay.numbers[len - 1]);
    replay.secondCopyMoved = copyIndx != len - 1 && copyIndx != dubIndx;
    return replay;
}

// The puzzle is the documented draw, value for value. At least one length is
// one whose swap moves the second copy away from the last slot, so that a
// draw that left the duplicate at the end would be caught; more lengths are
// tried until that happens.
TEST(CreateNumbers, IsTheDocumentedDrawOfItsSecond)
{
    std::vector<unsigned int> lengths{3, 10, 1000};
    bool someMoved = false;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const unsigned int len = lengths[i];
        bool compared = false;
        for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
            const std::time_t before = std::time(nullptr);
            const Replay replay = replayDraw(before, len);
            Puzzle puzzle(len);
            if (std::time(nullptr) != before) {
                continue; // the clock ticked in between; try again
            }
            ASSERT_NE(puzzle.numbers, nullptr) << "len " << len;
            EXPECT_EQ(puzzle.values(), replay.numbers) << "len " << len;
            someMoved = someMoved || replay.secondCopyMoved;
            compared = true;
        }
        EXPECT_TRUE(compared) << "len " << len << ": the clock ticked during every attempt";
        if (i + 1 == lengths.size() && !someMoved && len < 1100) {
            lengths.push_back(len + 1);
        }
    }
    EXPECT_TRUE(someMoved);
}

TEST(CreateNumbers, SameSecondGivesSameNumbers)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        Puzzle first(100);
        Puzzle second(100);
        if (std::time(nullptr) != before) {
            continue; // the clock ticked in between; try again
        }
        EXPECT_EQ(first.values(), second.values());
        return;
    }
    ADD_FAILURE() << "the clock ticked during every attempt";
}

// Every allocation of a call fails in turn, the array's (the first) and each
// of the draw tree's: a tree that lost a value could accept it again, so a
// call gives either NULL, having stopped at the failure and released all it
// had, or a true puzzle; never an array with a second duplicate.
TEST(CreateNumbers, EveryFailedAllocationGivesNullOrATruePuzzle)
{
    // The array, then a node and a copy for each of the len - 1 values.
    const struct {
        unsigned int len;
        long allocations;
    } rows[] = {{3, 5}, {20, 39}};
    for (const auto [len, allocations] : rows) {
        long failAt = 0;
        for (; failAt <= allocations; ++failAt) {
            unsigned int *numbers = nullptr;
            long kept = 0;
            long mallocs = 0;
            {
                allocfault::Watch watch(failAt);
                numbers = createNumbers(len);
                if (!allocfault::Watch::failed()) {
                    std::free(numbers);
                    break; // the call needs no more allocations than these
                }
                mallocs = allocfault::Watch::mallocs();
                kept = mallocs - 1 - allocfault::Watch::frees();
            }
            if (numbers == nullptr) {
                EXPECT_EQ(mallocs, failAt + 1) << "len " << len << ", failAt " << failAt << ": stops at the failure";
                EXPECT_EQ(kept, 0) << "len " << len << ", failAt " << failAt;
                continue;
            }
            EXPECT_EQ(kept, 1) << "len " << len << ", failAt " << failAt << ": only the array";
            EXPECT_NE(doubledValue({numbers, numbers + len}, len), 0u)
                << "len " << len << ", failAt " << failAt << ": "
                << testing::PrintToString(std::vector<unsigned int>(numbers, numbers + len));
            std::free(numbers);
        }
        EXPECT_EQ(failAt, allocations) << "len " << len;
    }
}

TEST(GetDuplicate, FindsTheSmallestRepeatedValue)
{
    const struct {
        std::vector<unsigned int> values;
        unsigned int len;
        unsigned int expected;
    } rows[] = {
        {{4, 1, 7, 7, 3, 2}, 6, 7}, {{5, 3, 8}, 3, 0}, {{5, 5}, 2, 5}, {{1, 2, 3, 1}, 3, 0}, {{9, 2, 9, 2}, 4, 2},
        {{6, 6, 6}, 3, 6},          {{0, 0, 4}, 3, 0}, {{5, 5}, 1, 0}, {{5, 5}, 0, 0},       {{2000, 1, 2000}, 3, 2000},
    };
    for (const auto &row : rows) {
        std::vector<unsigned int> values = row.values;
        EXPECT_EQ(getDuplicate(values.data(), row.len), row.expected) << testing::PrintToString(row.values);
        EXPECT_EQ(values, row.values) << "the array is not changed";
    }
    EXPECT_EQ(getDuplicate(nullptr, 5), 0u);
}

TEST(GetDuplicate, OutOfMemoryGivesZero)
{
    const unsigned int values[] = {4, 4, 1};
    allocfault::Watch watch(0);
    EXPECT_EQ(getDuplicate(values, 3), 0u);
    EXPECT_EQ(watch.frees(), 0);
}

} // namespace
