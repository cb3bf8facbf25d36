/* Preloaded into filestore_probe to make a save's system calls fail for real,
 * in that process only, and only when the environment asks:
 *
 *   ZORVANE_FAIL=CALL[,CALL]  these calls fail: write, fsync (fdatasync
 *                            too; both of a regular file), fsync-folder,
 *                            open-folder (a folder opened to read or sync
 *                            it), create (a new file opened), syncfs,
 *                            fchown, fchmod,
 *                            fsetxattr, fsetxattr:NAME (that attribute
 *                            only), linkat (link too), renameat (renameat2
 *                            and rename too), renameat2 (that one only)
 *   ZORVANE_FAIL_ERRNO=N     with this error instead of EIO
 *   ZORVANE_FAIL_TIMES=N     only the first N of those calls fail
 *   ZORVANE_SHORT_WRITES=1   a write to a regular file writes half of what
 *                            it is given, at least a byte
 *   ZORVANE_NO_TMPFILE=1     the folder refuses unnamed files (EOPNOTSUPP),
 *                            as some file systems do
 *   ZORVANE_GROW=PATH        each read from that file first appends to it,
 *                            as a program writing it meanwhile would
 *   ZORVANE_SHOW_MODES=1     each write to a regular file first prints the
 *                            file's mode to standard output: "MODE 600"
 *   ZORVANE_CHANGE=POINT     once, another program changes the file PATH
 *                            (and "CHANGED POINT" goes to standard output):
 *   ZORVANE_CHANGE_PATH=PATH right after the first read from PATH ("read"),
 *   ZORVANE_CHANGE_HOW=HOW   or right before the first write ("write") or
 *                            fsync ("fsync") of a regular file, the first
 *                            linkat or link ("linkat") or the first
 *                            rename of any name ("renameat"). HOW is
 *                            "append" (a section added in place),
 *                            "rewrite" (its first byte made ';' in place,
 *                            the size kept),
 *                            "replace" (a new file of its own renamed over
 *                            it), "remove", "create" (where there is none)
 *                            or "link:TARGET" (swapped for a link to
 *                            TARGET, as another user of a shared folder may
 *                            do). Their file holds THEIRS below.
 *   ZORVANE_COARSE_TIMES=1   fstat and fstatat give times in whole seconds,
 *                            as file systems with a coarse clock keep them
 *   ZORVANE_KILL=CALL        the process is killed right before the first
 *                            renameat ("renameat") or write to a regular
 *                            file ("write"), or right after the first
 *                            renameat or renameat2 has returned ("renamed")
 *
 * Further calls for ZORVANE_FAIL: open (open() of any path), faccessat,
 * pread, unlinkat, exchange (renameat2 that exchanges two names).
 *   ZORVANE_FAIL_FROM=renameat the faults apply only once the first renameat
 *                            or renameat2 has returned
 * Further points for ZORVANE_CHANGE: "plain-rename", the first renameat.
 * Further HOW: "rewrite-keep-times", a rewrite in place whose program then
 * sets the file's times back as they were.
 *   ZORVANE_CLOCK_AHEAD=S    the real-time clock runs S seconds ahead, so
 *                            that the files of the test seem that old
 *   ZORVANE_WRITE_ZEROES=PATH once PATH has been opened for writing, reads
 *                            of it return zeros (FAT through FUSE does so)
 *
 * Each fault asked for but the zeros is told on standard output as the
 * program starts, "ARMED fail:write", and the first time it acts, "FIRED
 * fail:write": a fault that never fired tested nothing, as when the program
 * calls a name of the C library that is not wrapped here. Each call is
 * wrapped under every name the C library gives it (plain, large-file,
 * 64-bit time).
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
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "fault_inject.h"

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* What was asked for, and what of it has acted. */
enum { MaxArmed = 32, MaxName = 96 };
static char ArmedNames[MaxArmed][MaxName];
static int ArmedFired[MaxArmed];
static int ArmedCount;

