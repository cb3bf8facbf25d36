// Times LoadGridFromFile and SaveGridToFile over generated grid files of
// about 2 MB and 20 MB, in two tables.
//
//   ./build/bench/bench_gridfile [--only linear|shapes] [rounds]
//   ./build/bench/bench_gridfile --write FOLDER
//   ./build/bench/bench_gridfile --once load|save FILE
//
// --write leaves the 20 MB file of each shape below in each form in the
// folder, and --once loads or saves one file as the shapes table does, so
// that one load can be run under an instruction counter
// (valgrind --tool=cachegrind --cache-sim=no where perf cannot count).
//
// "linear": two ordinary shapes, many sections (the "Grid" section last) and
// one "Grid" section with many keys (the 25 cells at its end). Prints the
// time per MB of each, and the cost of the 20 MB file as a multiple of the
// 2 MB one, which is 10 when reading and writing are linear. Each figure is
// the least time of the rounds (the median in brackets), in two settings:
// - warm: in this process, with the allocator keeping the memory it got, so
//   that the figures show the work of the code and not how often the system
//   hands out fresh pages (on this virtual machine each fresh 4 KiB page
//   costs about 15 µs, and whether an allocation gets fresh pages depends on
//   the allocator's history);
// - cold: each run a fresh process that loads or saves once, as a player
//   does: fresh pages, cold caches.
// The limits checked: 20 MB costs at most 12 times 2 MB (warm), and a 20 MB
// file loads in well under a second (cold).
//
// "shapes": files built to defeat a parser, as well as ordinary ones, each
// in the code page (no mark), UTF-8 and UTF-16 forms. Every load and every
// save runs in a fresh process, so that its peak memory (the most resident
// memory the process ever had) is its own; the figures are the least time
// and the largest peak of the rounds, and the peak less what the process
// held before the operation. The limits checked: a 20 MB file loads and
// saves in at most a second each, with a peak of at most 8 times its size.

#include "TGame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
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
    void SetTimer1(std::optional<qint32>) override {}
    void Announce(const TGameNews &) override {}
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

QByteArray GridLines()
{
    QByteArray bytes;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            bytes += QByteArray::number(r) + ',' + QByteArray::number(c) + "=" + ((r + c) % 2 ? "1" : "0") + "\r\n";
    return bytes;
}

// ---- shapes, as code-page bytes of about the given size. Every byte is
// ASCII or in A0…FF, where the code page and Latin-1 agree, so that the
// other forms are made with Qt's Latin-1 decoder.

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
    return bytes + "[Grid]\r\n" + GridLines();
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

// One header on every line: every header after the first is a repeat.
QByteArray RepeatedHeader(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n" + GridLines();
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes += "[a]\r\n";
    return bytes;
}

// Headers that differ only in the case of their letters, each with an
// entry: all are repeats of the first, with hashes that differ before the
// names are upper-cased.
QByteArray CaseOnlyNames(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n" + GridLines();
    bytes.reserve(size + 64);
    for (quint32 i = 0; bytes.size() < size; ++i) {
        QByteArray name(24, 's');
        for (int bit = 0; bit < 24; ++bit)
            if ((i >> bit) & 1)
                name[bit] = 'S';
        bytes += "[" + name + "]\r\nk=v\r\n";
    }
    return bytes;
}

// Keys of one byte beyond ASCII, ß and ÿ among them, whose upper-case forms
// are longer or lie beyond Latin-1: each is a key no cell key can be.
QByteArray OneByteKeys(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n";
    bytes.reserve(size + 1024);
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += char(0xA0 + i % 0x60);
        bytes += "=1\r\n";
    }
    return bytes + GridLines();
}

// One cell key on every line: a key that passes every test but the last,
// and is a repeat, which is never looked at, each time.
QByteArray OneCellKeyRepeated(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n";
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes += "4,4=1\r\n";
    return bytes;
}

// One line the size of the file, blanks and "=" along it.
QByteArray OneLongLine(qsizetype size)
{
    QByteArray bytes = "[Grid]\r\n0,0=1\r\n";
    bytes.reserve(size + 16);
    bytes += "k";
    while (bytes.size() < size)
        bytes += " =\tv";
    return bytes + "\r\n";
}

// 100,000 sections however large the file, the entries sharing the rest.
QByteArray HundredThousandSections(qsizetype size)
{
    constexpr int Sections = 100000;
    const qsizetype perSection = size / Sections;
    QByteArray bytes;
    bytes.reserve(size + 1024);
    for (int i = 0; i < Sections; ++i) {
        const qsizetype end = bytes.size() + perSection;
        bytes += "[S" + QByteArray::number(i) + "]\r\n";
        for (int k = 0; bytes.size() < end; ++k)
            bytes += "k" + QByteArray::number(k) + "=" + QByteArray::number(i) + "\r\n";
    }
    return bytes + "[Grid]\r\n" + GridLines();
}

