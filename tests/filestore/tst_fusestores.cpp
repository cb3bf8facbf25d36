#include "FaultProbe.h"
#include "FileStoreSystem.h"
#include "SampleFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// The file store on the FUSE file systems players save to, mounted for the
// test: one file system a run, named on the command line, so that ctest
// tells each apart and skips one whose driver is missing:
//
//   tst_fusestores FILESYSTEM [QtTest options]
//
// Saves and loads go through the probe, in a process of its own, with
// another program's changes made by the preloaded library, on the mount or
// beside it (in the folder that bindfs and sshfs pass through).

namespace {

struct TFileSystem
{
    QString Name;
    QStringList Tools; // the driver, and what makes its image
    bool Image = false; // a file system image, made with the second tool
    bool PassesThrough = false; // a folder beside the mount holds its files
    // Neither the exchange of names nor links: from the last check to the
    // rename, another program's change is lost (see the README).
    bool WindowAtRename = false;
};

const QList<TFileSystem> FileSystems{
    {"fuse-overlayfs", {"fuse-overlayfs"}},
    {"bindfs", {"bindfs"}, false, true},
    {"sshfs", {"sshfs", "/usr/lib/openssh/sftp-server"}, false, true},
    {"ntfs-3g", {"ntfs-3g", "mkntfs"}, true},
    {"exfat-fuse", {"mount.exfat-fuse", "mkfs.exfat"}, true, false, true},
    {"fusefat", {"fusefat", "mkfs.fat"}, true, false, true},
};

TFileSystem Chosen;

// The tool's full path: the image makers live in sbin, which a normal
// user's PATH may lack.
QString Tool(const QString &name)
{
    if (name.startsWith(u'/'))
        return QFileInfo(name).isExecutable() ? name : QString();
    return QStandardPaths::findExecutable(name, {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

bool Run(const QString &program, const QStringList &arguments, QString *error = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok && error)
        *error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
    return ok;
}

struct TProbeResult
{
    bool Ran = false;
    QString Result;
    QString Grid;
    QString Output;
};

TProbeResult RunProbe(const QStringList &arguments, const QProcessEnvironment &faults = {})
{
    const QFileInfo self(QCoreApplication::applicationFilePath());
    QProcess process;
    process.setProgram(self.dir().filePath("filestore_probe"));
    process.setArguments(arguments);
    if (!faults.isEmpty())
        process.setProcessEnvironment(FaultEnvironment(faults, QStringLiteral(ZORVANE_FAULT_INJECT)));
    process.start();
    TProbeResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.Ran = process.exitStatus() == QProcess::NormalExit;
    result.Output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    for (const QString &line : result.Output.split(u'\n')) {
        if (line.startsWith(u"RESULT "))
            result.Result = line.mid(7);
        else if (line.startsWith(u"GRID "))
            result.Grid = line.mid(5);
    }
    return result;
}

const QString Cell1Argument = "##...#...................";
const QByteArray Old = "[Other]\r\nk=v\r\n";
const QByteArray Theirs = "[Theirs]\r\nk=v\r\n";

} // namespace

class TestFuseStores : public QObject
{
    Q_OBJECT

public:
    ~TestFuseStores() override;
    QString Mount();

private slots:
    void init();

    void saveAndLoad();
    void changeByAnotherProgram_data();
    void changeByAnotherProgram();

private:
    QString Path(const QString &name) const { return FMount + u'/' + name; }
    QString Beside(const QString &name) const { return FSource + u'/' + name; }

    QTemporaryDir FDir;
    QString FMount;
    QString FSource; // where the files lie, for those that pass a folder through
    bool FMounted = false;
    QString FLoop; // the loop device the image is mounted from
};

// Mounts the chosen file system; the reason where it cannot.
QString TestFuseStores::Mount()
{
    if (!FDir.isValid())
        return "no temporary folder";
    FMount = FDir.filePath("mount");
    FSource = FDir.filePath("source");
    if (!QDir().mkpath(FMount) || !QDir().mkpath(FSource))
        return "cannot make the mount's folders";
    const QString driver = Tool(Chosen.Tools.first());
    QString error;
    QStringList arguments;
    if (Chosen.Name == u"fuse-overlayfs") {
        if (!QDir().mkpath(FDir.filePath("upper")) || !QDir().mkpath(FDir.filePath("work")))
            return "cannot make the overlay's folders";
        arguments = {"-o", QString("lowerdir=%1,upperdir=%2,workdir=%3")
                               .arg(FSource, FDir.filePath("upper"), FDir.filePath("work")),
                     FMount};
    } else if (Chosen.Name == u"bindfs") {
        arguments = {FSource, FMount};
    } else if (Chosen.Name == u"sshfs") {
        // ssh's part is played by the SFTP server itself, over the pipe.
        const QString command = FDir.filePath("sftp-pipe");
        QFile script(command);
        if (!script.open(QIODevice::WriteOnly))
            return "cannot write " + command;
        script.write("#!/bin/sh\nexec " + QFile::encodeName(Tool(Chosen.Tools.at(1))) + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        arguments = {"-o", "ssh_command=" + command, "localhost:" + FSource, FMount};
    } else {
        const QString image = FDir.filePath("disk.img");
        const QString maker = Tool(Chosen.Tools.at(1));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(32) << 20))
            return "cannot make " + image;
        file.close();
        const QStringList made = Chosen.Name == u"ntfs-3g" ? QStringList{"-F", "-Q", "-q", image}
            : Chosen.Name == u"exfat-fuse"                  ? QStringList{image}
                                                            : QStringList{"-F", "32", image};
        if (!Run(maker, made, &error))
            return error;
        // Run by root, that driver mounts block devices only.
        if (Chosen.Name == u"exfat-fuse" && ::geteuid() == 0) {
            QProcess loop;
            loop.start(Tool("losetup"), {"--find", "--show", image});
            if (!loop.waitForFinished(30000) || loop.exitCode() != 0)
                return "losetup: " + QString::fromLocal8Bit(loop.readAllStandardError());
            FLoop = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
        }
        arguments = {FLoop.isEmpty() ? image : FLoop, FMount};
        if (Chosen.Name == u"fusefat")
            arguments = QStringList{"-o", "rw+"} + arguments;
    }
    if (!Run(driver, arguments, &error))
        return error;
    FMounted = true;
    return QString();
}

TestFuseStores::~TestFuseStores()
{
    if (!FMounted)
        return;
    QString error;
    if (!Run(Tool("fusermount3"), {"-u", FMount}, &error) && !Run(Tool("umount"), {FMount}, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    if (!FLoop.isEmpty() && !Run(Tool("losetup"), {"--detach", FLoop}, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
}

void TestFuseStores::init()
{
    for (const QString &folder : {FMount, FSource})
        for (const QString &entry : Entries(folder))
            if (!QDir(folder).remove(entry))
                QDir(folder + u'/' + entry).removeRecursively();
}

// Regression: on FAT through FUSE, the store's write-only open of the old
// file made the driver return zeros to the read, and a quick save over a
// file just written was refused as changed by another program.
void TestFuseStores::saveAndLoad()
{
    const TProbeResult fresh = RunProbe({"save", Path("new.sav"), Cell1Argument});
    QCOMPARE(fresh.Result, QStringLiteral("OK"));
    QCOMPARE(ReadBytes(Path("new.sav")), QByteArray(NewFileCell1));
    WriteBytes(Path("old.sav"), Old);
    for (int round = 0; round < 3; ++round) {
        const TProbeResult over = RunProbe({"save", Path("old.sav"), round % 2 ? QString(25, u'.') : Cell1Argument});
        QVERIFY2(over.Result == u"OK", qPrintable(over.Output));
        const TProbeResult load = RunProbe({"load", Path("old.sav"), QString(25, u'#')});
        QCOMPARE(load.Result, QStringLiteral("OK"));
        QCOMPARE(load.Grid, round % 2 ? QString(25, u'.') : Cell1Argument);
    }
    QCOMPARE(ReadBytes(Path("old.sav")), Old + "\r\n" + NewFileCell1);
    QCOMPARE(Entries(FMount), (QStringList{"new.sav", "old.sav"}));
}

void TestFuseStores::changeByAnotherProgram_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("atRename"); // after the last check where there is no exchange nor links
    for (const char *how : {"append", "rewrite-keep-times", "replace"}) {
        QTest::addRow("%s before the last check", how) << "linkat" << how << false << false;
        QTest::addRow("%s right before the rename", how) << "renameat" << how << false << true;
        QTest::addRow("%s between the rename's two steps", how) << "plain-rename" << how << false << true;
    }
    QTest::addRow("append beside the mount, right before the rename") << "renameat" << "append" << true << true;
    QTest::addRow("append beside the mount, between the rename's two steps")
        << "plain-rename" << "append" << true << true;
}

// What the player is told is what is on disk: their change refused and kept,
// or, where it lands in the window the file system leaves, the test says so.
void TestFuseStores::changeByAnotherProgram()
{
    QFETCH(QString, point);
    QFETCH(QString, how);
    QFETCH(bool, beside);
    QFETCH(bool, atRename);
    if (beside && !Chosen.PassesThrough)
        QSKIP("this file system passes no folder through");
    const QString path = Path("old.sav");
    WriteBytes(path, Old);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_CHANGE", point);
    faults.insert("ZORVANE_CHANGE_PATH", beside ? Beside("old.sav") : path);
    faults.insert("ZORVANE_CHANGE_HOW", how);
    faults.insert("ZORVANE_CLOCK_AHEAD", "3600");
    const TProbeResult r = RunProbe({"save", path, Cell1Argument}, faults);
    QVERIFY2(r.Ran, qPrintable(r.Output));
    const QByteArray theirs = how == u"append" ? Old + Theirs : how == u"replace" ? Theirs : ';' + Old.mid(1);
    if (!r.Output.contains("CHANGED " + point))
        QSKIP("the save takes no such step on this file system");
    CheckFaultsFired(r.Output);
    if (const qsizetype refused = r.Output.indexOf("change: "); refused >= 0)
        QSKIP(qPrintable("the driver refuses the other program's change: "
                         + r.Output.mid(refused).section(u'\n', 0, 0)));
    // The windows that the README names.
    if (atRename && Chosen.WindowAtRename)
        QSKIP("neither exchange nor links: a change from the last check to the rename is lost");
    if (point == u"plain-rename" && how == u"replace")
        QSKIP("no exchange: another program's rename between the old file's second name and the rename is lost");
    // Beside the mount, the files as they lie; through it, a cache may
    // still show what was there before.
    const QByteArray onDisk = ReadBytes(beside ? Beside("old.sav") : path);
    QCOMPARE(r.Result,
             QString("FAIL Datei \"%1\" kann nicht erstellt werden. Changed by another program during the save").arg(path));
    QCOMPARE(onDisk, theirs);
    QCOMPARE(Entries(FMount), QStringList{"old.sav"});
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const QString name = arguments.value(1);
    const auto found = std::find_if(FileSystems.begin(), FileSystems.end(),
                                    [&](const TFileSystem &fs) { return fs.Name == name; });
    if (found == FileSystems.end()) {
        std::fprintf(stderr, "usage: %s FILESYSTEM [QtTest options]\n", argv[0]);
        return 64;
    }
    Chosen = *found;
    // ctest's skip code, with the reason.
    const auto skip = [](const QString &why) {
        std::printf("SKIP: %s\n", qPrintable(why));
        return 77;
    };
    if (FileStoreSystem::IsPortable)
        return skip("the preloaded faults are the Linux store's system calls");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return skip("no /dev/fuse to mount FUSE file systems with");
    for (const QString &tool : Chosen.Tools)
        if (Tool(tool).isEmpty())
            return skip(tool + " is not installed (tools/deps.sh fuse)");
    if (Tool("fusermount3").isEmpty() && Tool("umount").isEmpty())
        return skip("fusermount3 is not installed (tools/deps.sh fuse)");
    arguments.removeAt(1);
    TestFuseStores test;
    if (const QString error = test.Mount(); !error.isEmpty())
        return skip(Chosen.Name + " cannot be mounted here: " + error.trimmed());
    return QTest::qExec(&test, arguments);
}

#include "tst_fusestores.moc"
