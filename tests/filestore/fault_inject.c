/* Preloaded into filestore_probe to make a save's system calls fail for real,
 * in that process only, and only when the environment asks:
 *
 *   ZORVANE_FAIL=CALL        the call fails: fsync (of a regular file),
 *                            fsync-folder, syncfs, fchown, fchmod, fsetxattr,
 *                            fsetxattr:NAME (that attribute only), linkat,
 *                            renameat (renameat2 too)
 *   ZORVANE_FAIL_ERRNO=N     with this error instead of EIO
 *   ZORVANE_NO_TMPFILE=1     the folder refuses unnamed files (EOPNOTSUPP),
 *                            as some file systems do
 *   ZORVANE_GROW=PATH        each read from that file first appends to it,
 *                            as a program writing it meanwhile would
 *   ZORVANE_SHOW_MODES=1     each write to a regular file first prints the
 *                            file's mode to standard output: "MODE 600"
 *   ZORVANE_SWAP=CALL        once, PATH is swapped for a link to TARGET, as
 *   ZORVANE_SWAP_PATH=PATH   another user of a shared folder may do: right
 *   ZORVANE_SWAP_TO=TARGET   after the first read from PATH ("read"), or
 *                            right before the first fsync of a regular file
 *                            ("fsync") or the first renameat ("renameat")
 *   ZORVANE_KILL=CALL        the process is killed right before the first
 *                            renameat ("renameat")
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int Asked(const char *call, const char *detail)
{
    const char *want = getenv("ZORVANE_FAIL");
    const size_t n = strlen(call);
    if (!want || strncmp(want, call, n) != 0)
        return 0;
    if (want[n] == '\0')
        return 1;
    return want[n] == ':' && detail && strcmp(want + n + 1, detail) == 0;
}

/* Whether the descriptor is open on the file of that name. */
static int IsFile(int fd, const char *path)
{
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, path) == 0;
}

/* In one step, so that PATH always names something. */
static void SwapIfAsked(const char *call)
{
    static int done;
    const char *want = getenv("ZORVANE_SWAP");
    const char *path = getenv("ZORVANE_SWAP_PATH");
    const char *to = getenv("ZORVANE_SWAP_TO");
    if (done || !want || !path || !to || strcmp(want, call) != 0)
        return;
    done = 1;
    char link[4200];
    snprintf(link, sizeof link, "%s.swap", path);
    if (symlink(to, link) != 0 || rename(link, path) != 0)
        perror("swap");
}

static void KillIfAsked(const char *call)
{
    const char *want = getenv("ZORVANE_KILL");
    if (want && strcmp(want, call) == 0)
        kill(getpid(), SIGKILL);
}

static int Fail(void)
{
    const char *chosen = getenv("ZORVANE_FAIL_ERRNO");
    errno = chosen ? atoi(chosen) : EIO;
    return -1;
}

int fsync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode))
            SwapIfAsked("fsync");
        if (S_ISREG(st.st_mode) && Asked("fsync", NULL))
            return Fail();
        if (S_ISDIR(st.st_mode) && Asked("fsync-folder", NULL))
            return Fail();
    }
    return NEXT(fsync)(fd);
}

int syncfs(int fd)
{
    return Asked("syncfs", NULL) ? Fail() : NEXT(syncfs)(fd);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    return Asked("fchown", NULL) ? Fail() : NEXT(fchown)(fd, owner, group);
}

int fchmod(int fd, mode_t mode)
{
    return Asked("fchmod", NULL) ? Fail() : NEXT(fchmod)(fd, mode);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (Asked("fsetxattr", NULL) || Asked("fsetxattr", name))
        return Fail();
    return NEXT(fsetxattr)(fd, name, value, size, flags);
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    return Asked("linkat", NULL) ? Fail() : NEXT(linkat)(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    SwapIfAsked("renameat");
    KillIfAsked("renameat");
    return Asked("renameat", NULL) ? Fail() : NEXT(renameat)(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    SwapIfAsked("renameat");
    KillIfAsked("renameat");
    if (Asked("renameat", NULL))
        return Fail();
    return NEXT(renameat2)(olddirfd, oldpath, newdirfd, newpath, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("ZORVANE_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return NEXT(openat)(dirfd, path, flags, mode);
}

/* The same call under its large-file name. */
int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));

/* A line that sets the last cell on, so that a read past the first size
 * shows in the grid; the growth stops at 64 MiB so that a reader without a
 * limit ends instead of running out of memory. */
static void Grow(int fd, const char *path)
{
    static const char line[] = "4,4=1\r\n";
    static char chunk[1 << 20];
    if (!IsFile(fd, path))
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > (64 << 20))
        return;
    for (size_t i = 0; i + sizeof line - 1 <= sizeof chunk; i += sizeof line - 1)
        memcpy(chunk + i, line, sizeof line - 1);
    const int out = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (out < 0)
        return;
    const size_t whole = sizeof chunk - sizeof chunk % (sizeof line - 1);
    if (write(out, chunk, whole) < 0)
        perror("grow");
    close(out);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    const char *grow = getenv("ZORVANE_GROW");
    if (grow)
        Grow(fd, grow);
    const ssize_t n = NEXT(read)(fd, buffer, count);
    const int error = errno;
    const char *swap = getenv("ZORVANE_SWAP_PATH");
    if (swap && IsFile(fd, swap))
        SwapIfAsked("read");
    errno = error;
    return n;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    struct stat st;
    if (getenv("ZORVANE_SHOW_MODES") && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        dprintf(1, "MODE %o\n", (unsigned)(st.st_mode & 07777));
    return NEXT(write)(fd, buffer, count);
}
