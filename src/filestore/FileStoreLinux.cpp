#include "FileStoreSystem.h"

#include "Failure.h"
#include "TFileStore.h"
#include "FileMetadata.h"
#include "MemoryAdvice.h"

#include <QCryptographicHash>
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
#include <time.h>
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

// A change in place keeps the inode but moves the size or the times. The
// times come from a clock that steps by a tick, or by up to 2 s on some file
// systems, so a change in the same step as the read may leave all of them
// as they were: a file that recent is compared by its content too.
constexpr qint64 TimeStep = qint64(2) * 1000 * 1000 * 1000;

qint64 Nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000 * 1000 * 1000 + time.tv_nsec;
}

qint64 Now()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool TimesMayHideAChange(const struct stat &st, qint64 opened)
{
    return std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) > opened - TimeStep;
}

// Of the file's first size bytes, read again; empty when they cannot be.
QByteArray Digest(int fd, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(qsizetype(std::clamp<qint64>(size, 1, qint64(1) << 20)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), size - done)), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QByteArray();
        hash.addData(QByteArrayView(chunk.constData(), n));
        done += n;
    }
    return hash.result();
}

// Where renameat2's flags are missing: an old kernel, a file system without
// them, a filter of system calls.
bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// One save: the old file is read, and the new bytes go to a temporary file
// beside it, which replaces it only when everything about it is right and
// it is still the file that was read, as it was read. The old file is never
// touched, and a named temporary file is removed on every way out but
// success.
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
    bool Unchanged(bool renamed) const;
    void ReplaceOld();
    void PlaceNew();
    void CreateNamedTemporary(mode_t mode);
    void NameTemporary();
    bool LinkTemporary(const QByteArray &name, bool takenIsChange);
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] void ChangedFailed() const;
    [[noreturn]] static void WriteFailed(int error);

    QString FFileName;
    std::optional<TOpenFile> FRead; // the old file as read, still open
    QByteArray FReadDigest; // of the bytes read, where the times cannot tell a change
    QByteArray FName; // the target's name in its folder
    TFd FFolder;
    TFd FOld;
    struct stat FOldStat {};
    TFd FTemporary;
    QByteArray FTemporaryName; // empty while it has no name
};

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void TSave::CreateFailed(int error) const
{
    throw TFailure(TFileStore::CreateFailureText(FFileName, TFileStore::ErrnoDescription(error)));
}

// Not what was read: another program changed, replaced or removed the file,
// or swapped it for a link, while the save was under way.
void TSave::ChangedFailed() const
{
    throw TFailure(TFileStore::CreateFailureText(FFileName, TFileStore::ChangedMeanwhile()));
}

void TSave::WriteFailed(int error)
{
    throw TFailure(TFileStore::WriteFailureText(error != 0 ? TFileStore::ErrnoDescription(error) : QString()));
}

