#include "TFileStore.h"

#include "Failure.h"
#include "FileMetadata.h"
#include "MemoryAdvice.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Not an errno of the system: Linux has none for "this is no regular file".
const char NotRegularFile[] = "Not a regular file";

// Errors of stat() that mean "no file of that name exists".
bool MeansNoFile(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP;
}

class TFd
{
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    TFd(TFd &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        Close();
        FFd = std::exchange(other.FFd, -1);
        return *this;
    }
    int Get() const { return FFd; }

private:
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int FFd;
};

[[noreturn]] void OpenFailed(const QString &fileName, const QString &description)
{
    throw TFailure(TFileStore::OpenFailureText(fileName, description));
}

[[noreturn]] void OpenFailed(const QString &fileName, int error)
{
    OpenFailed(fileName, TFileStore::ErrnoDescription(error));
}

// ---- reading

// Looks before opening: opening a named pipe for reading would wait for a
// writer, and a device may never end. False when there is no such file.
bool IsThereAFile(const QString &fileName, const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        const int error = errno;
        if (MeansNoFile(error))
            return false;
        OpenFailed(fileName, error);
    }
    if (S_ISDIR(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode))
        OpenFailed(fileName, QString::fromLatin1(NotRegularFile));
    return true;
}

// Non-blocking, so that a pipe put in the file's place meanwhile cannot
// hang the open; the size check after it turns such a pipe away. No file
// when it was deleted since.
TFd OpenForReading(const QString &fileName, const QByteArray &path)
{
    TFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0 && errno != ENOENT)
        OpenFailed(fileName, errno);
    return fd;
}

qsizetype SizeOfRegularFile(const QString &fileName, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        OpenFailed(fileName, errno);
    if (!S_ISREG(st.st_mode))
        OpenFailed(fileName, QString::fromLatin1(NotRegularFile));
    return qsizetype(st.st_size);
}

// Stops at the size the file had when it was opened: a file that another
// program keeps growing would otherwise be read until memory runs out.
QByteArray ReadUpTo(const QString &fileName, int fd, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), size_t(bytes.size()));
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            OpenFailed(fileName, errno);
        if (n == 0) // shrunk meanwhile
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// ---- writing

// A chain of links leads to the file that is replaced, so a link stays a
// link; a chain too long is left to the system to refuse.
QString FollowLinks(const QString &fileName)
{
    QFileInfo info(fileName);
    for (int depth = 0; depth < 127; ++depth) {
        if (!info.isSymLink())
            return info.filePath();
        info.setFile(info.symLinkTarget());
    }
    return fileName;
}

// Hidden, beside the target, and short enough for any target name.
QByteArray TemporaryName(const QByteArray &target)
{
    return '.' + target.left(200) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// One save: the new bytes go to a temporary file beside the target, which
// replaces the target only when everything about it is right. The old file
// is never touched, and a named temporary file is removed on every way out
// but success.
class TSave
{
public:
    explicit TSave(const QString &fileName) : FFileName(fileName) {}
    ~TSave()
    {
        if (!FTemporaryName.isEmpty())
            ::unlinkat(FFolder.Get(), FTemporaryName.constData(), 0);
    }
    TSave(const TSave &) = delete;
    TSave &operator=(const TSave &) = delete;

    void FindTarget();
    void CreateTemporary();
    void Write(const QByteArray &bytes);
    void KeepMetadata();
    void Sync();
    void Replace();
    void SyncFolder();

private:
    void OpenOld(const QByteArray &path);
    void CreateNamedTemporary(mode_t mode);
    void NameTemporary();
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] static void WriteFailed(int error);

    QString FFileName;
    QByteArray FName; // the target's name in its folder
    TFd FFolder;
    TFd FOld;
    struct stat FOldStat {};
    TFd FTemporary;
    QByteArray FTemporaryName; // empty while it has no name
};

void TSave::CreateFailed(int error) const
{
    throw TFailure(TFileStore::CreateFailureText(FFileName, TFileStore::ErrnoDescription(error)));
}

void TSave::WriteFailed(int error)
{
    throw TFailure(TFileStore::WriteFailureText(error != 0 ? TFileStore::ErrnoDescription(error) : QString()));
}

