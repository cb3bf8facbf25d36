#include "FileStoreSystem.h"

#include "Failure.h"
#include "TFileStore.h"
#include "FileMetadata.h"
#include "MemoryAdvice.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>
#include <utility>

namespace {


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
        OpenFailed(fileName, TFileStore::NotRegularFile());
    return true;
}

// A regular file open for reading, and what it was when opened.
struct TOpenFile
{
    TFd Fd;
    struct stat Stat {};
};

// Non-blocking, so that a pipe put in the file's place meanwhile cannot
// hang the open; the check after it turns such a pipe away. No file when
// there is none of that name or it was deleted since. A file too large is
// refused before a byte of it is read.
std::optional<TOpenFile> OpenForReading(const QString &fileName)
{
    // A name with a NUL in it names no file the system can have.
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(fileName);
    if (!IsThereAFile(fileName, path))
        return std::nullopt;
    TOpenFile file;
    file.Fd = TFd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Fd.Get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        OpenFailed(fileName, errno);
    }
    if (::fstat(file.Fd.Get(), &file.Stat) != 0)
        OpenFailed(fileName, errno);
    if (!S_ISREG(file.Stat.st_mode))
        OpenFailed(fileName, TFileStore::NotRegularFile());
    if (file.Stat.st_size > TFileStore::MaxFileSize)
        OpenFailed(fileName, EFBIG);
    return file;
}

// Stops at the size the file had when it was opened: a file that another
// program keeps growing would otherwise be read until memory runs out.
QByteArray ReadUpTo(const QString &fileName, const TOpenFile &file)
{
    const auto size = qsizetype(file.Stat.st_size);
    QByteArray bytes(size, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), size_t(bytes.size()));
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.Fd.Get(), bytes.data() + got, size_t(size - got));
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

// The kernel's rule for links in shared folders (fs.protected_symlinks): a
// link in a sticky folder that anyone may write is followed only by its
// owner or where it belongs to the folder's owner. Where the setting cannot
// be read, the rule holds.
bool MayFollow(const struct stat &link, int folder)
{
    static const bool protectedLinks = [] {
        char setting = '1';
        const TFd fd(::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC));
        if (fd.Get() >= 0 && ::read(fd.Get(), &setting, 1) != 1)
            setting = '1';
        return setting != '0';
    }();
    struct stat st {};
    if (!protectedLinks || link.st_uid == ::geteuid() || ::fstat(folder, &st) != 0)
        return true;
    return (st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || st.st_uid == link.st_uid;
}

// A path's folder, and its last part.
std::pair<QByteArray, QByteArray> SplitPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    const QByteArray name = path.mid(slash + 1);
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), name.isEmpty() ? QByteArrayLiteral(".") : name};
}

// Hidden, beside the target, and short enough for any target name.
QByteArray TemporaryName(const QByteArray &target)
{
    return '.' + target.left(200) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool IsTemporaryName(const QByteArray &name, const QByteArray &target)
{
    const QByteArray prefix = '.' + target.left(200) + '.';
    if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 13)
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// A save holds a lock on its temporary file from before it has a name until
// it is renamed or removed; the system drops the lock when the saver dies.
// So a temporary file whose lock can be taken has been left behind by a
// save that was killed. Where the file system has no locks, none is taken
// and none is removed.
bool LockTemporary(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The name still names the open file: no cleaner removed it meanwhile.
bool Names(int folder, const QByteArray &name, int fd)
{
    struct stat named {}, open {};
    return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Temporary files of the target that saves killed between naming them and
// the rename left behind: only names of our pattern, only plain files with
// no other name, and only when their lock is free, so never one that a save
// running now is still writing. A folder the saver may not read is left as
// it is.
void RemoveAbandonedTemporaries(int folder, const QByteArray &target)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!IsTemporaryName(name, target))
            continue;
        const TFd file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
            continue;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 && Names(folder, name, file.Get()))
            ::unlinkat(folder, name.constData(), 0);
    }
    ::closedir(dir);
}

