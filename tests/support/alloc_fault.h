// Heap accounting for the checks: counts the malloc and free calls of the
// code under test, lets a chosen malloc fail, and keeps chosen blocks alive
// to tell whether the code tried to release them.
#pragma once

#include <cstddef>
#include <vector>

namespace allocfault {

// Counts the calls made while it lives; with failAt >= 0 the malloc call of
// that index (0 = the first one while it lives) returns NULL. Only one may
// live at a time.
class Watch {
public:
    explicit Watch(long failAt = -1);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    static long mallocs(); // malloc calls, the failed one included
    static long frees();   // free calls with a non-NULL pointer
    static bool failed();  // whether the chosen call has come
};

// While it lives, every free with a non-NULL pointer appends the block's
// address, in the order of the calls, up to the capacity given: the room is
// taken up front, so that recording never allocates. Only one may live at a
// time; it may live beside a Watch.
class FreeLog {
public:
    explicit FreeLog(std::size_t capacity);
    ~FreeLog();
    FreeLog(const FreeLog &) = delete;
    FreeLog &operator=(const FreeLog &) = delete;

    const std::vector<const void *> &blocks() const { return blocks_; }

private:
    std::vector<const void *> blocks_;
};

// A kept block outlives every free: free only marks it released, so that a
// check can still read it and report the fault instead of crashing on a
// double free. Up to 16 blocks are kept at a time; letGo ends the keeping,
// and the next free releases the block.
void keep(const void *block);
bool released(const void *block);
void letGo(const void *block);

} // namespace allocfault
