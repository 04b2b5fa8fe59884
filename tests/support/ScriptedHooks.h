#pragma once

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
    std::function<QCoro::Task<bool>()> restoreSessionForBackground;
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
    QCoro::Task<void> joinPendingGroupInvitation() override { return runStep(on.joinPendingGroupInvitation); }
    QCoro::Task<void> refreshPushAuthorization() override { return runStep(on.refreshPushAuthorization); }
    QCoro::Task<void> provisionBridgeTokenIfNeeded() override { return runStep(on.provisionBridgeTokenIfNeeded); }
    QCoro::Task<void> enablePushNotifications() override { return runStep(on.enablePushNotifications); }
    QCoro::Task<bool> restoreSessionForBackground() override
    {
        return answerOr(on.restoreSessionForBackground, false);
    }
};

struct HealthKitScript
{
    std::function<QCoro::Task<QString>()> loadHealthKitDeviceID;
    AsyncStep loadHealthKitDevices;
    AsyncStep refreshHealthKitAccess;
    std::function<void(const std::optional<QString> &)> resetHealthKitSyncState;
    std::function<bool()> isFullResyncPending;
    std::function<void()> requestHealthKitFullResync;
    std::function<HealthKitAccessState()> accessState;
    std::function<bool()> isHealthKitMasterDevice;
    std::function<bool()> needsHealthKitAuthorizationRequest;
    std::function<std::optional<QString>()> settingsReviewKey;
    AsyncStep runHealthKitSync;
    std::function<void()> showHealthSyncStarted;
    std::function<void(const QUuid &)> startSleepThenHealthSync;
    std::function<void()> startPendingFullResync;
    std::function<void(const QUuid &)> startDelayedRefresh;
    std::function<void()> cancelHealthKitContinuation;
    std::function<bool()> isProtectedDataAvailable;
    std::function<QCoro::Task<bool>(std::stop_token)> backgroundHistoryRefresh;
};

class ScriptedHealthKit final : public HealthKitHooks
{
public:
    HealthKitScript on;

    QCoro::Task<QString> loadHealthKitDeviceID() override { return answerOr(on.loadHealthKitDeviceID, QString()); }
    QCoro::Task<void> loadHealthKitDevices() override { return runStep(on.loadHealthKitDevices); }
    QCoro::Task<void> refreshHealthKitAccess() override { return runStep(on.refreshHealthKitAccess); }
    void resetHealthKitSyncState(const std::optional<QString> &token) override
    {
        if (on.resetHealthKitSyncState)
            on.resetHealthKitSyncState(token);
    }
    bool isFullResyncPending() const override { return on.isFullResyncPending && on.isFullResyncPending(); }
    void requestHealthKitFullResync() override { call(on.requestHealthKitFullResync); }
    std::optional<HealthKitAccessState> accessState() const override
    {
        return on.accessState ? std::optional(on.accessState()) : std::nullopt;
    }
    bool isHealthKitMasterDevice() const override
    {
        return on.isHealthKitMasterDevice && on.isHealthKitMasterDevice();
    }
    bool needsHealthKitAuthorizationRequest() const override
    {
        return on.needsHealthKitAuthorizationRequest && on.needsHealthKitAuthorizationRequest();
    }
    std::optional<QString> settingsReviewKey() const override
    {
        return on.settingsReviewKey ? on.settingsReviewKey() : std::nullopt;
    }
    QCoro::Task<void> runHealthKitSync() override { return runStep(on.runHealthKitSync); }
    void showHealthSyncStarted() override { call(on.showHealthSyncStarted); }
    void startSleepThenHealthSync(const QUuid &generation) override
    {
        if (on.startSleepThenHealthSync)
            on.startSleepThenHealthSync(generation);
    }
    void startPendingFullResync() override { call(on.startPendingFullResync); }
    void startDelayedRefresh(const QUuid &generation) override
    {
        if (on.startDelayedRefresh)
            on.startDelayedRefresh(generation);
    }
    void cancelHealthKitContinuation() override { call(on.cancelHealthKitContinuation); }
    bool isProtectedDataAvailable() const override
    {
        return !on.isProtectedDataAvailable || on.isProtectedDataAvailable();
    }
    QCoro::Task<bool> backgroundHistoryRefresh(std::stop_token stop) override
    {
        if (!on.backgroundHistoryRefresh)
            co_return true;
        const bool finished = co_await on.backgroundHistoryRefresh(std::move(stop));
        co_return finished;
    }
};

struct SleepAudioScript
{
    std::function<void(const UserProfile &)> configureMonitor;
    std::function<void()> resetMonitor;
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
    void resetMonitor() override { call(on.resetMonitor); }
};

struct CoachScript
{
    AsyncStep refreshCoach;
    std::function<void()> startCoachJobPolling;
};

class ScriptedCoach final : public CoachHooks
{
public:
    CoachScript on;
    QCoro::Task<void> refreshCoach() override { return runStep(on.refreshCoach); }
    void startCoachJobPolling() override { call(on.startCoachJobPolling); }
};

struct CalendarScript
{
    std::function<QCoro::Task<void>(bool)> syncCalendarBusyTimes;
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
};

struct StoryScript
{
    std::function<void(const APIClient &, const QString &)> configure;
    AsyncStep refresh;
    std::function<void()> reset;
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
    void reset() override { call(on.reset); }
};

struct WatchScript
{
    std::function<void()> publishWatchSnapshot;
    std::function<void()> reset;
};

class ScriptedWatch final : public WatchHooks
{
public:
    WatchScript on;
    void publishWatchSnapshot() override { call(on.publishWatchSnapshot); }
    void reset() override { call(on.reset); }
};

// The scripted features of one store; a feature is attached when a test first scripts it.
class ScriptedFeatures
{
public:
    SessionScript &session(TorvaneStore &store) { return attach(store, m_session, &TorvaneStore::attachSession); }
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
    StoryScript &stories(TorvaneStore &store) { return attach(store, m_stories, &TorvaneStore::attachStories); }
    WatchScript &watch(TorvaneStore &store) { return attach(store, m_watch, &TorvaneStore::attachWatch); }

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
    ScriptedStories m_stories;
    ScriptedWatch m_watch;
};

} // namespace brevaro::test
