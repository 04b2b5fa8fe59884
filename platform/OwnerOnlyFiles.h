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

// Makes the file at `path` (empty where it is missing) readable and writable by this user only.
// A later write through a new file renamed over it (QSaveFile, which QSettings uses) keeps the mode.
void makeOwnerOnlyFile(const QString &path);

// The same for a SQLite database and the files SQLite keeps beside it (-wal, -shm, -journal).
// SQLite gives those the mode of the database file, so this goes before the database is opened.
void makeOwnerOnlyDatabase(const QString &path);

} // namespace brevaro
