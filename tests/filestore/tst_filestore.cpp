#include "Failure.h"
#include "FaultProbe.h"
#include "GameFixture.h"
#include "SampleFiles.h"
#include "TFileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The file store through the game's load and save, on real files: files
// that are not plain, failures made real in a child process, and who may
// use a saved file.
class TestFileStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void missingFileReadsAllOff();
    void emptyFileNameReadsAllOff();
    void folderReadsAsNoFile();
    void saveOverFolderFails();
    void namedPipeIsNeitherReadNorWritten();
    void devicesAreNotRead_data();
    void devicesAreNotRead();
    void nameTooLong();
    void saveIntoMissingFolderFails();
    void symbolicLinkStaysALink();
    void danglingLinkGetsItsTarget();
    void linkLoopGivesTheSystemsMessage();
    void relativeLinkInLinkedFolder_data();
    void relativeLinkInLinkedFolder();
    void hugeFileIsRefusedUnread_data();
    void hugeFileIsRefusedUnread();
    void saveTooLargeToLoadIsRefused_data();
    void saveTooLargeToLoadIsRefused();
    void permissionsAndOwnerKept();
    void noTemporaryFilesAfterSave();
    void failureTextsAndDescriptions();
    void fileChangedSinceTheReplaceQuestion_data();
    void fileChangedSinceTheReplaceQuestion();

    void probeRunsUnprivileged();
    void unreadableFileLoadChangesNothing();
    void unreadableFileSaveWritesNothing();
    void fileInUnsearchableFolderFailsToOpen();
    void readOnlyTargetKeepsItsContent();
    void folderWithoutWritePermission();
    void writeFailingHalfWayKeepsOldFile_data();
    void writeFailingHalfWayKeepsOldFile();
    void killedHalfWayKeepsOldFile();

    void saveKeepsAclAndAttributes_data();
    void saveKeepsAclAndAttributes();
    void newFileGetsTheDefaults_data();
    void newFileGetsTheDefaults();
    void saveThatWouldChangeHandsIsRefused_data();
    void saveThatWouldChangeHandsIsRefused();
    void faultAtEachStepOfASave_data();
    void faultAtEachStepOfASave();
    void failingFolderSyncIsReported_data();
    void failingFolderSyncIsReported();
    void replacementIsClosedWhileWritten_data();
    void replacementIsClosedWhileWritten();
    void growingFileIsReadToItsSizeAtOpening();
    void linkSwappedInDuringSave_data();
    void linkSwappedInDuringSave();
    void leftoverTemporaryFiles_data();
    void leftoverTemporaryFiles();
    void killedBetweenExchangeAndCheck_data();
    void killedBetweenExchangeAndCheck();
    void modeTheFileSystemCannotSet_data();
    void modeTheFileSystemCannotSet();

private:
    QString Path(const QString &name) const;

    std::unique_ptr<QTemporaryDir> FDir;
};

namespace {

// ---- the probe: an operation in a child process, unprivileged when root

bool IsRoot()
{
    return ::geteuid() == 0;
}

struct TProbeResult
{
    bool Ran = false;
    bool Crashed = false;
    QString Uid;
    QString Result;
    QString Grid;
    int Refreshes = -1;
    QStringList Modes; // of the files written, as the preloaded library saw them
    QString FileSizeSignal; // how SIGXFSZ is handled after the operation
    QString Output;
};

// Root in a user namespace of its own (unshare -r), for a test run by a
// normal user: root there may write the user's own files whatever their
// mode, but no other user is mapped there to own a file, and trusted.*
// attributes stay the real root's.
bool UserNamespaceGivesRoot()
{
    static const bool available = [] {
        QProcess process;
        process.start(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("true")});
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }();
    return available;
}

// With faults: the environment is read by the preloaded library. With
// asRoot, a normal user's probe runs as root of a user namespace (see
// above), and the preloaded library goes through env to the probe alone.
TProbeResult RunProbe(const QStringList &arguments, const QProcessEnvironment &faults = {}, bool asRoot = false)
{
    TProbeResult result;
    QProcess process;
    const bool inNamespace = asRoot && !IsRoot();
    // The probe is built beside this program on the same store, and named
    // like it: tst_filestore_portable runs filestore_probe_portable.
    const QFileInfo self(QCoreApplication::applicationFilePath());
    QStringList command{self.dir().filePath(self.fileName().replace("tst_filestore", "filestore_probe"))};
    // unshare and env are this machine's programs: under a cross build's
    // emulator they are given it to start the probe with.
    if (inNamespace)
        command = qEnvironmentVariable("ZORVANE_EMULATOR_COMMAND").split(u' ', Qt::SkipEmptyParts) + command;
    if (inNamespace && !faults.isEmpty())
        command = QStringList{QStringLiteral("env"), QStringLiteral("LD_PRELOAD=" ZORVANE_FAULT_INJECT)} + command;
    if (inNamespace)
        command = QStringList{QStringLiteral("unshare"), QStringLiteral("--map-root-user")} + command;
    process.setProgram(command.takeFirst());
    process.setArguments(command + arguments);
    if (!faults.isEmpty())
        process.setProcessEnvironment(
            FaultEnvironment(faults, inNamespace ? QString() : QStringLiteral(ZORVANE_FAULT_INJECT)));
    process.start();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.Ran = true;
    result.Crashed = process.exitStatus() == QProcess::CrashExit;
    result.Output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &line : result.Output.split(u'\n')) {
        if (line.startsWith(u"UID "))
            result.Uid = line.mid(4);
        else if (line.startsWith(u"RESULT "))
            result.Result = line.mid(7);
        else if (line.startsWith(u"GRID "))
            result.Grid = line.mid(5);
        else if (line.startsWith(u"REFRESHES "))
            result.Refreshes = line.mid(10).toInt();
        else if (line.startsWith(u"SIGXFSZ "))
            result.FileSizeSignal = line.mid(8);
        else if (line.startsWith(u"MODE "))
            result.Modes.append(line.mid(5));
    }
    CheckFaultsFired(result.Output);
    return result;
}

// A folder that the user "nobody" can reach: every folder above it must be
// searchable by others, which the usual temporary folder need not be.
QString ReachableBase()
{
    for (const QString &candidate : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/dev/shm")}) {
        bool reachable = true;
        QDir dir(candidate);
        for (;;) {
            struct stat st {};
            if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &st) != 0
                || (st.st_mode & S_IXOTH) == 0) {
                reachable = false;
                break;
            }
            if (dir.isRoot())
                break;
            dir.cdUp();
        }
        if (reachable)
            return candidate;
    }
    return QString();
}

// A fresh folder for the probe. As root it belongs to nobody, so that nobody
// may create files in it and only a file's own bits can refuse a write.
struct TProbeDir
{
    QTemporaryDir Dir;
    explicit TProbeDir() : Dir(ReachableBase() + QStringLiteral("/zorvane-probe-XXXXXX"))
    {
        if (!Dir.isValid())
            qFatal("no probe folder");
        QFile::setPermissions(Dir.path(), QFileDevice::Permissions(0x7755));
        if (IsRoot() && ::chown(QFile::encodeName(Dir.path()).constData(), 65534, 65534) != 0)
            qFatal("cannot give the probe folder to nobody");
    }
    QString Path(const QString &name) const { return Dir.filePath(name); }
};

} // namespace

QString TestFileStore::Path(const QString &name) const
{
    return FDir->filePath(name);
}

void TestFileStore::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// ------------------------------------------------------------ files that are not plain

void TestFileStore::missingFileReadsAllOff()
{
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(Path("missing.sav"));
    QCOMPARE(f.Game.Grid(), TGameGrid{});
    QCOMPARE(f.Hooks.Refreshes, 1);
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(Path("no-such-folder/missing.sav"));
    QCOMPARE(f.Game.Grid(), TGameGrid{});
    // A path through a file as if it were a folder names no file either.
    WriteBytes(Path("plain"), "x");
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(Path("plain/missing.sav"));
    QCOMPARE(f.Game.Grid(), TGameGrid{});
}

void TestFileStore::emptyFileNameReadsAllOff()
{
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(QString());
    QCOMPARE(f.Game.Grid(), TGameGrid{});
}

void TestFileStore::folderReadsAsNoFile()
{
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    QVERIFY(QDir(FDir->path()).mkdir("folder.sav"));
    f.Game.LoadGridFromFile(Path("folder.sav"));
    QCOMPARE(f.Game.Grid(), TGameGrid{});
    QCOMPARE(f.Hooks.Refreshes, 1);
}

