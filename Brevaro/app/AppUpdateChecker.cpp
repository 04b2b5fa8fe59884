#include "app/AppUpdateChecker.h"

#include "api/ConnectionPool.h"
#include "api/Transport.h"
#include "async/Errors.h"
#include "model/codec/Codec.h"

#include <QPointer>

#include <stdexcept>

namespace brevaro {
namespace {

const QString notCheckedYet = QStringLiteral("Noch nicht nach Updates gesucht.");
const QString versionUnknown = QStringLiteral("Die installierte App-Version konnte nicht bestimmt werden.");
const QString checkFailed = QStringLiteral("Update-Prüfung nicht möglich. Bitte erneut versuchen.");
const QString nothingNewer = QStringLiteral("Kein neueres Update verfügbar.");

class BadCatalogResponse : public std::runtime_error
{
public:
    BadCatalogResponse() : std::runtime_error("bad release catalog response") {}
};

bool isAsciiDigits(QStringView piece)
{
    if (piece.isEmpty())
        return false;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

AppUpdateChecker::AppUpdateChecker(std::optional<QString> bundleID, std::optional<QString> installedVersion,
                                   std::optional<QString> installedBuild, QString releasePlatform,
                                   QUrl builtInServerAddress, CatalogSource fetchCatalog, QObject *parent)
    : AppUpdateSource(parent)
    , m_checkMessage(notCheckedYet)
    , m_bundleID(std::move(bundleID))
    , m_installedVersion(std::move(installedVersion))
    , m_installedBuild(std::move(installedBuild))
    , m_releasePlatform(std::move(releasePlatform))
    , m_builtInServerAddress(std::move(builtInServerAddress))
    , m_fetchCatalog(std::move(fetchCatalog))
{
}

std::optional<AppReleaseOffer> AppUpdateChecker::availableUpdate() const
{
    if (!m_availableUpdate)
        return std::nullopt;
    return AppReleaseOffer{m_availableUpdate->version, m_availableUpdate->build};
}

QUrl AppUpdateChecker::downloadPageURL() const
{
    QUrl page = m_builtInServerAddress;
    page.setPath(m_releasePlatform == u"macos" ? QStringLiteral("/apps/") : QStringLiteral("/ios/"));
    return page;
}

void AppUpdateChecker::checkForUpdatesByUser()
{
    checkForUpdates(true);
}

std::optional<AppleAppRelease> AppUpdateChecker::visibleUpdate() const
{
    if (!m_availableUpdate || m_availableUpdate == m_dismissedUpdate)
        return std::nullopt;
    return m_availableUpdate;
}

void AppUpdateChecker::dismissUpdate()
{
    if (!m_availableUpdate)
        return;
    m_dismissedUpdate = m_availableUpdate;
    emit stateChanged();
}

void AppUpdateChecker::startAutomaticCheck()
{
    checkForUpdates(false);
}

void AppUpdateChecker::setChecking(bool checking)
{
    m_isChecking = checking;
    emit stateChanged();
}

void AppUpdateChecker::setMessage(const QString &message)
{
    m_checkMessage = message;
    emit stateChanged();
}

QCoro::Task<void> AppUpdateChecker::checkForUpdates(bool userInitiated)
{
    if (userInitiated && m_dismissedUpdate) {
        m_dismissedUpdate.reset();
        emit stateChanged();
    }
    if (m_isChecking)
        co_return;
    if (!m_bundleID || !m_installedVersion || !m_installedBuild) {
        setMessage(versionUnknown);
        co_return;
    }
    if (!userInitiated && m_lastCompleted && m_clock->now() - *m_lastCompleted < automaticCheckSpacing)
        co_return;

    setChecking(true);
    QPointer<AppUpdateChecker> self(this);
    std::optional<AppleAppReleaseCatalog> catalog;
    try {
        CatalogSource fetch = m_fetchCatalog;
        AppleAppReleaseCatalog fetched = co_await fetch();
        catalog = std::move(fetched);
    } catch (...) {
        catalog.reset();
    }
    if (!self)
        co_return;
    m_lastCompleted = m_clock->now();

    bool ownEntry = false;
    if (catalog) {
        for (const AppleAppRelease &release : catalog->releases)
            ownEntry = ownEntry || (release.platform == m_releasePlatform && release.bundleID == *m_bundleID);
    }
    if (!ownEntry) {
        m_checkMessage = checkFailed;
    } else {
        m_availableUpdate = newestUpdate(catalog->releases, m_releasePlatform, *m_bundleID, *m_installedVersion,
                                         *m_installedBuild);
        m_checkMessage = m_availableUpdate ? QStringLiteral("Version %1 (Build %2) ist verfügbar.")
                                                 .arg(m_availableUpdate->version, m_availableUpdate->build)
                                           : nothingNewer;
    }
    setChecking(false);
}

std::optional<QList<qint64>> AppUpdateChecker::versionComponents(const QString &text)
{
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 4)
        return std::nullopt;
    QList<qint64> components;
    for (const QString &piece : pieces) {
        if (!isAsciiDigits(piece))
            return std::nullopt;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        components << value;
    }
    return components;
}

std::optional<AppUpdateChecker::Order> AppUpdateChecker::compareVersions(const QString &a, const QString &b)
{
    const auto left = versionComponents(a);
    const auto right = versionComponents(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype length = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left->size() ? left->at(i) : 0;
        const qint64 y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x > y ? Order::newer : Order::older;
    }
    return Order::equal;
}

bool AppUpdateChecker::isNewer(const QString &version, const QString &build, const QString &baseVersion,
                               const QString &baseBuild)
{
    const auto versionOrder = compareVersions(version, baseVersion);
    const auto buildOrder = compareVersions(build, baseBuild);
    if (!versionOrder || !buildOrder)
        return false;
    return *versionOrder == Order::newer || (*versionOrder == Order::equal && *buildOrder == Order::newer);
}

std::optional<AppleAppRelease> AppUpdateChecker::newestUpdate(const std::vector<AppleAppRelease> &releases,
                                                              const QString &releasePlatform,
                                                              const QString &bundleID,
                                                              const QString &installedVersion,
                                                              const QString &installedBuild)
{
    std::optional<AppleAppRelease> newest;
    for (const AppleAppRelease &release : releases) {
        if (release.platform != releasePlatform || release.bundleID != bundleID)
            continue;
        if (!isNewer(release.version, release.build, installedVersion, installedBuild))
            continue;
        if (!newest || isNewer(release.version, release.build, newest->version, newest->build))
            newest = release;
    }
    return newest;
}

QCoro::Task<AppleAppReleaseCatalog> AppUpdateChecker::fetchDefaultCatalog(QUrl builtInServerAddress)
{
    QUrl address = builtInServerAddress;
    address.setPath(QStringLiteral("/apps/releases.json"));
    address.setQuery(QString());
    address.setFragment(QString());

    APIRequest request;
    request.request.setUrl(address);
    request.setHeader("Accept", "application/json");
    request.timeout = fetchTimeout;
    request.deadline = fetchTimeout;
    request.maxAnswerBytes = maxCatalogBytes;
    // Connections of its own, closed with it: no connection outlives the check, and the transport
    // keeps no cookies or cache. Redirects stay within the address's origin.
    ConnectionPool connections;
    const APIResponse response = co_await fetchOnce(connections, request, {}, systemClock());
    if (response.status != 200)
        throw BadCatalogResponse();
    co_return json::decode<AppleAppReleaseCatalog>(response.body);
}

} // namespace brevaro