static void Arm(const char *kind, const char *what, size_t length)
{
    if (ArmedCount == MaxArmed)
        return;
    snprintf(ArmedNames[ArmedCount], MaxName, "%s%.*s", kind, (int)length, what);
    dprintf(1, "ARMED %s\n", ArmedNames[ArmedCount]);
    ++ArmedCount;
}

void ZorvaneFaultFired(const char *kind, const char *what, size_t length)
{
    char name[MaxName];
    snprintf(name, sizeof name, "%s%.*s", kind, (int)length, what);
    for (int i = 0; i < ArmedCount; ++i) {
        if (!ArmedFired[i] && strcmp(ArmedNames[i], name) == 0) {
            ArmedFired[i] = 1;
            dprintf(1, "FIRED %s\n", name);
        }
    }
}

static void Fired(const char *name)
{
    ZorvaneFaultFired("", name, strlen(name));
}

__attribute__((constructor)) static void ArmAll(void)
{
    const char *fail = getenv("ZORVANE_FAIL");
    for (const char *item = fail ? fail : ""; *item;) {
        const char *end = strchr(item, ',');
        const size_t length = end ? (size_t)(end - item) : strlen(item);
        Arm("fail:", item, length);
        item += length + (end ? 1 : 0);
    }
    static const struct
    {
        const char *Variable, *Kind;
    } knobs[] = {
        {"ZORVANE_CHANGE", "change:"}, {"ZORVANE_KILL", "kill:"}, {"ZORVANE_SHORT_WRITES", "short-writes"},
        {"ZORVANE_NO_TMPFILE", "no-tmpfile"}, {"ZORVANE_GROW", "grow"}, {"ZORVANE_SHOW_MODES", "show-modes"},
        {"ZORVANE_COARSE_TIMES", "coarse-times"}, {"ZORVANE_CLOCK_AHEAD", "clock-ahead"},
    };
    /* ZORVANE_WRITE_ZEROES is not among them: a sound save never opens for
     * writing the file it reads back. */
    for (size_t i = 0; i < sizeof knobs / sizeof knobs[0]; ++i) {
        const char *value = getenv(knobs[i].Variable);
        const int named = knobs[i].Kind[strlen(knobs[i].Kind) - 1] == ':';
        if (value)
            Arm(knobs[i].Kind, named ? value : "", named ? strlen(value) : 0);
    }
}

/* The library's own steps, which must neither fault nor count as the
 * program's calls. */
static int RealFstat(int fd, struct stat64 *st)
{
    return NEXT(fstat64)(fd, st);
}

static int Renamed;

static int Names(const char *want, size_t length, const char *call, const char *detail)
{
    const size_t n = strlen(call);
    if (length < n || strncmp(want, call, n) != 0)
        return 0;
    if (length == n)
        return 1;
    return want[n] == ':' && detail && strlen(detail) == length - n - 1
        && strncmp(want + n + 1, detail, length - n - 1) == 0;
}

