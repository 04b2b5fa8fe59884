#pragma once

#include "async/Errors.h"
#include "store/FeatureHooks.h"
#include "store/TorvaneStore.h"

#include <functional>
#include <memory>

// Features the store tests script: each hook a test leaves unset behaves as the absent feature.
namespace brevaro::test {

using AsyncStep = std::function<QCoro::Task<void>()>;

inline QCoro::Task<void> runStep(const AsyncStep &step)
{
    if (step)
        co_await step();
}

// The scripted answer, or `fallback` when the test scripted none.
template <class T>
QCoro::Task<T> answerOr(const std::function<QCoro::Task<T>()> &step, T fallback)
{
    if (!step)
        co_return fallback;
    T answer = co_await step();
    co_return answer;
}

inline void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

struct SessionScript
{
    std::function<QCoro::Task<void>(QString origin, std::optional<QString> userID)> deleteSessionSecrets;
    std::function<QCoro::Task<QString>()> renewAccessToken;
    AsyncStep joinPendingGroupInvitation;
    AsyncStep refreshPushAuthorization;
    AsyncStep provisionBridgeTokenIfNeeded;
    AsyncStep enablePushNotifications;
    // Unset: usable when a user is signed in outside a demo, as the session manager answers.
    std::function<QCoro::Task<bool>()> restoreSessionForBackground;
    // This device's bridge token, what provisioning answers; forgetting it empties it (then runs
    // the step, if any).
    QString bridgeToken;
    AsyncStep forgetBridgeToken;
    std::function<void()> forgetBridgeProvisioningFailure;
};

class ScriptedSession final : public SessionHooks
{
public:
    SessionScript on;

    QCoro::Task<void> deleteSessionSecrets(QString origin, std::optional<QString> userID) override
    {
        if (on.deleteSessionSecrets)
            co_await on.deleteSessionSecrets(std::move(origin), std::move(userID));
    }
    QCoro::Task<QString> renewAccessToken() override { return answerOr(on.renewAccessToken, QString()); }
    bool hasBridgeToken() const override { return !on.bridgeToken.isEmpty(); }
    QCoro::Task<void> forgetBridgeToken() override
    {
        on.bridgeToken.clear();
        return runStep(on.forgetBridgeToken);
    }
    QCoro::Task<void> joinPendingGroupInvitation() override { return runStep(on.joinPendingGroupInvitation); }
    QCoro::Task<void> refreshPushAuthorization() override { return runStep(on.refreshPushAuthorization); }
    QCoro::Task<QString> provisionBridgeTokenIfNeeded() override
    {
        co_await runStep(on.provisionBridgeTokenIfNeeded);
        co_return QString(on.bridgeToken); // a copy: QCoro moves from an lvalue handed to co_return
    }
    void forgetBridgeProvisioningFailure() override { call(on.forgetBridgeProvisioningFailure); }
    QCoro::Task<void> enablePushNotifications() override { return runStep(on.enablePushNotifications); }
    QCoro::Task<bool> restoreSessionForBackground() override
    {
        const bool signedIn = store && store->user() && !store->isDemoSession();
        return answerOr(on.restoreSessionForBackground, signedIn);
    }

    const TorvaneStore *store = nullptr;
};

struct HealthKitScript
{
    std::function<QCoro::Task<QString>()> loadHealthKitDeviceID;
    AsyncStep loadHealthKitDevices;
    std::function<void(const std::vector<ConnectorStatus> &)> connectorsLoaded;
    std::function<void()> startPendingFullResync;
};

class ScriptedHealthKit final : public HealthKitHooks
{
public:
    HealthKitScript on;

