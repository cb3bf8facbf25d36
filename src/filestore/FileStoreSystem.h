#pragma once

#include <QByteArray>
#include <QString>

#include "TFileStore.h"

#include <functional>
#include <optional>

// The steps of TFileStore that depend on the system, in one implementation
// per build: FileStoreLinux.cpp works on descriptors of folders and unnamed
// temporary files and keeps owner, ACL and extended attributes;
// FileStorePortable.cpp, for every other system (and Linux builds with
// ZORVANE_PORTABLE_STORE), saves through QSaveFile. Both throw TFailure with
// TFileStore's texts and refuse files over TFileStore::MaxFileSize unread.
// The program links one of them; its tests run against both.
namespace FileStoreSystem {

// True where the steps are the portable ones, which keep less of a file.
extern const bool IsPortable;

using TMake = std::function<QByteArray(std::optional<QByteArray>)>;

std::optional<QByteArray> ReadAll(const QString &fileName);
// Where seen is given, the file read must be that one as seen.
void Rewrite(const QString &fileName, const TMake &make, const std::optional<TFileSeen> &seen);
std::optional<TFileSeen> Look(const QString &fileName);

} // namespace FileStoreSystem
