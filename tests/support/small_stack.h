// Runs a piece of a check on a thread whose call stack is small, so that a
// chain of containers a few ten thousand nodes long shows that nothing
// recurses along it: any call keeps at least its return address, 8 bytes,
// on the stack, and 64 KiB hold at most 8192 of them. A recursion ends the
// program with SIGSEGV at the thread's guard page.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

// A chain twice as long as such a stack could follow call by call.
constexpr std::size_t smallStackBytes = std::size_t{64} * 1024;
constexpr int chainBeyondSmallStack = 2 * static_cast<int>(smallStackBytes / 8);

// Calls body() on a thread with a stack of smallStackBytes and returns once
// it has ended. A thread that cannot be started ends the program.
template <typename Body> void onSmallStack(Body body)
{
    pthread_attr_t attributes;
    pthread_t thread;
    const auto run = [](void *argument) -> void * {
        (*static_cast<Body *>(argument))();
        return nullptr;
    };
    void *(*start)(void *) = run;
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, smallStackBytes) != 0 ||
        pthread_create(&thread, &attributes, start, &body) != 0) {
        std::fputs("cannot start a thread with a 64 KiB stack\n", stderr);
        std::abort();
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}