void TestFileStore::saveOverFolderFails()
{
    QVERIFY(QDir(FDir->path()).mkdir("folder.sav"));
    const QString path = Path("folder.sav");
    TGameFixture f;
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }),
             QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(EISDIR)));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(Entries(FDir->path()), QStringList{"folder.sav"});
}

void TestFileStore::namedPipeIsNeitherReadNorWritten()
{
    const QString path = Path("pipe.sav");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    QElapsedTimer timer;
    timer.start();
    const QString expected = QString("Datei %1 kann nicht geöffnet werden. Not a regular file").arg(path);
    QCOMPARE(Message([&] { f.Game.LoadGridFromFile(path); }), expected);
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
    QCOMPARE(f.Hooks.Refreshes, 0);
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }), expected);
    QVERIFY(timer.elapsed() < 5000); // nothing waited for a writer
    QCOMPARE(Entries(FDir->path()), QStringList{"pipe.sav"});
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestFileStore::devicesAreNotRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("/dev/zero") << "/dev/zero";   // would never end
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("/dev/urandom") << "/dev/urandom";
}

void TestFileStore::devicesAreNotRead()
{
    QFETCH(QString, path);
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    const QString expected = QString("Datei %1 kann nicht geöffnet werden. Not a regular file").arg(path);
    QCOMPARE(Message([&] { f.Game.LoadGridFromFile(path); }), expected);
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
    QCOMPARE(f.Hooks.Refreshes, 0);
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }), expected);
}

void TestFileStore::nameTooLong()
{
    LINUX_STORE_ONLY("QSaveFile tells a name too long only when it renames, as a write failure");
    const QString path = Path(QString(300, u'n') + ".sav");
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(path); // names no file: all off
    QCOMPARE(f.Game.Grid(), TGameGrid{});
    const QString message = Message([&] { f.Game.SaveGridToFile(path); });
    QCOMPARE(message, QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(ENAMETOOLONG)));
    QCOMPARE(FailureDisplayText(message), message + u'.');
    QVERIFY(Entries(FDir->path()).isEmpty());
}

void TestFileStore::saveIntoMissingFolderFails()
{
    const QString path = Path("no-such-folder/x.sav");
    TGameFixture f;
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }),
             QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(ENOENT)));
    WriteBytes(Path("plain"), "x");
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(Path("plain/x.sav")); }),
             QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(Path("plain/x.sav"), D(ENOTDIR)));
    QCOMPARE(ReadBytes(Path("plain")), QByteArray("x"));
}

void TestFileStore::symbolicLinkStaysALink()
{
    QVERIFY(QDir(FDir->path()).mkdir("real"));
    const QString target = Path("real/target.sav");
    WriteBytes(target, "[Other]\r\nk=v\r\n");
    const QString link = Path("link.sav");
    // A relative link, resolved against the link's folder.
    QCOMPARE(::symlink("real/target.sav", QFile::encodeName(link).constData()), 0);
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.SaveGridToFile(link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), target);
    QCOMPARE(ReadBytes(target), "[Other]\r\nk=v\r\n\r\n" + QByteArray(NewFileCell1));
    QCOMPARE(Entries(FDir->path()), (QStringList{"link.sav", "real"}));
    QCOMPARE(Entries(Path("real")), QStringList{"target.sav"});
    f.Game.ClearGrid(false);
    f.Game.LoadGridFromFile(link);
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
}

void TestFileStore::danglingLinkGetsItsTarget()
{
    const QString link = Path("link.sav");
    QCOMPARE(::symlink("made.sav", QFile::encodeName(link).constData()), 0);
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.LoadGridFromFile(link); // leads nowhere: no file
    QCOMPARE(f.Game.Grid(), TGameGrid{});
    f.SetGrid(Cell1Pressed);
    f.Game.SaveGridToFile(link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadBytes(Path("made.sav")), QByteArray(NewFileCell1));
}

void TestFileStore::linkLoopGivesTheSystemsMessage()
{
    LINUX_STORE_ONLY("QSaveFile replaces a loop of links with the file");
    const QString link = Path("loop.sav");
    QCOMPARE(::symlink("loop.sav", QFile::encodeName(link).constData()), 0);
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(link); }),
             QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(link, D(ELOOP)));
    QCOMPARE(Entries(FDir->path()), QStringList{"loop.sav"});
}

void TestFileStore::relativeLinkInLinkedFolder_data()
{
    QTest::addColumn<bool>("decoy");
    QTest::newRow("no folder where the link's text would lead") << false;
    QTest::newRow("a file where the link's text would lead") << true;
}

// Regression: a link's target beginning with ".." was joined to the path as
// text, so that a save through a linked folder wrote another file than the
// load had read, or failed.
void TestFileStore::relativeLinkInLinkedFolder()
{
    LINUX_STORE_ONLY("QSaveFile joins a link's target to the path as text");
    QFETCH(bool, decoy);
    QVERIFY(QDir(FDir->path()).mkpath("data/games/saves"));
    QVERIFY(QDir(FDir->path()).mkpath("data/games/shared"));
    QVERIFY(QDir(FDir->path()).mkpath("home"));
    QCOMPARE(::symlink("../data/games/saves", QFile::encodeName(Path("home/saves")).constData()), 0);
    QCOMPARE(::symlink("../shared/x.sav", QFile::encodeName(Path("data/games/saves/current.sav")).constData()), 0);
    const QString real = Path("data/games/shared/x.sav");
    WriteBytes(real, "[Other]\r\nk=v\r\n[Grid]\r\n0,0=1\r\n");
    if (decoy) {
        QVERIFY(QDir(FDir->path()).mkpath("home/shared"));
        WriteBytes(Path("home/shared/x.sav"), "decoy");
    }
    const QString path = Path("home/saves/current.sav");
    TGameFixture f;
    f.Game.LoadGridFromFile(path);
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));
    f.SetGrid(Cell1Pressed);
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }), QStringLiteral("(no failure)"));
    QCOMPARE(ReadBytes(real), "[Other]\r\nk=v\r\n\r\n" + QByteArray(NewFileCell1));
    QVERIFY(QFileInfo(Path("data/games/saves/current.sav")).isSymLink());
    QCOMPARE(Entries(Path("data/games/shared")), QStringList{"x.sav"});
    if (decoy)
        QCOMPARE(ReadBytes(Path("home/shared/x.sav")), QByteArray("decoy"));
    else
        QCOMPARE(Entries(Path("home")), QStringList{"saves"});
    f.Game.ClearGrid(false);
    f.Game.LoadGridFromFile(path);
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
}

void TestFileStore::hugeFileIsRefusedUnread_data()
{
    // The bound is 64 MiB.
    constexpr qint64 Bound = qint64(64) << 20;
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the bound") << Bound << false;
    QTest::newRow("one byte over the bound") << Bound + 1 << true;
    QTest::newRow("4 GiB") << (qint64(4) << 30) << true;
}

// Regression: a huge file was read whole, for seconds or minutes, and then
// failed with "std::bad_alloc".
void TestFileStore::hugeFileIsRefusedUnread()
{
    QFETCH(qint64, size);
    QFETCH(bool, refused);
    const QString path = Path("huge.sav");
    {
        QFile file(path); // sparse: all zeros, taking no room
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[Grid]\r\n0,0=1\r\n") > 0 && file.resize(size));
    }
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    QElapsedTimer timer;
    timer.start();
    const QString load = Message([&] { f.Game.LoadGridFromFile(path); });
    if (!refused) {
        QCOMPARE(load, QStringLiteral("(no failure)"));
        QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));
        return;
    }
    const QString save = Message([&] { f.Game.SaveGridToFile(path); });
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    const QString expected = QString::fromUtf8("Datei %1 kann nicht geöffnet werden. %2").arg(path, D(EFBIG));
    QCOMPARE(load, expected);
    QCOMPARE(save, expected);
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
    QCOMPARE(f.Hooks.Refreshes, 0);
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(Entries(FDir->path()), QStringList{"huge.sav"});
}

