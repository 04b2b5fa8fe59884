#include "healthkit/HealthKitBridge.h"

#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

HealthKitBridge::HealthKitBridge(TorvaneStore &store, std::shared_ptr<HealthStore> healthStore, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_writer(std::move(healthStore), store.settings())
    , m_syncMaster(store)
    , m_access(store, m_writer)
{
    m_reader = std::make_unique<HealthKitReader>(m_writer.store());
    m_engine = std::make_unique<HealthKitSyncEngine>(store, m_writer, *m_reader, m_syncMaster, m_access);
    m_sleepImport = std::make_unique<HealthKitSleepImport>(store, *m_engine, m_writer, *m_reader, m_syncMaster, m_access);
    m_triggers = std::make_unique<HealthKitSyncTriggers>(store, *m_engine, m_syncMaster, m_access, *m_sleepImport);
    m_historyTask = std::make_unique<HealthKitHistoryTask>(store, *m_triggers);
    m_engine->scheduleHistoryBackgroundWork = [this] { m_triggers->scheduleHistoryBackgroundWork(); };

    auto &sync = m_access.sync;
    sync.isMasterDevice = [this] { return m_syncMaster.isHealthKitMasterDevice(); };
    sync.needsAuthorizationRequest = [this] { return m_syncMaster.needsHealthKitAuthorizationRequest(); };
    sync.isContinuationSuppressed = [this] { return m_store.isHealthKitContinuationSuppressed(); };
    sync.isFullResyncPending = [this] { return m_triggers->isFullResyncPending(); };
    sync.requestHealthKitFullResync = [this] { m_triggers->requestHealthKitFullResync(); };
    sync.resetHealthKitStreamsIfCatalogChanged = [this] { m_triggers->resetHealthKitStreamsIfCatalogChanged(); };
    sync.startPendingFullResyncIfNeeded = [this] { return m_triggers->startPendingFullResyncIfNeeded(); };
    sync.cancelContinuation = [this] { m_triggers->cancelHealthKitContinuation(); };
    sync.startHealthKitContinuation = [this] { m_triggers->startHealthKitContinuation(); };
    sync.settingsReviewKey = [this] { return m_triggers->settingsReviewKey(); };
    sync.scheduleHistoryBackgroundWork = [this] { m_triggers->scheduleHistoryBackgroundWork(); };

    // The unlock picks up the work that a locked device stopped.
    connect(m_writer.store().get(), &HealthStore::protectedDataAvailabilityChanged, this, [this](bool available) {
        if (available)
            m_triggers->startResumeAfterUnlock();
    }, Qt::QueuedConnection);
    m_store.attachHealthKit(this);
}

HealthKitBridge::~HealthKitBridge()
{
    if (m_store.healthKitHooks() == this)
        m_store.attachHealthKit(nullptr);
}

void HealthKitBridge::configureHealthKitCallbacks()
{
    QPointer<TorvaneStore> store(&m_store);
    m_writer.backgroundDeliveryStatusChanged = [store](bool allEnabled) {
        if (!store)
            return;
        if (allEnabled)
            store->setHealthKitBackgroundDeliveryError(std::nullopt);
        else
            store->setHealthKitBackgroundDeliveryError(QStringLiteral(
                "HealthKit-Hintergrundmeldungen sind derzeit nicht für alle Datenarten aktiv. Der Abgleich wird beim "
                "nächsten Öffnen erneut versucht."));
    };
    QPointer<HealthKitBridge> self(this);
    m_writer.startObserving([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_triggers->runObservedHealthKitSync();
    });
}

QCoro::Task<QString> HealthKitBridge::loadHealthKitDeviceID()
{
    return m_syncMaster.loadHealthKitDeviceID();
}

QCoro::Task<void> HealthKitBridge::loadHealthKitDevices()
{
    return m_syncMaster.loadHealthKitDevices();
}

QCoro::Task<void> HealthKitBridge::refreshHealthKitAccess()
{
    return m_access.refreshHealthKitAccess();
}

std::optional<HealthKitAccessState> HealthKitBridge::accessState() const
{
    return m_writer.accessState();
}

bool HealthKitBridge::isHealthKitMasterDevice() const
{
    return m_syncMaster.isHealthKitMasterDevice();
}

bool HealthKitBridge::needsHealthKitAuthorizationRequest() const
{
    return m_syncMaster.needsHealthKitAuthorizationRequest();
}

bool HealthKitBridge::isProtectedDataAvailable() const
{
    return m_writer.store()->isProtectedDataAvailable();
}

void HealthKitBridge::resetForSessionEnd()
{
    m_access.reset();
    m_triggers->resetForSessionEnd();
}

void HealthKitBridge::resetHealthKitSyncState(const std::optional<QString> &resyncToken)
{
    m_triggers->resetHealthKitSyncState(resyncToken);
}

bool HealthKitBridge::isFullResyncPending() const
{
    return m_triggers->isFullResyncPending();
}

void HealthKitBridge::requestHealthKitFullResync()
{
    m_triggers->requestHealthKitFullResync();
}

std::optional<QString> HealthKitBridge::settingsReviewKey() const
{
    return m_triggers->settingsReviewKey();
}

QCoro::Task<void> HealthKitBridge::runHealthKitSync()
{
    return m_triggers->runHealthKitSync();
}

void HealthKitBridge::showHealthSyncStarted()
{
    m_triggers->showHealthSyncStarted();
}

void HealthKitBridge::startSleepThenHealthSync(const QUuid &generation)
{
    m_triggers->startSleepThenHealthSync(generation);
}

void HealthKitBridge::startPendingFullResync()
{
    m_triggers->startPendingFullResync();
}

void HealthKitBridge::startDelayedRefresh(const QUuid &generation)
{
    m_triggers->startDelayedRefresh(generation);
}

void HealthKitBridge::cancelHealthKitContinuation()
{
    m_triggers->cancelHealthKitContinuation();
}

} // namespace brevaro
