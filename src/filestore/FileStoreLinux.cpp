#include "FileStoreSystem.h"

#include "Failure.h"
#include "TFileStore.h"
#include "FileMetadata.h"
#include "MemoryAdvice.h"
#include "RetryCall.h"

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

// Errors of linkat() that mean the file system or a policy allows no second
// name, rather than a failure of the disk.
bool LinksRefused(int error)
{
    return error == EPERM || error == EACCES || error == ENOENT || error == EOPNOTSUPP || error == ENOSYS
        || error == EXDEV || error == EMLINK;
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
    if (RetryCall([&] { return ::stat(path.constData(), &st); }) != 0) {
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
    file.Fd = TFd(RetryCall([&] { return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (file.Fd.Get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        OpenFailed(fileName, errno);
    }
    if (RetryCall([&] { return ::fstat(file.Fd.Get(), &file.Stat); }) != 0)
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
        const TFd fd(RetryCall([] { return ::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC); }));
        if (fd.Get() >= 0 && RetryCall([&] { return ::read(fd.Get(), &setting, 1); }) != 1)
            setting = '1';
        return setting != '0';
    }();
    struct stat st {};
    if (!protectedLinks || link.st_uid == ::geteuid() || RetryCall([&] { return ::fstat(folder, &st); }) != 0)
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

// Hidden, beside the target, and short enough for any target name. Only a
// save's new bytes ever bear such a name.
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

// The name under which the old file leaves the target's place and stays
// until it is shown to be the file that was read. Whatever bears it may be
// another program's version, so that no clean-up takes it for abandoned.
const QByteArray KeptSuffix = QByteArrayLiteral(".kept");

QByteArray KeptName(const QByteArray &target)
{
    return TemporaryName(target) + KeptSuffix;
}

bool IsKeptName(const QByteArray &name, const QByteArray &target)
{
    return name.endsWith(KeptSuffix) && IsTemporaryName(name.chopped(KeptSuffix.size()), target);
}

// A save holds a lock on its temporary file from before it has a name until
// it is renamed or removed, and a shared one on the old file; the system
// drops them when the saver dies. So a file whose lock can be taken is no
// running save's. Where the file system has no locks, none is taken.
bool LockTemporary(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool StatAt(int folder, const QByteArray &name, struct stat &st)
{
    return RetryCall([&] { return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW); }) == 0;
}

// The name still names the open file: no cleaner removed it meanwhile.
bool Names(int folder, const QByteArray &name, int fd)
{
    struct stat named {}, open {};
    return StatAt(folder, name, named) && RetryCall([&] { return ::fstat(fd, &open); }) == 0 && SameFile(named, open);
}

void RemoveName(int folder, const QByteArray &name)
{
    RetryCall([&] { return ::unlinkat(folder, name.constData(), 0); });
}

// What saves that died left beside the target, where it provably holds
// nothing but their new bytes: a temporary file with no other name, and a
// kept name that is a second name of a temporary file. An old file under a
// kept name may be another program's version and stays, and so does a file
// with a name elsewhere. Only where no running save holds the lock; a
// folder the saver may not read is left as it is.
void RemoveAbandonedTemporaries(int folder, const QByteArray &target)
{
    const int fd = RetryCall([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    QList<QByteArray> temporaries, kept;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryName(name, target))
            temporaries.append(name);
        else if (IsKeptName(name, target))
            kept.append(name);
    }
    ::closedir(dir);
    const auto removable = [&](const QByteArray &name, const auto &mayGo) {
        const TFd file(RetryCall([&] {
            return ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        }));
        struct stat st {};
        if (file.Get() < 0 || RetryCall([&] { return ::fstat(file.Get(), &st); }) != 0 || !S_ISREG(st.st_mode)
            || !mayGo(st))
            return;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 && Names(folder, name, file.Get()))
            RemoveName(folder, name);
    };
    for (const QByteArray &name : kept)
        removable(name, [&](const struct stat &st) {
            return st.st_nlink >= 2 && std::any_of(temporaries.begin(), temporaries.end(), [&](const QByteArray &other) {
                struct stat o {};
                return StatAt(folder, other, o) && SameFile(o, st);
            });
        });
    for (const QByteArray &name : temporaries)
        removable(name, [&](const struct stat &st) { return st.st_nlink == 1; });
}

// A change in place keeps the inode but moves the size or the times. The
// times come from a clock that steps by a tick, or by up to 2 s on some file
// systems, so a change in the same step as the read may leave all of them
// as they were; a program may also set them back. Where nothing else can
// tell, the content is compared.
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

TFileSeen SeenOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool TimesMayHideAChange(const struct stat &st, qint64 opened)
{
    return std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) > opened - TimeStep;
}

// Of the file's first size bytes, read again; empty when the file has fewer,
// and when they cannot be read, with error set.
QByteArray Digest(int fd, qint64 size, int &error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(qsizetype(std::clamp<qint64>(size, 1, qint64(1) << 20)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = RetryCall([&] {
            return ::pread(fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), size - done)), done);
        });
        if (n < 0)
            error = errno;
        if (n <= 0)
            return QByteArray();
        hash.addData(QByteArrayView(chunk.constData(), n));
        done += n;
    }
    return hash.result();
}

