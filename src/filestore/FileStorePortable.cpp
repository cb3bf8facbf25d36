#include "FileStoreSystem.h"

#include "Failure.h"
#include "TFileStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

// Qt's own steps: the file read through QFile, the save written to a
// temporary file beside it that QSaveFile puts in its place only when every
// byte is written, so that a failing save leaves the old file as it was.
// Owner, ACL and extended attributes are whatever the system gives a new
// file.

namespace {

[[noreturn]] void OpenFailed(const QString &fileName, const QString &description)
{
    throw TFailure(TFileStore::OpenFailureText(fileName, description));
}

} // namespace

const bool FileStoreSystem::IsPortable = true;

std::optional<QByteArray> FileStoreSystem::ReadAll(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        return std::nullopt;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    if (!info.isFile())
        OpenFailed(fileName, TFileStore::NotRegularFile());
    if (info.size() > TFileStore::MaxFileSize)
        OpenFailed(fileName, TFileStore::ErrnoDescription(EFBIG));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        OpenFailed(fileName, TFileStore::Description(file.errorString()));
    // No further than the size at opening, whatever is appended meanwhile.
    const qint64 size = file.size();
    if (size > TFileStore::MaxFileSize)
        OpenFailed(fileName, TFileStore::ErrnoDescription(EFBIG));
    const QByteArray bytes = file.read(size);
    if (file.error() != QFileDevice::NoError)
        OpenFailed(fileName, TFileStore::Description(file.errorString()));
    return bytes;
}

namespace {

[[noreturn]] void CreateFailed(const QString &fileName, const QString &description)
{
    throw TFailure(TFileStore::CreateFailureText(fileName, description));
}

} // namespace

// Qt tells no inode; the times to the millisecond.
std::optional<TFileSeen> FileStoreSystem::Look(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        return std::nullopt;
    const QFileInfo info(fileName);
    if (!info.isFile())
        return std::nullopt;
    return TFileSeen{0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000,
                     info.metadataChangeTime().toMSecsSinceEpoch() * 1000000};
}

void FileStoreSystem::Rewrite(const QString &fileName, const TMake &make, const std::optional<TFileSeen> &seen)
{
    if (const std::optional<TFileSeen> now = seen ? Look(fileName) : std::nullopt; now && now != seen)
        CreateFailed(fileName, TFileStore::ChangedSinceAsked());
    const QByteArray bytes = make(ReadAll(fileName));
    // QSaveFile's own texts for these are not the system's.
    const QFileInfo info(fileName);
    if (info.isDir())
        CreateFailed(fileName, TFileStore::ErrnoDescription(EISDIR));
    if (info.exists() && !info.isWritable())
        CreateFailed(fileName, TFileStore::ErrnoDescription(EACCES));
    QSaveFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly))
        CreateFailed(fileName, TFileStore::Description(file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw TFailure(TFileStore::WriteFailureText(TFileStore::Description(file.errorString())));
}
