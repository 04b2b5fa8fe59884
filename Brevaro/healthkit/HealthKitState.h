#pragma once

#include "model/BridgeRecords.h"
#include "store/PublishedField.h"
#include "store/StoreStates.h"

#include <QObject>
#include <QString>

#include <optional>

namespace brevaro {

// What the health bridge publishes for the screens (release, devices, sync progress) and the flags
// its triggers share. Belongs to the bridge; the session reset of the store puts it back through
// the bridge (`HealthKitBridge`), never from outside.
class HealthKitState : public QObject
{
    Q_OBJECT

    BREVARO_PUBLISHED_VALUE(bool, healthKitSyncRunning, setHealthKitSyncRunning)
    BREVARO_PUBLISHED_VALUE(QString, healthSyncNotice, setHealthSyncNotice)
    BREVARO_PUBLISHED_VALUE(int, lastHealthKitCount, setLastHealthKitCount)
    BREVARO_PUBLISHED_VALUE(bool, sleepSyncRunning, setSleepSyncRunning)
    BREVARO_PUBLISHED_VALUE(bool, healthKitWaitingForUnlock, setHealthKitWaitingForUnlock)
    BREVARO_PUBLISHED(std::optional<QString>, healthKitBackgroundDeliveryError, setHealthKitBackgroundDeliveryError)
    BREVARO_PUBLISHED(std::vector<HealthKitDevice>, healthKitDevices, setHealthKitDevices)
    BREVARO_PUBLISHED_VALUE(bool, healthKitDevicesLoaded, setHealthKitDevicesLoaded)
    BREVARO_PUBLISHED(HealthKitAccessState, healthKitAccess, setHealthKitAccess)
    BREVARO_PUBLISHED(HealthKitAuthorizationRequestState, healthKitAuthorizationRequestState,
                      setHealthKitAuthorizationRequestState)
    BREVARO_PUBLISHED_VALUE(int, healthKitAuthorizationTrigger, setHealthKitAuthorizationTrigger)
    BREVARO_PUBLISHED_VALUE(bool, isHealthKitAuthorizationInProgress, setIsHealthKitAuthorizationInProgress)

public:
    explicit HealthKitState(QObject *parent = nullptr);

    // Set while the background refresh drives its own sync runs: no continuation meanwhile.
    bool healthKitContinuationSuppressed = false;
    // The user was sent to review the access; the next foreground refresh checks again.
    bool healthKitSettingsReviewPending = false;
    // A re-import was asked for in this session; starts as soon as the device may sync.
    bool healthKitFullResyncRequired = false;
    // At most one foreground refresh at a time.
    bool foregroundRefreshRunning = false;

    // The session ended: everything but the access state, which the bridge reads again.
    void resetForSessionEnd();

Q_SIGNALS:
    // Any of the published fields changed (for screens that redraw as a whole).
    void changed();
};

} // namespace brevaro