std::optional<QByteArray> TSave::ReadOld()
{
    const qint64 opened = Now();
    std::optional<TOpenFile> file = OpenForReading(FFileName);
    if (!file)
        return std::nullopt;
    QByteArray bytes = ReadUpTo(FFileName, *file);
    if (TimesMayHideAChange(file->Stat, opened))
        FReadDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    FRead = std::move(file);
    return bytes;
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
    if (FOld.Get() < 0 && errno == ENOENT)
        ChangedFailed();
    if (FOld.Get() < 0 || ::fstat(FOld.Get(), &FOldStat) != 0)
        CreateFailed(errno);
    if (!SameFile(FOldStat, FRead->Stat))
        ChangedFailed();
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
            ChangedFailed();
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

// The name in the folder still names the file that was read, unchanged, or,
// where there was none, nothing.
void TSave::CheckTarget() const
{
    struct stat st {};
    if (::fstatat(FFolder.Get(), FName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            CreateFailed(errno);
        if (FOld.Get() >= 0)
            ChangedFailed();
        return;
    }
    if (S_ISDIR(st.st_mode) && FOld.Get() < 0)
        CreateFailed(EISDIR);
    if (FOld.Get() < 0 || !SameFile(st, FOldStat) || !Unchanged(false))
        ChangedFailed();
}

// The file that was read has its size, times and, where the times cannot
// tell, its content as read. A rename of it sets its change time.
bool TSave::Unchanged(bool renamed) const
{
    const struct stat &read = FRead->Stat;
    struct stat now {};
    if (::fstat(FRead->Fd.Get(), &now) != 0 || now.st_size != read.st_size
        || Nanoseconds(now.st_mtim) != Nanoseconds(read.st_mtim)
        || (!renamed && Nanoseconds(now.st_ctim) != Nanoseconds(read.st_ctim)))
        return false;
    return FReadDigest.isEmpty() || Digest(FRead->Fd.Get(), now.st_size) == FReadDigest;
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
        LinkTemporary(FName, true);
        return;
    }
    if (FTemporaryName.isEmpty())
        NameTemporary();
    CheckTarget();
    if (FOld.Get() >= 0)
        ReplaceOld();
    else
        PlaceNew();
}

// The two names are exchanged, so that what the target's name held comes
// out under the temporary one: where that is not the file read, as read,
// another program put it there or changed it since the last check, and it
// is put back. Where the exchange is missing, a plain rename leaves a window
// from the check to the rename. What a program writes through a descriptor
// it holds after the last check is lost either way: no rename can keep it.
void TSave::ReplaceOld()
{
    const int folder = FFolder.Get();
    const char *temporary = FTemporaryName.constData();
    if (::renameat2(folder, temporary, folder, FName.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error == ENOENT) // the target removed meanwhile
            ChangedFailed();
        if (!Unsupported(error) || ::renameat(folder, temporary, folder, FName.constData()) != 0)
            WriteFailed(Unsupported(error) ? errno : error);
        FTemporaryName.clear();
        return;
    }
    struct stat out {};
    if (::fstatat(folder, temporary, &out, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(out, FOldStat) || !Unchanged(true)) {
        // Should putting it back fail, the other program's file keeps the
        // temporary name rather than being removed.
        if (::renameat2(folder, temporary, folder, FName.constData(), RENAME_EXCHANGE) != 0)
            FTemporaryName.clear();
        ChangedFailed();
    }
    // What cannot be removed now, the next save removes as abandoned.
    ::unlinkat(folder, temporary, 0);
    FTemporaryName.clear();
}

// Where the rename that refuses a taken name is missing, a second name
// refuses it just as well; only where links are missing too (FAT) is there a
// window from the check to the rename.
void TSave::PlaceNew()
{
    const int folder = FFolder.Get();
    const char *temporary = FTemporaryName.constData();
    int result = ::renameat2(folder, temporary, folder, FName.constData(), RENAME_NOREPLACE);
    if (result != 0 && Unsupported(errno)) {
        result = ::linkat(folder, temporary, folder, FName.constData(), 0);
        if (result == 0)
            ::unlinkat(folder, temporary, 0);
        else if (errno != EEXIST)
            result = ::renameat(folder, temporary, folder, FName.constData());
    }
    if (result != 0 && errno == EEXIST)
        ChangedFailed();
    if (result != 0)
        WriteFailed(errno);
    FTemporaryName.clear();
}

// Only a named file can be renamed over the target. Without /proc, linking
// an open file needs a privilege the saver may lack. False where the name
// is taken.
bool TSave::LinkTemporary(const QByteArray &name, bool takenIsChange)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTemporary.Get());
    int result = ::linkat(AT_FDCWD, self.constData(), FFolder.Get(), name.constData(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)
        result = ::linkat(FTemporary.Get(), "", FFolder.Get(), name.constData(), AT_EMPTY_PATH);
    if (result == 0)
        return true;
    if (errno != EEXIST)
        WriteFailed(errno);
    if (takenIsChange)
        ChangedFailed();
    return false;
}

void TSave::NameTemporary()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(FName);
        if (LinkTemporary(name, false)) {
            FTemporaryName = name;
            return;
        }
    }
    WriteFailed(EEXIST);
}

// The new file is in place: from here on a failure says so, and never that
// the save failed. Until the folder is on disk, a power cut can undo the
// rename. A folder that cannot be opened to sync it (one the saver may not
// read), or whose sync fails, is synced with its whole file system, which
// reports a failure of its writing too.
void TSave::SyncFolder()
{
    const TFd folder(::openat(FFolder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0 && ::fsync(folder.Get()) == 0)
        return;
    if (::syncfs(FTemporary.Get()) != 0)
        throw TFailure(TFileStore::UnsafeSaveText(FFileName, TFileStore::ErrnoDescription(errno)));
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
