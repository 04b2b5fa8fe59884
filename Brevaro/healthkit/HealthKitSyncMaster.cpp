/*
 * Keeps this installation's device identifier and the account's device list, and derives from them
 * whether this device is the sync master and what the sync rule sees. The identifier comes from
 * the keychain first; otherwise a legacy settings value is reused only when it equals the
 * vendor-derived identifier, else a fresh UUID is made. Device lists go into HealthKitState
 * through publishDevices, which marks them loaded. Every async method holds the store and state
 * through QPointer, since either may be destroyed across an await, and ensureHealthKitDeviceID
 * runs before each list fetch so the list can be matched against this device's identifier.
 */
#include "healthkit/HealthKitSyncMaster.h"

#include "api/KeychainAccounts.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitState.h"
#include "store/TorvaneStore.h"

#include <QPointer>
#include <QSysInfo>
#include <QUuid>

namespace brevaro {

namespace {

const QString masterLabel = QStringLiteral("HealthKit-Sync-Master");
const QString thisDeviceIsMaster = QStringLiteral("Dieses Gerät ist jetzt HealthKit-Sync-Master");

// The state may have gone with the bridge while the answer was on its way.
void publishDevices(const QPointer<HealthKitState> &state, const HealthKitDevices &answer)
{
    if (!state)
        return;
    state->setHealthKitDevices(answer.devices);
    state->setHealthKitDevicesLoaded(true);
}

QString newDeviceID()
{
    // Uppercase and without braces, the same form as machineVendorDeviceID, so the two can be
    // compared as strings.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

HealthKitSyncMaster::HealthKitSyncMaster(TorvaneStore &store, HealthKitState &state)
    : vendorDeviceID(&HealthKitSyncMaster::machineVendorDeviceID)
    , m_store(store)
    , m_state(state)
{
}

std::optional<QString> HealthKitSyncMaster::machineVendorDeviceID()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return std::nullopt;
    // Per app, as the original platform's vendor identifier: never the raw machine id.
    static const QUuid appNamespace(QStringLiteral("{6f1b0f7e-5a7c-4d0b-9a41-0c7e3b7a1d52}"));
    // A version 5 UUID is deterministic: the same machine id always yields the same identifier,
    // which is what lets a legacy settings value be recognised.
    return QUuid::createUuidV5(appNamespace, machine).toString(QUuid::WithoutBraces).toUpper();
}

QCoro::Task<QString> HealthKitSyncMaster::loadHealthKitDeviceID()
{
    const QString account = keychainAccount::healthKitDeviceID();
    const QString legacyKey = QString::fromLatin1(legacySettingsKey);
    const std::optional<QString> stored = co_await m_store.keychain().read(account, false);
    QString identifier = stored.value_or(QString());
    if (identifier.isEmpty()) {
        const QString legacy = m_store.settings().value(legacyKey).toString();
        const std::optional<QString> vendor = vendorDeviceID ? vendorDeviceID() : std::nullopt;
        // A legacy value is kept only when a vendor function exists and returns exactly that
        // value; an empty legacy value, no vendor identifier or a mismatch all give a fresh UUID.
        identifier = !legacy.isEmpty() && vendor && *vendor == legacy ? legacy : newDeviceID();
    }
    // Written back even when it was read: an item of an earlier version takes today's protection.
    co_await m_store.keychain().save(identifier, account, false, true);
    // Removed only after the save succeeded: a throwing save leaves the legacy key for the next
    // attempt.
    m_store.settings().remove(legacyKey);
    co_return identifier;
}

QCoro::Task<void> HealthKitSyncMaster::ensureHealthKitDeviceID()
{
    if (!m_store.healthKitDeviceID().isEmpty())
        co_return;
    QPointer<TorvaneStore> store(&m_store);
    const QString identifier = co_await loadHealthKitDeviceID();
    // Checked again after the await: if another call stored an identifier meanwhile, that one is
    // kept.
    if (store && store->healthKitDeviceID().isEmpty())
        store->setHealthKitDeviceID(identifier);
}

bool HealthKitSyncMaster::isHealthKitMasterDevice() const
{
    // Until a list has been published this is false, as it is when the list does not contain this
    // device's identifier.
    if (!m_state.healthKitDevicesLoaded())
        return false;
    for (const auto &device : m_state.healthKitDevices())
        if (device.deviceId == m_store.healthKitDeviceID())
            return device.isMaster;
    return false;
}

bool HealthKitSyncMaster::needsHealthKitAuthorizationRequest() const
{
    // Any one of three reasons suffices: an outdated read catalog, access never decided, or a
    // request state that asks for one.
    return !isHealthKitReadCatalogCurrent(m_store) || m_state.healthKitAccess() == HealthKitAccessState::notDetermined
        || m_state.healthKitAuthorizationRequestState() == HealthKitAuthorizationRequestState::shouldRequest;
}

SyncConditions HealthKitSyncMaster::syncConditions(SyncStart start) const
{
    SyncConditions conditions;
    conditions.start = start;
    conditions.signedIn = m_store.user().has_value();
    conditions.demoSession = m_store.isDemoSession();
    conditions.masterDevice = isHealthKitMasterDevice();
    conditions.access = SyncAccessFacts{needsHealthKitAuthorizationRequest(),
                                   m_state.healthKitAccess() == HealthKitAccessState::unavailable,
                                   m_state.isHealthKitAuthorizationInProgress()};
    conditions.actionRunning = m_store.isBusy();
    return conditions;
}

QCoro::Task<void> HealthKitSyncMaster::loadHealthKitDevices()
{
    // Skips while the loaded flag is set; reloadHealthKitDevices clears it to force another fetch.
    if (m_state.healthKitDevicesLoaded() || m_store.isDemoSession())
        co_return;
    QPointer<TorvaneStore> store(&m_store);
    QPointer<HealthKitState> state(&m_state);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    try {
        co_await ensureHealthKitDeviceID();
    } catch (...) {
        co_return;
    }
    if (!store)
        co_return;
    const APIClient client = store->apiClient();
    HealthKitDevices answer;
    bool answered = false;
    try {
        answer = co_await client.fetchHealthKitDevices();
        answered = true;
    } catch (...) {
    }
    // An answer that arrives after a session or user change is dropped rather than published.
    if (!answered || !store || !store->isCurrent(generation, userID))
        co_return;
    publishDevices(state, answer);
}

QCoro::Task<void> HealthKitSyncMaster::reloadHealthKitDevices()
{
    // Cleared first, or loadHealthKitDevices would return at once.
    m_state.setHealthKitDevicesLoaded(false);
    co_await loadHealthKitDevices();
}

QCoro::Task<void> HealthKitSyncMaster::refreshHealthKitDevices()
{
    if (m_store.isDemoSession())
        co_return;
    QPointer<TorvaneStore> store(&m_store);
    QPointer<HealthKitState> state(&m_state);
    try {
        co_await ensureHealthKitDeviceID();
        if (!store)
            co_return;
        const APIClient client = store->apiClient();
        const HealthKitDevices answer = co_await client.fetchHealthKitDevices();
        if (!store)
            co_return;
        publishDevices(state, answer);
    } catch (...) {
        // Unlike loadHealthKitDevices, failures here go to the store's error handling.
        if (store)
            store->handleError(std::current_exception());
    }
}

QCoro::Task<void> HealthKitSyncMaster::setHealthKitMaster(QString deviceID)
{
    QPointer<TorvaneStore> store(&m_store);
    QPointer<HealthKitState> state(&m_state);
    const APIClient client = m_store.apiClient();
    // Errors are not caught here; through confirmHealthKitMaster they reach runAction.
    const HealthKitDevices answer = co_await client.setHealthKitMasterDevice(deviceID);
    if (!store)
        co_return;
    publishDevices(state, answer);
    // The status is set only when the chosen device is this one.
    if (deviceID == store->healthKitDeviceID())
        store->setStatus(thisDeviceIsMaster);
}

QCoro::Task<void> HealthKitSyncMaster::makeThisDeviceHealthKitMaster()
{
    const QString deviceID = m_store.healthKitDeviceID();
    co_await setHealthKitMaster(deviceID);
}

QCoro::Task<void> HealthKitSyncMaster::confirmHealthKitMaster()
{
    if (m_store.healthKitDeviceID().isEmpty() || m_store.isDemoSession())
        co_return;
    TorvaneStore::Operation operation = [this]() { return makeThisDeviceHealthKitMaster(); };
    co_await m_store.runAction(masterLabel, true, std::move(operation));
}

} // namespace brevaro
