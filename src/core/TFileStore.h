#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file reading and writing for the grid file, with the failures of
// Part 1.4 as TFailure and their exact German messages.
class TFileStore
{
public:
    // All bytes of the file, or nullopt when there is no file of that name
    // (an empty name, a missing file or folder on the way, a name too long, a
    // link that leads nowhere, or a folder: a folder reads as no file).
    // Only regular files are read: a named pipe, a device or a socket fails
    // like a file that cannot be opened, without blocking and without reading
    // from it. Throws "Datei %s kann nicht geöffnet werden. %s".
    static std::optional<QByteArray> ReadAll(const QString &fileName);

    // Replaces the file's content by bytes without ever destroying the old
    // file: the bytes go to a temporary file in the target's folder (an
    // unnamed one where the system offers it), which is flushed to disk and
    // then renamed over the target. A symbolic link stays a link and its
    // target gets the content; an existing file keeps its mode and, where
    // the system allows, its owner. On any failure the old file is untouched
    // and no temporary file remains.
    // Throws "Datei "%s" kann nicht erstellt werden. %s" when the file cannot
    // be created or opened for writing (a read-only file, a folder without
    // write permission, a name the system refuses), and "Stream-Schreibfehler"
    // (with ": " and the system's description) when writing fails later.
    static void WriteAll(const QString &fileName, const QByteArray &bytes);

    // The system's description of an error with blanks, line ends and
    // periods removed from its end.
    static QString Description(const QString &text);
    static QString ErrnoDescription(int error);

    static QString OpenFailureText(const QString &fileName, const QString &description);
    static QString CreateFailureText(const QString &fileName, const QString &description);
    static QString WriteFailureText(const QString &description);
};
