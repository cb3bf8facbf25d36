// Linked into each start-up benchmark program: ends the program at the first
// moment its event loop would wait after the main window has been painted,
// after printing the peak memory so far ("VmHWM: N kB") to stderr. Under
// callgrind the count then covers the start-up and nothing after it.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PrintPeakMemory()
{
    // Read with stdio: the probe should cost next to nothing itself.
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                std::fputs(line, stderr);
        std::fclose(status);
    }
    std::fflush(stderr);
}

class TFirstIdleProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!FPainted && event->type() == QEvent::Paint && watched->isWidgetType()) {
            FPainted = true;
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [] {
                PrintPeakMemory();
                // No tear-down: it is not start-up.
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool FPainted = false;
};

void InstallFirstIdleProbe()
{
    QCoreApplication::instance()->installEventFilter(new TFirstIdleProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstIdleProbe)
