#include "healthkit/HealthKitState.h"

namespace brevaro {

HealthKitState::HealthKitState(QObject *parent)
    : QObject(parent)
{
    const auto forward = [this] { Q_EMIT changed(); };
    for (auto signal : {&HealthKitState::healthKitSyncRunningChanged, &HealthKitState::healthSyncNoticeChanged,
                        &HealthKitState::lastHealthKitCountChanged, &HealthKitState::sleepSyncRunningChanged,
                        &HealthKitState::healthKitWaitingForUnlockChanged,
                        &HealthKitState::healthKitBackgroundDeliveryErrorChanged,
                        &HealthKitState::healthKitDevicesChanged, &HealthKitState::healthKitDevicesLoadedChanged,
                        &HealthKitState::healthKitAccessChanged,
                        &HealthKitState::healthKitAuthorizationRequestStateChanged,
                        &HealthKitState::healthKitAuthorizationTriggerChanged,
                        &HealthKitState::isHealthKitAuthorizationInProgressChanged})
        connect(this, signal, this, forward);
}

void HealthKitState::resetForSessionEnd()
{
    healthKitContinuationSuppressed = false;
    healthKitSettingsReviewPending = false;
    healthKitFullResyncRequired = false;
    foregroundRefreshRunning = false;
    setHealthKitSyncRunning(false);
    setSleepSyncRunning(false);
    setHealthKitWaitingForUnlock(false);
    setIsHealthKitAuthorizationInProgress(false);
    setLastHealthKitCount(0);
    setHealthKitDevices({});
    setHealthKitDevicesLoaded(false);
    setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::checking);
}

} // namespace brevaro
