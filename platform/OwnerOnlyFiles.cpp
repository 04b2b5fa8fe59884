#include "platform/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevaro {

namespace {
constexpr auto ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto ownerFile = QFile::ReadOwner | QFile::WriteOwner;
} // namespace

bool makeOwnerOnlyFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, ownerFolder);
}

bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    // A new file beside the old one, renamed over it: readers and a restart after a crash see the
    // old or the new content. No sync to the disk: the queues must survive the programs, and a
    // sync per item would cost milliseconds on every context update.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const bool written = file.setPermissions(ownerFile) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        file.remove();
        return false;
    }
    return true;
}

void makeOwnerOnlyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Made with the mode already, so the file is never open to others, not even for a moment.
    if (const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR); fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

void makeOwnerOnlyDatabase(const QString &path)
{
    makeOwnerOnlyFile(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString beside = path + QLatin1String(suffix);
        if (QFile::exists(beside))
            makeOwnerOnlyFile(beside);
    }
}

} // namespace brevaro