static int Asked(const char *call, const char *detail)
{
    static int failed;
    const char *want = getenv("ZORVANE_FAIL");
    const char *times = getenv("ZORVANE_FAIL_TIMES");
    const char *from = getenv("ZORVANE_FAIL_FROM");
    if (!want || (times && failed >= atoi(times)) || (from && strcmp(from, "renameat") == 0 && !Renamed))
        return 0;
    for (const char *item = want; *item;) {
        const char *end = strchr(item, ',');
        const size_t length = end ? (size_t)(end - item) : strlen(item);
        if (Names(item, length, call, detail)) {
            ++failed;
            ZorvaneFaultFired("fail:", item, length);
            return 1;
        }
        item += length + (end ? 1 : 0);
    }
    return 0;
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

/* What the other program writes. */
static const char Theirs[] = "[Theirs]\r\nk=v\r\n";

static void WriteTheirs(const char *path, int flags)
{
    const int fd = NEXT(open)(path, flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || NEXT(write)(fd, Theirs, sizeof Theirs - 1) != (ssize_t)(sizeof Theirs - 1))
        perror("change");
    if (fd >= 0)
        close(fd);
}

/* Each in one step where it replaces, so that PATH always names something. */
static void ChangeIfAsked(const char *call)
{
    static int done;
    const char *want = getenv("ZORVANE_CHANGE");
    const char *path = getenv("ZORVANE_CHANGE_PATH");
    const char *how = getenv("ZORVANE_CHANGE_HOW");
    if (done || !want || !path || !how || strcmp(want, call) != 0)
        return;
    done = 1;
    dprintf(1, "CHANGED %s\n", call);
    char other[4200];
    snprintf(other, sizeof other, "%s.theirs", path);
    if (strcmp(how, "append") == 0) {
        WriteTheirs(path, O_APPEND);
    } else if (strcmp(how, "rewrite") == 0) {
        const int fd = NEXT(open)(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0 || pwrite(fd, ";", 1, 0) != 1)
            perror("change");
        if (fd >= 0)
            close(fd);
    } else if (strcmp(how, "rewrite-keep-times") == 0) {
        struct stat64 st;
        const int fd = NEXT(open)(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0 || RealFstat(fd, &st) != 0 || pwrite(fd, ";", 1, 0) != 1) {
            perror("change");
        } else {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (futimens(fd, times) != 0)
                perror("change");
        }
        if (fd >= 0)
            close(fd);
    } else if (strcmp(how, "replace") == 0) {
        WriteTheirs(other, O_CREAT | O_EXCL);
        if (NEXT(rename)(other, path) != 0)
            perror("change");
    } else if (strcmp(how, "remove") == 0) {
        if (unlink(path) != 0)
            perror("change");
    } else if (strcmp(how, "create") == 0) {
        WriteTheirs(path, O_CREAT | O_EXCL);
    } else if (strncmp(how, "link:", 5) == 0) {
        if (symlink(how + 5, other) != 0 || NEXT(rename)(other, path) != 0)
            perror("change");
    } else {
        fprintf(stderr, "change: no such way: %s\n", how);
        return;
    }
    ZorvaneFaultFired("change:", call, strlen(call));
}

static void KillIfAsked(const char *call)
{
    const char *want = getenv("ZORVANE_KILL");
    if (want && strcmp(want, call) == 0) {
        ZorvaneFaultFired("kill:", call, strlen(call));
        kill(getpid(), SIGKILL);
    }
}

static int Fail(void)
{
    const char *chosen = getenv("ZORVANE_FAIL_ERRNO");
    errno = chosen ? atoi(chosen) : EIO;
    return -1;
}

static int SyncFault(int fd)
{
    struct stat64 st;
    if (RealFstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode))
            ChangeIfAsked("fsync");
        if (S_ISREG(st.st_mode) && Asked("fsync", NULL))
            return 1;
        if (S_ISDIR(st.st_mode) && Asked("fsync-folder", NULL))
            return 1;
    }
    return 0;
}

int fsync(int fd)
{
    return SyncFault(fd) ? Fail() : NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    return SyncFault(fd) ? Fail() : NEXT(fdatasync)(fd);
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
    ChangeIfAsked("linkat");
    return Asked("linkat", NULL) ? Fail() : NEXT(linkat)(olddirfd, oldpath, newdirfd, newpath, flags);
}

int link(const char *oldpath, const char *newpath)
{
    ChangeIfAsked("linkat");
    return Asked("linkat", NULL) ? Fail() : NEXT(link)(oldpath, newpath);
}

/* The renames are made, and then the faults are armed and the kill made. */
static int Renaming(int result)
{
    const int error = errno;
    Renamed = 1;
    KillIfAsked("renamed");
    errno = error;
    return result;
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    ChangeIfAsked("renameat");
    ChangeIfAsked("plain-rename");
    KillIfAsked("renameat");
    return Renaming(Asked("renameat", NULL) ? Fail() : NEXT(renameat)(olddirfd, oldpath, newdirfd, newpath));
}