// One save: the old file is read, and the new bytes go to a temporary file
// beside it, which replaces it only when everything about it is right and
// it is still the file that was read. The old file is never touched, and a
// named temporary file is removed on every way out but success.
//
// The file replaced is the one the kernel's own walk of the path reaches,
// the walk a load makes, with the kernel's protections for links. Once its
// folder is open, every step works in that folder: a link or folder swapped
// in meanwhile cannot lead the save elsewhere.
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

    std::optional<QByteArray> ReadOld();
    void FindTarget();
    void CreateTemporary();
    void Write(const QByteArray &bytes);
    void KeepMetadata();
    void Sync();
    void Replace();
    void SyncFolder();

private:
    void OpenOld(const QByteArray &path);
    void FindFolder(const QByteArray &path);
    void CheckTarget() const;
    void CreateNamedTemporary(mode_t mode);
    void NameTemporary();
    bool LinkTemporary(const QByteArray &name, int takenError);
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] static void WriteFailed(int error);

    QString FFileName;
    std::optional<struct stat> FRead; // the old file as read
    QByteArray FName; // the target's name in its folder
    TFd FFolder;
    TFd FOld;
    struct stat FOldStat {};
    TFd FTemporary;
    QByteArray FTemporaryName; // empty while it has no name
};

// Not what was read: another program changed the file, or swapped it for a
// link, while the save was under way.
constexpr int Changed = EBUSY;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void TSave::CreateFailed(int error) const
{
    throw TFailure(TFileStore::CreateFailureText(FFileName, TFileStore::ErrnoDescription(error)));
}

void TSave::WriteFailed(int error)
{
    throw TFailure(TFileStore::WriteFailureText(error != 0 ? TFileStore::ErrnoDescription(error) : QString()));
}

std::optional<QByteArray> TSave::ReadOld()
{
    const std::optional<TOpenFile> file = OpenForReading(FFileName);
    if (!file)
        return std::nullopt;
    FRead = file->Stat;
    return ReadUpTo(FFileName, *file);
}

void TSave::FindTarget()
{
    if (FFileName.isEmpty())
        CreateFailed(ENOENT);
    if (FFileName.contains(QChar(0)))
        CreateFailed(EINVAL);
    const QByteArray path = QFile::encodeName(FFileName);
    if (FRead)
        OpenOld(path);
    FindFolder(path);
    CheckTarget();
}

// The temporary file and the rename need only the folder, so whether the
// file itself may be emptied is tested here: opening it for writing without
// truncating changes nothing. The metadata is taken from this open file.
void TSave::OpenOld(const QByteArray &path)
{
    FOld = TFd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (FOld.Get() < 0 || ::fstat(FOld.Get(), &FOldStat) != 0)
        CreateFailed(errno);
    if (!SameFile(FOldStat, *FRead))
        CreateFailed(Changed);
}

