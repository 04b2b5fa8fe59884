#include "platform/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the rights before any byte is in it.
    file.setPermissions(ownerFile);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace brevaro