// Through FUSE, size and times may come from a cache of the kernel's: a
// forced statx asks the file system itself, and fstat then gives what it
// said. Where statx is missing, the cache is what there is.
int FreshStat(int fd, struct stat &st)
{
    struct statx asked {};
    RetryCall([&] { return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &asked); });
    return RetryCall([&] { return ::fstat(fd, &st); });
}

// Where renameat2's flags are missing: an old kernel, a file system without
// them, a filter of system calls.
bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// What a check of the file read found: the same file, a changed one, or,
// with the error, nothing that can be told.
struct TCheck
{
    bool Same = false;
    int Error = 0;
};

// One save: the old file is read, and the new bytes go to a temporary file
// beside it, which replaces it only when everything about it is right and
// it is still the file that was read, as it was read. The old file is never
// written, and is removed only once shown to be the file read; a name that
// holds only the new bytes is removed on every way out.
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
        for (const QByteArray &name : std::as_const(FNewNames))
            RemoveName(FFolder.Get(), name);
    }
    TSave(const TSave &) = delete;
    TSave &operator=(const TSave &) = delete;

    std::optional<QByteArray> ReadOld(const std::optional<TFileSeen> &seen);
    void FindTarget();
    void CreateTemporary();
    void Write(const QByteArray &bytes);
    void KeepMetadata();
    void Sync();
    void Replace();
    void SyncFolder();

private:
    void FindFolder(const QByteArray &path);
    void MayReplace() const;
    void CheckTarget(bool full = false) const;
    TCheck Unchanged(bool renamed, bool full) const;
    TCheck KeptIsOld(const QByteArray &kept, bool full) const;
    void ReplaceOld();
    bool LinkKept(const QByteArray &name, QByteArray &kept);
    void AfterExchange(const QByteArray &kept);
    void ReplaceWithoutExchange();
    void ReplaceWithoutLinks();
    void Settle(const QByteArray &kept, const TCheck &check, bool exchanged);
    void PlaceNew();
    void CreateNamedTemporary(mode_t mode);
    void RedoAsNamed();
    void NameTemporary();
    int LinkTemporary(const QByteArray &name);
    void Forget(const QByteArray &name);
    QString FolderPathOf(const QByteArray &name) const;
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] void ChangedFailed() const;
    [[noreturn]] void ReadFailed(int error) const;
    void KeptAside(const QByteArray &kept, const QString &cause);
    [[noreturn]] static void WriteFailed(int error);

    QString FFileName;
    std::optional<TOpenFile> FRead; // the old file as read, still open
    QByteArray FReadDigest; // of the bytes read
    bool FTimesMayHide = false; // a change could leave size and times as read
    QByteArray FName; // the target's name in its folder
    TFd FFolder;
    struct stat FOldStat {};
    TFd FTemporary;
    QByteArray FTemporaryName; // empty while it has no name
    QList<QByteArray> FNewNames; // names that hold the new bytes and no one else's
    const QByteArray *FBytes = nullptr;
    QString FKeptAside; // what the player is told of a replaced file kept
};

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

// The old file could not be read again to tell whether it changed.
void TSave::ReadFailed(int error) const
{
    throw TFailure(TFileStore::OpenFailureText(FFileName, TFileStore::ErrnoDescription(error)));
}

void TSave::WriteFailed(int error)
{
    throw TFailure(TFileStore::WriteFailureText(error != 0 ? TFileStore::ErrnoDescription(error) : QString()));
}

// The new file is in place, and the one it replaced stays beside it: told
// once the folder is synced, as a save that has happened.
void TSave::KeptAside(const QByteArray &kept, const QString &cause)
{
    FKeptAside = TFileStore::KeptAsideText(FFileName, FolderPathOf(kept), cause);
}