int rename(const char *oldpath, const char *newpath)
{
    ChangeIfAsked("renameat");
    KillIfAsked("renameat");
    return Renaming(Asked("renameat", NULL) ? Fail() : NEXT(rename)(oldpath, newpath));
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    ChangeIfAsked("renameat");
    KillIfAsked("renameat");
    if (Asked("renameat", NULL) || Asked("renameat2", NULL)
        || ((flags & RENAME_EXCHANGE) && Asked("exchange", NULL)))
        return Renaming(Fail());
    return Renaming(NEXT(renameat2)(olddirfd, oldpath, newdirfd, newpath, flags));
}

static int WrittenTo;

static void MarkWriteOpen(int fd, int flags)
{
    const char *zeroes = getenv("ZORVANE_WRITE_ZEROES");
    if (fd >= 0 && zeroes && (flags & O_ACCMODE) != O_RDONLY && IsFile(fd, zeroes))
        WrittenTo = 1;
}

/* What such a file system then returns for the file. */
static ssize_t Zeroes(int fd, void *buffer, ssize_t n)
{
    const char *zeroes = getenv("ZORVANE_WRITE_ZEROES");
    if (n > 0 && WrittenTo && zeroes && IsFile(fd, zeroes))
        memset(buffer, 0, (size_t)n);
    return n;
}

/* Whether an open with these flags is to fail, and with errno set. */
static int OpenFault(int flags)
{
    const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && getenv("ZORVANE_NO_TMPFILE")) {
        Fired("no-tmpfile");
        errno = EOPNOTSUPP;
        return 1;
    }
    if ((((flags & O_CREAT) || unnamed) && Asked("create", NULL))
        || (!unnamed && (flags & O_DIRECTORY) && !(flags & O_PATH) && Asked("open-folder", NULL))) {
        Fail();
        return 1;
    }
    return 0;
}

#define OPEN_MODE(flags, mode) \
    do { \
        if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) { \
            va_list arguments; \
            va_start(arguments, flags); \
            mode = va_arg(arguments, mode_t); \
            va_end(arguments); \
        } \
    } while (0)

int openat(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (OpenFault(flags))
        return -1;
    const int fd = NEXT(openat)(dirfd, path, flags, mode);
    MarkWriteOpen(fd, flags);
    return fd;
}

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (Asked("open", NULL))
        return Fail();
    if (OpenFault(flags))
        return -1;
    const int fd = NEXT(open)(path, flags, mode);
    MarkWriteOpen(fd, flags);
    return fd;
}

/* Their large-file names; the flags carry O_LARGEFILE, which the call
 * passes on as it is. */
int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));
int open64(const char *path, int flags, ...) __attribute__((alias("open")));

int ZorvaneCoarseTimes(void)
{
    if (!getenv("ZORVANE_COARSE_TIMES"))
        return 0;
    Fired("coarse-times");
    return 1;
}

#define COARSEN(st) \
    do { \
        if (ZorvaneCoarseTimes()) { \
            (st)->st_mtim.tv_nsec = 0; \
            (st)->st_ctim.tv_nsec = 0; \
        } \
    } while (0)

int fstat(int fd, struct stat *st)
{
    const int result = NEXT(fstat)(fd, st);
    if (result == 0)
        COARSEN(st);
    return result;
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    const int result = NEXT(fstatat)(dirfd, path, st, flags);
    if (result == 0)
        COARSEN(st);
    return result;
}

/* The large-file names; fault_inject_time64.c has those of 64-bit times. */
int fstat64(int fd, struct stat64 *st)
{
    const int result = NEXT(fstat64)(fd, st);
    if (result == 0)
        COARSEN(st);
    return result;
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    const int result = NEXT(fstatat64)(dirfd, path, st, flags);
    if (result == 0)
        COARSEN(st);
    return result;
}

/* A line that sets the last cell on, so that a read past the first size
 * shows in the grid; the growth stops at 64 MiB so that a reader without a
 * limit ends instead of running out of memory. */