void TestFileStore::saveTooLargeToLoadIsRefused_data()
{
    constexpr qint64 Bound = qint64(64) << 20;
    const QByteArray tail = QByteArray("\r\n") + NewFileAllOff; // what the save adds
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    // "[Other]", then one key with a long value.
    const auto longValue = [&](qint64 saved) {
        const QByteArray head = "[Other]\r\nk=";
        return head + QByteArray(qsizetype(saved - tail.size() - head.size() - 2), 'v') + "\r\n";
    };
    QTest::newRow("the saved file at the bound") << longValue(Bound) << false;
    QTest::newRow("the saved file one byte over the bound") << longValue(Bound + 1) << true;
    // Regression: each LF became CR LF, and the file saved could no longer be
    // loaded or saved.
    QByteArray lines = "[Other]\n";
    for (int i = 0; lines.size() < Bound - 2000; ++i)
        lines += "k" + QByteArray::number(i) + '=' + QByteArray(1000, 'v') + '\n';
    QTest::newRow("a file at the bound with LF line ends") << lines << true;
}

void TestFileStore::saveTooLargeToLoadIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const QString path = Path("large.sav");
    WriteBytes(path, bytes);
    TGameFixture f;
    const QString message = Message([&] { f.Game.SaveGridToFile(path); });
    QCOMPARE(Entries(FDir->path()), QStringList{"large.sav"});
    if (!refused) {
        QCOMPARE(message, QStringLiteral("(no failure)"));
        QCOMPARE(QFileInfo(path).size(), TFileStore::MaxFileSize);
        QCOMPARE(Message([&] { f.Game.LoadGridFromFile(path); }), QStringLiteral("(no failure)"));
        return;
    }
    QCOMPARE(message, QString("Datei \"%1\" kann nicht erstellt werden. File would be too large to load (over 64 MiB)")
                          .arg(path));
    QVERIFY(ReadBytes(path) == bytes);
}

void TestFileStore::permissionsAndOwnerKept()
{
    LINUX_STORE_ONLY("QSaveFile does not keep the owner");
    const QString path = Path("perm.sav");
    const QByteArray native = QFile::encodeName(path);
    WriteBytes(path, "[Other]\r\nk=v\r\n");
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    const bool root = IsRoot();
    if (root)
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    struct stat before {};
    QCOMPARE(::stat(native.constData(), &before), 0);
    TGameFixture f;
    f.Game.SaveGridToFile(path);
    struct stat after {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(ReadBytes(path), "[Other]\r\nk=v\r\n\r\n" + QByteArray(NewFileAllOff));

    // A new file gets the usual mode of a new file.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    f.Game.SaveGridToFile(Path("fresh.sav"));
    QCOMPARE(::stat(QFile::encodeName(Path("fresh.sav")).constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0666 & ~mask));
}

void TestFileStore::noTemporaryFilesAfterSave()
{
    TGameFixture f;
    for (int i = 0; i < 3; ++i)
        f.Game.SaveGridToFile(Path("a.sav"));
    QCOMPARE(Entries(FDir->path()), QStringList{"a.sav"});
}

void TestFileStore::failureTextsAndDescriptions()
{
    QCOMPARE(TFileStore::Description("Permission denied. \r\n.."), QStringLiteral("Permission denied"));
    QCOMPARE(TFileStore::Description("...."), QString());
    const QString denied = TFileStore::ErrnoDescription(EACCES);
    QVERIFY(!denied.isEmpty() && !denied.endsWith(u'.') && !denied.endsWith(u' '));
    QCOMPARE(TFileStore::OpenFailureText("/a/b.sav", "Permission denied"),
             QString::fromUtf8("Datei /a/b.sav kann nicht geöffnet werden. Permission denied"));
    QCOMPARE(TFileStore::CreateFailureText("/a/b.sav", "Permission denied"),
             QStringLiteral("Datei \"/a/b.sav\" kann nicht erstellt werden. Permission denied"));
    QCOMPARE(TFileStore::WriteFailureText("No space left on device"),
             QStringLiteral("Stream-Schreibfehler: No space left on device"));
    QCOMPARE(TFileStore::WriteFailureText(QString()), QStringLiteral("Stream-Schreibfehler"));
    // The box adds a closing "." where the last character sorts above it.
    QCOMPARE(FailureDisplayText(TFileStore::WriteFailureText(QString())), QStringLiteral("Stream-Schreibfehler."));
}

void TestFileStore::fileChangedSinceTheReplaceQuestion_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saved");
    QTest::newRow("unchanged") << "none" << true;
    QTest::newRow("appended to") << "append" << false;
    QTest::newRow("rewritten in place, same size") << "rewrite" << false;
    QTest::newRow("replaced by another file of the same size") << "replace" << false;
    // Nothing of anyone's is lost by saving anew.
    QTest::newRow("removed") << "remove" << true;
}

// Regression: with two windows, a "Ja" to the replace question given after
// the other window had saved the file replaced that window's grid, and
// both were told nothing.
void TestFileStore::fileChangedSinceTheReplaceQuestion()
{
    QFETCH(QString, change);
    QFETCH(bool, saved);
    const QString path = Path("asked.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    // An hour old, so that any change moves the times whatever the clock's step.
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), hourAgo, 0), 0);
    const std::optional<TFileSeen> seen = TFileStore::Look(path);
    QVERIFY(seen);
    QVERIFY(!TFileStore::Look(Path("missing.sav")));
    QVERIFY(!TFileStore::Look(FDir->path()));

    QByteArray theirs = old;
    if (change == u"append") {
        theirs += "[Theirs]\r\n";
        WriteBytes(path, theirs);
    } else if (change == u"rewrite") {
        theirs[0] = ';';
        WriteBytes(path, theirs);
    } else if (change == u"replace") {
        theirs = "[Theirs]\r\nk=w\r\n";
        WriteBytes(Path("theirs"), theirs.left(old.size()));
        theirs = theirs.left(old.size());
        QVERIFY(QFile::remove(path) && QFile::rename(Path("theirs"), path));
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(path));
    }
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    const QString message = Message([&] { f.Game.SaveGridToFile(path, seen); });
    QCOMPARE(Entries(FDir->path()), QStringList{"asked.sav"});
    if (saved) {
        QCOMPARE(message, QStringLiteral("(no failure)"));
        QCOMPARE(ReadBytes(path), change == u"remove" ? QByteArray(NewFileCell1) : old + "\r\n" + NewFileCell1);
        return;
    }
    QCOMPARE(message,
             QString("Datei \"%1\" kann nicht erstellt werden. Changed by another program since the question whether to replace it")
                 .arg(path));
    QCOMPARE(ReadBytes(path), theirs);
}

// ------------------------------------------------------------ real failures in a child process

void TestFileStore::probeRunsUnprivileged()
{
    TProbeDir dir;
    const TProbeResult r = RunProbe({"--nobody", "load", dir.Path("none.sav"), QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QStringLiteral("OK"));
    QCOMPARE(r.Grid, QString(25, u'.'));
    QCOMPARE(r.Refreshes, 1);
    if (IsRoot())
        QCOMPARE(r.Uid, QStringLiteral("65534"));
    else
        QCOMPARE(r.Uid, QString::number(::geteuid()));
}

void TestFileStore::unreadableFileLoadChangesNothing()
{
    TProbeDir dir;
    const QString path = dir.Path("secret.sav");
    WriteBytes(path, NewFileAllOff);
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner)); // 0200: nobody may read it
    const QString before = "##...#....#....#....#...#";
    const TProbeResult r = RunProbe({"--nobody", "load", path, before});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei %1 kann nicht geöffnet werden. %2").arg(path, D(EACCES)));
    QCOMPARE(r.Grid, before);
    QCOMPARE(r.Refreshes, 0);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadBytes(path), QByteArray(NewFileAllOff));
}

void TestFileStore::unreadableFileSaveWritesNothing()
{
    TProbeDir dir;
    const QString path = dir.Path("secret.sav");
    WriteBytes(path, "[Other]\r\nk=v\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    const TProbeResult r = RunProbe({"--nobody", "save", path, QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei %1 kann nicht geöffnet werden. %2").arg(path, D(EACCES)));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadBytes(path), QByteArray("[Other]\r\nk=v\r\n"));
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"secret.sav"});
}

