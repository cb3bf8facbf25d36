#include "TFileStore.h"

#include "Failure.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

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
    auto fail = [&](const QString &description) {
        return TFailure(OpenFailureText(fileName, description));
    };

    // Look before opening: opening a named pipe for reading would wait for a
    // writer, and a device may never end.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        const int error = errno;
        if (MeansNoFile(error))
            return std::nullopt;
        throw fail(ErrnoDescription(error));
    }
    if (S_ISDIR(st.st_mode))
        return std::nullopt;
    if (!S_ISREG(st.st_mode))
        throw fail(QString::fromLatin1(NotRegularFile));

    // Non-blocking, so that a pipe put in the file's place meanwhile cannot
    // hang the open; the check after it turns such a pipe away.
    const TFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) // deleted since: reads as empty
            return std::nullopt;
        throw fail(ErrnoDescription(error));
    }
    if (::fstat(fd.Get(), &st) != 0)
        throw fail(ErrnoDescription(errno));
    if (!S_ISREG(st.st_mode))
        throw fail(QString::fromLatin1(NotRegularFile));

    // One byte more than the file's size, so that the read that finds the
    // end needs no growth; a file that grows meanwhile is read to its end.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.Get(), bytes.data() + size, size_t(bytes.size() - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw fail(ErrnoDescription(errno));
        }
        if (got == 0)
            break;
        size += got;
    }
    bytes.resize(size);
    return bytes;
}

void TFileStore::WriteAll(const QString &fileName, const QByteArray &bytes)
{
    auto createFailure = [&](const QString &description) {
        return TFailure(CreateFailureText(fileName, description));
    };
    if (fileName.isEmpty())
        throw createFailure(ErrnoDescription(ENOENT));
    if (fileName.contains(QChar(0)))
        throw createFailure(ErrnoDescription(EINVAL));
    const QByteArray path = QFile::encodeName(fileName);

    // Could the file itself be created or emptied for writing? The temporary
    // file and the rename only need the folder, so a read-only file has to be
    // tested here; opening it for writing without truncating changes nothing.
    struct stat st {};
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw createFailure(ErrnoDescription(errno));
    if (exists) {
        if (S_ISDIR(st.st_mode))
            throw createFailure(ErrnoDescription(EISDIR));
        const TFd probe(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (probe.Get() < 0)
            throw createFailure(ErrnoDescription(errno));
    }

    // QSaveFile follows the link to its target and writes next to it.
    // Unbuffered, so that a failing write reports the system's reason at
    // once; never the direct-write fallback, which would write in place.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw createFailure(Description(file.errorString()));

    // The first failure's description is the one reported: after it,
    // QSaveFile may only say "Unknown error".
    bool failed = false;
    QString firstError;
    auto noteError = [&](const QString &text) {
        if (!failed) {
            failed = true;
            firstError = Description(text);
        }
    };
    if (exists) {
        // QSaveFile copies only the permission bits it knows; keep the owner
        // where the system lets us, and every mode bit.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            && ::fchown(file.handle(), st.st_uid, st.st_gid) != 0) {
            // Not allowed to give the file away: it stays ours.
        }
        if (::fchmod(file.handle(), st.st_mode & 07777) != 0)
            noteError(ErrnoDescription(errno));
    }
    // Every byte has to be written: a short write is tried again, and the
    // failing write then tells the reason.
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (!failed && left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0) {
            noteError(file.errorString());
        } else {
            data += written;
            left -= written;
        }
    }
    if (!failed && (file.error() != QFileDevice::NoError || !file.flush()))
        noteError(file.errorString());
    if (!failed && ::fsync(file.handle()) != 0)
        noteError(ErrnoDescription(errno));
    if (failed) {
        // Never commit a file whose writing failed: cancelled, commit() only
        // discards the temporary file, and the target stays as it was.
        file.cancelWriting();
        (void)file.commit();
    } else if (!file.commit()) {
        noteError(file.errorString());
    }
    if (failed)
        throw TFailure(WriteFailureText(firstError == u"Unknown error" ? QString() : firstError));
}
