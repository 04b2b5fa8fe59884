#include "demo-server/DemoBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The release catalog that both programs check for a newer build: the build that was compiled
// with this server is the current one, for the phone and for the watch.
namespace brevaro::demo {

namespace {

QJsonObject release(const char *platform, const char *bundleID)
{
    return {{QStringLiteral("platform"), QString::fromLatin1(platform)},
            {QStringLiteral("bundle_id"), QString::fromLatin1(bundleID)},
            {QStringLiteral("version"), QStringLiteral(BREVARO_RELEASE_VERSION)},
            {QStringLiteral("build"), QStringLiteral(BREVARO_BUILD_NUMBER)}};
}

} // namespace

void addReleaseRoutes(Router &router)
{
    router.add("GET", QStringLiteral("apps/releases.json"), Access::open, [](const Call &) {
        const QJsonObject catalog{{QStringLiteral("releases"),
                                   QJsonArray{release("ios", "net.quellmark.torvane"),
                                              release("watchos", "net.quellmark.torvane.watchkitapp")}}};
        return HttpReply::json(QJsonDocument(catalog).toJson(QJsonDocument::Compact));
    });
}

} // namespace brevaro::demo