void TestFileStore::fileInUnsearchableFolderFailsToOpen()
{
    LINUX_STORE_ONLY("Qt sees no file in a folder it may not search");
    // Whether the file exists cannot be known: that is no "missing file".
    TProbeDir dir;
    QVERIFY(QDir(dir.Dir.path()).mkdir("private"));
    const QString path = dir.Path("private/grid.sav");
    WriteBytes(path, NewFileCell1);
    QVERIFY(QFile::setPermissions(dir.Path("private"), QFileDevice::Permissions()));
    const QString before = "#########################";
    const TProbeResult load = RunProbe({"--nobody", "load", path, before});
    const TProbeResult save = RunProbe({"--nobody", "save", path, before});
    QVERIFY(QFile::setPermissions(dir.Path("private"), QFileDevice::Permissions(0x7700)));
    QVERIFY2(load.Ran && !load.Crashed, qPrintable(load.Output));
    QCOMPARE(load.Result, QString("FAIL Datei %1 kann nicht geöffnet werden. %2").arg(path, D(EACCES)));
    QCOMPARE(load.Grid, before);
    QCOMPARE(load.Refreshes, 0);
    QCOMPARE(save.Result, QString("FAIL Datei %1 kann nicht geöffnet werden. %2").arg(path, D(EACCES)));
    QCOMPARE(ReadBytes(path), QByteArray(NewFileCell1));
}

void TestFileStore::readOnlyTargetKeepsItsContent()
{
    // The folder is writable for the probe: only the file's own bits refuse.
    TProbeDir dir;
    const QString path = dir.Path("readonly.sav");
    WriteBytes(path, "[Other]\r\nk=v\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const TProbeResult r = RunProbe({"--nobody", "save", path, QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(EACCES)));
    QCOMPARE(FailureDisplayText(r.Result.mid(5)), r.Result.mid(5) + u'.');
    QCOMPARE(ReadBytes(path), QByteArray("[Other]\r\nk=v\r\n"));
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"readonly.sav"});
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
}

void TestFileStore::folderWithoutWritePermission()
{
    TProbeDir dir;
    QVERIFY(QDir(dir.Dir.path()).mkdir("locked"));
    const QString locked = dir.Path("locked");
    if (IsRoot())
        QCOMPARE(::chown(QFile::encodeName(locked).constData(), 0, 0), 0);
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x5555))); // r-x for all
    // A new file there, and an existing writable file there (whose save
    // needs a temporary file in the folder).
    const QString fresh = locked + "/new.sav";
    TProbeResult r = RunProbe({"--nobody", "save", fresh, QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(fresh, D(EACCES)));
    QVERIFY(Entries(locked).isEmpty());

    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x7755)));
    const QString existing = locked + "/old.sav";
    WriteBytes(existing, "[Other]\r\nk=v\r\n");
    QVERIFY(QFile::setPermissions(existing, QFileDevice::Permissions(0x6666)));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x5555)));
    r = RunProbe({"--nobody", "save", existing, QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(existing, D(EACCES)));
    QCOMPARE(ReadBytes(existing), QByteArray("[Other]\r\nk=v\r\n"));
    QCOMPARE(Entries(locked), QStringList{"old.sav"});
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x7755)));
}

namespace {

// An existing file far larger than the size limit of the probe.
QByteArray BigOldFile()
{
    QByteArray bytes = "[Other]\r\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "key" + QByteArray::number(i) + "=some value that the save must keep\r\n";
    bytes += "[Grid]\r\n0,0=1\r\n";
    return bytes;
}

} // namespace

void TestFileStore::writeFailingHalfWayKeepsOldFile_data()
{
    QTest::addColumn<QString>("fileSizeSignal");
    QTest::newRow("SIGXFSZ ignored by the caller") << "ignored";
    // Regression: the signal ended the game with the board lost.
    QTest::newRow("SIGXFSZ at its default") << "default";
}

// RLIMIT_FSIZE stops the writes at 64 KiB, as a quota would: the write fails
// with EFBIG, the game goes on, and the caller's handling of the signal is
// as it was.
void TestFileStore::writeFailingHalfWayKeepsOldFile()
{
    QFETCH(QString, fileSizeSignal);
    TProbeDir dir;
    const QString path = dir.Path("big.sav");
    const QByteArray old = BigOldFile();
    WriteBytes(path, old);
    QStringList limit{"--fsize", "65536"};
    if (fileSizeSignal == u"ignored")
        limit.append("--ignore-sigxfsz");
    const TProbeResult r = RunProbe(limit + QStringList{"save", path, QString(25, u'#')});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.FileSizeSignal, fileSizeSignal);
    QCOMPARE(r.Grid, QString(25, u'#'));
    // QSaveFile loses the system's reason for a failed write.
    if (FileStoreSystem::IsPortable)
        QVERIFY2(r.Result.startsWith(u"FAIL Stream-Schreibfehler"), qPrintable(r.Result));
    else
        QCOMPARE(r.Result, "FAIL Stream-Schreibfehler: " + D(EFBIG));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"big.sav"});

    // The same save without the limit succeeds and keeps every line.
    const TProbeResult ok = RunProbe({"save", path, QString(25, u'#')});
    QCOMPARE(ok.Result, QStringLiteral("OK"));
    QVERIFY(ReadBytes(path).startsWith(old.first(old.indexOf("[Grid]")) + "\r\n[Grid]\r\n0,0=1\r\n0,1=1\r\n"));
}

void TestFileStore::killedHalfWayKeepsOldFile()
{
    TProbeDir dir;
    const QString path = dir.Path("big.sav");
    const QByteArray old = BigOldFile();
    WriteBytes(path, old);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_KILL", "write");
    const TProbeResult r = RunProbe({"save", path, QString(25, u'#')}, faults);
    QVERIFY(r.Ran);
    QVERIFY2(r.Crashed, qPrintable(r.Output));
    QCOMPARE(ReadBytes(path), old);
    // The temporary file had no name (O_TMPFILE): nothing is left behind.
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"big.sav"});
}

// ------------------------------------------------------------ what decides who may use a saved file

namespace {

// One of the system's tools (setfacl, getfattr, …); false when it fails.
bool RunTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Owner, group, mode, ACL and every extended attribute, as the system's tools
// show them, without the file's name.
bool AccessOf(const QString &path, QString &access)
{
    struct stat st {};
    QByteArray acl, attributes;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0
        || !RunTool("getfacl", {"--absolute-names", "--omit-header", path}, &acl)
        || !RunTool("getfattr", {"--absolute-names", "--dump", "--match=-", "--encoding=hex", path}, &attributes))
        return false;
    access = QString("owner %1 group %2 mode %3\n").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8);
    for (const QByteArray &line : (acl + attributes).split('\n'))
        if (!line.startsWith("# file:") && !line.isEmpty())
            access += QString::fromUtf8(line) + u'\n';
    return true;
}

// "name=value" pairs, set with setfattr.
bool SetAttributes(const QString &path, const QStringList &attributes)
{
    for (const QString &attribute : attributes) {
        const qsizetype equals = attribute.indexOf(u'=');
        if (!RunTool("setfattr", {"-n", attribute.left(equals), "-v", attribute.mid(equals + 1), path}))
            return false;
    }
    return true;
}

bool SetAcl(const QString &path, const QStringList &arguments)
{
    return arguments.isEmpty() || RunTool("setfacl", arguments + QStringList{path});
}

ino_t Inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

const QString Cell1Argument = "##...#...................";

} // namespace

void TestFileStore::saveKeepsAclAndAttributes_data()
{
    QTest::addColumn<QStringList>("folderAcl");
    QTest::addColumn<QStringList>("fileAcl");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<bool>("needsRoot");
    // The group may only read; the ACL's mask, which the mode's group bits
    // show, lets the named user write.
    QTest::newRow("named user entry, group narrower than the mask")
        << QStringList() << QStringList{"-m", "u:nobody:rw-,g::r--"} << QStringList{"user.origin=puzzle book"}
        << false;
    QTest::newRow("no ACL in a folder whose default ACL would open it")
        << QStringList{"-d", "-m", "u:nobody:rw-"} << QStringList{"-b"} << QStringList() << false;
    QTest::newRow("inherited ACL, narrowed")
        << QStringList{"-d", "-m", "u:nobody:rw-"} << QStringList{"-m", "u:nobody:r--"}
        << QStringList{"user.a=1", "user.empty="} << false;
    QTest::newRow("attributes only, one of 3000 bytes")
        << QStringList() << QStringList() << QStringList{"user.origin=x", "user.large=" + QString(3000, u'z')}
        << false;
    QTest::newRow("administrator's attribute") << QStringList() << QStringList{"-m", "g:nogroup:r--"}
                                                 << QStringList{"trusted.note=kept"} << true;
}

