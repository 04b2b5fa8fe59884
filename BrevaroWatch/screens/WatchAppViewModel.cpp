/*
 * Connects the watch window to the store and the release checker. rootShown starts the connection
 * and a single release check, and the alert and sheet buttons change what the properties report,
 * announced through changed.
 */
#include "screens/WatchAppViewModel.h"

#include "app/AppUpdateChecker.h"
#include "connection/WatchStore.h"

namespace brevaro {

WatchAppViewModel::WatchAppViewModel(WatchStore &store, AppUpdateChecker &updates, QUrl builtInServerAddress,
                                     QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_updates(updates)
    , m_builtInServerAddress(std::move(builtInServerAddress))
    , m_root(store)
{
    connect(&m_updates, &AppUpdateSource::stateChanged, this, &WatchAppViewModel::changed);
}

bool WatchAppViewModel::showsUpdateAlert() const
{
    return m_updates.visibleUpdate().has_value();
}

QString WatchAppViewModel::updateMessage() const
{
    const auto &release = m_updates.availableRelease();
    if (!release)
        return {};
    return QStringLiteral("Brevaro %1 (Build %2) ist verfügbar. Die Watch-App wird zusammen mit der iPhone-App "
                          "aktualisiert.")
        .arg(release->version, release->build);
}

QString WatchAppViewModel::installLine() const
{
    // Only the host of the address is used; scheme, port and path are dropped.
    return QStringLiteral("Installationsseite: ") + m_builtInServerAddress.host() + QStringLiteral("/ios/");
}

void WatchAppViewModel::rootShown()
{
    // Guarded, so a root view shown again does not activate the connection a second time.
    if (m_started)
        return;
    m_started = true;
    // The QPointer is null once the store is gone.
    if (m_store)
        m_store->activate();
    checkOnce();
}

QCoro::Task<void> WatchAppViewModel::checkOnce()
{
    if (m_updates.hasChecked())
        co_return;
    // Set before awaiting, so a call made while the check is running returns at once.
    m_updates.setHasChecked(true);
    co_await m_updates.checkForUpdates(false);
}

void WatchAppViewModel::acceptUpdate()
{
    m_updates.dismissUpdate();
    m_showsInstructions = true;
    Q_EMIT changed();
}

void WatchAppViewModel::postponeUpdate()
{
    m_updates.dismissUpdate();
    Q_EMIT changed();
}

void WatchAppViewModel::closeInstructions()
{
    m_showsInstructions = false;
    Q_EMIT changed();
}

} // namespace brevaro
