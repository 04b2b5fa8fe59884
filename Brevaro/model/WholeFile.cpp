#include "model/WholeFile.h"

#include <QSaveFile>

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

} // namespace brevaro