// Headers of two characters above U+FFFF, through all of them about once
// in 20 MB: every header a new name, every character one not met before.
// Text, not code-page bytes: only the Unicode forms can hold it.
QString AstralHeaders(qsizetype size)
{
    QString text = QString::fromLatin1("[Grid]\r\n" + GridLines());
    text.reserve(size + 16);
    constexpr char32_t Astral = 0x10000, AstralCount = 0x100000;
    for (char32_t i = 0; text.size() < size; ++i) {
        const char32_t name[2] = {Astral + i % AstralCount, Astral + i / AstralCount};
        text += u'[' + QString::fromUcs4(name, 2) + QStringLiteral("]\r\n");
    }
    return text;
}

struct TShape
{
    const char *Name;
    QByteArray (*Make)(qsizetype); // code-page bytes
    QString (*MakeText)(qsizetype) = nullptr; // instead, where the code page cannot hold the text
};

const TShape LinearShapes[] = {{"many sections", ManySections}, {"one section, many keys", OneSectionManyKeys}};

const TShape HostileShapes[] = {
    {"many sections", ManySections},
    {"one section, many keys", OneSectionManyKeys},
    {"[a] on every line", RepeatedHeader},
    {"names differ in case", CaseOnlyNames},
    {"one-byte keys", OneByteKeys},
    {"one cell key repeated", OneCellKeyRepeated},
    {"one long line", OneLongLine},
    {"100,000 sections", HundredThousandSections},
    {"astral headers", nullptr, AstralHeaders},
};

enum class TForm { CodePage, Utf8, Utf16 };

const char *FormName(TForm form)
{
    switch (form) {
    case TForm::CodePage:
        return "code page";
    case TForm::Utf8:
        return "UTF-8";
    case TForm::Utf16:
        return "UTF-16LE";
    }
    return "";
}

qsizetype BytesPerChar(TForm form)
{
    return form == TForm::Utf16 ? 2 : 1;
}

QByteArray InForm(const QString &text, TForm form)
{
    if (form == TForm::Utf8)
        return "\xEF\xBB\xBF" + text.toUtf8();
    return QByteArray("\xFF\xFE")
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2); // x86: little-endian
}

QByteArray InForm(const TShape &shape, TForm form, qsizetype size)
{
    if (shape.MakeText)
        return InForm(shape.MakeText(size), form);
    const QByteArray codePage = shape.Make(size);
    return form == TForm::CodePage ? codePage : InForm(QString::fromLatin1(codePage), form);
}

// A file of the shape in the form, of about size bytes.
QByteArray MakeFile(const TShape &shape, TForm form, qsizetype size)
{
    QByteArray bytes = InForm(shape, form, size / BytesPerChar(form));
    if (bytes.size() > size * 11 / 10) // UTF-8 beyond ASCII: make it smaller
        bytes = InForm(shape, form, qsizetype(double(size) * size / double(bytes.size())));
    return bytes;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// ---- timing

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

// What a fresh process measured of one load or save.
struct TRun
{
    double Ms = 0;
    double PeakMb = 0;
    double BeforeMb = 0;
};

TRun RunChild(const QString &operation, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), operation, path});
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s of %s failed: %s\n", qPrintable(operation), qPrintable(path),
                     child.readAllStandardError().constData());
        std::exit(2);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 3) {
        std::fprintf(stderr, "unexpected output of a child\n");
        std::exit(2);
    }
    return TRun{fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
}

TTiming TimeCold(int rounds, const QString &operation, const QString &path)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(RunChild(operation, path).Ms);
    return Summary(times);
}

// Resident memory in MB, from the line of /proc/self/status with the key.
double StatusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).simplified().split(' ').front().toDouble() * 1024 / 1e6; // kB: KiB
    return -1;
}

// One load or save in a fresh process; prints its milliseconds, the peak
// resident memory of the process and the resident memory before the
// operation, both in MB.
int RunOnce(const char *operation, const char *path)
{
    TNoHooks hooks;
    TSystemClock clock;
    TNoRandom random;
    TGame game(hooks, clock, random);
    const QString fileName = QString::fromLocal8Bit(path);
    const double before = StatusMb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    if (std::strcmp(operation, "load") == 0)
        game.LoadGridFromFile(fileName);
    else
        game.SaveGridToFile(fileName);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // VmHWM, not getrusage's maximum: that one keeps the peak of the parent
    // that was forked for this process, across the exec.
    std::printf("%.3f %.1f %.1f\n", ms, StatusMb("VmHWM:"), before);
    return 0;
}

void PrintRow(const char *shape, const char *setting, double mb, TTiming load, TTiming save)
{
    std::printf("%-23s %-5s %6.2f %8.1f (%7.1f) %8.2f %8.1f (%7.1f) %8.2f\n", shape, setting, mb, load.Min,
                load.Median, load.Min / mb, save.Min, save.Median, save.Min / mb);
}

