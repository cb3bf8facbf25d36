#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file reading and writing for the grid file; failures are TFailure
// with the exact German messages.
class TFileStore
{
public:
    // nullopt when there is no such file (a folder counts as none). Anything
    // else that is not a regular file is refused without opening it, since a
    // pipe would block and a device may never end. Reads no further than the
    // size the file had when it was opened. Throws the open failure.
    static std::optional<QByteArray> ReadAll(const QString &fileName);

    // Never destroys the old file: the bytes go to a temporary file beside
    // the target (unnamed where the system allows, so a killed save leaves
    // nothing), which gets the old file's owner, extended attributes, ACL
    // and mode, is synced, replaces the target, and the folder is synced.
    // A link stays a link. Throws the create failure when the file or its
    // folder refuses writing or the old file's metadata cannot be kept (a
    // file the saver may write but not own would change hands), the write
    // failure when writing, syncing or replacing fails.
    static void WriteAll(const QString &fileName, const QByteArray &bytes);

    // The system's description of an error with blanks, line ends and
    // periods removed from its end.
    static QString Description(const QString &text);
    static QString ErrnoDescription(int error);

    static QString OpenFailureText(const QString &fileName, const QString &description);
    static QString CreateFailureText(const QString &fileName, const QString &description);
    static QString WriteFailureText(const QString &description);
};
