// Linked into duplicateGameFaults, the game built from its own sources with
// -Wl,--wrap=malloc -Wl,--wrap=_Znwm -Wl,--wrap=rand: every malloc,
// operator new and rand call of the game's own code and of the library
// (linked statically) comes here first.
// The C++ runtime and the C library call the real ones directly, so their
// allocations neither count nor fail.
//
// Set through the environment:
//   DUPLICATE_FAIL_MALLOC=SIZE:N  the N-th malloc (1 = the first) of exactly
//                                 SIZE bytes returns NULL; every other call
//                                 goes through.
//   DUPLICATE_FAIL_NEW=N          the N-th operator new (1 = the first)
//                                 throws std::bad_alloc.
//   DUPLICATE_RAND=A,B,...        rand returns A, then B, ...; once the list
//                                 is used up, the real generator's values.

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real__Znwm(std::size_t size);
int __real_rand();
}

namespace {

// Reads a decimal number at *text and moves past it; 0 when there is none.
unsigned long takeNumber(const char **text)
{
    char *end = nullptr;
    const unsigned long value = std::strtoul(*text, &end, 10);
    *text = end;
    return value;
}

struct MallocFault {
    bool read = false;
    std::size_t size = 0;
    unsigned long ordinal = 0; // 0: no call fails
    unsigned long seen = 0;    // calls of that size so far
};

MallocFault mallocFault;
const char *randScript = nullptr;
bool randScriptRead = false;

} // namespace

extern "C" void *__wrap_malloc(std::size_t size)
{
    if (!mallocFault.read) {
        mallocFault.read = true;
        const char *spec = std::getenv("DUPLICATE_FAIL_MALLOC");
        if (spec != nullptr) {
            mallocFault.size = takeNumber(&spec);
            if (*spec == ':') {
                ++spec;
                mallocFault.ordinal = takeNumber(&spec);
            }
        }
    }
    if (mallocFault.ordinal != 0 && size == mallocFault.size && ++mallocFault.seen == mallocFault.ordinal) {
        return nullptr;
    }
    return __real_malloc(size);
}

// operator new(std::size_t), by its mangled name.
extern "C" void *__wrap__Znwm(std::size_t size)
{
    static const char *spec = std::getenv("DUPLICATE_FAIL_NEW");
    static const unsigned long ordinal = spec != nullptr ? takeNumber(&spec) : 0;
    static unsigned long seen = 0;
    if (ordinal != 0 && ++seen == ordinal) {
        throw std::bad_alloc();
    }
    return __real__Znwm(size);
}

extern "C" int __wrap_rand()
{
    if (!randScriptRead) {
        randScriptRead = true;
        randScript = std::getenv("DUPLICATE_RAND");
    }
    if (randScript == nullptr || *randScript == '\0') {
        return __real_rand();
    }
    const int value = static_cast<int>(takeNumber(&randScript));
    if (*randScript == ',') {
        ++randScript;
    }
    return value;
}
