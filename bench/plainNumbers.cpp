// The textbook puzzle operations, on the textbook tree; see plain.h.

#include "plain.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plain {

int compareInts(const void *a, const void *b)
{
    const int first = *static_cast<const int *>(a);
    const int second = *static_cast<const int *>(b);
    // Yields -1, 0 or 1 without the overflow that first - second could hit.
    return (first > second) - (first < second);
}

unsigned int *createNumbers(unsigned int len)
{
    if (len <= 2) {
        return nullptr;
    }
    auto *numbers = static_cast<unsigned int *>(std::malloc(sizeof(unsigned int) * len));
    if (numbers == nullptr) {
        return nullptr;
    }
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    TreeNode *drawTree = nullptr;
    unsigned int filled = 0;
    while (filled < len - 1) {
        // Values run from 1 to 2 * len, and at most len - 2 of them are taken at any draw, so over
        // half the range is still free.
        unsigned int val = static_cast<unsigned int>(std::rand()) % (2 * len) + 1;
        int isDup = 0;
        drawTree = plain::addToTree(drawTree, &val, sizeof val, compareInts, &isDup);
        if (isDup == 0) {
            numbers[filled++] = val;
        }
    }
    // The last slot is still unfilled here, so the source index must stay below len - 1.
    const unsigned int dubIndx = static_cast<unsigned int>(std::rand()) % (len - 1);
    const unsigned int copyIndx = static_cast<unsigned int>(std::rand()) % len;
    numbers[len - 1] = numbers[dubIndx];
    // With 7 3 9 4, dubIndx 1 and copyIndx 0, the last slot gets 3 and the swap leaves 3 3 9 4 7.
    const unsigned int displaced = numbers[copyIndx];
    numbers[copyIndx] = numbers[len - 1];
    numbers[len - 1] = displaced;
    plain::clearTree(drawTree);
    return numbers;
}

unsigned int getDuplicate(const unsigned int *numbers, unsigned int len)
{
    if (numbers == nullptr || len <= 1) {
        return 0;
    }
    auto *sorted = static_cast<unsigned int *>(std::malloc(sizeof(unsigned int) * len));
    if (sorted == nullptr) {
        return 0;
    }
    std::memcpy(sorted, numbers, sizeof(unsigned int) * len);
    std::qsort(sorted, len, sizeof(unsigned int), compareInts);
    unsigned int duplicate = 0;
    // Sorting has put equal values side by side, so 3 3 4 7 9 stops at i = 0. Without a repeat the
    // result stays 0, a value createNumbers never draws.
    for (unsigned int i = 0; i + 1 < len; ++i) {
        if (sorted[i] == sorted[i + 1]) {
            duplicate = sorted[i];
            break;
        }
    }
    std::free(sorted);
    return duplicate;
}

} // namespace plain