// Links are followed from the folder that holds them, so a ".." in a link
// leads where the kernel's walk leads, a chain of them is followed only as
// far as the kernel would, and a link stays a link.
void TSave::FindFolder(const QByteArray &path)
{
    auto [folder, name] = SplitPath(path);
    FFolder = TFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (FFolder.Get() < 0)
        CreateFailed(errno);
    FName = name;
    for (int links = 0; links <= 40; ++links) {
        struct stat st {};
        if (::fstatat(FFolder.Get(), FName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return;
            CreateFailed(errno);
        }
        if (!S_ISLNK(st.st_mode))
            return;
        if (!MayFollow(st, FFolder.Get()))
            CreateFailed(EACCES);
        QByteArray target(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(FFolder.Get(), FName.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            CreateFailed(errno);
        if (length >= target.size()) // changed meanwhile
            CreateFailed(Changed);
        target.truncate(length);
        if (target.isEmpty())
            CreateFailed(ENOENT);
        std::tie(folder, name) = SplitPath(target);
        if (target.contains('/')) {
            FFolder = TFd(::openat(FFolder.Get(), folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (FFolder.Get() < 0)
                CreateFailed(errno);
        }
        FName = name;
    }
    CreateFailed(ELOOP);
}

// The name in the folder still names the file that was read, or, where
// there was none, nothing.
void TSave::CheckTarget() const
{
    struct stat st {};
    if (::fstatat(FFolder.Get(), FName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            CreateFailed(errno);
        if (FOld.Get() >= 0)
            CreateFailed(Changed);
        return;
    }
    if (S_ISDIR(st.st_mode))
        CreateFailed(EISDIR);
    if (FOld.Get() < 0 || !SameFile(st, FOldStat))
        CreateFailed(Changed);
}

// Unnamed where the system allows, so that a killed save leaves nothing
// behind. An old file's replacement is closed to all but the saver until it
// has the old file's metadata; a new file gets the usual mode and ACL.
void TSave::CreateTemporary()
{
    RemoveAbandonedTemporaries(FFolder.Get(), FName);
    const mode_t mode = FOld.Get() >= 0 ? 0600 : 0666;
    FTemporary = TFd(::openat(FFolder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (FTemporary.Get() >= 0) {
        LockTemporary(FTemporary.Get());
        return;
    }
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
        // Taken for abandoned before it was locked: the other save removes it.
        if (FTemporary.Get() >= 0 && (!LockTemporary(FTemporary.Get()) || !Names(FFolder.Get(), name, FTemporary.Get())))
            continue;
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

// As late as can be, the target is checked once more; a new file takes its
// name only where nothing has taken it meanwhile. An unnamed new file gets
// the target's name straight away, so that no name of a temporary file can
// be left behind.
void TSave::Replace()
{
    if (FTemporaryName.isEmpty() && FOld.Get() < 0) {
        CheckTarget();
        LinkTemporary(FName, Changed);
        return;
    }
    if (FTemporaryName.isEmpty())
        NameTemporary();
    CheckTarget();
    const int folder = FFolder.Get();
    int result = -1;
    if (FOld.Get() < 0)
        result = ::renameat2(folder, FTemporaryName.constData(), folder, FName.constData(), RENAME_NOREPLACE);
    if (FOld.Get() >= 0 || (result != 0 && errno == EINVAL)) // EINVAL: not on this file system
        result = ::renameat(folder, FTemporaryName.constData(), folder, FName.constData());
    if (result != 0 && errno == EEXIST)
        CreateFailed(Changed);
    if (result != 0)
        WriteFailed(errno);
    FTemporaryName.clear();
}

// Only a named file can be renamed over the target. Without /proc, linking
// an open file needs a privilege the saver may lack. False where the name
// is taken.
bool TSave::LinkTemporary(const QByteArray &name, int takenError)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTemporary.Get());
    int result = ::linkat(AT_FDCWD, self.constData(), FFolder.Get(), name.constData(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)
        result = ::linkat(FTemporary.Get(), "", FFolder.Get(), name.constData(), AT_EMPTY_PATH);
    if (result == 0)
        return true;
    if (errno != EEXIST)
        WriteFailed(errno);
    if (takenError != 0)
        CreateFailed(takenError);
    return false;
}

void TSave::NameTemporary()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(FName);
        if (LinkTemporary(name, 0)) {
            FTemporaryName = name;
            return;
        }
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

const bool FileStoreSystem::IsPortable = false;

std::optional<QByteArray> FileStoreSystem::ReadAll(const QString &fileName)
{
    const std::optional<TOpenFile> file = OpenForReading(fileName);
    if (!file)
        return std::nullopt;
    return ReadUpTo(fileName, *file);
}

void FileStoreSystem::Rewrite(const QString &fileName, const TMake &make)
{
    TSave save(fileName);
    const QByteArray bytes = make(save.ReadOld());
    save.FindTarget();
    save.CreateTemporary();
    save.Write(bytes);
    save.KeepMetadata();
    save.Sync();
    save.Replace();
    save.SyncFolder();
}