// Regression: a save dropped the ACL and the attributes, and gave the group
// the ACL's mask.
void TestFileStore::saveKeepsAclAndAttributes()
{
    LINUX_STORE_ONLY("QSaveFile keeps neither ACL nor extended attributes");
    QFETCH(QStringList, folderAcl);
    QFETCH(QStringList, fileAcl);
    QFETCH(QStringList, attributes);
    QFETCH(bool, needsRoot);
    if (needsRoot && !IsRoot())
        QSKIP("skipped unless run as root: only the real root may set trusted.* attributes, "
              "which root of a user namespace may not");
    QVERIFY(QDir(FDir->path()).mkdir("shared"));
    const QString path = Path("shared/acl.sav");
    QVERIFY(SetAcl(Path("shared"), folderAcl));
    WriteBytes(path, "[Other]\r\nk=v\r\n");
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    if (IsRoot())
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QVERIFY(SetAcl(path, fileAcl));
    QVERIFY(SetAttributes(path, attributes));
    QString before;
    QVERIFY(AccessOf(path, before));

    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    f.Game.SaveGridToFile(path);

    QString after;
    QVERIFY(AccessOf(path, after));
    QCOMPARE(after, before);
    QCOMPARE(ReadBytes(path), "[Other]\r\nk=v\r\n\r\n" + QByteArray(NewFileCell1));
    QCOMPARE(Entries(Path("shared")), QStringList{"acl.sav"});
    if (fileAcl.contains("u:nobody:rw-,g::r--"))
        QVERIFY2(after.contains("\ngroup::r--\n") && after.contains("\nmask::rw-\n")
                     && after.contains("\nuser:nobody:rw-\n") && after.contains("mode 660"),
                 qPrintable(after));
}

void TestFileStore::newFileGetsTheDefaults_data()
{
    QTest::addColumn<QStringList>("folderAcl");
    QTest::newRow("plain folder") << QStringList();
    QTest::newRow("folder with a default ACL") << QStringList{"-d", "-m", "u:nobody:rw-,g::r--,o::---"};
}

// A new file is made as any program makes one: mode, ACL and attributes those
// of a file created there with the usual open().
void TestFileStore::newFileGetsTheDefaults()
{
    QFETCH(QStringList, folderAcl);
    QVERIFY(QDir(FDir->path()).mkdir("folder"));
    QVERIFY(SetAcl(Path("folder"), folderAcl));
    WriteBytes(Path("folder/ordinary"), "x");
    QString ordinary;
    QVERIFY(AccessOf(Path("folder/ordinary"), ordinary));

    TGameFixture f;
    f.Game.SaveGridToFile(Path("folder/new.sav"));
    QString saved;
    QVERIFY(AccessOf(Path("folder/new.sav"), saved));
    QCOMPARE(saved, ordinary);
    QCOMPARE(ReadBytes(Path("folder/new.sav")), QByteArray(NewFileAllOff));
    QCOMPARE(Entries(Path("folder")), (QStringList{"new.sav", "ordinary"}));
}

void TestFileStore::saveThatWouldChangeHandsIsRefused_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<int>("error"); // 0: the save succeeds
    // The probe's user is nobody (65534), in the group nogroup (65534) only.
    QTest::newRow("someone else's file that the saver's group may write") << 0u << 65534u << int(EPERM);
    QTest::newRow("the saver's file in a group the saver is not in") << 65534u << 0u << int(EPERM);
    QTest::newRow("the saver's file in the saver's group") << 65534u << 65534u << 0;
}

// Regression: saving someone else's group-writable file made it the saver's.
void TestFileStore::saveThatWouldChangeHandsIsRefused()
{
    LINUX_STORE_ONLY("QSaveFile does not keep the owner");
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(int, error);
    if (!IsRoot())
        QSKIP("skipped unless run as root: the file must belong to another user, and a user "
              "namespace (unshare -r) maps no user but the caller");
    TProbeDir dir;
    const QString path = dir.Path("shared.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, group), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    QVERIFY(SetAcl(path, {"-m", "u:root:r--"}));
    QString before;
    QVERIFY(AccessOf(path, before));
    const ino_t inode = Inode(path);

    const TProbeResult r = RunProbe({"--nobody", "save", path, Cell1Argument});
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QString after;
    QVERIFY(AccessOf(path, after));
    QCOMPARE(after, before);
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"shared.sav"});
    if (error == 0) {
        QCOMPARE(r.Result, QStringLiteral("OK"));
        QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileCell1);
        return;
    }
    QCOMPARE(r.Result, QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(error)));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(Inode(path), inode);
}

