/* numbers.h - the puzzle numbers: an array in which exactly one value
 * occurs twice, and the search for that value. Usable from C and C++. */
#ifndef DUPLICATE_NUMBERS_H
#define DUPLICATE_NUMBERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a new malloc'd array of len values from 1 to 2*len, in random
 * order, of which exactly one value occurs twice and all others once; the
 * caller releases it with free. For len 2 both slots hold the one value
 * drawn. Reseeds rand() from time() on every call, so two calls within one
 * second give the same array.
 * Returns NULL, without allocating or seeding, for len below 2 and for a
 * len whose draw could never finish (more than RAND_MAX + 2 values, or 2*len
 * beyond 32 bits). Returns NULL as well, with nothing left allocated, when
 * memory runs out; a len whose byte count does not fit in size_t (from 2^30
 * where size_t has 32 bits) counts as such. rand() is then reseeded unless
 * it was the array itself that could not be had. */
unsigned int *createNumbers(unsigned int len);

/* Returns a value that occurs more than once among the first len values of
 * numbers, or 0 when there is none, when numbers is NULL, when len is below 2
 * or when memory runs out (a len whose byte count does not fit in size_t
 * included: the array is then not read). Where several values repeat, it is
 * the first in the order of the values read as signed ints: ascending from
 * INT_MAX + 1 (2^31 where int has 32 bits) to UINT_MAX, then ascending from
 * 0 to INT_MAX. Among values up to INT_MAX that is the smallest one. The
 * array is neither changed nor kept. */
unsigned int getDuplicate(const unsigned int *numbers, unsigned int len);

#ifdef __cplusplus
}
#endif

#endif