bool RunLinear(const QTemporaryDir &dir, int rounds)
{
    // Warm: freed memory stays with the allocator and is used again.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    TNoHooks hooks;
    TSystemClock clock;
    TNoRandom random;
    TGame game(hooks, clock, random);
    const qsizetype sizes[] = {2 * 1000 * 1000, 20 * 1000 * 1000};

    std::printf("%d rounds each; least time in ms (median in brackets)\n", rounds);
    std::printf("%-23s %-5s %6s %18s %8s %18s %8s\n", "file", "", "MB", "load", "ms/MB", "save", "ms/MB");
    bool ok = true;
    for (const TShape &shape : LinearShapes) {
        TTiming load[2], save[2], coldLoad[2], coldSave[2];
        double mb[2] = {};
        for (int s = 0; s < 2; ++s) {
            const QByteArray bytes = shape.Make(sizes[s]);
            const QString path = dir.filePath(QStringLiteral("bench-%1.sav").arg(s));
            if (!WriteFile(path, bytes))
                return false;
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
    return ok;
}

// The least time and the largest peak of the rounds.
TRun LeastTimeLargestPeak(const std::vector<TRun> &runs)
{
    TRun summary = runs.front();
    for (const TRun &run : runs) {
        summary.Ms = std::min(summary.Ms, run.Ms);
        if (run.PeakMb > summary.PeakMb) {
            summary.PeakMb = run.PeakMb;
            summary.BeforeMb = run.BeforeMb;
        }
    }
    return summary;
}

bool RunShapes(const QTemporaryDir &dir, int rounds)
{
    const qsizetype sizes[] = {2 * 1000 * 1000, 20 * 1000 * 1000};
    const TForm forms[] = {TForm::CodePage, TForm::Utf8, TForm::Utf16};
    std::printf("\nEach operation in a fresh process, %d rounds: least time, largest peak resident memory,\n"
                "and the peak less the memory held before the operation (\"+\"); limits at 20 MB: 1000 ms, "
                "8x the file\n",
                rounds);
    std::printf("%-23s %-9s %6s %9s %8s %8s %9s %8s %8s\n", "file", "form", "MB", "load ms", "peak MB", "+MB",
                "save ms", "peak MB", "+MB");
    bool ok = true;
    const QString path = dir.filePath(QStringLiteral("shape.sav"));
    for (const TShape &shape : HostileShapes) {
        for (TForm form : forms) {
            if (shape.MakeText && form == TForm::CodePage)
                continue;
            for (qsizetype size : sizes) {
                const QByteArray bytes = MakeFile(shape, form, size);
                std::vector<TRun> loads, saves;
                for (int i = 0; i < rounds; ++i) {
                    // A save replaces the file with its merged text: each round starts from the shape.
                    if (!WriteFile(path, bytes))
                        return false;
                    loads.push_back(RunChild(QStringLiteral("load"), path));
                    saves.push_back(RunChild(QStringLiteral("save"), path));
                }
                const TRun load = LeastTimeLargestPeak(loads), save = LeastTimeLargestPeak(saves);
                const double mb = double(bytes.size()) / 1e6;
                const bool limited = size >= 20 * 1000 * 1000;
                const bool within = !limited
                    || (load.Ms <= 1000 && save.Ms <= 1000 && load.PeakMb <= 8 * mb && save.PeakMb <= 8 * mb);
                std::printf("%-23s %-9s %6.2f %9.1f %8.1f %8.1f %9.1f %8.1f %8.1f%s\n", shape.Name, FormName(form),
                            mb, load.Ms, load.PeakMb, load.PeakMb - load.BeforeMb, save.Ms, save.PeakMb,
                            save.PeakMb - save.BeforeMb, within ? "" : "  LIMIT MISSED");
                std::fflush(stdout);
                ok = ok && within;
            }
        }
    }
    std::printf("%s\n", ok ? "every 20 MB shape: at most 1 s and 8x its size" : "LIMITS MISSED");
    return ok;
}

// Writes the 20 MB file of each shape in each form into the folder, for a
// look at one load under a profiler or an instruction counter.
bool WriteShapes(const QString &folder)
{
    const TForm forms[] = {TForm::CodePage, TForm::Utf8, TForm::Utf16};
    for (const TShape &shape : HostileShapes)
        for (TForm form : forms) {
            if (shape.MakeText && form == TForm::CodePage)
                continue;
            const QString name = QString::fromUtf8(shape.Name) + u'.' + QString::fromUtf8(FormName(form));
            const QString path = folder + u'/' + name.simplified().replace(u' ', u'-').remove(u',') + QStringLiteral(".sav");
            if (!WriteFile(path, MakeFile(shape, form, 20 * 1000 * 1000)))
                return false;
            std::printf("%s\n", qPrintable(path));
        }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.front() == u"--write")
        return WriteShapes(args[1]) ? 0 : 1;
    QString only;
    if (args.size() >= 2 && args.front() == u"--only") {
        only = args[1];
        args = args.mid(2);
    }
    const int rounds = !args.isEmpty() ? std::max(1, args.front().toInt()) : 0;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bool ok = true;
    if (only.isEmpty() || only == u"linear")
        ok = RunLinear(dir, rounds > 0 ? rounds : 7) && ok;
    if (only.isEmpty() || only == u"shapes")
        ok = RunShapes(dir, rounds > 0 ? rounds : 3) && ok;
    return ok ? 0 : 1;
}