void TSave::FindTarget()
{
    if (FFileName.isEmpty())
        CreateFailed(ENOENT);
    if (FFileName.contains(QChar(0)))
        CreateFailed(EINVAL);
    const QFileInfo target(FollowLinks(FFileName));
    FName = QFile::encodeName(target.fileName());
    OpenOld(QFile::encodeName(target.filePath()));
    // Only a handle on the folder: it need not be readable.
    FFolder = TFd(::open(QFile::encodeName(target.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (FFolder.Get() < 0)
        CreateFailed(errno);
}

// The temporary file and the rename need only the folder, so whether the
// file itself may be emptied is tested here: opening it for writing without
// truncating changes nothing. The metadata is taken from this open file.
void TSave::OpenOld(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        CreateFailed(errno);
    }
    if (S_ISDIR(st.st_mode))
        CreateFailed(EISDIR);
    FOld = TFd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (FOld.Get() < 0 || ::fstat(FOld.Get(), &FOldStat) != 0)
        CreateFailed(errno);
}

// Unnamed where the system allows, so that a killed save leaves nothing
// behind. An old file's replacement is closed to all but the saver until it
// has the old file's metadata; a new file gets the usual mode and ACL.
void TSave::CreateTemporary()
{
    const mode_t mode = FOld.Get() >= 0 ? 0600 : 0666;
    FTemporary = TFd(::openat(FFolder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (FTemporary.Get() >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        CreateFailed(errno);
    CreateNamedTemporary(mode);
}

void TSave::CreateNamedTemporary(mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(FName);
        FTemporary = TFd(::openat(FFolder.Get(), name.constData(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode));
        if (FTemporary.Get() >= 0) {
            FTemporaryName = name;
            return;
        }
        if (errno != EEXIST)
            CreateFailed(errno);
    }
    CreateFailed(EEXIST);
}

// Every byte has to be written: a short write is tried again, and the
// failing write then tells the reason.
void TSave::Write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(FTemporary.Get(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            WriteFailed(written < 0 ? errno : 0);
        data += written;
        left -= size_t(written);
    }
}

void TSave::KeepMetadata()
{
    if (FOld.Get() < 0)
        return;
    if (const int error = CopyFileMetadata(FOld.Get(), FOldStat, FTemporary.Get()))
        CreateFailed(error);
}

void TSave::Sync()
{
    if (::fsync(FTemporary.Get()) != 0)
        WriteFailed(errno);
}

void TSave::Replace()
{
    if (FTemporaryName.isEmpty())
        NameTemporary();
    if (::renameat(FFolder.Get(), FTemporaryName.constData(), FFolder.Get(), FName.constData()) != 0)
        WriteFailed(errno);
    FTemporaryName.clear();
}

// Only a named file can be renamed over the target. Without /proc, linking
// an open file needs a privilege the saver may lack.
void TSave::NameTemporary()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTemporary.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(FName);
        int result = ::linkat(AT_FDCWD, self.constData(), FFolder.Get(), name.constData(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = ::linkat(FTemporary.Get(), "", FFolder.Get(), name.constData(), AT_EMPTY_PATH);
        if (result == 0) {
            FTemporaryName = name;
            return;
        }
        if (errno != EEXIST)
            WriteFailed(errno);
    }
    WriteFailed(EEXIST);
}

// Until the folder is on disk, a power cut can undo the rename. A folder
// the saver may not read cannot be opened to sync it: then its whole file
// system is.
void TSave::SyncFolder()
{
    const TFd folder(::openat(FFolder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int openError = errno;
    if (folder.Get() < 0 && openError != EACCES)
        WriteFailed(openError);
    const int result = folder.Get() >= 0 ? ::fsync(folder.Get()) : ::syncfs(FTemporary.Get());
    if (result != 0)
        WriteFailed(errno);
}

} // namespace

QString TFileStore::Description(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0) {
        const QChar c = text[n - 1];
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'.')
            break;
        --n;
    }
    return text.first(n);
}

QString TFileStore::ErrnoDescription(int error)
{
    return Description(QString::fromLocal8Bit(std::strerror(error)));
}

QString TFileStore::OpenFailureText(const QString &fileName, const QString &description)
{
    return QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fileName, description);
}

QString TFileStore::CreateFailureText(const QString &fileName, const QString &description)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(fileName, description);
}

QString TFileStore::WriteFailureText(const QString &description)
{
    if (description.isEmpty())
        return QStringLiteral("Stream-Schreibfehler");
    return QStringLiteral("Stream-Schreibfehler: ") + description;
}

std::optional<QByteArray> TFileStore::ReadAll(const QString &fileName)
{
    // A name with a NUL in it names no file the system can have.
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(fileName);
    if (!IsThereAFile(fileName, path))
        return std::nullopt;
    const TFd fd = OpenForReading(fileName, path);
    if (fd.Get() < 0)
        return std::nullopt;
    return ReadUpTo(fileName, fd.Get(), SizeOfRegularFile(fileName, fd.Get()));
}

void TFileStore::WriteAll(const QString &fileName, const QByteArray &bytes)
{
    TSave save(fileName);
    save.FindTarget();
    save.CreateTemporary();
    save.Write(bytes);
    save.KeepMetadata();
    save.Sync();
    save.Replace();
    save.SyncFolder();
}
