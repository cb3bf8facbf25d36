// Times LoadGridFromFile and SaveGridToFile over generated grid files of
// about 2 MB and 20 MB, of two shapes: many sections, and one "Grid" section
// with many keys (the 25 cells at its end). Prints the time per MB of each,
// and the cost of the 20 MB file as a multiple of the 2 MB one, which is 10
// when reading and writing are linear.
//
//   ./build/bench/bench_gridfile [rounds]

#include "TGame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

class TNoHooks final : public TGameHooks
{
public:
    bool IsDesignMode() const override { return false; }
    void SetDesignMode(bool) override {}
    void RefreshGrid() override {}
    void SetLabel1(const QString &, bool) override {}
    void SetLabel2(const QString &, bool) override {}
    void ShowMessage(const QString &) override {}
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

double Best(int rounds, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2]; // the median
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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

    std::printf("%-24s %9s %11s %11s %11s %11s\n", "file", "MB", "load ms", "load ms/MB", "save ms",
                "save ms/MB");
    bool ok = true;
    for (const TShape &shape : shapes) {
        double loadPerMb[2] = {}, savePerMb[2] = {}, load[2] = {}, save[2] = {};
        for (int s = 0; s < 2; ++s) {
            const QByteArray bytes = shape.Make(sizes[s]);
            const QString path = dir.filePath(QStringLiteral("bench.sav"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                return 1;
            file.close();
            const double mb = double(bytes.size()) / 1e6;
            load[s] = Best(rounds, [&] { game.LoadGridFromFile(path); });
            // Each save rewrites the same merged text, so every round is alike.
            save[s] = Best(rounds, [&] { game.SaveGridToFile(path); });
            loadPerMb[s] = load[s] / mb;
            savePerMb[s] = save[s] / mb;
            std::printf("%-24s %9.2f %11.1f %11.2f %11.1f %11.2f\n", shape.Name, mb, load[s], loadPerMb[s],
                        save[s], savePerMb[s]);
        }
        const double loadRatio = load[1] / load[0], saveRatio = save[1] / save[0];
        std::printf("%-24s 20 MB / 2 MB cost: load %.1fx, save %.1fx (limit 12x)\n", shape.Name, loadRatio,
                    saveRatio);
        ok = ok && loadRatio <= 12 && saveRatio <= 12 && load[1] < 1000;
    }
    std::printf("%s\n", ok ? "linear: yes, 20 MB loads in under a second" : "LIMITS MISSED");
    return ok ? 0 : 1;
}
