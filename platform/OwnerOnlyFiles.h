#pragma once

#include <QByteArray>
#include <QString>

// Files that hold the user's data: readable by this user only, replaced atomically.
namespace brevaro {

// Creates the folder (with its parents) and limits it to this user. False when it cannot.
bool makeOwnerOnlyFolder(const QString &folder);

// Writes the bytes to a new file beside `path` and renames it over `path`, so a reader (and a
// restarted program) sees the old or the new content, never a part. The file is readable and
// writable by this user only.
bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes);

} // namespace brevaro
