#pragma once

#include "api/APIClient.h"
#include "api/DataReloadBatch.h"
#include "model/ConnectorRecords.h"
#include "model/GroupRecords.h"
#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "model/TrainingRecords.h"
#include "store/LeaderboardQuery.h"
#include "store/StoreStates.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <vector>

// What the store asks of the features built on it while it refreshes, maintains and signs out, and
// what the session and the health bridge ask of the features built on top of them. A feature
// attaches itself to the store in its constructor and detaches in its destructor (the stories are
// attached by the app object); the store skips a feature that is not attached. Features never fetch
// each other from the store: the app object hands each one the others it asks, by reference. Every
// method is pure: an implementation says what it does, a feature without the work does nothing.
// The end of a session is no hook: the features follow TorvaneStore::sessionEnded.
namespace brevaro {

// Session, sign-in and account: what the store asks, and the health bridge (a usable session for
// background work, this device's bridge token).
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
    // Whether the session holds this device's bridge token, so it can renew the access token.
    virtual bool hasBridgeToken() const = 0;
    // The server no longer accepts the bridge token: its keychain item goes and it is empty until
    // the next provisioning.
    virtual QCoro::Task<void> forgetBridgeToken() = 0;
    // The manual retry: a remembered provisioning failure no longer holds the next attempt back.
    virtual void forgetBridgeProvisioningFailure() = 0;
    virtual QCoro::Task<void> joinPendingGroupInvitation() = 0;
    virtual QCoro::Task<void> refreshPushAuthorization() = 0;
    // This device's bridge token of the signed-in user, restored or issued when there is none yet;
    // empty when the session has none (nobody signed in, a demo).
    virtual QCoro::Task<QString> provisionBridgeTokenIfNeeded() = 0;
    virtual QCoro::Task<void> enablePushNotifications() = 0;
    // Restores the session for background work; false when there is no usable one.
    virtual QCoro::Task<bool> restoreSessionForBackground() = 0;
};

// HealthKit bridge: what the store and the session ask of it. Its screens and triggers use the
// bridge itself.
class HealthKitHooks
{
public:
    virtual ~HealthKitHooks() = default;
    // This device's HealthKit identifier from the keychain (created when missing).
    virtual QCoro::Task<QString> loadHealthKitDeviceID() = 0;
    // The account's device list, once per session (the data maintenance's step).
    virtual QCoro::Task<void> loadHealthKitDevices() = 0;
    // The connector list was loaded: the Apple Health source may ask for a full re-import.
    virtual void connectorsLoaded(const std::vector<ConnectorStatus> &connectors) = 0;
    // The session check at start-up is done: a pending full re-import may start.
    virtual void startPendingFullResync() = 0;
};

// Sleep-sound monitor: the store hands it the profile, the health bridge's foreground refresh
// refreshes it.
class SleepAudioHooks
{
public:
    virtual ~SleepAudioHooks() = default;
    // Hands the monitor the just-published profile (and its own upload path).
    virtual void configureMonitor(const UserProfile &profile) = 0;
    // Re-applies the published profile and updates listening for the current time.
    virtual QCoro::Task<void> refreshMonitor() = 0;
};

// Coach: its part of the refresh of all data.
class CoachHooks
{
public:
    virtual ~CoachHooks() = default;
    // Reloads and publishes the coach analysis, risk and latest job (single flight of its own).
    virtual QCoro::Task<void> refreshCoach() = 0;
    // Follows the latest job while the server still works on it.
    virtual void followActiveCoachJob() = 0;
};

// Nutrition log: the refresh of all data and the HealthKit sync hand it the lists they reloaded.
class NutritionHooks
{
public:
    virtual ~NutritionHooks() = default;
    virtual void publishNutritionEntries(std::vector<NutritionEntry> entries) = 0;
    virtual void publishNutritionDaily(std::vector<NutritionSummary> days) = 0;
};

// Training plans, check-ins and the calendar busy times: their state lives in the feature. The store
// runs its reads with the refresh of all data; the health bridge's background refresh uploads the
// busy times.
class CalendarHooks
{
public:
    virtual ~CalendarHooks() = default;
    // Uploads busy times when access is granted; never asks for access when `requestAccess` is false.
    virtual QCoro::Task<void> syncCalendarBusyTimes(bool requestAccess) = 0;
    // The calendar permission as last read.
    virtual CalendarAccessState calendarAccess() const = 0;
    // The feature's reads of the refresh of all data (plans, check-ins, busy status); each drops its
    // answer when the session or the user changed while it waited.
    virtual std::vector<DataReloadBatch::Reload> dataLoaders() = 0;
};

// Community: the leaderboard selection and the groups list live in the feature. The store's loads
// of the fitness overview ask for its selection and its groups read runs with the refresh of all
// data; the session hands it the list it reloaded after an invitation join.
class CommunityHooks
{
public:
    virtual ~CommunityHooks() = default;
    // The selection every load of the fitness overview asks for.
    virtual LeaderboardQuery leaderboardQuery() const = 0;
    // The feature's reads of the refresh of all data (the groups list); each drops its answer when
    // the session or the user changed while it waited.
    virtual std::vector<DataReloadBatch::Reload> dataLoaders() = 0;
    // The groups list as reloaded after a joined invitation; none when that reload failed.
    virtual void publishGroups(std::optional<GroupsEnvelope> groups) = 0;
};

// Story adventures.
class StoryHooks
{
public:
    virtual ~StoryHooks() = default;
    virtual void configure(const APIClient &client, const QString &accountID) = 0;
    virtual QCoro::Task<void> refresh() = 0;
};

// Watch link, phone side.
class WatchHooks
{
public:
    virtual ~WatchHooks() = default;
    // Builds the status snapshot from the store and hands it to the watch link.
    virtual void publishWatchSnapshot() = 0;
};

} // namespace brevaro
