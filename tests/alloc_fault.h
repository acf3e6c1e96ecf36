// Heap accounting for the checks: counts the malloc and free calls of the
// code under test and lets a chosen malloc fail.
#pragma once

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

} // namespace allocfault