static void Grow(int fd, const char *path)
{
    static const char line[] = "4,4=1\r\n";
    static char chunk[1 << 20];
    if (!IsFile(fd, path))
        return;
    struct stat64 st;
    if (RealFstat(fd, &st) != 0 || st.st_size > (64 << 20))
        return;
    for (size_t i = 0; i + sizeof line - 1 <= sizeof chunk; i += sizeof line - 1)
        memcpy(chunk + i, line, sizeof line - 1);
    const int out = NEXT(open)(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (out < 0)
        return;
    const size_t whole = sizeof chunk - sizeof chunk % (sizeof line - 1);
    if (NEXT(write)(out, chunk, whole) < 0)
        perror("grow");
    else
        Fired("grow");
    close(out);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    const char *grow = getenv("ZORVANE_GROW");
    if (grow)
        Grow(fd, grow);
    const ssize_t n = Zeroes(fd, buffer, NEXT(read)(fd, buffer, count));
    const int error = errno;
    const char *changed = getenv("ZORVANE_CHANGE_PATH");
    if (changed && IsFile(fd, changed))
        ChangeIfAsked("read");
    errno = error;
    return n;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    struct stat64 st;
    if (RealFstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return NEXT(write)(fd, buffer, count);
    if (getenv("ZORVANE_SHOW_MODES")) {
        dprintf(1, "MODE %o\n", (unsigned)(st.st_mode & 07777));
        Fired("show-modes");
    }
    ChangeIfAsked("write");
    KillIfAsked("write");
    if (Asked("write", NULL))
        return Fail();
    if (getenv("ZORVANE_SHORT_WRITES") && count > 1) {
        count /= 2;
        Fired("short-writes");
    }
    return NEXT(write)(fd, buffer, count);
}

int faccessat(int dirfd, const char *path, int mode, int flags)
{
    return Asked("faccessat", NULL) ? Fail() : NEXT(faccessat)(dirfd, path, mode, flags);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    if (Asked("pread", NULL))
        return Fail();
    return Zeroes(fd, buffer, NEXT(pread)(fd, buffer, count, offset));
}

ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset)
{
    if (Asked("pread", NULL))
        return Fail();
    return Zeroes(fd, buffer, NEXT(pread64)(fd, buffer, count, offset));
}

int unlinkat(int dirfd, const char *path, int flags)
{
    return Asked("unlinkat", NULL) ? Fail() : NEXT(unlinkat)(dirfd, path, flags);
}

static long long ClockAhead(clockid_t clock)
{
    const char *ahead = getenv("ZORVANE_CLOCK_AHEAD");
    if (!ahead || clock != CLOCK_REALTIME)
        return 0;
    Fired("clock-ahead");
    return atoll(ahead);
}

/* The sanitizers' allocator reads the clock in the middle of an allocation,
 * and dlsym allocates: the next clock is found once, at load, and until then
 * the kernel is asked directly. */
static int (*NextClockGettime)(clockid_t, struct timespec *);
#if __SIZEOF_LONG__ == 4
static int (*NextClockGettime64)(clockid_t, void *);
#endif

__attribute__((constructor)) static void FindNextClocks(void)
{
    NextClockGettime = NEXT(clock_gettime);
#if __SIZEOF_LONG__ == 4
    NextClockGettime64 = (int (*)(clockid_t, void *))dlsym(RTLD_NEXT, "__clock_gettime64");
#endif
}

int clock_gettime(clockid_t clock, struct timespec *time)
{
    const int result = NextClockGettime ? NextClockGettime(clock, time) : (int)syscall(SYS_clock_gettime, clock, time);
    if (result == 0)
        time->tv_sec += ClockAhead(clock);
    return result;
}

#if __SIZEOF_LONG__ == 4
/* Where time_t comes in two sizes, the program's call is the 64-bit one;
 * its seconds come first. */
int __clock_gettime64(clockid_t clock, void *time)
{
    const int result = NextClockGettime64 ? NextClockGettime64(clock, time)
                                          : (int)syscall(SYS_clock_gettime64, clock, time);
    if (result == 0)
        *(long long *)time += ClockAhead(clock);
    return result;
}
#endif
