#pragma once

#include "healthkit/SyncRule.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace brevaro {

class HealthKitState;
class TorvaneStore;

// This installation's device identifier, the account's device list and the sync-master rule.
// Works through the store's published state and its client factory.
class HealthKitSyncMaster
{
public:
    static constexpr auto legacySettingsKey = "brevaro.healthkit-device-id";

    HealthKitSyncMaster(TorvaneStore &store, HealthKitState &state);

    // The platform's identifier of this machine for this app, if it has one.
    std::function<std::optional<QString>()> vendorDeviceID;
    static std::optional<QString> machineVendorDeviceID();

    // Reads (or makes and keeps) the identifier; keychain failures are thrown.
    QCoro::Task<QString> loadHealthKitDeviceID();
    // Loads the identifier into the store while it has none.
    QCoro::Task<void> ensureHealthKitDeviceID();
    bool isHealthKitMasterDevice() const;
    // True while access still has to be asked for before this device may sync.
    bool needsHealthKitAuthorizationRequest() const;
    // What the sync rule looks at, as it stands now.
    SyncConditions syncConditions(SyncStart start) const;
    // Once per session; failures stay silent.
    QCoro::Task<void> loadHealthKitDevices();
    // Always asks; failures are reported.
    QCoro::Task<void> refreshHealthKitDevices();
    // The device list no longer tells the truth (this device just joined the account): asks again
    // quietly, as the first load of a session does.
    QCoro::Task<void> reloadHealthKitDevices();
    QCoro::Task<void> setHealthKitMaster(QString deviceID);
    QCoro::Task<void> makeThisDeviceHealthKitMaster();
    // The button that makes this device the master, through the action runner.
    QCoro::Task<void> confirmHealthKitMaster();

private:
    TorvaneStore &m_store;
    HealthKitState &m_state;
};

} // namespace brevaro