void TestFileStore::faultAtEachStepOfASave_data()
{
    // "NAME=value" for the preloaded library (@PATH: the file's path); what
    // the player is told: "OK", or the message "create", "write", "read",
    // "unsafe" (saved, folder not synced), "changed", or "kept: changed",
    // "kept: unread", "kept: unremoved" (saved, the replaced file kept
    // aside), with the error; what is on disk afterwards: "old" (bytes,
    // inode, owner, mode, ACL and attributes as before), "new" (the new grid
    // with the old file's access), "theirs" (as the other program left it),
    // "none", or "new+theirs", "new+old" (the new grid, and beside it the
    // file it replaced).
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<bool>("needsRoot");
    enum TTemporary { Both, UnnamedOnly, NamedOnly };
    struct TStep
    {
        QByteArray Name;
        QStringList Environment;
        const char *Told;
        int Error;
        const char *OnDisk;
        TTemporary Temporary = Both;
        bool NeedsRoot = false;
    };
    const auto fail = [](const char *calls, int error, const QStringList &more = {}) {
        return QStringList{QString("ZORVANE_FAIL=") + calls, "ZORVANE_FAIL_ERRNO=" + QString::number(error)} + more;
    };
    QList<TStep> old{
        {"creating the temporary file", fail("create", EIO), "create", EIO, "old"},
        {"creating it over quota", fail("create", EDQUOT), "create", EDQUOT, "old"},
        {"writing", fail("write", EIO), "write", EIO, "old"},
        {"writing on a full disk", fail("write", ENOSPC), "write", ENOSPC, "old"},
        {"writing over quota", fail("write", EDQUOT), "write", EDQUOT, "old"},
        {"writing, interrupted once", fail("write", EINTR, {"ZORVANE_FAIL_TIMES=1"}), "OK", 0, "new"},
        {"writing in short pieces", {"ZORVANE_SHORT_WRITES=1"}, "OK", 0, "new"},
        {"sync of the file", fail("fsync", EIO), "write", EIO, "old"},
        {"owner", fail("fchown", EIO), "create", EIO, "old", Both, true},
        {"user attribute", fail("fsetxattr:user.origin", EIO), "create", EIO, "old"},
        {"ACL", fail("fsetxattr:system.posix_acl_access", EIO), "create", EIO, "old"},
        {"ACL the file system cannot carry", fail("fsetxattr:system.posix_acl_access", EOPNOTSUPP), "create", EOPNOTSUPP,
         "old"},
        {"mode", fail("fchmod", EIO), "create", EIO, "old"},
        {"naming the unnamed file on a full disk", fail("linkat", ENOSPC), "write", ENOSPC, "old", UnnamedOnly},
        {"rename", fail("renameat", EIO), "write", EIO, "old"},
        // Regression: a save reported the failure of the folder's sync after
        // the rename, with the new grid already in place.
        {"folder sync, made good by the file system's", fail("fsync-folder", EIO), "OK", 0, "new"},
        {"folder sync and the file system's", fail("fsync-folder,syncfs", EIO), "unsafe", EIO, "new"},
        {"opening the folder to sync it", fail("open-folder", EIO), "OK", 0, "new"},
        {"opening the folder, and the file system's sync", fail("open-folder,syncfs", EIO), "unsafe", EIO, "new"},
    };
    // Where the exchange of names is missing, a plain rename does.
    for (const int error : {EINVAL, ENOSYS, EPERM, EOPNOTSUPP})
        old.append({"no exchanging rename: " + D(error).toUtf8(), fail("renameat2", error), "OK", 0, "new"});
    const QStringList afterRename{"ZORVANE_FAIL_FROM=renameat"};
    const QStringList theirsAtRename{"ZORVANE_CHANGE=renameat", "ZORVANE_CHANGE_HOW=rewrite"};
    old += QList<TStep>{
        // Regression: their version, out under the temporary name, was
        // removed by the next save as abandoned.
        {"another program's rewrite right before the rename, and the exchange back failing",
         fail("exchange", EIO, afterRename + theirsAtRename), "kept: changed", 0, "new+theirs"},
        // Regression: told as a change by another program.
        {"reading the old file back after the exchange", fail("pread", EIO, afterRename), "read", EIO, "old"},
        {"reading it back after the exchange, and the exchange back failing", fail("pread,exchange", EIO, afterRename),
         "kept: unread", EIO, "new+old"},
        {"removing the old file after the exchange", fail("unlinkat", EIO, afterRename + QStringList{"ZORVANE_FAIL_TIMES=1"}),
         "kept: unremoved", EIO, "new+old"},
        // Regression: every save failed where unnamed files work but links
        // are refused.
        {"links refused", fail("linkat", EPERM), "OK", 0, "new", UnnamedOnly},
        // Regression: a FAT file system through FUSE returned zeros to the
        // reader once the save had opened the file for writing, and every
        // quick save was refused as changed.
        {"reads returning zeros once the file is open for writing", {"ZORVANE_WRITE_ZEROES=@PATH"}, "OK", 0, "new"},
    };
    // Regression: only read, write and flock were tried again.
    for (const char *call : {"open", "faccessat", "create", "fsetxattr", "fchmod", "fsync", "linkat", "pread", "renameat",
                             "unlinkat", "open-folder", "fsync-folder"})
        old.append({QString("%1 interrupted twice").arg(call).toUtf8(),
                    fail(call, EINTR, {"ZORVANE_FAIL_TIMES=2"}), "OK", 0, "new",
                    qstrcmp(call, "linkat") == 0 ? UnnamedOnly : Both});
    old.append({"fchown interrupted twice", fail("fchown", EINTR, {"ZORVANE_FAIL_TIMES=2"}), "OK", 0, "new", Both, true});
    // Without the exchange, the old file is kept by a second name until it
    // is checked after the rename, and put back where it changed.
    for (const char *point : {"renameat", "plain-rename"})
        for (const char *how : {"append", "rewrite", "rewrite-keep-times"})
            old.append({QString("no exchange: another program's %1 %2").arg(how, point).toUtf8(),
                        fail("renameat2", EINVAL, {QString("ZORVANE_CHANGE=") + point, QString("ZORVANE_CHANGE_HOW=") + how,
                                                   "ZORVANE_CLOCK_AHEAD=3600"}),
                        "changed", 0, "theirs"});
    old.append({"no exchange: another program's replace right before the first rename",
                fail("renameat2", EINVAL, {"ZORVANE_CHANGE=renameat", "ZORVANE_CHANGE_HOW=replace"}), "changed", 0,
                "theirs"});
    // Without links either (FAT), the last check reads the whole file. The
    // exchange is tried only once a link is made.
    old.append({"neither exchange nor links: another program's rewrite-keep-times before the last check",
                fail("linkat", EPERM, {"ZORVANE_CHANGE=linkat", "ZORVANE_CHANGE_HOW=rewrite-keep-times",
                                                  "ZORVANE_CLOCK_AHEAD=3600"}),
                "changed", 0, "theirs", NamedOnly});
    // Regression: a section another program added in place while the save
    // was under way was lost, and the save reported success.
    const struct
    {
        const char *Name;
        const char *Point;
        TTemporary Temporary;
    } points[] = {
        // The save stops there before it makes a temporary file of either kind.
        {"after the old file was read", "read", UnnamedOnly},
        {"before the new file is written", "write", Both},
        {"before it is synced", "fsync", Both},
        {"before it is named", "linkat", UnnamedOnly},
        {"right before the rename", "renameat", Both},
    };
    for (const auto &point : points) {
        for (const char *how : {"append", "rewrite", "replace", "remove"})
            old.append({QString("another program's %1 %2").arg(how, point.Name).toUtf8(),
                        {QString("ZORVANE_CHANGE=") + point.Point, QString("ZORVANE_CHANGE_HOW=") + how}, "changed", 0,
                        qstrcmp(how, "remove") == 0 ? "none" : "theirs", point.Temporary});
        // Within the same second, such a file system shows no change of size or time.
        old.append({QString("another program's rewrite %1, times in whole seconds").arg(point.Name).toUtf8(),
                    {QString("ZORVANE_CHANGE=") + point.Point, "ZORVANE_CHANGE_HOW=rewrite", "ZORVANE_COARSE_TIMES=1"},
                    "changed", 0, "theirs", point.Temporary});
        // Regression: a same-size rewrite whose program set the times back,
        // on a file older than the clock's step, was lost and told saved.
        old.append({QString("another program's rewrite %1, times set back, an hour old").arg(point.Name).toUtf8(),
                    {QString("ZORVANE_CHANGE=") + point.Point, "ZORVANE_CHANGE_HOW=rewrite-keep-times",
                     "ZORVANE_CLOCK_AHEAD=3600"},
                    "changed", 0, "theirs", point.Temporary});
    }

    const auto created = [](const char *point) {
        return QStringList{QString("ZORVANE_CHANGE=") + point, "ZORVANE_CHANGE_HOW=create"};
    };
    const QList<TStep> fresh{
        {"new file: writing on a full disk", fail("write", ENOSPC), "write", ENOSPC, "none"},
        // Regression: with neither, no new file could be saved. An unnamed
        // file is linked in instead, which refuses a taken name itself.
        {"new file: no rename that refuses a taken name", fail("renameat2", ENOSYS), "OK", 0, "new", NamedOnly},
        {"new file: neither that rename nor links", fail("renameat2,linkat", EPERM), "OK", 0, "new", NamedOnly},
        {"new file: links refused", fail("linkat", EPERM), "OK", 0, "new", UnnamedOnly},
        {"new file: folder sync and the file system's", fail("fsync-folder,syncfs", EIO), "unsafe", EIO, "new"},
        {"new file: another program's before it is written", created("write"), "changed", 0, "theirs"},
        {"new file: another program's before it is synced", created("fsync"), "changed", 0, "theirs"},
        // The unnamed file is linked under the target's name, the named one renamed.
        {"new file: another program's right before it takes the name", created("linkat"), "changed", 0, "theirs",
         UnnamedOnly},
        {"new file: another program's right before the rename", created("renameat"), "changed", 0, "theirs", NamedOnly},
    };
    // Unnamed temporary files, and the named ones of file systems without them.
    for (const bool named : {false, true})
        for (const bool newFile : {false, true})
            for (const TStep &step : newFile ? fresh : old)
                if (step.Temporary == Both || (step.Temporary == NamedOnly) == named)
                    QTest::addRow("%s%s", step.Name.constData(), named ? ", named temporary file" : "")
                        << step.Environment + (named ? QStringList{"ZORVANE_NO_TMPFILE=1"} : QStringList()) << newFile
                        << QString::fromLatin1(step.Told) << step.Error << QString::fromLatin1(step.OnDisk)
                        << step.NeedsRoot;
}

