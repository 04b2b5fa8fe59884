#include "demo-server/DemoState.h"

#include "model/WholeFile.h"
#include "model/codec/Codec.h"

#include <QFile>

#include <stdexcept>

namespace brevaro::demo {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

LoadedState loadDemoState(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Zustandsdatei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    try {
        return {json::decode<DemoState>(content), json::decode<StateFileUploads>(content)};
    } catch (const json::DecodingError &error) {
        fail(QStringLiteral("Die Zustandsdatei %1 ist beschädigt: %2").arg(path, json::describeDecodingError(error)));
    }
}

void saveDemoState(const DemoState &state, const QString &path)
{
    QString error;
    // Written at every change before it is answered: renamed into place, so a killed server leaves
    // the whole file; the system takes it to the disk on its own, as it does the upload database's
    // commits. Waiting for the disk each time would double the time of a whole upload.
    if (!writeWholeFileUnsynced(path, json::encode(state), &error))
        fail(QStringLiteral("Die Zustandsdatei %1 kann nicht geschrieben werden: %2").arg(path, error));
    // Health data and token digests: for the owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace brevaro::demo
