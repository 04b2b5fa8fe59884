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
    auto &sync = m_access.sync;
    sync.isMasterDevice = [this] { return m_syncMaster.isHealthKitMasterDevice(); };
    sync.needsAuthorizationRequest = [this] { return m_syncMaster.needsHealthKitAuthorizationRequest(); };
    sync.isContinuationSuppressed = [this] { return m_store.isHealthKitContinuationSuppressed(); };
    // The sync engine's parts come through the hooks it overrides.
    sync.isFullResyncPending = [this] { return isFullResyncPending(); };
    sync.requestHealthKitFullResync = [this] { requestHealthKitFullResync(); };
    sync.cancelContinuation = [this] { cancelHealthKitContinuation(); };
    sync.settingsReviewKey = [this] { return settingsReviewKey(); };
    m_store.attachHealthKit(this);
}

HealthKitBridge::~HealthKitBridge()
{
    if (m_store.healthKitHooks() == this)
        m_store.attachHealthKit(nullptr);
}

HealthKitReader &HealthKitBridge::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<HealthKitReader>(m_writer.store());
    return *m_reader;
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
            co_await self->runHealthKitSync();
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
}

} // namespace brevaro
