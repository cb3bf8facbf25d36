/* Preloaded into a test program that a cross build runs under qemu-user, so
 * that the programs it starts run too, as they would with binfmt_misc,
 * which a build machine need not have:
 *
 *   ZORVANE_EMULATOR_COMMAND="qemu-arm-static -L /"
 *
 * A program of the test's own architecture is started through that
 * command; any other (a script too) is the build machine's own and starts
 * as it is, without LD_PRELOAD, whose libraries are of the test's
 * architecture. What such a program starts in turn gets no help from here.
 *
 * qemu 7.2 also refuses the clone() with CLONE_PIDFD by which Qt starts a
 * process, and Qt takes that for a failure to start it. Told that pidfds
 * are missing, Qt forks as it does on kernels without them.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char **environ;

enum { MaxWords = 16 };
static char Command[4096];
static char *Words[MaxWords + 1];
static int WordCount;
/* The first bytes of an ELF header that name the architecture: class,
 * byte order and machine. */
static unsigned char Own[20];
static int Ready;
/* Looked up before any fork: dlsym() in the child of a program with
 * threads can wait for ever on a lock some other thread held. */
static __typeof__(&execve) RealExecve;
static __typeof__(&syscall) RealSyscall;

static int ReadHeader(const char *path, unsigned char header[20])
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, header, 20);
    close(fd);
    return n == 20 && memcmp(header, ELFMAG, SELFMAG) == 0;
}

static int SameArchitecture(const unsigned char header[20])
{
    return header[EI_CLASS] == Own[EI_CLASS] && header[EI_DATA] == Own[EI_DATA] && header[18] == Own[18]
        && header[19] == Own[19];
}

/* The emulator is looked up along PATH now, not after a fork. */
__attribute__((constructor)) static void Setup(void)
{
    RealExecve = NEXT(execve);
    RealSyscall = NEXT(syscall);
    const char *command = getenv("ZORVANE_EMULATOR_COMMAND");
    if (!command || !ReadHeader("/proc/self/exe", Own))
        return;
    snprintf(Command, sizeof Command, "%s", command);
    for (char *word = strtok(Command, " "); word && WordCount < MaxWords; word = strtok(NULL, " "))
        Words[WordCount++] = word;
    if (WordCount == 0)
        return;
    static char found[4096];
    const char *path = getenv("PATH");
    for (const char *dir = path ? path : ""; !strchr(Words[0], '/') && *dir;) {
        const char *end = strchr(dir, ':');
        const size_t length = end ? (size_t)(end - dir) : strlen(dir);
        snprintf(found, sizeof found, "%.*s/%s", (int)length, dir, Words[0]);
        if (access(found, X_OK) == 0) {
            Words[0] = found;
            break;
        }
        dir += length + (end ? 1 : 0);
    }
    Ready = 1;
}

int execve(const char *path, char *const argv[], char *const envp[])
{
    unsigned char header[20];
    if (!Ready)
        return RealExecve(path, argv, envp);
    int count = 0;
    while (argv[count])
        ++count;
    if (ReadHeader(path, header) && SameArchitecture(header)) {
        /* emulator -0 ARGV0 PATH ARGS... */
        char *emulated[WordCount + count + 3];
        int n = 0;
        for (int i = 0; i < WordCount; ++i)
            emulated[n++] = Words[i];
        emulated[n++] = (char *)"-0";
        emulated[n++] = count > 0 ? argv[0] : (char *)path;
        emulated[n++] = (char *)path;
        for (int i = 1; i < count; ++i)
            emulated[n++] = argv[i];
        emulated[n] = NULL;
        return RealExecve(Words[0], emulated, envp);
    }
    int variables = 0;
    while (envp[variables])
        ++variables;
    char *native[variables + 1];
    int n = 0;
    for (int i = 0; i < variables; ++i)
        if (strncmp(envp[i], "LD_PRELOAD=", 11) != 0)
            native[n++] = envp[i];
    native[n] = NULL;
    return RealExecve(path, argv, native);
}

int execv(const char *path, char *const argv[])
{
    return execve(path, argv, environ);
}

/* Six words whatever the call, as the C library's own syscall() takes. */
long syscall(long number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(arguments, long);
    va_end(arguments);
    if (Ready && number == SYS_waitid && (int)a[0] == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    return RealSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
