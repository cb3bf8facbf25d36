#include "FileMetadata.h"

#include "RetryCall.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char AccessAcl[] = "system.posix_acl_access";

// Labels of the system and the administrator: a saver the system does not
// let set one goes without it, as any file it creates would.
bool MayGoWithout(const QByteArray &name, int error)
{
    return (error == EPERM || error == EACCES || error == ENOTSUP)
        && (name.startsWith("security.") || name.startsWith("trusted."));
}

// Root may give the file away; anyone else only to a group of theirs.
// Whoever may do neither would take the file over, so that is refused.
int KeepOwner(const struct stat &from, int toFd)
{
    struct stat to {};
    if (RetryCall([&] { return ::fstat(toFd, &to); }) != 0)
        return errno;
    if (to.st_uid == from.st_uid && to.st_gid == from.st_gid)
        return 0;
    return RetryCall([&] { return ::fchown(toFd, from.st_uid, from.st_gid); }) == 0 ? 0 : errno;
}

// The sizes are asked first; an attribute changed in between is asked again.
int ListAttributes(int fd, QByteArrayList &names)
{
    for (;;) {
        const ssize_t size = RetryCall([&] { return ::flistxattr(fd, nullptr, 0); });
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno;
        QByteArray list(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = RetryCall([&] { return ::flistxattr(fd, list.data(), size_t(list.size())); });
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return errno;
        list.truncate(got);
        names = list.split('\0');
        names.removeAll(QByteArray());
        return 0;
    }
}

int ReadAttribute(int fd, const QByteArray &name, QByteArray &value)
{
    for (;;) {
        const ssize_t size = RetryCall([&] { return ::fgetxattr(fd, name.constData(), nullptr, 0); });
        if (size < 0)
            return errno;
        value = QByteArray(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = RetryCall([&] { return ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size())); });
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return errno;
        value.truncate(got);
        return 0;
    }
}

int CopyAttribute(int fromFd, const QByteArray &name, int toFd)
{
    QByteArray value;
    const int readError = ReadAttribute(fromFd, name, value);
    if (readError == ENODATA) // removed meanwhile
        return 0;
    if (readError != 0)
        return readError;
    if (RetryCall([&] { return ::fsetxattr(toFd, name.constData(), value.constData(), size_t(value.size()), 0); }) == 0)
        return 0;
    const int error = errno;
    return MayGoWithout(name, error) ? 0 : error;
}

// The ACL travels as an attribute. A new file takes the folder's default ACL,
// which the old file need not have had: it must not open the file wider.
int CopyAttributes(int fromFd, int toFd)
{
    QByteArrayList names;
    if (const int error = ListAttributes(fromFd, names))
        return error;
    for (const QByteArray &name : names)
        if (const int error = CopyAttribute(fromFd, name, toFd))
            return error;
    if (names.contains(AccessAcl) || RetryCall([&] { return ::fremovexattr(toFd, AccessAcl); }) == 0)
        return 0;
    return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
}

// A file system without modes to set (FAT through FUSE says ENOSYS) may
// still give the new file the very mode wanted; anything else is refused.
int KeepMode(const struct stat &from, int toFd)
{
    const mode_t mode = from.st_mode & 07777;
    if (RetryCall([&] { return ::fchmod(toFd, mode); }) == 0)
        return 0;
    const int error = errno;
    struct stat to {};
    const bool cannotSet = error == ENOSYS || error == EOPNOTSUPP;
    return cannotSet && RetryCall([&] { return ::fstat(toFd, &to); }) == 0 && (to.st_mode & 07777) == mode ? 0 : error;
}

} // namespace

int CopyFileMetadata(int fromFd, const struct stat &from, int toFd)
{
    // In this order: a change of owner drops capabilities and set-id bits,
    // and the mode last keeps the ACL's mask as the old file had it.
    if (const int error = KeepOwner(from, toFd))
        return error;
    if (const int error = CopyAttributes(fromFd, toFd))
        return error;
    return KeepMode(from, toFd);
}
