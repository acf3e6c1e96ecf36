// Checks of the puzzle numbers.

#include "alloc_fault.h"
#include "numbers.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <vector>

extern "C" {
int __real_rand();
void __real_srand(unsigned int seed);
std::time_t __real_time(std::time_t *result);
}

namespace {

// This program is linked with -Wl,--wrap=rand,--wrap=srand,--wrap=time:
// every call of the three, the library's and the checks' own, comes here.
// The seed srand last received and the time last handed out are noted;
// while a ScriptedDraw lives, rand and time give its values, otherwise the
// real ones.
struct Draw {
    const std::vector<int> *rands = nullptr; // the script, NULL without one
    std::size_t used = 0;                    // results of the script given out
    std::time_t scriptedNow = 0;
    unsigned int seed = 0; // the last srand argument
    std::time_t now = 0;   // the last time() result
};
Draw draw;

class ScriptedDraw {
public:
    ScriptedDraw(const std::vector<int> &rands, std::time_t now)
    {
        draw.rands = &rands;
        draw.used = 0;
        draw.scriptedNow = now;
    }
    ~ScriptedDraw() { draw.rands = nullptr; }
    ScriptedDraw(const ScriptedDraw &) = delete;
    ScriptedDraw &operator=(const ScriptedDraw &) = delete;

    // Results of the script not yet given out, below 0 when rand was called
    // more often than the script has results.
    static long randsLeft() { return static_cast<long>(draw.rands->size()) - static_cast<long>(draw.used); }
};

} // namespace

extern "C" int __wrap_rand()
{
    if (draw.rands == nullptr) {
        return __real_rand();
    }
    // Past the script's end the results go on rising, so that a draw that
    // asks for more than its row gives still ends.
    const std::size_t at = draw.used++;
    return at < draw.rands->size() ? (*draw.rands)[at] : static_cast<int>(at);
}

extern "C" void __wrap_srand(unsigned int seed)
{
    draw.seed = seed;
    __real_srand(seed);
}

extern "C" std::time_t __wrap_time(std::time_t *result)
{
    draw.now = draw.rands != nullptr ? draw.scriptedNow : __real_time(nullptr);
    if (result != nullptr) {
        *result = draw.now;
    }
    return draw.now;
}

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

// Catches a change in the draw: a value drawn twice and kept, the copy put
// in another slot, a call of rand() more or fewer. Each row scripts every
// rand() result of createNumbers(3): the draws give (r mod 6) + 1, a value
// drawn before is drawn again, then dubIndx = r mod 2 and copyIndx = r mod 3.
TEST(CreateNumbers, ScriptedDrawGivesItsPuzzle)
{
    const struct {
        const char *what;
        std::vector<int> rands;
        std::vector<unsigned int> numbers;
    } rows[] = {
        {"copyIndx the last index", {3, 1, 0, 2}, {4, 2, 4}},
        {"copyIndx equal to dubIndx", {3, 1, 0, 0}, {4, 2, 4}},
        {"copyIndx elsewhere takes the copy", {3, 1, 0, 1}, {4, 4, 2}},
        {"a value drawn twice is drawn again", {3, 9, 1, 1, 2}, {4, 2, 2}},
        {"remainders of large results", {9, 2147483647, 5, 3}, {2, 2, 4}},
    };
    for (const auto &row : rows) {
        const ScriptedDraw script(row.rands, 0x1'2345'6789);
        const Puzzle puzzle(3);
        ASSERT_NE(puzzle.numbers, nullptr) << row.what;
        EXPECT_EQ(puzzle.values(), row.numbers) << row.what;
        EXPECT_EQ(ScriptedDraw::randsLeft(), 0) << row.what << ": every result used, and no more";
        EXPECT_EQ(draw.seed, 0x2345'6789u) << row.what << ": the low 32 bits of the time";
    }
}

TEST(CreateNumbers, SameSecondGivesSameNumbersSeededFromTheClock)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        Puzzle first(100);
        const std::time_t seededAt = draw.now;
        const unsigned int seed = draw.seed;
        Puzzle second(100);
        if (std::time(nullptr) != before) {
            continue; // the clock ticked in between; try again
        }
        EXPECT_EQ(first.values(), second.values());
        EXPECT_EQ(seededAt, before) << "createNumbers reads the clock";
        EXPECT_EQ(seed, static_cast<unsigned int>(before)) << "and seeds the generator with it";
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

// The values are compared as the signed ints they read as: those from 2^31
// up come before all smaller ones.
TEST(GetDuplicate, RepeatedValuesFrom2To31ComeFirst)
{
    const struct {
        std::vector<unsigned int> values;
        unsigned int expected;
    } rows[] = {
        {{5, 0x80000000u, 5, 0x80000000u}, 0x80000000u},
        {{0xffffffffu, 1, 1, 0xffffffffu}, 0xffffffffu},
        {{0x7fffffffu, 0x80000000u, 0x80000000u, 0x7fffffffu}, 0x80000000u},
        {{0xffffffffu, 0x80000001u, 0xffffffffu, 0x80000001u}, 0x80000001u},
        {{0x7fffffffu, 3, 0x7fffffffu, 3}, 3},
        {{0x80000000u, 0x7fffffffu, 0x7fffffffu}, 0x7fffffffu},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(getDuplicate(row.values.data(), static_cast<unsigned int>(row.values.size())), row.expected)
            << testing::PrintToString(row.values);
    }
}

TEST(GetDuplicate, OutOfMemoryGivesZero)
{
    const unsigned int values[] = {4, 4, 1};
    allocfault::Watch watch(0);
    EXPECT_EQ(getDuplicate(values, 3), 0u);
    EXPECT_EQ(watch.frees(), 0);
}

} // namespace
