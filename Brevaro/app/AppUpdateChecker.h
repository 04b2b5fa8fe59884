#pragma once

#include "app/AppRelease.h"
#include "async/Clock.h"
#include "ui/AppUpdateSource.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace brevaro {

// The release check: compares the running program with the server's release catalog and keeps
// the newest newer release and a German result line. Lives on the main thread.
class AppUpdateChecker : public AppUpdateSource
{
    Q_OBJECT

public:
    using CatalogSource = std::function<QCoro::Task<AppleAppReleaseCatalog>()>;
    enum class Order { newer, equal, older };

    // Automatic checks after a finished one wait this long; the app asks on every activation and
    // every data load, which would otherwise fetch the catalog many times a minute.
    static constexpr std::chrono::minutes automaticCheckSpacing{10};
    static constexpr qsizetype maxCatalogBytes = 65'536;
    static constexpr std::chrono::seconds fetchTimeout{8};

    AppUpdateChecker(std::optional<QString> bundleID, std::optional<QString> installedVersion,
                     std::optional<QString> installedBuild, QString releasePlatform, QUrl builtInServerAddress,
                     CatalogSource fetchCatalog, QObject *parent = nullptr);

    // ---- AppUpdateSource ---------------------------------------------------------------------------
    std::optional<QString> installedVersion() const override { return m_installedVersion; }
    std::optional<QString> installedBuild() const override { return m_installedBuild; }
    std::optional<AppReleaseOffer> availableUpdate() const override;
    bool isChecking() const override { return m_isChecking; }
    QString checkMessage() const override { return m_checkMessage; }
    QUrl downloadPageURL() const override;
    void checkForUpdatesByUser() override;

    // ---- the checker's own state -------------------------------------------------------------------
    const std::optional<AppleAppRelease> &availableRelease() const { return m_availableUpdate; }
    const std::optional<AppleAppRelease> &dismissedUpdate() const { return m_dismissedUpdate; }
    std::optional<AppleAppRelease> visibleUpdate() const;
    void dismissUpdate();
    bool hasChecked() const { return m_hasChecked; }
    void setHasChecked(bool checked) { m_hasChecked = checked; }

    // Never throws; the outcome is in the published state.
    QCoro::Task<void> checkForUpdates(bool userInitiated);
    // Starts an automatic check without waiting for it.
    void startAutomaticCheck();

    void setClock(Clock &clock) { m_clock = &clock; }

    // ---- comparison --------------------------------------------------------------------------------
    static std::optional<QList<qint64>> versionComponents(const QString &text);
    static std::optional<Order> compareVersions(const QString &a, const QString &b);
    // Whether (version, build) is newer than (baseVersion, baseBuild); unreadable texts never are.
    static bool isNewer(const QString &version, const QString &build, const QString &baseVersion,
                        const QString &baseBuild);
    static std::optional<AppleAppRelease> newestUpdate(const std::vector<AppleAppRelease> &releases,
                                                       const QString &releasePlatform, const QString &bundleID,
                                                       const QString &installedVersion,
                                                       const QString &installedBuild);

    // The catalog under the built-in address, through the API client's transport: plain GET, 8 s in
    // all, at most 64 KiB, no cookies or cache, redirects only within the address's origin. Throws on
    // any failure.
    static QCoro::Task<AppleAppReleaseCatalog> fetchDefaultCatalog(QUrl builtInServerAddress);

private:
    void setChecking(bool checking);
    void setMessage(const QString &message);

    std::optional<AppleAppRelease> m_availableUpdate;
    bool m_isChecking = false;
    QString m_checkMessage;
    std::optional<AppleAppRelease> m_dismissedUpdate;
    bool m_hasChecked = false;
    std::optional<QString> m_bundleID;
    std::optional<QString> m_installedVersion;
    std::optional<QString> m_installedBuild;
    QString m_releasePlatform;
    QUrl m_builtInServerAddress;
    CatalogSource m_fetchCatalog;
    Clock *m_clock = &systemClock();
    std::optional<Clock::TimePoint> m_lastCompleted;
};

} // namespace brevaro