// The folder reached through links, as the system names it; the file's own
// folder where it cannot tell.
QString TSave::FolderPathOf(const QByteArray &name) const
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFolder.Get());
    QByteArray folder(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(self.constData(), folder.data(), size_t(folder.size()));
    if (length > 0 && length < folder.size() && folder.startsWith('/')) {
        folder.truncate(length);
    } else {
        folder = SplitPath(QFile::encodeName(FFileName)).first;
    }
    return QFile::decodeName(folder == "/" ? '/' + name : folder + '/' + name);
}

void TSave::Forget(const QByteArray &name)
{
    FNewNames.removeAll(name);
}

std::optional<QByteArray> TSave::ReadOld(const std::optional<TFileSeen> &seen)
{
    const qint64 opened = Now();
    std::optional<TOpenFile> file = OpenForReading(FFileName);
    // Not the file the player agreed to replace; one removed since loses
    // nothing.
    if (seen && file && SeenOf(file->Stat) != *seen)
        throw TFailure(TFileStore::CreateFailureText(FFileName, TFileStore::ChangedSinceAsked()));
    if (!file)
        return std::nullopt;
    QByteArray bytes = ReadUpTo(FFileName, *file);
    FTimesMayHide = TimesMayHideAChange(file->Stat, opened);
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
    FindFolder(QFile::encodeName(FFileName));
    if (FRead) {
        if (RetryCall([&] { return ::fstat(FRead->Fd.Get(), &FOldStat); }) != 0)
            ReadFailed(errno);
    }
    CheckTarget();
    if (FRead)
        MayReplace();
}

// The temporary file and the rename need only the folder, so whether the
// file itself may be emptied is asked apart, without opening it for
// writing: on some file systems (FAT through FUSE) such an open changes what
// a read of the file returns.
void TSave::MayReplace() const
{
    if (RetryCall([&] { return ::faccessat(FFolder.Get(), FName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW); })
        == 0)
        return;
    if (errno == ENOENT)
        ChangedFailed();
    CreateFailed(errno);
}

