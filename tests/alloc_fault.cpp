/*
 * Counts heap calls and can refuse one malloc: the linker's wrap option leads malloc and free
 * here, a Watch switches the counting on and off, and the real functions do the work.
 */
#include "alloc_fault.h"

#include <cstddef>

extern "C" {
void *__real_malloc(std::size_t size);
void __real_free(void *block);
}

namespace {

bool watching = false;
long mallocCount = 0;
long freeCount = 0;
long failIndex = -1;

} // namespace

extern "C" void *__wrap_malloc(std::size_t size)
{
    if (watching) {
        // The refused call is counted too, so the index matches only once and -1 never does.
        if (mallocCount++ == failIndex) {
            return nullptr;
        }
    }
    return __real_malloc(size);
}

extern "C" void __wrap_free(void *block)
{
    if (watching && block != nullptr) {
        ++freeCount;
    }
    __real_free(block);
}

namespace allocfault {

Watch::Watch(long failAt)
{
    mallocCount = 0;
    freeCount = 0;
    failIndex = failAt;
    watching = true;
}

Watch::~Watch()
{
    watching = false;
}

long Watch::mallocs()
{
    return mallocCount;
}

long Watch::frees()
{
    return freeCount;
}

bool Watch::failed()
{
    return failIndex >= 0 && mallocCount > failIndex;
}

} // namespace allocfault
