#pragma once

#include "api/APIClient.h"
#include "model/ProfileRecords.h"
#include "store/StoreStates.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Where the features that build on the store attach their collaborators. Each subsystem fills its
// own group when it is built; an empty hook means the feature is not part of this program yet and
// the store skips it. The store owns these hooks for its whole life; session resets leave them be.
namespace brevaro {

using AsyncHook = std::function<QCoro::Task<void>()>;

// Session, sign-in and account.
struct SessionAttachment
{
    // The keychain half of the local sign-out: the session items of `origin`, legacy leftovers and
    // this device's bridge tokens of `userID`. Called after the store's own reset; tries every
    // deletion and throws the first keychain failure.
    std::function<QCoro::Task<void>(QString origin, std::optional<QString> userID)> deleteSessionSecrets;
    // Renews the session with the bridge token and returns the new access token.
    std::function<QCoro::Task<QString>()> renewAccessToken;
    AsyncHook joinPendingGroupInvitation;
    AsyncHook refreshPushAuthorization;
    AsyncHook provisionBridgeTokenIfNeeded;
    AsyncHook enablePushNotifications;
    // Restores the session for background work; false when there is no usable one.
    std::function<QCoro::Task<bool>()> restoreSessionForBackground;
};

// HealthKit bridge.
struct HealthKitAttachment
{
    // This device's HealthKit identifier from the keychain (created when missing).
    std::function<QCoro::Task<QString>()> loadHealthKitDeviceID;
    AsyncHook loadHealthKitDevices;
    AsyncHook refreshHealthKitAccess;
    // A server-requested full re-import; the token is absent for a reset the user started.
    std::function<void(const std::optional<QString> &resyncToken)> resetHealthKitSyncState;
    std::function<bool()> isFullResyncPending;
    std::function<void()> requestHealthKitFullResync;
    // The writer's current access state, put back by the session reset.
    std::function<HealthKitAccessState()> accessState;
    std::function<bool()> isHealthKitMasterDevice;
    std::function<bool()> needsHealthKitAuthorizationRequest;
    // The per-user key that marks a pending review of the access in the system settings.
    std::function<std::optional<QString>()> settingsReviewKey;
    // One sync run; reports its own outcome.
    AsyncHook runHealthKitSync;
    std::function<void()> showHealthSyncStarted;
    // Start work of their own that checks the given session generation.
    std::function<void(const QUuid &generation)> startSleepThenHealthSync;
    std::function<void()> startPendingFullResync;
    std::function<void(const QUuid &generation)> startDelayedRefresh;
    // Whether the device is unlocked (protected data available).
    std::function<bool()> isProtectedDataAvailable;
};

// Sleep-sound monitor.
struct SleepAudioAttachment
{
    // Hands the monitor the just-published profile (and its own upload path).
    std::function<void(const UserProfile &profile)> configureMonitor;
    std::function<void()> resetMonitor;
    // Re-applies the published profile and updates listening for the current time.
    AsyncHook refreshMonitor;
};

// Coach.
struct CoachAttachment
{
    // Reloads and publishes the coach analysis, risk and latest job (single flight of its own).
    AsyncHook refreshCoach;
    std::function<void()> startCoachJobPolling;
    std::function<void()> cancelCoachWork;
};

// Calendar busy times.
struct CalendarAttachment
{
    // Uploads busy times when access is granted; never asks for access when `requestAccess` is false.
    std::function<QCoro::Task<void>(bool requestAccess)> syncCalendarBusyTimes;
};

// Story adventures.
struct StoryAttachment
{
    std::function<void(const APIClient &client, const QString &accountID)> configure;
    AsyncHook refresh;
    std::function<void()> reset;
};

// Watch link, phone side.
struct WatchAttachment
{
    // Builds the status snapshot from the store and hands it to the watch link.
    std::function<void()> publishWatchSnapshot;
    // Sends the empty snapshot.
    std::function<void()> reset;
};

struct StoreAttachments
{
    SessionAttachment session;
    HealthKitAttachment healthKit;
    SleepAudioAttachment sleepAudio;
    CoachAttachment coach;
    CalendarAttachment calendar;
    StoryAttachment stories;
    WatchAttachment watch;
};

} // namespace brevaro
