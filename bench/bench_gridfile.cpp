// Times LoadGridFromFile and SaveGridToFile over generated grid files of
// about 2 MB and 20 MB, of two shapes: many sections (the "Grid" section
// last), and one "Grid" section with many keys (the 25 cells at its end).
// Prints the time per MB of each, and the cost of the 20 MB file as a
// multiple of the 2 MB one, which is 10 when reading and writing are linear.
//
//   ./build/bench/bench_gridfile [rounds]
//
// Two settings, each the least time of the rounds (the median in brackets):
// - warm: in this process, with the allocator keeping the memory it got, so
//   that the figures show the work of the code and not how often the system
//   hands out fresh pages (on this virtual machine each fresh 4 KiB page
//   costs about 15 µs, and whether an allocation gets fresh pages depends on
//   the allocator's history);
// - cold: each run a fresh process that loads or saves once, as a player
//   does: fresh pages, cold caches.
// The limits checked: 20 MB costs at most 12 times 2 MB (warm), and a 20 MB
// file loads in well under a second (cold).

#include "TGame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

class TNoHooks final : public TGameHooks
{
public:
    void RefreshGrid(const TGameGrid &) override {}
    void SetLabel1(const QString &, bool) override {}
    void SetLabel2(const QString &, bool) override {}
    void ShowMessage(const QString &) override {}
    void ShowDesignMode(bool) override {}
    TAnswer AskQuestion(const QString &) override { return TAnswer::Cancel; }
    std::optional<QString> AskFileName(TFileChoice) override { return std::nullopt; }
};

class TNoRandom final : public TRandomSource
{
public:
    int Random(int) override { return 0; }
};

QByteArray ManySections(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 1024);
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "[Section " + QByteArray::number(i) + "]\r\n";
        bytes += "name = level " + QByteArray::number(i) + "\r\n";
        bytes += "best=" + QByteArray::number(i % 97) + "\r\n";
        bytes += "; a comment\r\n";
    }
    bytes += "[Grid]\r\n";
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            bytes += QByteArray::number(r) + ',' + QByteArray::number(c) + "=" + ((r + c) % 2 ? "1" : "0") + "\r\n";
    return bytes;
}

QByteArray OneSectionManyKeys(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n";
    bytes.reserve(size + 1024);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "key" + QByteArray::number(i) + " = value " + QByteArray::number(i * 7) + "\r\n";
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            bytes += QByteArray::number(r) + ',' + QByteArray::number(c) + "=1\r\n";
    return bytes;
}

struct TTiming
{
    double Min = 0;
    double Median = 0;
};

TTiming Summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return TTiming{times.front(), times[times.size() / 2]};
}

TTiming TimeWarm(int rounds, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return Summary(times);
}

TTiming TimeCold(int rounds, const QString &operation, const QString &path)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), operation, path});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::fprintf(stderr, "cold run failed\n");
            std::exit(2);
        }
        times.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    return Summary(times);
}

// One load or save in a fresh process; prints its milliseconds.
int RunOnce(const char *operation, const char *path)
{
    TNoHooks hooks;
    TSystemClock clock;
    TNoRandom random;
    TGame game(hooks, clock, random);
    const QString fileName = QString::fromLocal8Bit(path);
    QElapsedTimer timer;
    timer.start();
    if (std::strcmp(operation, "load") == 0)
        game.LoadGridFromFile(fileName);
    else
        game.SaveGridToFile(fileName);
    std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

void PrintRow(const char *shape, const char *setting, double mb, TTiming load, TTiming save)
{
    std::printf("%-23s %-5s %6.2f %8.1f (%7.1f) %8.2f %8.1f (%7.1f) %8.2f\n", shape, setting, mb, load.Min,
                load.Median, load.Min / mb, save.Min, save.Median, save.Min / mb);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // Warm: freed memory stays with the allocator and is used again.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    TNoHooks hooks;
    TSystemClock clock;
    TNoRandom random;
    TGame game(hooks, clock, random);

    struct TShape
    {
        const char *Name;
        QByteArray (*Make)(qsizetype);
    };
    const TShape shapes[] = {{"many sections", ManySections}, {"one section, many keys", OneSectionManyKeys}};
    const qsizetype sizes[] = {2 * 1000 * 1000, 20 * 1000 * 1000};

    std::printf("%d rounds each; least time in ms (median in brackets)\n", rounds);
    std::printf("%-23s %-5s %6s %18s %8s %18s %8s\n", "file", "", "MB", "load", "ms/MB", "save", "ms/MB");
    bool ok = true;
    for (const TShape &shape : shapes) {
        TTiming load[2], save[2], coldLoad[2], coldSave[2];
        double mb[2] = {};
        for (int s = 0; s < 2; ++s) {
            const QByteArray bytes = shape.Make(sizes[s]);
            const QString path = dir.filePath(QStringLiteral("bench-%1.sav").arg(s));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                return 1;
            file.close();
            mb[s] = double(bytes.size()) / 1e6;
            load[s] = TimeWarm(rounds, [&] { game.LoadGridFromFile(path); });
            // Each save rewrites the same merged text, so every round is alike.
            save[s] = TimeWarm(rounds, [&] { game.SaveGridToFile(path); });
            coldLoad[s] = TimeCold(rounds, QStringLiteral("load"), path);
            coldSave[s] = TimeCold(rounds, QStringLiteral("save"), path);
            PrintRow(shape.Name, "warm", mb[s], load[s], save[s]);
            PrintRow(shape.Name, "cold", mb[s], coldLoad[s], coldSave[s]);
        }
        const double loadRatio = load[1].Min / load[0].Min, saveRatio = save[1].Min / save[0].Min;
        std::printf("%-23s 20 MB / 2 MB cost, warm: load %.1fx, save %.1fx; cold: load %.1fx, save %.1fx "
                    "(limit 12x warm)\n",
                    shape.Name, loadRatio, saveRatio, coldLoad[1].Min / coldLoad[0].Min,
                    coldSave[1].Min / coldSave[0].Min);
        ok = ok && loadRatio <= 12 && saveRatio <= 12 && coldLoad[1].Median < 1000;
    }
    std::printf("%s\n", ok ? "linear: yes; 20 MB loads in under a second" : "LIMITS MISSED");
    return ok ? 0 : 1;
}
