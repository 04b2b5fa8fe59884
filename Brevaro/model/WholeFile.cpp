/*
 * Writes a file whole in one of two ways: QSaveFile commits a complete copy over the target, or a
 * QTemporaryFile beside the target is written, flushed and renamed over it without a sync.
 */
#include "model/WholeFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brevaro {

bool writeWholeFile(const QString &path, QByteArrayView content, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content.data(), content.size()) == content.size() && file.flush()
        && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool writeWholeFileUnsynced(const QString &path, QByteArrayView content, QString *error)
{
    // QSaveFile always syncs when it commits: a temporary file beside the target, renamed over it.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(content.data(), content.size()) != content.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read right after the failing rename, before any other call can overwrite it.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Set only after a successful rename; on every earlier return the QTemporaryFile removes its
    // temporary when it goes out of scope.
    file.setAutoRemove(false);
    return true;
}

} // namespace brevaro