// Each step of a save fails for real, or another program changes the file
// at it: what the player is told is what is on disk. A failure told before
// the rename leaves the old file as it was, with all it had; success, or a
// failure told after it, leaves the new grid; a change by another program
// is refused and left as that program made it; and no temporary file is
// left.
void TestFileStore::faultAtEachStepOfASave()
{
    LINUX_STORE_ONLY("the system calls made to fail are the Linux store's");
    QFETCH(QStringList, environment);
    QFETCH(bool, newFile);
    QFETCH(QString, told);
    QFETCH(int, error);
    QFETCH(QString, onDisk);
    QFETCH(bool, needsRoot);
    if (needsRoot && !IsRoot())
        QSKIP("skipped unless run as root: the owner is only set when root saves another user's "
              "file, and a user namespace (unshare -r) maps no user but the caller");
    TProbeDir dir;
    const QString name = newFile ? "new.sav" : "old.sav";
    const QString path = dir.Path(name);
    const QByteArray old = "[Other]\r\nk=v\r\n";
    QString before;
    ino_t inode = 0;
    if (!newFile) {
        WriteBytes(path, old);
        if (IsRoot())
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QVERIFY(SetAcl(path, {"-m", "u:nobody:rw-,g::r--"}));
        QVERIFY(SetAttributes(path, {"user.origin=puzzle book"}));
        QVERIFY(AccessOf(path, before));
        inode = Inode(path);
    }

    QProcessEnvironment faults;
    for (const QString &variable : environment)
        faults.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1).replace("@PATH", path));
    faults.insert("ZORVANE_CHANGE_PATH", path);
    const TProbeResult r = RunProbe({"save", path, Cell1Argument}, faults);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    // A file that the save kept beside the target, under a name of its own.
    const bool keptAside = told.startsWith(u"kept");
    QStringList others = Entries(dir.Dir.path());
    others.removeAll(name);
    QString kept;
    if (keptAside) {
        QCOMPARE(others.size(), 1);
        kept = dir.Path(others.first());
    }
    QString expected = QStringLiteral("OK");
    if (told == u"create")
        expected = QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(error));
    else if (told == u"write")
        expected = "FAIL Stream-Schreibfehler: " + D(error);
    else if (told == u"unsafe")
        expected = QString("FAIL Datei \"%1\" wurde gespeichert, übersteht aber womöglich keinen Stromausfall. %2")
                       .arg(path, D(error));
    else if (told == u"changed")
        expected = QString("FAIL Datei \"%1\" kann nicht erstellt werden. Changed by another program during the save")
                       .arg(path);
    else if (told == u"read")
        expected = QString("FAIL Datei %1 kann nicht geöffnet werden. %2").arg(path, D(error));
    else if (keptAside)
        expected = QString("FAIL Saved \"%1\"; the file it replaced is kept as \"%2\". %3")
                       .arg(path, kept,
                            told == u"kept: changed" ? QString("Changed by another program during the save")
                                : told == u"kept: unread"
                                ? "It could not be read back to tell whether another program changed it: " + D(error)
                                : "It could not be removed: " + D(error));
    QCOMPARE(r.Result, expected);

    const QByteArray grid = newFile ? QByteArray(NewFileCell1) : old + "\r\n" + NewFileCell1;
    QString after;
    if (onDisk == u"none") {
        QVERIFY(Entries(dir.Dir.path()).isEmpty());
        return;
    }
    const QString how = faults.value("ZORVANE_CHANGE_HOW");
    QByteArray theirs = "[Theirs]\r\nk=v\r\n";
    if (how == u"append")
        theirs.prepend(old);
    else if (how.startsWith(u"rewrite"))
        theirs = ';' + old.mid(1);
    if (keptAside) {
        // The new grid in place, and the file it replaced kept whole: no
        // later save takes it for a temporary file of its own.
        const QByteArray aside = onDisk == u"new+theirs" ? theirs : old;
        QCOMPARE(ReadBytes(path), grid);
        QCOMPARE(ReadBytes(kept), aside);
        QCOMPARE(RunProbe({"save", path, QString(25, u'.')}).Result, QStringLiteral("OK"));
        QCOMPARE(ReadBytes(kept), aside);
        QCOMPARE(ReadBytes(path), newFile ? QByteArray(NewFileAllOff) : old + "\r\n" + NewFileAllOff);
        QCOMPARE(Entries(dir.Dir.path()).size(), 2);
        return;
    }
    QCOMPARE(Entries(dir.Dir.path()), QStringList{name});
    if (onDisk == u"theirs") {
        QCOMPARE(ReadBytes(path), theirs);
        return;
    }
    QCOMPARE(ReadBytes(path), onDisk == u"old" ? old : grid);
    if (!newFile) {
        if (onDisk == u"old")
            QCOMPARE(Inode(path), inode);
        QVERIFY(AccessOf(path, after));
        QCOMPARE(after, before);
    }

    // Without the fault the same save goes through.
    faults.remove("ZORVANE_FAIL");
    QCOMPARE(RunProbe({"save", path, Cell1Argument}, faults).Result, QStringLiteral("OK"));
    QCOMPARE(ReadBytes(path), grid);
    if (!newFile) {
        QVERIFY(AccessOf(path, after));
        QCOMPARE(after, before);
    }
}

void TestFileStore::failingFolderSyncIsReported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unreadableFolder");
    // A failed sync of the folder is made good by one of its file system.
    QTest::newRow("folder synced") << "fsync-folder,syncfs" << false;
    // Such a folder cannot be opened to sync it: its file system is synced.
    QTest::newRow("folder the saver may not read") << "syncfs" << true;
}

// Regression: the rename was not synced, so a power cut after a save that
// reported nothing could bring back the old file. Regression: the failure
// was then told as a failed save, with the new grid in place.
void TestFileStore::failingFolderSyncIsReported()
{
    LINUX_STORE_ONLY("QSaveFile does not sync the folder");
    QFETCH(QString, fault);
    QFETCH(bool, unreadableFolder);
    TProbeDir dir;
    QString folder = dir.Dir.path();
    QStringList user;
    const QByteArray old = "[Other]\r\nk=v\r\n";
    if (unreadableFolder) {
        QVERIFY(QDir(folder).mkdir("dropbox"));
        folder = dir.Path("dropbox");
        // Root saves as nobody into root's folder; a normal user into a
        // folder of its own: either way the saver may not read it.
        if (IsRoot()) {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
            user = QStringList{"--nobody"};
        }
    }
    const QString path = folder + "/old.sav";
    WriteBytes(path, old);
    if (IsRoot())
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    // -wx for all; read back with the owner's bits opened again.
    const auto unreadable = [&](bool on) {
        return !unreadableFolder
            || QFile::setPermissions(folder, QFileDevice::Permissions(on ? 0x3333 : 0x7333));
    };
    QVERIFY(unreadable(true));

    QProcessEnvironment faults;
    faults.insert("ZORVANE_FAIL", fault);
    const TProbeResult r = RunProbe(user + QStringList{"save", path, Cell1Argument}, faults);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QString("FAIL Datei \"%1\" wurde gespeichert, übersteht aber womöglich keinen Stromausfall. %2")
                           .arg(path, D(EIO)));
    // The rename is done and cannot be undone: the new file is in place, whole.
    QVERIFY(unreadable(false));
    QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileCell1);
    QCOMPARE(Entries(folder), QStringList{"old.sav"});

    QVERIFY(unreadable(true));
    QCOMPARE(RunProbe(user + QStringList{"save", path, QString(25, u'.')}).Result, QStringLiteral("OK"));
    QVERIFY(unreadable(false));
    QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileAllOff);
}

void TestFileStore::replacementIsClosedWhileWritten_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed temporary file") << false;
    QTest::newRow("named temporary file") << true;
}

// Whoever opens the replacement while it is written keeps it open after it
// has taken the old file's place: it must be the saver's alone until then,
// even where new files are open to everyone.
void TestFileStore::replacementIsClosedWhileWritten()
{
    QFETCH(bool, named);
    TProbeDir dir;
    const QString path = dir.Path("private.sav");
    WriteBytes(path, "[Other]\r\nk=v\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const mode_t mask = ::umask(0);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_SHOW_MODES", "1");
    if (named)
        faults.insert("ZORVANE_NO_TMPFILE", "1");
    const TProbeResult r = RunProbe({"save", path, Cell1Argument}, faults);
    ::umask(mask);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QStringLiteral("OK"));
    QVERIFY(!r.Modes.isEmpty());
    QCOMPARE(r.Modes, QStringList(r.Modes.size(), QStringLiteral("600")));

    // A new file is written with the mode it will keep.
    const TProbeResult fresh = RunProbe({"save", dir.Path("new.sav"), Cell1Argument}, faults);
    QCOMPARE(fresh.Result, QStringLiteral("OK"));
    QCOMPARE(fresh.Modes, QStringList(fresh.Modes.size(), QString::number(0666 & ~mask, 8)));
}

// Regression: a file that another program kept growing was read until memory
// ran out. The preloaded library appends to the file before every read of it.
void TestFileStore::growingFileIsReadToItsSizeAtOpening()
{
    TProbeDir dir;
    const QString path = dir.Path("growing.sav");
    const QByteArray old = "[Grid]\r\n0,0=1\r\n";
    WriteBytes(path, old);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_GROW", path);
    const TProbeResult r = RunProbe({"load", path, QString(25, u'.')}, faults);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(r.Result, QStringLiteral("OK"));
    // Lines "4,4=1" were appended meanwhile, and not read.
    QVERIFY(QFileInfo(path).size() > old.size());
    QVERIFY(ReadBytes(path).endsWith("4,4=1\r\n"));
    QCOMPARE(r.Grid, "#" + QString(24, u'.'));
}

