/* Counts whose byte size does not fit in a 32-bit size_t. Built for 32 bits
 * with AddressSanitizer (ci/m32-check.sh): 4 * len wraps there for
 * len >= 2^30, and an array sized by the wrapped product would be written
 * past its end at once. Both functions must refuse such a count as a failed
 * allocation, without touching the array. Exits 0 when every check held. */
#include "numbers.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    /* 2^30 wraps to 0 bytes, 2^30 + 1 to 4, the largest count to 2^32 - 4. */
    static const unsigned int wrapping[] = {1073741824u, 1073741825u, 2147483647u};
    static const unsigned int values[] = {4, 4, 1};
    int failures = 0;
    size_t i;
    unsigned int *numbers;

    if (SIZE_MAX != UINT32_MAX) {
        printf("built with a %u-bit size_t: build for 32 bits (-m32)\n", (unsigned int)(sizeof(size_t) * 8));
        return 1;
    }
    for (i = 0; i < sizeof wrapping / sizeof *wrapping; ++i) {
        numbers = createNumbers(wrapping[i]);
        if (numbers != NULL) {
            printf("createNumbers(%u) gave an array\n", wrapping[i]);
            ++failures;
            free(numbers);
        }
        /* The three values stand for an array of that many: it is never read. */
        if (getDuplicate(values, wrapping[i]) != 0) {
            printf("getDuplicate with len %u did not give 0\n", wrapping[i]);
            ++failures;
        }
    }

    /* Counts that fit still make puzzles. */
    numbers = createNumbers(1000);
    if (numbers == NULL || getDuplicate(numbers, 1000) == 0) {
        printf("createNumbers(1000) made no puzzle\n");
        ++failures;
    }
    free(numbers);

    printf("%d failed\n", failures);
    return failures;
}
