// The puzzle numbers: distinct values drawn through a search tree, one of
// them copied to a random place, and the duplicate found again by sorting.

#include "numbers.h"

#include "bintree.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Orders two puzzle values, read as signed 32-bit ints, ascending: -1, 0, 1.
// Serves as the draw tree's comparison and as qsort's.
int compare(const void *a, const void *b)
{
    const int first = *static_cast<const int *>(a);
    const int second = *static_cast<const int *>(b);
    return (first > second) - (first < second);
}

// Slots 0 to len - 2 hold distinct values. Copies one of them into the last
// slot, then swaps the last slot with a random one, so that exactly one
// value occurs twice at random places. Two rand() calls, in this order.
void dublicateRandomEntry(unsigned int *numbers, unsigned int len)
{
    if (numbers == nullptr || len <= 2) {
        return;
    }
    const unsigned int dubIndx = static_cast<unsigned int>(std::rand()) % (len - 1);
    const unsigned int copyIndx = static_cast<unsigned int>(std::rand()) % len;
    numbers[len - 1] = numbers[dubIndx];
    const unsigned int displaced = numbers[copyIndx];
    numbers[copyIndx] = numbers[len - 1];
    numbers[len - 1] = displaced;
}

// The draw needs len - 1 distinct values out of at most
// min(2 * len, RAND_MAX + 1) reachable ones, and 2 * len must fit in 32 bits.
bool drawCanFinish(unsigned int len)
{
    const std::uint64_t wanted = std::uint64_t{len} - 1;
    const std::uint64_t reachable = std::uint64_t{RAND_MAX} + 1;
    return std::uint64_t{len} * 2 <= UINT32_MAX && wanted <= reachable;
}

// Allocates room for len values, or gives NULL, as for any failed
// allocation, when their byte count does not fit in size_t: where size_t has
// 32 bits, 4 * len wraps for len >= 2^30 and would ask for a few bytes only.
unsigned int *allocateValues(unsigned int len)
{
    // A wider size_t holds the bytes of any count.
    constexpr std::size_t most = SIZE_MAX / sizeof(unsigned int);
    if constexpr (most < UINT_MAX) {
        if (len > most) {
            return nullptr;
        }
    }
    return static_cast<unsigned int *>(std::malloc(sizeof(unsigned int) * len));
}

// What the draw's duplicate flag holds until addToTree has written it.
constexpr int notAdded = -1;

} // namespace

extern "C" {

unsigned int *createNumbers(unsigned int len)
{
    if (len <= 1 || !drawCanFinish(len)) {
        return nullptr;
    }
    unsigned int *numbers = allocateValues(len);
    if (numbers == nullptr) {
        return nullptr;
    }
    std::srand(static_cast<unsigned int>(std::time(nullptr)));

    const unsigned int range = 2 * len;
    TreeNode *drawTree = nullptr;
    unsigned int filled = 0;
    while (filled < len - 1) {
        unsigned int val = static_cast<unsigned int>(std::rand()) % range + 1;
        // addToTree writes 0 (new) or 1 (drawn before) and leaves the flag
        // alone when it cannot take the value. A value the tree does not hold
        // could be drawn and accepted again, giving a second duplicate, so
        // running out of memory here ends the call.
        int isDup = notAdded;
        drawTree = addToTree(drawTree, &val, sizeof val, compare, &isDup);
        if (isDup == notAdded) {
            clearTree(drawTree);
            std::free(numbers);
            return nullptr;
        }
        if (isDup == 0) {
            numbers[filled++] = val;
        }
    }
    if (len == 2) {
        // Too short for the shuffle below: the one drawn value is the pair.
        numbers[1] = numbers[0];
    }
    dublicateRandomEntry(numbers, len);
    clearTree(drawTree);
    return numbers;
}

unsigned int getDuplicate(const unsigned int *numbers, unsigned int len)
{
    if (numbers == nullptr || len <= 1) {
        return 0;
    }
    unsigned int *numbersCopy = allocateValues(len);
    if (numbersCopy == nullptr) {
        return 0;
    }
    for (unsigned int i = 0; i < len; ++i) {
        numbersCopy[i] = numbers[i];
    }
    std::qsort(numbersCopy, len, sizeof(unsigned int), compare);
    unsigned int duplicate = 0;
    for (unsigned int i = 0; i + 1 < len; ++i) {
        if (numbersCopy[i] == numbersCopy[i + 1]) {
            duplicate = numbersCopy[i];
            break;
        }
    }
    std::free(numbersCopy);
    return duplicate;
}

} // extern "C"
