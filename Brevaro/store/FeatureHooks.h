#pragma once

#include "api/APIClient.h"
#include "model/ProfileRecords.h"
#include "store/StoreStates.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>
#include <stop_token>

// What the store asks of the features built on it. Each feature implements its interface in its
// own folder and attaches it in main(); a feature that is not attached is skipped. Every method has
// the behaviour of an absent feature as its default, so a feature overrides only what it has.
// An attached object must outlive the store or detach itself (attach nullptr) before it goes.
namespace brevaro {

// Session, sign-in and account.
class SessionHooks
{
public:
    virtual ~SessionHooks() = default;
    // The keychain half of the local sign-out: the session items of `origin`, legacy leftovers and
    // this device's bridge tokens of `userID`. Called after the store's own reset; tries every
    // deletion and throws the first keychain failure.
    virtual QCoro::Task<void> deleteSessionSecrets(QString origin, std::optional<QString> userID) = 0;
    // Renews the session with the bridge token and returns the new access token.
    virtual QCoro::Task<QString> renewAccessToken() = 0;
    virtual QCoro::Task<void> joinPendingGroupInvitation() = 0;
    virtual QCoro::Task<void> refreshPushAuthorization() = 0;
    virtual QCoro::Task<void> provisionBridgeTokenIfNeeded() = 0;
    virtual QCoro::Task<void> enablePushNotifications() = 0;
    // Restores the session for background work; false when there is no usable one.
    virtual QCoro::Task<bool> restoreSessionForBackground() = 0;
};

// HealthKit bridge.
class HealthKitHooks
{
public:
    virtual ~HealthKitHooks() = default;
    // This device's HealthKit identifier from the keychain (created when missing).
    virtual QCoro::Task<QString> loadHealthKitDeviceID() { co_return QString(); }
    virtual QCoro::Task<void> loadHealthKitDevices() { co_return; }
    virtual QCoro::Task<void> refreshHealthKitAccess() { co_return; }
    // A server-requested full re-import; the token is absent for a reset the user started.
    virtual void resetHealthKitSyncState(const std::optional<QString> &resyncToken) { Q_UNUSED(resyncToken) }
    virtual bool isFullResyncPending() const { return false; }
    virtual void requestHealthKitFullResync() {}
    // The writer's current access state, put back by the session reset; nothing leaves the
    // published state as it is.
    virtual std::optional<HealthKitAccessState> accessState() const { return std::nullopt; }
    virtual bool isHealthKitMasterDevice() const { return false; }
    virtual bool needsHealthKitAuthorizationRequest() const { return false; }
    // The per-user key that marks a pending review of the access in the system settings.
    virtual std::optional<QString> settingsReviewKey() const { return std::nullopt; }
    // One sync run; reports its own outcome.
    virtual QCoro::Task<void> runHealthKitSync() { co_return; }
    virtual void showHealthSyncStarted() {}
    // Start work of their own that checks the given session generation.
    virtual void startSleepThenHealthSync(const QUuid &generation) { Q_UNUSED(generation) }
    virtual void startPendingFullResync() {}
    virtual void startDelayedRefresh(const QUuid &generation) { Q_UNUSED(generation) }
    // The history background task's work; true when no further run is needed.
    virtual QCoro::Task<bool> backgroundHistoryRefresh(std::stop_token stop) { Q_UNUSED(stop) co_return true; }
    // Ends the waiting continuation run (the background refresh syncs in its place).
    virtual void cancelHealthKitContinuation() {}
    // Whether the device is unlocked (protected data available).
    virtual bool isProtectedDataAvailable() const { return true; }
    // The session ended: drop the session's tasks and flags.
    virtual void resetForSessionEnd() {}
    // The release section's buttons: the system's release dialog, the app's page in the system
    // settings, this device or a chosen one as the account's sync master.
    virtual void requestHealthKitAuthorization() {}
    virtual void openHealthKitSettings() {}
    virtual QCoro::Task<void> confirmHealthKitMaster() { co_return; }
    virtual QCoro::Task<void> setHealthKitMaster(QString deviceID) { Q_UNUSED(deviceID) co_return; }
    // Whether every readable type has been asked for; the progress line of a running history import.
    virtual bool isHealthKitReadCatalogCurrent() const { return true; }
    virtual std::optional<QString> healthKitProgressText() const { return std::nullopt; }
};

// Sleep-sound monitor and clip playback.
class SleepAudioHooks
{
public:
    virtual ~SleepAudioHooks() = default;
    // Hands the monitor the just-published profile (and its own upload path).
    virtual void configureMonitor(const UserProfile &profile) { Q_UNUSED(profile) }
    // Stops the monitor and any clip playback of the ended session.
    virtual void resetMonitor() {}
    // Re-applies the published profile and updates listening for the current time.
    virtual QCoro::Task<void> refreshMonitor() { co_return; }
};

// Coach.
class CoachHooks
{
public:
    virtual ~CoachHooks() = default;
    // Reloads and publishes the coach analysis, risk and latest job (single flight of its own).
    virtual QCoro::Task<void> refreshCoach() = 0;
    virtual void startCoachJobPolling() {}
    // Ends the coach's work and forgets its per-session state (warning filter, load identifier).
    virtual void cancelCoachWork() {}
};

// Calendar busy times.
class CalendarHooks
{
public:
    virtual ~CalendarHooks() = default;
    // Uploads busy times when access is granted; never asks for access when `requestAccess` is false.
    virtual QCoro::Task<void> syncCalendarBusyTimes(bool requestAccess) = 0;
};

// Story adventures.
class StoryHooks
{
public:
    virtual ~StoryHooks() = default;
    virtual void configure(const APIClient &client, const QString &accountID) = 0;
    virtual QCoro::Task<void> refresh() { co_return; }
    virtual void reset() {}
};

// Watch link, phone side.
class WatchHooks
{
public:
    virtual ~WatchHooks() = default;
    // Builds the status snapshot from the store and hands it to the watch link.
    virtual void publishWatchSnapshot() = 0;
    // Sends the empty snapshot.
    virtual void reset() {}
};

} // namespace brevaro
