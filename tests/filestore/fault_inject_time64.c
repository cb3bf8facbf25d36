/* fault_inject.c's calls under the names that a 32-bit system's C library
 * gives them for 64-bit times: built with _TIME_BITS=64, where struct stat
 * is what those calls fill. Elsewhere these names do not exist. */
#define _GNU_SOURCE
#include "fault_inject.h"

#include <dlfcn.h>
#include <sys/stat.h>

#if __TIMESIZE == 32 && (defined __USE_TIME64_REDIRECTS || defined __USE_TIME_BITS64)

static void Coarsen(struct stat *st)
{
    if (ZorvaneCoarseTimes()) {
        st->st_mtim.tv_nsec = 0;
        st->st_ctim.tv_nsec = 0;
    }
}

int FstatTime64(int fd, struct stat *st) __asm__("__fstat64_time64");
int FstatTime64(int fd, struct stat *st)
{
    const int result = ((int (*)(int, struct stat *))dlsym(RTLD_NEXT, "__fstat64_time64"))(fd, st);
    if (result == 0)
        Coarsen(st);
    return result;
}

int FstatatTime64(int dirfd, const char *path, struct stat *st, int flags) __asm__("__fstatat64_time64");
int FstatatTime64(int dirfd, const char *path, struct stat *st, int flags)
{
    const int result =
        ((int (*)(int, const char *, struct stat *, int))dlsym(RTLD_NEXT, "__fstatat64_time64"))(dirfd, path, st, flags);
    if (result == 0)
        Coarsen(st);
    return result;
}

#endif
