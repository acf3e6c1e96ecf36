// An LD_PRELOAD library that makes flock behave as the NFSv4 client's: a
// POSIX lock in disguise, so that an exclusive lock needs a descriptor open
// for writing, and one open only for reading gets EBADF. Every other call
// goes to the C library's flock.

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    const int flags = fcntl(fd, F_GETFL);
    if ((operation & LOCK_EX) != 0 && flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return real(fd, operation);
}
