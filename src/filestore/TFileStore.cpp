/*
 * Builds the texts that failures carry and hands reading and rewriting unchanged to the linked
 * FileStoreSystem, which calls back here for those texts.
 */
#include "TFileStore.h"

#include "FileStoreSystem.h"

#include <cstring>

QString TFileStore::Description(const QString &text)
{
    // Trims the end only, so "Access denied. \r\n" becomes "Access denied"; a text of nothing but
    // such characters becomes empty.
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
    // The text is converted at once, since a later strerror() call may overwrite its buffer.
    return Description(QString::fromLocal8Bit(std::strerror(error)));
}

QString TFileStore::OpenFailureText(const QString &fileName, const QString &description)
{
    // Both arguments go into one arg() call, so a "%2" inside the file name is not replaced.
    return QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fileName, description);
}

QString TFileStore::CreateFailureText(const QString &fileName, const QString &description)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(fileName, description);
}

QString TFileStore::WriteFailureText(const QString &description)
{
    // Without a reason the message ends before the colon.
    if (description.isEmpty())
        return QStringLiteral("Stream-Schreibfehler");
    return QStringLiteral("Stream-Schreibfehler: ") + description;
}

QString TFileStore::NotRegularFile()
{
    // Not an errno of the system: there is none for "this is no regular file".
    return QStringLiteral("Not a regular file");
}

std::optional<QByteArray> TFileStore::ReadAll(const QString &fileName)
{
    return FileStoreSystem::ReadAll(fileName);
}

void TFileStore::Rewrite(const QString &fileName, const std::function<QByteArray(std::optional<QByteArray>)> &make)
{
    FileStoreSystem::Rewrite(fileName, make);
}
