#pragma once

#include "Failure.h"
#include "FileStoreSystem.h"
#include "TFileStore.h"
#include "TGridFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <functional>

// Files and grids that the grid-file and file-store tests write and compare.

// What only the Linux file store does; the portable one (QSaveFile) skips it.
#define LINUX_STORE_ONLY(why) \
    do { \
        if (FileStoreSystem::IsPortable) \
            QSKIP("needs the Linux file store: " why); \
    } while (false)

inline const QStringList AllOff{".....", ".....", ".....", ".....", "....."};
inline const QStringList Cell1Pressed{"##...", "#....", ".....", ".....", "....."};

// A new file, line by line.
inline constexpr char NewFileAllOff[] =
    "[Grid]\r\n"
    "0,0=0\r\n" "0,1=0\r\n" "0,2=0\r\n" "0,3=0\r\n" "0,4=0\r\n"
    "1,0=0\r\n" "1,1=0\r\n" "1,2=0\r\n" "1,3=0\r\n" "1,4=0\r\n"
    "2,0=0\r\n" "2,1=0\r\n" "2,2=0\r\n" "2,3=0\r\n" "2,4=0\r\n"
    "3,0=0\r\n" "3,1=0\r\n" "3,2=0\r\n" "3,3=0\r\n" "3,4=0\r\n"
    "4,0=0\r\n" "4,1=0\r\n" "4,2=0\r\n" "4,3=0\r\n" "4,4=0\r\n"
    "\r\n";
inline constexpr char NewFileCell1[] =
    "[Grid]\r\n"
    "0,0=1\r\n" "0,1=1\r\n" "0,2=0\r\n" "0,3=0\r\n" "0,4=0\r\n"
    "1,0=1\r\n" "1,1=0\r\n" "1,2=0\r\n" "1,3=0\r\n" "1,4=0\r\n"
    "2,0=0\r\n" "2,1=0\r\n" "2,2=0\r\n" "2,3=0\r\n" "2,4=0\r\n"
    "3,0=0\r\n" "3,1=0\r\n" "3,2=0\r\n" "3,3=0\r\n" "3,4=0\r\n"
    "4,0=0\r\n" "4,1=0\r\n" "4,2=0\r\n" "4,3=0\r\n" "4,4=0\r\n"
    "\r\n";

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The lines "key=value" CR LF of the cells of a grid that a section lacks,
// in the order a save adds them.
inline QByteArray CellLines(const QStringList &rows, const QStringList &skip = {})
{
    QByteArray out;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const QString key = TGridFile::CellKey(r, c);
            if (!skip.contains(key))
                out += key.toLatin1() + '=' + (rows[r][c] == u'#' ? '1' : '0') + "\r\n";
        }
    return out;
}

inline QString Message(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const TFailure &failure) {
        return failure.Message();
    }
    return QStringLiteral("(no failure)");
}

// The system's description of an error, as the messages carry it.
inline QString D(int error)
{
    return TFileStore::ErrnoDescription(error);
}
