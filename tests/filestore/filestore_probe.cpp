// Runs one LoadGridFromFile or SaveGridToFile in a process of its own, so that
// tst_filestore can make failures real: as the unprivileged user "nobody" (when
// started as root, which ignores permission bits), under a file-size limit, and
// with system calls that fault_inject.c, preloaded, makes fail.
//
//   filestore_probe [--nobody] [--fsize BYTES] [--ignore-sigxfsz] load|save PATH GRID
//
// GRID is 25 characters, '#' on and '.' off, row by row: the grid before the
// operation. Prints, one a line: "UID n", "RESULT OK" or "RESULT FAIL message",
// "GRID" and the 25 characters after it, "REFRESHES n", and "SIGXFSZ" with
// how the signal is handled afterwards: "default" or "ignored".

#include "Failure.h"
#include "GameFixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

[[noreturn]] void SetupFailed(const char *what)
{
    std::printf("SETUP FAIL %s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    std::_Exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    bool nobody = false;
    bool ignoreSigxfsz = false;
    long long fsize = -1;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--nobody") == 0)
            nobody = true;
        else if (std::strcmp(argv[i], "--ignore-sigxfsz") == 0)
            ignoreSigxfsz = true;
        else if (std::strcmp(argv[i], "--fsize") == 0 && i + 1 < argc)
            fsize = std::atoll(argv[++i]);
        else
            return 64;
    }
    if (argc - i != 3 || std::strlen(argv[i + 2]) != 25)
        return 64;
    const QString command = QString::fromLocal8Bit(argv[i]);
    const QString path = QString::fromLocal8Bit(argv[i + 1]);
    const QString grid = QString::fromLatin1(argv[i + 2]);

    // The system's descriptions in the user's language, as in the program.
    std::setlocale(LC_ALL, "");
    if (ignoreSigxfsz)
        std::signal(SIGXFSZ, SIG_IGN);
    if (fsize >= 0) {
        const rlimit limit{rlim_t(fsize), rlim_t(fsize)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            SetupFailed("setrlimit");
    }
    if (nobody && ::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0)
            SetupFailed("setgroups");
        if (::setgid(65534) != 0)
            SetupFailed("setgid");
        if (::setuid(65534) != 0)
            SetupFailed("setuid");
        if (::setuid(0) == 0) // must not be able to go back
            SetupFailed("still root");
    }
    std::printf("UID %u\n", unsigned(::geteuid()));

    TGameFixture f;
    f.SetGrid({grid.mid(0, 5), grid.mid(5, 5), grid.mid(10, 5), grid.mid(15, 5), grid.mid(20, 5)});
    try {
        if (command == u"load")
            f.Game.LoadGridFromFile(path);
        else if (command == u"save")
            f.Game.SaveGridToFile(path);
        else
            return 64;
        std::printf("RESULT OK\n");
    } catch (const TFailure &failure) {
        std::printf("RESULT FAIL %s\n", failure.Message().toUtf8().constData());
    }
    std::printf("GRID %s\n", GridRows(f.Game.Grid()).join(QString()).toLatin1().constData());
    std::printf("REFRESHES %d\n", f.Hooks.Refreshes);
    struct sigaction fileSize {};
    ::sigaction(SIGXFSZ, nullptr, &fileSize);
    std::printf("SIGXFSZ %s\n", fileSize.sa_handler == SIG_IGN ? "ignored" : fileSize.sa_handler == SIG_DFL ? "default" : "handled");
    std::fflush(stdout);
    return 0;
}
