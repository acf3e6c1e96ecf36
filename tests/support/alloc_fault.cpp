/*
 * Stands between the code under test and the heap through the linker's --wrap option: malloc and
 * free calls bound to the wrappers are counted, failed, logged or held back here. Watch, FreeLog
 * and the keep functions only set globals, which the wrappers consult on each call.
 */
#include "alloc_fault.h"

#include <array>
#include <cstddef>
#include <cstdlib>

extern "C" {
void *__real_malloc(std::size_t size);
void __real_free(void *block);
}

namespace {

bool watching = false;
long mallocCount = 0;
long freeCount = 0;
long failIndex = -1;
std::vector<const void *> *freeLog = nullptr;

// A fixed table, so that keeping a block never allocates.
struct Kept {
    const void *block;
    bool released;
};
std::array<Kept, 16> kept{};
std::size_t keptCount = 0;

Kept *findKept(const void *block)
{
    for (std::size_t i = 0; i < keptCount; ++i) {
        if (kept.at(i).block == block) {
            return &kept.at(i);
        }
    }
    return nullptr;
}

} // namespace

extern "C" void *__wrap_malloc(std::size_t size)
{
    if (watching) {
        // The index is compared before it is counted: with failAt 0 the first call fails and
        // mallocs() then gives 1, while -1 never matches.
        if (mallocCount++ == failIndex) {
            return nullptr;
        }
    }
    return __real_malloc(size);
}

extern "C" void __wrap_free(void *block)
{
    if (block == nullptr) {
        return;
    }
    if (watching) {
        ++freeCount;
    }
    // push_back stays within the reserved room, since growing the log would allocate in the middle
    // of a free.
    if (freeLog != nullptr && freeLog->size() < freeLog->capacity()) {
        freeLog->push_back(block);
    }
    // Looked up after counting and logging, so a held-back free still shows in both.
    if (Kept *entry = findKept(block)) {
        entry->released = true;
        return;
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

FreeLog::FreeLog(std::size_t capacity)
{
    blocks_.reserve(capacity);
    freeLog = &blocks_;
}

FreeLog::~FreeLog()
{
    freeLog = nullptr;
}

void keep(const void *block)
{
    if (keptCount == kept.size()) {
        std::abort(); // a check that needs more must enlarge the table
    }
    kept.at(keptCount++) = {block, false};
}

bool released(const void *block)
{
    const Kept *entry = findKept(block);
    return entry != nullptr && entry->released;
}

void letGo(const void *block)
{
    // The last entry fills the gap, so the used slots stay contiguous for findKept.
    if (Kept *entry = findKept(block)) {
        *entry = kept.at(--keptCount);
    }
}

} // namespace allocfault