void TestFileStore::linkSwappedInDuringSave_data()
{
    QTest::addColumn<QString>("swapAt");
    QTest::newRow("after the old file was read") << "read";
    QTest::newRow("while the new file is synced") << "fsync";
    // Seen after the names are exchanged, and put back.
    QTest::newRow("right before the rename") << "renameat";
}

// Regression (security): whoever may replace the file in a shared folder
// could swap it for a link between the save's read and its write, and the
// save then wrote the file the link led to, one they may not write.
// Regression: right before the rename, the link itself was replaced.
void TestFileStore::linkSwappedInDuringSave()
{
    LINUX_STORE_ONLY("QSaveFile follows links by their text");
    QFETCH(QString, swapAt);
    TProbeDir dir;
    const QString path = dir.Path("shared.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    const QString victim = Path("victim.sav");
    WriteBytes(victim, "[Grid]\r\n0,0=1\r\n");

    QProcessEnvironment faults;
    faults.insert("ZORVANE_CHANGE", swapAt);
    faults.insert("ZORVANE_CHANGE_PATH", path);
    faults.insert("ZORVANE_CHANGE_HOW", "link:" + victim);
    const TProbeResult r = RunProbe({"save", path, Cell1Argument}, faults);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(ReadBytes(victim), QByteArray("[Grid]\r\n0,0=1\r\n"));
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"shared.sav"});
    QCOMPARE(r.Result,
             QString("FAIL Datei \"%1\" kann nicht erstellt werden. Changed by another program during the save").arg(path));
    QCOMPARE(QFileInfo(path).symLinkTarget(), victim);
}

void TestFileStore::leftoverTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // "killed": what a save killed before its rename left.
    QTest::newRow("left by a killed save") << "" << "killed" << true;
    QTest::newRow("left by a killed save, no unnamed files") << "" << "killed, named" << true;
    QTest::newRow("held by a save under way") << ".old.sav.k3x9q" << "locked" << false;
    QTest::newRow("another file's") << ".other.sav.k3x9q" << "file" << false;
    QTest::newRow("not the pattern") << ".old.sav.K3X9Q" << "file" << false;
    QTest::newRow("a link") << ".old.sav.k3x9q" << "link" << false;
    QTest::newRow("with a second name") << ".old.sav.k3x9q" << "second name" << false;
}

// Regression: a save killed between naming its temporary file and the
// rename left ".old.sav.<random>" for good. The next save removes such a
// file, and nothing else.
void TestFileStore::leftoverTemporaryFiles()
{
    LINUX_STORE_ONLY("the system calls made to fail are the Linux store's");
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    TProbeDir dir;
    const QString path = dir.Path("old.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    QFile held;
    if (kind.startsWith(u"killed")) {
        QProcessEnvironment faults;
        faults.insert("ZORVANE_KILL", "renameat");
        if (kind.endsWith(u"named"))
            faults.insert("ZORVANE_NO_TMPFILE", "1");
        const TProbeResult r = RunProbe({"save", path, QString(25, u'#')}, faults);
        QVERIFY2(r.Ran && r.Crashed, qPrintable(r.Output));
        QCOMPARE(ReadBytes(path), old);
        // The new file, under its temporary name and the kept one it was
        // about to meet the old file by.
        QStringList left = Entries(dir.Dir.path());
        QVERIFY2(left.removeAll("old.sav") == 1 && !left.isEmpty() && left.size() <= 2, qPrintable(left.join(u' ')));
        for (const QString &leftover : std::as_const(left))
            QVERIFY2(leftover.startsWith(u".old.sav."), qPrintable(leftover));
    } else if (kind == u"link") {
        QCOMPARE(::symlink("old.sav", QFile::encodeName(dir.Path(name)).constData()), 0);
    } else if (kind == u"second name") {
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.Path(name)).constData()), 0);
    } else {
        WriteBytes(dir.Path(name), "someone's");
        held.setFileName(dir.Path(name));
        QVERIFY(held.open(QIODevice::ReadOnly));
        if (kind == u"locked")
            QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    }

    const TProbeResult r = RunProbe({"save", path, Cell1Argument});
    QCOMPARE(r.Result, QStringLiteral("OK"));
    QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileCell1);
    QStringList expected{"old.sav"};
    if (!removed)
        expected.prepend(name);
    QCOMPARE(Entries(dir.Dir.path()), expected);
}

void TestFileStore::killedBetweenExchangeAndCheck_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed temporary file") << false;
    QTest::newRow("named temporary file") << true;
}

// Regression: a save killed right after the exchange left another
// program's version, changed at the rename, under the temporary name, and
// the next save removed it as abandoned.
void TestFileStore::killedBetweenExchangeAndCheck()
{
    LINUX_STORE_ONLY("the system calls made to fail are the Linux store's");
    QFETCH(bool, named);
    TProbeDir dir;
    const QString path = dir.Path("old.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_CHANGE", "renameat");
    faults.insert("ZORVANE_CHANGE_PATH", path);
    faults.insert("ZORVANE_CHANGE_HOW", "append");
    faults.insert("ZORVANE_KILL", "renamed");
    if (named)
        faults.insert("ZORVANE_NO_TMPFILE", "1");
    const TProbeResult killed = RunProbe({"save", path, Cell1Argument}, faults);
    QVERIFY2(killed.Ran && killed.Crashed, qPrintable(killed.Output));
    const QByteArray theirs = old + "[Theirs]\r\nk=v\r\n";
    QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileCell1);
    const auto holdingTheirs = [&] {
        QStringList found;
        for (const QString &entry : Entries(dir.Dir.path()))
            if (entry != u"old.sav" && ReadBytes(dir.Path(entry)) == theirs)
                found.append(entry);
        return found;
    };
    const QStringList before = holdingTheirs();
    QCOMPARE(before.size(), 1);

    // Two more saves, and their version is still there.
    for (const QString &grid : {QString(25, u'.'), QString(25, u'#')})
        QCOMPARE(RunProbe({"save", path, grid}).Result, QStringLiteral("OK"));
    QCOMPARE(holdingTheirs(), before);
    QVERIFY(ReadBytes(path).contains("4,4=1"));
}

void TestFileStore::modeTheFileSystemCannotSet_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("needsRoot");
    // The replacement is made with mode 600.
    QTest::newRow("already the wanted mode") << 0600 << true << false;
    QTest::newRow("narrower than wanted") << 0640 << false << false;
    QTest::newRow("wider than wanted") << 0400 << false << true;
}

// Regression: where the file system has no modes to set (FAT through FUSE:
// ENOSYS), every save over an existing file failed, even when the new file
// already had the wanted mode.
void TestFileStore::modeTheFileSystemCannotSet()
{
    LINUX_STORE_ONLY("the system calls made to fail are the Linux store's");
    QFETCH(int, mode);
    QFETCH(bool, saved);
    QFETCH(bool, needsRoot);
    if (needsRoot && !IsRoot() && !UserNamespaceGivesRoot())
        QSKIP("skipped for a normal user without user namespaces (unshare -r failed): only root "
              "may write a file its mode keeps from writing");
    TProbeDir dir;
    const QString path = dir.Path("fat.sav");
    const QByteArray old = "[Other]\r\nk=v\r\n";
    WriteBytes(path, old);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    const ino_t inode = Inode(path);
    QProcessEnvironment faults;
    faults.insert("ZORVANE_FAIL", "fchmod");
    faults.insert("ZORVANE_FAIL_ERRNO", QString::number(ENOSYS));
    const TProbeResult r = RunProbe({"save", path, Cell1Argument}, faults, needsRoot);
    QVERIFY2(r.Ran && !r.Crashed, qPrintable(r.Output));
    QCOMPARE(Entries(dir.Dir.path()), QStringList{"fat.sav"});
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(mode));
    if (saved) {
        QCOMPARE(r.Result, QStringLiteral("OK"));
        QCOMPARE(ReadBytes(path), old + "\r\n" + NewFileCell1);
    } else {
        QCOMPARE(r.Result, QString("FAIL Datei \"%1\" kann nicht erstellt werden. %2").arg(path, D(ENOSYS)));
        QCOMPARE(ReadBytes(path), old);
        QCOMPARE(Inode(path), inode);
    }
}

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
