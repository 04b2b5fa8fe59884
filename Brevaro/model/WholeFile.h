#pragma once

#include <QByteArrayView>
#include <QString>

namespace brevaro {

// Writes `content` as the whole file at `path`: a reader sees the old or the new file, never a
// part of one. False when it cannot, with the reason in `error`; the file then keeps what it held.
// QSaveFile::commit() alone misses a write that fails only when its buffered bytes reach the disk
// (a full disk) and renames the short file over the old one: the bytes are flushed first here.
bool writeWholeFile(const QString &path, QByteArrayView content, QString *error = nullptr);

// The same without waiting for the disk: for a file derived anew at every start, where a crash that
// loses the new file costs nothing but writing it again.
bool writeWholeFileUnsynced(const QString &path, QByteArrayView content, QString *error = nullptr);

} // namespace brevaro