    QCoro::Task<QString> loadHealthKitDeviceID() override { return answerOr(on.loadHealthKitDeviceID, QString()); }
    QCoro::Task<void> loadHealthKitDevices() override { return runStep(on.loadHealthKitDevices); }
    void connectorsLoaded(const std::vector<ConnectorStatus> &connectors) override
    {
        if (on.connectorsLoaded)
            on.connectorsLoaded(connectors);
    }
    void startPendingFullResync() override { call(on.startPendingFullResync); }
};

struct SleepAudioScript
{
    std::function<void(const UserProfile &)> configureMonitor;
    AsyncStep refreshMonitor;
};

class ScriptedSleepAudio final : public SleepAudioHooks
{
public:
    SleepAudioScript on;
    void configureMonitor(const UserProfile &profile) override
    {
        if (on.configureMonitor)
            on.configureMonitor(profile);
    }
    QCoro::Task<void> refreshMonitor() override { return runStep(on.refreshMonitor); }
};

struct CoachScript
{
    AsyncStep refreshCoach;
    std::function<void()> followActiveCoachJob;
};

class ScriptedCoach final : public CoachHooks
{
public:
    CoachScript on;
    QCoro::Task<void> refreshCoach() override { return runStep(on.refreshCoach); }
    void followActiveCoachJob() override { call(on.followActiveCoachJob); }
};

struct CalendarScript
{
    std::function<QCoro::Task<void>(bool)> syncCalendarBusyTimes;
    CalendarAccessState access = CalendarAccessState::notDetermined;
};

class ScriptedCalendar final : public CalendarHooks
{
public:
    CalendarScript on;
    QCoro::Task<void> syncCalendarBusyTimes(bool requestAccess) override
    {
        if (on.syncCalendarBusyTimes)
            co_await on.syncCalendarBusyTimes(requestAccess);
    }
    CalendarAccessState calendarAccess() const override { return on.access; }
    std::vector<DataReloadBatch::Reload> dataLoaders() override { return {}; }
};

// A nutrition log that takes the lists handed to it and shows them nowhere.
class ScriptedNutrition final : public NutritionHooks
{
public:
    void publishNutritionEntries(std::vector<NutritionEntry>) override {}
    void publishNutritionDaily(std::vector<NutritionSummary>) override {}
};

struct CommunityScript
{
    LeaderboardQuery leaderboard;
    // As the refresh loaded it or the session handed it over.
    std::optional<GroupsEnvelope> groups;
};

// A community that keeps the groups list: a refresh reads it as the feature does, so every request
// of the refresh is sent.
class ScriptedCommunity final : public CommunityHooks
{
public:
    CommunityScript on;
    QPointer<TorvaneStore> store;
    LeaderboardQuery leaderboardQuery() const override { return on.leaderboard; }
    std::vector<DataReloadBatch::Reload> dataLoaders() override
    {
        if (!store)
            return {};
        return {[this, generation = store->sessionGeneration(), userID = store->currentUserID(),
                 client = store->apiClient()](std::stop_token stop) {
            return loadGroups(this, generation, userID, client, stop);
        }};
    }
    void publishGroups(std::optional<GroupsEnvelope> groups) override { on.groups = std::move(groups); }

private:
    static QCoro::Task<void> loadGroups(ScriptedCommunity *self, QUuid generation, std::optional<QString> userID,
                                        APIClient client, std::stop_token stop)
    {
        client.stopToken = stop;
        GroupsEnvelope groups = co_await client.fetchGroups();
        if (stop.stop_requested() || !self->store || !self->store->isCurrent(generation, userID))
            throw CancelledError();
        self->on.groups = std::move(groups);
    }
};

struct StoryScript
{
    std::function<void(const APIClient &, const QString &)> configure;
    AsyncStep refresh;
};

class ScriptedStories final : public StoryHooks
{
public:
    StoryScript on;
    void configure(const APIClient &client, const QString &accountID) override
    {
        if (on.configure)
            on.configure(client, accountID);
    }
    QCoro::Task<void> refresh() override { return runStep(on.refresh); }
};

struct WatchScript
{
    std::function<void()> publishWatchSnapshot;
};

class ScriptedWatch final : public WatchHooks
{
public:
    WatchScript on;
    void publishWatchSnapshot() override { call(on.publishWatchSnapshot); }
};

// The scripted features of one store; a feature is attached when a test first scripts it.
class ScriptedFeatures
{
public:
    SessionScript &session(TorvaneStore &store)
    {
        m_session.store = &store;
        return attach(store, m_session, &TorvaneStore::attachSession);
    }
    HealthKitScript &healthKit(TorvaneStore &store)
    {
        return attach(store, m_healthKit, &TorvaneStore::attachHealthKit);
    }
    SleepAudioScript &sleepAudio(TorvaneStore &store)
    {
        return attach(store, m_sleepAudio, &TorvaneStore::attachSleepAudio);
    }
    CoachScript &coach(TorvaneStore &store) { return attach(store, m_coach, &TorvaneStore::attachCoach); }
    CalendarScript &calendar(TorvaneStore &store) { return attach(store, m_calendar, &TorvaneStore::attachCalendar); }
    CommunityScript &community(TorvaneStore &store)
    {
        m_community.store = &store;
        return attach(store, m_community, &TorvaneStore::attachCommunity);
    }
    StoryScript &stories(TorvaneStore &store) { return attach(store, m_stories, &TorvaneStore::attachStories); }
    WatchScript &watch(TorvaneStore &store) { return attach(store, m_watch, &TorvaneStore::attachWatch); }

    // The scripted features themselves, for a part built on the store that is handed them; they
    // reach the store only once a test scripts them.
    SessionHooks &sessionFeature(TorvaneStore &store)
    {
        m_session.store = &store;
        return m_session;
    }
    HealthKitHooks &healthKitFeature() { return m_healthKit; }
    SleepAudioHooks &sleepAudioFeature() { return m_sleepAudio; }
    CalendarHooks &calendarFeature() { return m_calendar; }
    NutritionHooks &nutritionFeature() { return m_nutrition; }

private:
    template <class Scripted, class Hooks>
    static decltype(Scripted::on) &attach(TorvaneStore &store, Scripted &scripted,
                                          void (TorvaneStore::*attachTo)(Hooks *))
    {
        (store.*attachTo)(&scripted);
        return scripted.on;
    }

    ScriptedSession m_session;
    ScriptedHealthKit m_healthKit;
    ScriptedSleepAudio m_sleepAudio;
    ScriptedCoach m_coach;
    ScriptedCalendar m_calendar;
    ScriptedCommunity m_community;
    ScriptedStories m_stories;
    ScriptedWatch m_watch;
    ScriptedNutrition m_nutrition;
};

} // namespace brevaro::test
