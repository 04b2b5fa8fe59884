/*
 * Builds the health layer and adapts it to the store. The constructor creates the parts in
 * dependency order, each taking references to the earlier ones, and attaches the bridge to the
 * store; the destructor detaches it. The private HealthKitSyncControl overrides forward to the
 * triggers, so the access rules, built before the triggers, reach them through the bridge.
 * connectHealthStore publishes the access and starts observing. At session end, the access, the
 * triggers and then the state are reset.
 */
#include "healthkit/HealthKitBridge.h"

#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

namespace {

// This is the label under which the store's action runner reports the master change.
const QString syncMasterLabel = QStringLiteral("HealthKit-Sync-Master");

} // namespace

HealthKitBridge::HealthKitBridge(TorvaneStore &store, std::shared_ptr<HealthStore> healthStore,
                                 Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_writer(std::move(healthStore), store.settings())
    , m_syncMaster(store, m_state)
    , m_access(store, m_state, m_writer, m_syncMaster, *this)
{
    // The private base is converted here, inside the class, where the conversion is accessible.
    // The access rules already hold this reference, so the forwarders must not run before
    // m_triggers is set below.
    HealthKitSyncControl &sync = *this;
    // The reader works on the same health store as the writer.
    m_reader = std::make_unique<HealthKitReader>(m_writer.store());
    m_engine = std::make_unique<HealthKitSyncEngine>(store, m_state, m_writer, *m_reader, m_syncMaster, m_access, sync,
                                                     collaborators.session, collaborators.nutrition);
    m_sleepImport = std::make_unique<HealthKitSleepImport>(store, m_state, *m_engine, m_writer, *m_reader,
                                                           m_syncMaster, m_access);
    m_triggers = std::make_unique<HealthKitSyncTriggers>(store, m_state, *m_engine, m_syncMaster, m_access,
                                                         *m_sleepImport, collaborators.session, collaborators.calendar,
                                                         collaborators.sleepAudio);
    m_historyTask = std::make_unique<HealthKitHistoryTask>(store, *m_triggers);
    connect(&store, &TorvaneStore::sessionEnded, this, &HealthKitBridge::resetForSessionEnd);
    // The bridge attaches only once every part exists, so the store never reaches a half-built
    // bridge.
    m_store.attachHealthKit(this);
}

HealthKitBridge::~HealthKitBridge()
{
    m_store.detachHealthKit(this);
}

bool HealthKitBridge::isFullResyncPending() const
{
    return m_triggers->isFullResyncPending();
}

void HealthKitBridge::requestHealthKitFullResync()
{
    m_triggers->requestHealthKitFullResync();
}

void HealthKitBridge::resetHealthKitStreamsIfCatalogChanged()
{
    m_triggers->resetHealthKitStreamsIfCatalogChanged();
}

QCoro::Task<void> HealthKitBridge::startPendingFullResyncIfNeeded()
{
    return m_triggers->startPendingFullResyncIfNeeded();
}

void HealthKitBridge::cancelHealthKitContinuation()
{
    m_triggers->cancelHealthKitContinuation();
}

void HealthKitBridge::startHealthKitContinuation()
{
    m_triggers->startHealthKitContinuation();
}

std::optional<QString> HealthKitBridge::settingsReviewKey() const
{
    return m_triggers->settingsReviewKey();
}

void HealthKitBridge::scheduleHistoryBackgroundWork()
{
    m_triggers->scheduleHistoryBackgroundWork();
}

// Returning from the settings is handled as a foreground refresh, which reads the pending review.
void HealthKitBridge::returnedFromSettings()
{
    m_triggers->startForegroundRefresh();
}

void HealthKitBridge::connectHealthStore()
{
    // What the platform says before the first check.
    m_state.setHealthKitAccess(m_writer.accessState());
    // Both the QPointer to the state and the one to the bridge below let the writer's callbacks do
    // nothing once their target is destroyed.
    QPointer<HealthKitState> state(&m_state);
    m_writer.backgroundDeliveryStatusChanged = [state](bool allEnabled) {
        if (!state)
            return;
        // When every type is enabled, the message is cleared; otherwise it is set until a later
        // report clears it.
        if (allEnabled)
            state->setHealthKitBackgroundDeliveryError(std::nullopt);
        else
            state->setHealthKitBackgroundDeliveryError(QStringLiteral(
                "HealthKit-Hintergrundmeldungen sind derzeit nicht für alle Datenarten aktiv. Der Abgleich wird beim "
                "nächsten Öffnen erneut versucht."));
    };
    QPointer<HealthKitBridge> self(this);
    // Each change notice runs the observed sync through the triggers while the bridge still
    // exists.
    m_writer.startObserving([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_triggers->runObservedHealthKitSync();
    });
}

QCoro::Task<void> HealthKitBridge::chooseHealthKitMaster(QString deviceID)
{
    HealthKitSyncMaster *master = &m_syncMaster;
    // The master pointer and the device ID are captured by value for the operation the action
    // runner calls.
    TorvaneStore::Operation operation = [master, deviceID]() { return master->setHealthKitMaster(deviceID); };
    co_await m_store.runAction(syncMasterLabel, true, std::move(operation));
}

QCoro::Task<QString> HealthKitBridge::loadHealthKitDeviceID()
{
    return m_syncMaster.loadHealthKitDeviceID();
}

QCoro::Task<void> HealthKitBridge::loadHealthKitDevices()
{
    return m_syncMaster.loadHealthKitDevices();
}

void HealthKitBridge::connectorsLoaded(const std::vector<ConnectorStatus> &connectors)
{
    // The loop stops at the first apple_health connector whose resync rule applies.
    // noteFullResyncPending runs in every case, including when the list is empty.
    for (const ConnectorStatus &connector : connectors) {
        if (connector.name == u"apple_health"
            && m_triggers->applyConnectorResyncRule(connector.state, connector.detail, connector.resyncId))
            break;
    }
    m_triggers->noteFullResyncPending();
}

void HealthKitBridge::startPendingFullResync()
{
    m_triggers->startPendingFullResync();
}

void HealthKitBridge::resetForSessionEnd()
{
    // The bridge's own tasks and flags (authorization watchdog, continuation, observed sync) first,
    // then the published state; the access is read again from the platform.
    m_access.reset();
    m_triggers->resetForSessionEnd();
    m_state.resetForSessionEnd();
    m_state.setHealthKitAccess(m_writer.accessState());
}

} // namespace brevaro
