#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// A file as the player was shown it, to tell later whether it is still that
// file, unchanged: where it lies (0 where the system does not tell), its
// size, and its modification and change times in nanoseconds.
struct TFileSeen
{
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 Modified = 0;
    qint64 Changed = 0;
    bool operator==(const TFileSeen &) const = default;
};

// Whole-file reading and writing for the grid file; failures are TFailure
// with the exact German messages.
class TFileStore
{
public:
    // nullopt when there is no such file (a folder counts as none). Anything
    // else that is not a regular file is refused without opening it, since a
    // pipe would block and a device may never end. Reads no further than the
    // size the file had when it was opened, and refuses one larger than
    // MaxFileSize unread ("File too large"). Throws the open failure.
    static std::optional<QByteArray> ReadAll(const QString &fileName);

    // A file larger than this is refused unread. A grid file is 185 bytes,
    // and one that other programs share stays far below a megabyte; 64 MiB
    // is three times the largest file the benchmarks load, still loads and
    // saves in about a second with some 150 MB, and keeps a file that
    // cannot be meant (a disk image, a log) from taking minutes and
    // gigabytes.
    static constexpr qint64 MaxFileSize = qint64(64) << 20;

    // Reads the file as ReadAll does, turns its bytes (nullopt where there
    // is no file) into new ones with make(), and writes them over the file
    // that was read. Never destroys the old file unless it is shown to be
    // the one read: the bytes go to a temporary file beside the target
    // (unnamed where the system allows; one that a killed save left named is
    // removed by the next save of the file), which gets the old file's owner,
    // extended attributes, ACL and mode, is synced, replaces the target, and
    // the folder is synced. A link stays a link. Where the file that the new
    // one replaced cannot be shown to be the one read and cannot be put
    // back, it stays beside the target, and KeptAsideText() tells where.
    // Throws what ReadAll and make() throw; the open failure when the old
    // file cannot be read again to check it; the create failure
    // when the new bytes are more than MaxFileSize (the file could not be
    // loaded again), the file or its folder refuses writing, the old file's
    // metadata cannot be kept (a file the saver may write but not own would
    // change hands), or another program changed, replaced or removed the
    // file meanwhile (ChangedMeanwhile(), the file left as that program left
    // it); the write failure when writing, syncing or replacing fails. Once
    // the new file is in place, only the unsafe-save failure: the folder
    // could not be synced. A file-size limit fails the write with "File too
    // large" instead of ending the program. make() gets the old bytes to
    // keep, so that it can let them go before it makes the new ones.
    // Given seen, the file as the player was asked about replacing it, a
    // file that is no longer that one as it was is not replaced
    // (ChangedSinceAsked()); where it has gone, the save makes it anew.
    static void Rewrite(const QString &fileName, const std::function<QByteArray(std::optional<QByteArray>)> &make,
                        const std::optional<TFileSeen> &seen = std::nullopt);

    // The regular file of that name as it is now; nullopt where there is
    // none, or it cannot be looked at.
    static std::optional<TFileSeen> Look(const QString &fileName);

    // The new file is in place, and the file it replaced stays beside it
    // under keptName, for the reason given: ChangedMeanwhile(), NotReadBack()
    // or NotRemoved().
    static QString KeptAsideText(const QString &fileName, const QString &keptName, const QString &reason);
    static QString NotReadBack(const QString &description);
    static QString NotRemoved(const QString &description);

    // The description of a file that is neither a folder nor a regular one.
    static QString NotRegularFile();
    // The descriptions of a save refused because another program changed
    // the file while it was under way, and of one whose bytes would be too
    // many to load back.
    static QString ChangedMeanwhile();
    static QString ChangedSinceAsked();
    static QString TooLargeToLoad();

    // The system's description of an error with blanks, line ends and
    // periods removed from its end.
    static QString Description(const QString &text);
    static QString ErrnoDescription(int error);

    static QString OpenFailureText(const QString &fileName, const QString &description);
    static QString CreateFailureText(const QString &fileName, const QString &description);
    static QString WriteFailureText(const QString &description);
    // The new file is in place, but its folder was not synced.
    static QString UnsafeSaveText(const QString &fileName, const QString &description);
};
