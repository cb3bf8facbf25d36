/*
 * Puts the size limit, the error texts and a signal guard around the file steps that
 * FileStoreSystem carries out for the system at hand. ReadAll and Look hand straight over to it.
 * Rewrite wraps the caller's make() in a check of the new size and holds the guard while the steps
 * run. Control also comes back the other way, as those steps build their failures from the texts
 * here. No state is kept between calls.
 */
#include "TFileStore.h"

#include "Failure.h"
#include "FileStoreSystem.h"

#include <csignal>
#include <cstring>

QString TFileStore::Description(const QString &text)
{
    // Cuts from the end only, so "File too large. " becomes "File too large" while periods inside
    // stay. A text of nothing but such characters becomes empty, the case WriteFailureText tests
    // for.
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
    // strerror gives bytes in the locale's encoding, in a buffer a later call may overwrite, so
    // they are decoded into a QString at once.
    return Description(QString::fromLocal8Bit(std::strerror(error)));
}

QString TFileStore::OpenFailureText(const QString &fileName, const QString &description)
{
    // Both texts go into one arg() call: with two chained calls, a file name containing "%2" would
    // itself be filled in.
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

QString TFileStore::NotRegularFile()
{
    // Not an errno of the system: there is none for "this is no regular file".
    return QStringLiteral("Not a regular file");
}

QString TFileStore::UnsafeSaveText(const QString &fileName, const QString &description)
{
    return QStringLiteral("Datei \"%1\" wurde gespeichert, übersteht aber womöglich keinen Stromausfall. %2")
        .arg(fileName, description);
}

QString TFileStore::ChangedMeanwhile()
{
    return QStringLiteral("Changed by another program during the save");
}

QString TFileStore::KeptAsideText(const QString &fileName, const QString &keptName, const QString &reason)
{
    return QStringLiteral("Saved \"%1\"; the file it replaced is kept as \"%2\". %3").arg(fileName, keptName, reason);
}

QString TFileStore::NotReadBack(const QString &description)
{
    return QStringLiteral("It could not be read back to tell whether another program changed it: %1").arg(description);
}

QString TFileStore::NotRemoved(const QString &description)
{
    return QStringLiteral("It could not be removed: %1").arg(description);
}

QString TFileStore::ChangedSinceAsked()
{
    return QStringLiteral("Changed by another program since the question whether to replace it");
}

std::optional<TFileSeen> TFileStore::Look(const QString &fileName)
{
    return FileStoreSystem::Look(fileName);
}

QString TFileStore::TooLargeToLoad()
{
    return QStringLiteral("File would be too large to load (over %1 MiB)").arg(MaxFileSize >> 20);
}

std::optional<QByteArray> TFileStore::ReadAll(const QString &fileName)
{
    return FileStoreSystem::ReadAll(fileName);
}

namespace {

// Under a file-size limit the system ends a process whose write crosses it
// with SIGXFSZ, and the game with it. Ignored, the write fails with EFBIG,
// which the save reports; the caller's own handling is back afterwards.
class TFileSizeSignalIgnored
{
public:
#ifdef SIGXFSZ
    TFileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        FSet = ::sigaction(SIGXFSZ, &ignore, &FPrevious) == 0;
    }
    ~TFileSizeSignalIgnored()
    {
        // FPrevious holds the earlier handling only if the constructor's call succeeded; otherwise
        // restoring it would install an empty one.
        if (FSet)
            ::sigaction(SIGXFSZ, &FPrevious, nullptr);
    }

private:
    struct sigaction FPrevious {};
    bool FSet = false;
#endif
};

} // namespace

void TFileStore::Rewrite(const QString &fileName, const std::function<QByteArray(std::optional<QByteArray>)> &make,
                         const std::optional<TFileSeen> &seen)
{
    // Must be a named object: a temporary would be destroyed at the end of this statement, before
    // anything is written. Its destructor also runs when the steps throw.
    const TFileSizeSignalIgnored ignored;
    // A file too large to load would refuse every later load and save.
    FileStoreSystem::Rewrite(fileName, [&](std::optional<QByteArray> old) {
        QByteArray bytes = make(std::move(old));
        // Exactly 67108864 bytes still pass, one more throws. The exception leaves through
        // FileStoreSystem::Rewrite before that has new bytes to write.
        if (bytes.size() > MaxFileSize)
            throw TFailure(CreateFailureText(fileName, TooLargeToLoad()));
        return bytes;
    }, seen);
}