// Links are followed from the folder that holds them, so a ".." in a link
// leads where the kernel's walk leads, a chain of them is followed only as
// far as the kernel would, and a link stays a link.
void TSave::FindFolder(const QByteArray &path)
{
    QByteArray folder, name;
    std::tie(folder, name) = SplitPath(path);
    FFolder = TFd(RetryCall([&] { return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (FFolder.Get() < 0)
        CreateFailed(errno);
    FName = name;
    for (int links = 0; links <= 40; ++links) {
        struct stat st {};
        if (!StatAt(FFolder.Get(), FName, st)) {
            if (errno == ENOENT)
                return;
            CreateFailed(errno);
        }
        if (!S_ISLNK(st.st_mode))
            return;
        if (!MayFollow(st, FFolder.Get()))
            CreateFailed(EACCES);
        QByteArray target(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = RetryCall([&] {
            return ::readlinkat(FFolder.Get(), FName.constData(), target.data(), size_t(target.size()));
        });
        if (length < 0)
            CreateFailed(errno);
        if (length >= target.size()) // changed meanwhile
            ChangedFailed();
        target.truncate(length);
        if (target.isEmpty())
            CreateFailed(ENOENT);
        std::tie(folder, name) = SplitPath(target);
        if (target.contains('/')) {
            FFolder = TFd(RetryCall([&] {
                return ::openat(FFolder.Get(), folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            }));
            if (FFolder.Get() < 0)
                CreateFailed(errno);
        }
        FName = name;
    }
    CreateFailed(ELOOP);
}

// The name in the folder still names the file that was read, unchanged, or,
// where there was none, nothing.
void TSave::CheckTarget(bool full) const
{
    struct stat st {};
    if (!StatAt(FFolder.Get(), FName, st)) {
        if (errno != ENOENT)
            CreateFailed(errno);
        if (FRead)
            ChangedFailed();
        return;
    }
    if (S_ISDIR(st.st_mode) && !FRead)
        CreateFailed(EISDIR);
    if (!FRead || !SameFile(st, FOldStat))
        ChangedFailed();
    const TCheck check = Unchanged(false, full);
    if (check.Error != 0)
        ReadFailed(check.Error);
    if (!check.Same)
        ChangedFailed();
}

// The file that was read has its size, times and content as read; the
// content is read again in the full check, and otherwise only where the
// times cannot tell. A rename or a link of it sets its change time.
TCheck TSave::Unchanged(bool renamed, bool full) const
{
    const struct stat &read = FRead->Stat;
    struct stat now {};
    if ((full ? FreshStat(FRead->Fd.Get(), now) : RetryCall([&] { return ::fstat(FRead->Fd.Get(), &now); })) != 0)
        return {false, errno};
    if (now.st_size != read.st_size || Nanoseconds(now.st_mtim) != Nanoseconds(read.st_mtim)
        || (!renamed && Nanoseconds(now.st_ctim) != Nanoseconds(read.st_ctim)))
        return {};
    if (!full && !FTimesMayHide)
        return {true, 0};
    int error = 0;
    const QByteArray digest = Digest(FRead->Fd.Get(), now.st_size, error);
    return {error == 0 && digest == FReadDigest, error};
}

// What the kept name holds is what was read: size and times, and where
// full, its bytes, read afresh through that name, since a file system
// without inode numbers of its own (sshfs) gives a second name another one.
TCheck TSave::KeptIsOld(const QByteArray &kept, bool full) const
{
    struct stat st {};
    if (!StatAt(FFolder.Get(), kept, st))
        return {false, errno};
    const struct stat &read = FRead->Stat;
    if (!S_ISREG(st.st_mode) || st.st_size != read.st_size || Nanoseconds(st.st_mtim) != Nanoseconds(read.st_mtim))
        return {};
    if (!full)
        return {true, 0};
    const TFd file(RetryCall([&] {
        return ::openat(FFolder.Get(), kept.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }));
    if (file.Get() < 0 || FreshStat(file.Get(), st) != 0)
        return {false, errno};
    if (!S_ISREG(st.st_mode) || st.st_size != read.st_size || Nanoseconds(st.st_mtim) != Nanoseconds(read.st_mtim))
        return {};
    int error = 0;
    const QByteArray digest = Digest(file.Get(), st.st_size, error);
    return {error == 0 && digest == FReadDigest, error};
}

// Unnamed where the system allows, so that a killed save leaves nothing
// behind. An old file's replacement is closed to all but the saver until it
// has the old file's metadata; a new file gets the usual mode and ACL.
void TSave::CreateTemporary()
{
    RemoveAbandonedTemporaries(FFolder.Get(), FName);
    // Held from here on, so that no other save's clean-up takes the old file
    // for abandoned once it is out of the target's place.
    if (FRead)
        ::flock(FRead->Fd.Get(), LOCK_SH | LOCK_NB);
    const mode_t mode = FRead ? 0600 : 0666;
    FTemporary = TFd(RetryCall([&] { return ::openat(FFolder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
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
        FTemporary = TFd(RetryCall([&] {
            return ::openat(FFolder.Get(), name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                            mode);
        }));
        // Taken for abandoned before it was locked: the other save removes it.
        if (FTemporary.Get() >= 0 && (!LockTemporary(FTemporary.Get()) || !Names(FFolder.Get(), name, FTemporary.Get())))
            continue;
        if (FTemporary.Get() >= 0) {
            FTemporaryName = name;
            FNewNames.append(name);
            return;
        }
        if (errno != EEXIST)
            CreateFailed(errno);
    }
    CreateFailed(EEXIST);
}

// Where an unnamed file cannot be given a name (links refused by a policy,
// or no /proc), the new bytes are written again to a named one.
void TSave::RedoAsNamed()
{
    CreateNamedTemporary(FRead ? 0600 : 0666);
    Write(*FBytes);
    KeepMetadata();
    Sync();
}

// Every byte has to be written: a short write is tried again, and the
// failing write then tells the reason.
void TSave::Write(const QByteArray &bytes)
{
    FBytes = &bytes;
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = RetryCall([&] { return ::write(FTemporary.Get(), data, left); });
        if (written <= 0)
            WriteFailed(written < 0 ? errno : 0);
        data += written;
        left -= size_t(written);
    }
}

void TSave::KeepMetadata()
{
    if (!FRead)
        return;
    if (const int error = CopyFileMetadata(FRead->Fd.Get(), FOldStat, FTemporary.Get()))
        CreateFailed(error);
}

void TSave::Sync()
{
    if (RetryCall([&] { return ::fsync(FTemporary.Get()); }) != 0)
        WriteFailed(errno);
}

// As late as can be, the target is checked once more; a new file takes its
// name only where nothing has taken it meanwhile. An unnamed new file gets
// the target's name straight away, so that no name of a temporary file can
// be left behind.
void TSave::Replace()
{
    if (FTemporaryName.isEmpty() && !FRead) {
        CheckTarget();
        const int error = LinkTemporary(FName);
        if (error == 0)
            return;
        if (error == EEXIST)
            ChangedFailed();
        RedoAsNamed();
    }
    if (FTemporaryName.isEmpty())
        NameTemporary();
    CheckTarget();
    if (FRead)
        ReplaceOld();
    else
        PlaceNew();
}

// The new file meets the target under a kept name, a second name of the
// temporary one, and the two names are exchanged: what the target's name
// held comes out under the kept one, never under a name that a clean-up
// removes. Where the exchange is missing, the old file gets the kept name
// as a second one before the rename; where links are missing too (FAT),
// there is a window from the last check to the rename. What a program
// writes through a descriptor it holds after the last check is lost either
// way: no rename can keep it.
void TSave::ReplaceOld()
{
    const int folder = FFolder.Get();
    QByteArray kept;
    if (!LinkKept(FTemporaryName, kept)) {
        ReplaceWithoutLinks();
        return;
    }
    if (RetryCall([&] { return ::renameat2(folder, kept.constData(), folder, FName.constData(), RENAME_EXCHANGE); })
        == 0) {
        AfterExchange(kept);
        return;
    }
    const int error = errno;
    if (error == ENOENT) // the target removed meanwhile
        ChangedFailed();
    if (!Unsupported(error))
        WriteFailed(error);
    RemoveName(folder, kept);
    Forget(kept);
    ReplaceWithoutExchange();
}

// Gives name a second, kept name of its own, tried afresh while one is
// taken, and notes it among the save's new names; false where the file
// system refuses links.
bool TSave::LinkKept(const QByteArray &name, QByteArray &kept)
{
    const int folder = FFolder.Get();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        kept = KeptName(FName);
        error = RetryCall([&] { return ::linkat(folder, name.constData(), folder, kept.constData(), 0); }) == 0 ? 0
                                                                                                            : errno;
    }
    if (error != 0 && LinksRefused(error))
        return false;
    if (error != 0)
        WriteFailed(error);
    FNewNames.append(kept);
    return true;
}

// The kept name holds the old file, the target's the new one.
void TSave::AfterExchange(const QByteArray &kept)
{
    Forget(kept);
    Settle(kept, KeptIsOld(kept, true), true);
}

// With the old file under a second, kept name, the new one is renamed over
// the target, and only then is the old file checked for good: a change in
// place until then is seen, and the changed file is still there to put
// back. Another program's rename over the target between the link and the
// rename is lost.
void TSave::ReplaceWithoutExchange()
{
    const int folder = FFolder.Get();
    QByteArray kept;
    if (!LinkKept(FName, kept)) {
        ReplaceWithoutLinks();
        return;
    }
    // A second name of the target: removing it loses nothing until the rename.
    // Its bytes are read after the rename only: read now, they could stay
    // in a cache and hide a change made in between.
    const TCheck linked = KeptIsOld(kept, false);
    if (linked.Error != 0)
        ReadFailed(linked.Error);
    if (!linked.Same)
        ChangedFailed();
    if (RetryCall([&] { return ::renameat(folder, FTemporaryName.constData(), folder, FName.constData()); }) != 0)
        WriteFailed(errno);
    Forget(kept);
    Forget(FTemporaryName);
    FTemporaryName.clear();
    Settle(kept, KeptIsOld(kept, true), false);
}

// Nothing to keep the old file by: it is read once more in full, and the
// new one renamed over it.
void TSave::ReplaceWithoutLinks()
{
    CheckTarget(true);
    const int folder = FFolder.Get();
    if (RetryCall([&] { return ::renameat(folder, FTemporaryName.constData(), folder, FName.constData()); }) != 0)
        WriteFailed(errno);
    Forget(FTemporaryName);
    FTemporaryName.clear();
}

// The new file is in place and the old one under the kept name. Shown to be
// the file read, the old one goes; otherwise it is put back, and where that
// fails it stays under the kept name, and the player is told so.
void TSave::Settle(const QByteArray &kept, const TCheck &check, bool exchanged)
{
    const int folder = FFolder.Get();
    if (check.Same) {
        if (RetryCall([&] { return ::unlinkat(folder, kept.constData(), 0); }) != 0)
            KeptAside(kept, TFileStore::NotRemoved(TFileStore::ErrnoDescription(errno)));
        return;
    }
    const int back = exchanged
        ? RetryCall([&] { return ::renameat2(folder, kept.constData(), folder, FName.constData(), RENAME_EXCHANGE); })
        : RetryCall([&] { return ::renameat(folder, kept.constData(), folder, FName.constData()); });
    if (back != 0) {
        KeptAside(kept, check.Error != 0 ? TFileStore::NotReadBack(TFileStore::ErrnoDescription(check.Error))
                                         : TFileStore::ChangedMeanwhile());
        return;
    }
    // After the exchange back, the kept name holds the new bytes again.
    if (exchanged)
        FNewNames.append(kept);
    if (check.Error != 0)
        ReadFailed(check.Error);
    ChangedFailed();
}

// Where the rename that refuses a taken name is missing, a second name
// refuses it just as well; only where links are missing too (FAT) is there a
// window from the check to the rename.
void TSave::PlaceNew()
{
    const int folder = FFolder.Get();
    const char *temporary = FTemporaryName.constData();
    int result = RetryCall([&] { return ::renameat2(folder, temporary, folder, FName.constData(), RENAME_NOREPLACE); });
    if (result != 0 && Unsupported(errno)) {
        result = RetryCall([&] { return ::linkat(folder, temporary, folder, FName.constData(), 0); });
        if (result == 0)
            RemoveName(folder, FTemporaryName);
        else if (errno != EEXIST)
            result = RetryCall([&] { return ::renameat(folder, temporary, folder, FName.constData()); });
    }
    if (result != 0 && errno == EEXIST)
        ChangedFailed();
    if (result != 0)
        WriteFailed(errno);
    Forget(FTemporaryName);
    FTemporaryName.clear();
}

// Only a named file can be renamed over the target. Without /proc, linking
// an open file needs a privilege the saver may lack. 0, EEXIST where the
// name is taken, or the error of links refused.
int TSave::LinkTemporary(const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTemporary.Get());
    int result = RetryCall([&] {
        return ::linkat(AT_FDCWD, self.constData(), FFolder.Get(), name.constData(), AT_SYMLINK_FOLLOW);
    });
    if (result != 0 && errno == ENOENT)
        result = RetryCall([&] { return ::linkat(FTemporary.Get(), "", FFolder.Get(), name.constData(), AT_EMPTY_PATH); });
    if (result == 0)
        return 0;
    if (errno != EEXIST && !LinksRefused(errno))
        WriteFailed(errno);
    return errno;
}

void TSave::NameTemporary()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(FName);
        const int error = LinkTemporary(name);
        if (error == 0) {
            FTemporaryName = name;
            FNewNames.append(name);
            return;
        }
        if (error != EEXIST) {
            RedoAsNamed();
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
    for (const QByteArray &name : std::as_const(FNewNames))
        RemoveName(FFolder.Get(), name);
    FNewNames.clear();
    const TFd folder(RetryCall([&] { return ::openat(FFolder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const bool synced = (folder.Get() >= 0 && RetryCall([&] { return ::fsync(folder.Get()); }) == 0)
        || RetryCall([&] { return ::syncfs(FTemporary.Get()); }) == 0;
    const QString unsafe = synced ? QString() : TFileStore::UnsafeSaveText(FFileName, TFileStore::ErrnoDescription(errno));
    if (!FKeptAside.isEmpty())
        throw TFailure(unsafe.isEmpty() ? FKeptAside : FKeptAside + u'\n' + unsafe);
    if (!unsafe.isEmpty())
        throw TFailure(unsafe);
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

std::optional<TFileSeen> FileStoreSystem::Look(const QString &fileName)
{
    struct stat st {};
    if (fileName.isEmpty() || fileName.contains(QChar(0))
        || RetryCall([&] { return ::stat(QFile::encodeName(fileName).constData(), &st); }) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return SeenOf(st);
}

void FileStoreSystem::Rewrite(const QString &fileName, const TMake &make, const std::optional<TFileSeen> &seen)
{
    TSave save(fileName);
    const QByteArray bytes = make(save.ReadOld(seen));
    save.FindTarget();
    save.CreateTemporary();
    save.Write(bytes);
    save.KeepMetadata();
    save.Sync();
    save.Replace();
    save.SyncFolder();
}
