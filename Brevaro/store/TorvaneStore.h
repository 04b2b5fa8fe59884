#pragma once

#include "api/APIClient.h"
#include "api/KeychainStore.h"
#include "async/Clock.h"
#include "async/OneShotEvent.h"
#include "async/SingleFlight.h"
#include "async/TaskHandle.h"
#include "model/AccountRecords.h"
#include "model/BridgeRecords.h"
#include "model/CommunityRecords.h"
#include "model/ConnectorRecords.h"
#include "model/FitnessRecords.h"
#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "store/DataLoadToken.h"
#include "store/PublishedField.h"
#include "store/FeatureHooks.h"
#include "store/LeaderboardQuery.h"
#include "store/StoreStates.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

using LoadTokens = QSet<QUuid>;

// The phone app's one state store: what several screens share (session context, the user, the
// server data several screens read) and the operations on it. Created once by the app object; the
// screens' view-models read it, QML never does. Lives on the main thread for the whole run.
// Sign-out resets its user state in place (resetSessionState), never replaces it.
class TorvaneStore : public QObject
{
    Q_OBJECT

    // ---- published state, in declaration order --------------------------------------------------
    BREVARO_PUBLISHED(std::optional<TorvaneUser>, user, setUser)
    BREVARO_PUBLISHED_VALUE(bool, isDemoSession, setIsDemoSession)
    BREVARO_PUBLISHED_VALUE(bool, demoModeAvailable, setDemoModeAvailable)
    BREVARO_PUBLISHED(std::optional<PublicAuthConfig>, authConfig, setAuthConfig)
    BREVARO_PUBLISHED_VALUE(bool, isBusy, setIsBusy)
    BREVARO_PUBLISHED_VALUE(bool, blocksInterface, setBlocksInterface)
    BREVARO_PUBLISHED(LoadTokens, activeDataLoads, setActiveDataLoads)
    // The status line: besides the change signal, every write is announced, so a note that shows
    // what its own action wrote keeps a text equal to the one before.
public:
    QString status() const { return m_status; }
    void setStatus(QString value)
    {
        const bool changed = m_status != value;
        m_status = std::move(value);
        if (changed)
            Q_EMIT statusChanged();
        Q_EMIT statusWritten();
    }
Q_SIGNALS:
    void statusChanged();
    void statusWritten();

private:
    QString m_status;
    BREVARO_PUBLISHED(std::optional<QString>, errorMessage, setErrorMessage)
    BREVARO_PUBLISHED(std::optional<HealthSummary>, summary, setSummary)
    BREVARO_PUBLISHED(std::optional<FitnessOverview>, fitness, setFitness)
    BREVARO_PUBLISHED_LIST(MetricDefinition, definitions, setDefinitions)
    BREVARO_PUBLISHED_LIST(Measurement, measurements, setMeasurements)
    BREVARO_PUBLISHED_LIST(SleepNight, sleepNights, setSleepNights)
    BREVARO_PUBLISHED_LIST(Workout, workouts, setWorkouts)
    BREVARO_PUBLISHED_LIST(DataRoute, routes, setRoutes)
    BREVARO_PUBLISHED_LIST(ConnectorStatus, connectors, setConnectors)
    BREVARO_PUBLISHED_LIST(ConsentStatus, consents, setConsents)
    BREVARO_PUBLISHED(UserProfile, profile, setProfile)
    BREVARO_PUBLISHED_VALUE(bool, openAIReady, setOpenAIReady)
    BREVARO_PUBLISHED_VALUE(QString, openAIModel, setOpenAIModel)
    BREVARO_PUBLISHED(std::optional<CommunityOverview>, community, setCommunity)
    BREVARO_PUBLISHED(PushAuthorizationState, pushAuthorization, setPushAuthorization)
    BREVARO_PUBLISHED(std::optional<QString>, healthKitConnectionError, setHealthKitConnectionError)
    BREVARO_PUBLISHED_VALUE(QString, healthKitDeviceID, setHealthKitDeviceID)

public:
    using Operation = std::function<QCoro::Task<void>()>;

    // Settings keys the store itself reads or writes.
    static constexpr auto serverURLKey = "serverURL";
    static constexpr auto themeKey = "brevaro-theme";

    // `settings` null means the application's default settings (not owned otherwise); `keychain`
    // null means the system keychain.
    explicit TorvaneStore(QSettings *settings = nullptr, std::shared_ptr<KeychainBackend> keychain = nullptr,
                          QObject *parent = nullptr);
    ~TorvaneStore() override;

    // ---- the features built on the store (see FeatureHooks.h); null detaches -------------------
    void attachSession(SessionHooks *hooks) { m_session = hooks; }
    void attachHealthKit(HealthKitHooks *hooks) { m_healthKit = hooks; }
    void attachSleepAudio(SleepAudioHooks *hooks) { m_sleepAudio = hooks; }
    void attachCoach(CoachHooks *hooks) { m_coach = hooks; }
    void attachNutrition(NutritionHooks *hooks) { m_nutrition = hooks; }
    void attachCalendar(CalendarHooks *hooks) { m_calendar = hooks; }
    void attachCommunity(CommunityHooks *hooks) { m_communityHooks = hooks; }
    void attachStories(StoryHooks *hooks) { m_stories = hooks; }
    void attachWatch(WatchHooks *hooks) { m_watch = hooks; }
    // A feature that goes detaches itself; one attached in its place since stays.
    void detachSession(const SessionHooks *hooks) { detach(m_session, hooks); }
    void detachHealthKit(const HealthKitHooks *hooks) { detach(m_healthKit, hooks); }
    void detachSleepAudio(const SleepAudioHooks *hooks) { detach(m_sleepAudio, hooks); }
    void detachCoach(const CoachHooks *hooks) { detach(m_coach, hooks); }
    void detachNutrition(const NutritionHooks *hooks) { detach(m_nutrition, hooks); }
    void detachCalendar(const CalendarHooks *hooks) { detach(m_calendar, hooks); }
    void detachCommunity(const CommunityHooks *hooks) { detach(m_communityHooks, hooks); }
    void detachWatch(const WatchHooks *hooks) { detach(m_watch, hooks); }
    // What the store's own loaders ask; features are handed each other by the app object instead.
    SessionHooks *sessionHooks() const { return m_session; }
    HealthKitHooks *healthKitHooks() const { return m_healthKit; }
    SleepAudioHooks *sleepAudioHooks() const { return m_sleepAudio; }
    CoachHooks *coachHooks() const { return m_coach; }
    NutritionHooks *nutritionHooks() const { return m_nutrition; }
    CalendarHooks *calendarHooks() const { return m_calendar; }
    CommunityHooks *communityHooks() const { return m_communityHooks; }
    // The leaderboard the fitness overview's loads ask for; the default without the community.
    LeaderboardQuery leaderboardQuery() const { return m_communityHooks ? m_communityHooks->leaderboardQuery() : LeaderboardQuery{}; }

    // ---- session context: secrets stay in C++, never reach QML -----------------------------------
    const QString &accessToken() const { return m_accessToken; }
    // The origin the access token was issued for; empty without a token.
    const QString &accessTokenOrigin() const { return m_accessTokenOrigin; }
    void setAccessToken(QString token, QString origin);
    // The user the keychain holds a session for, known before the server confirmed it.
    const QString &sessionUserID() const { return m_sessionUserID; }
    void setSessionUserID(QString userID) { m_sessionUserID = std::move(userID); }
    // Drawn anew by every session reset; long work drops its result when it changed meanwhile.
    const QUuid &sessionGeneration() const { return m_sessionGeneration; }
    KeychainStore &keychain() { return m_keychain; }
    // The server is asked once per sign-in to pull from the user's sources.
    void setSourceRefreshAfterLogin(bool pending) { m_sourceRefreshAfterLogin = pending; }
    bool sourceRefreshAfterLogin() const { return m_sourceRefreshAfterLogin; }

    // ---- settings --------------------------------------------------------------------------------
    QString serverURL() const;
    void setServerURL(const QString &address);
    QSettings &settings() const { return *m_settings; }

    // ---- server address and clients -------------------------------------------------------------
    QString builtInServerAddress() const { return m_builtInServerAddress; }
    // Throws InvalidServerURLError for anything but the built-in server's origin.
    QUrl validatedServerURL(const QString &text) const;
    // A fresh client for the validated server address; the session token only for its origin.
    APIClient apiClient() const;

    // ---- action runner and errors ---------------------------------------------------------------
    // Runs one user action at a time with its status texts. True when the operation ran and
    // succeeded; false when refused (another action runs), cancelled or failed.
    QCoro::Task<bool> runAction(QString label, bool blocksInterface, Operation operation);
    // The one place errors reach the user. Cancellations are ignored; an expired session signs out.
    // Nothing is shown while the user's sign-out runs.
    void handleError(std::exception_ptr error);
    // The user's sign-out, from its request to the server until the session is gone: the server
    // refuses the ending session's requests from its first step on, and that refusal is the
    // user's own doing, not an expired session. Nested begins need as many ends.
    void beginUserSignOut() { ++m_userSignOuts; }
    void endUserSignOut() { --m_userSignOuts; }

    // ---- session reset --------------------------------------------------------------------------
    // Returns every user-bound field to its start value and ends the user's work; deletes nothing.
    void resetSessionState();
    // The reset (before its first suspension) plus the session's keychain items (through the
    // session attachment). Throws the first keychain failure; the store is reset in any case.
    QCoro::Task<void> signOutLocally();
    // The local sign-out of an expired session, run by handleError in `localSignOutTask`; a
    // keychain failure is shown in `errorMessage` and `status`.
    void startLocalSignOut();
    // Waits until the latest local sign-out has finished its keychain deletions.
    QCoro::Task<void> settleLocalSignOut();
    bool isSigningOut() const { return m_localSignOutTask.isRunning(); }

    // The validated server address without fall-back; throws InvalidServerURLError.
    QUrl configuredServerURL() const;

    // ---- data refresh ---------------------------------------------------------------------------
    // Single flight: joins a running refresh, else runs all loaders with a bound and a deadline.
    QCoro::Task<void> refreshData();
    bool isRefreshing() const { return m_dataRefresh.isRunning(); }
    // Refresh when signed in and idle; failures become a quiet status line.
    QCoro::Task<void> refreshDataIfIdle();
    // Refresh and report its error unless the session changed meanwhile.
    QCoro::Task<void> refreshDataTaskBody();
    // Pull-to-refresh: forgets a remembered failure of the bridge-token provisioning, so the
    // refresh's maintenance provisions again at once, and refreshes.
    QCoro::Task<void> retryBridgeProvisioning();
    // Asks the server to pull from the user's sources; its answer and failure do not matter.
    QCoro::Task<void> askServerToSync();
    // Reads the connectors or the fitness overview without publishing (for features that publish
    // the result themselves).
    QCoro::Task<std::vector<ConnectorStatus>> connectorsReloadOperation();
    QCoro::Task<FitnessOverview> fitnessReloadOperation();

    // Brings the account's side state up to date alongside a refresh (source pull after sign-in,
    // pending invitation, device list, push authorization, bridge token); at most one at a time.
    void startDataMaintenance();
    bool isDataMaintenanceRunning() const { return m_dataMaintenanceTask.isRunning(); }

    // ---- demo data and definitions --------------------------------------------------------------
    QCoro::Task<void> syncDemoData();
    std::optional<MetricDefinition> definition(const QString &key) const;

    // ---- on-demand loaders ----------------------------------------------------------------------
    // Publishes into `measurements`; failures go to handleError.
    QCoro::Task<void> loadMeasurements(QString metric, QString source);
    // `stop` aborts the request (a screen that goes away).
    QCoro::Task<std::vector<Measurement>> fetchMeasurements(QString metric, Timestamp from, Timestamp to,
                                                            bool carryForward, std::stop_token stop = {});
    // `stop` aborts the request (a screen that goes away, a load that a newer one replaced).
    QCoro::Task<MeasurementSeries> fetchMeasurementSeries(QString metric, Timestamp from, Timestamp to,
                                                          bool carryForward, std::stop_token stop = {});
    QCoro::Task<DailyTotals> fetchDashboardDaily(QString from);
    // The daily totals of a window, as the server client asks for them ("from", "to", "timezone").
    QCoro::Task<DailyTotals> fetchDashboardDaily(Timestamp from, Timestamp to);
    QCoro::Task<SleepNights> fetchSleepNights(QString from);
    QCoro::Task<void> updateDataRoute(DataRoute route);

    // ---- consents and preferences ---------------------------------------------------------------
    QCoro::Task<void> setConsent(ConsentStatus consent, bool accepted);
    QCoro::Task<void> savePreferences(UserPreferences preferences);

    // ---- hand-offs to later features ------------------------------------------------------------
    void configureAdventures();
    void publishWatchSnapshot();

    // ---- tuning (tests) -------------------------------------------------------------------------
    void setClock(Clock &clock) { m_clock = &clock; }
    Clock &clock() const { return *m_clock; }
    // Times the transfer stalls of the health sync's requests.
    void setTransferClock(Clock &clock) { m_transferClock = &clock; }
    Clock &transferClock() const { return *m_transferClock; }
    void setRefreshDeadline(std::chrono::milliseconds deadline) { m_refreshDeadline = deadline; }
    std::chrono::milliseconds refreshDeadline() const { return m_refreshDeadline; }
    static constexpr int refreshConcurrency = 6;

    // The id of the signed-in user, if any.
    std::optional<QString> currentUserID() const;
    // True when `generation` and `userID` are still the session's and user's.
    bool isCurrent(const QUuid &generation, const std::optional<QString> &userID) const;

Q_SIGNALS:
    void serverURLChanged();
    // A data load begins (the app shell shows its loading state).
    void dataReloadStarted();
    // A session reset, the one way a session ends for the features: each drops its tasks and state
    // of the ended session. Sent while the ended session's user is still set.
    void sessionEnded();

private:
    template <class Hooks>
    static void detach(Hooks *&attached, const Hooks *hooks)
    {
        if (attached == hooks)
            attached = nullptr;
    }
    QCoro::Task<void> reloadAllData(std::stop_token stop);
    static QCoro::Task<void> signOutReportingFailure(QPointer<TorvaneStore> self);

    // Set when the latest local sign-out's keychain deletions have ended (set from the start).
    OneShotEvent m_signOutDeletions;
    int m_userSignOuts = 0;

    std::unique_ptr<QSettings> m_ownedSettings;
    QSettings *m_settings = nullptr;
    QString m_builtInServerAddress;
    KeychainStore m_keychain;
    SessionHooks *m_session = nullptr;
    HealthKitHooks *m_healthKit = nullptr;
    SleepAudioHooks *m_sleepAudio = nullptr;
    CoachHooks *m_coach = nullptr;
    NutritionHooks *m_nutrition = nullptr;
    CalendarHooks *m_calendar = nullptr;
    CommunityHooks *m_communityHooks = nullptr;
    StoryHooks *m_stories = nullptr;
    WatchHooks *m_watch = nullptr;

    QString m_accessToken;
    QString m_accessTokenOrigin;
    QString m_sessionUserID;
    QUuid m_sessionGeneration = QUuid::createUuid();
    bool m_sourceRefreshAfterLogin = false;
    TaskHandle m_dataMaintenanceTask;
    TaskHandle m_localSignOutTask;
    // The latest on-demand measurement load; an older one's answer is dropped.
    QUuid m_measurementsLoadID;
    SingleFlight<void> m_dataRefresh;
    // The session the running maintenance works for.
    QUuid m_maintenanceGeneration;
    Clock *m_clock = &systemClock();
    Clock *m_transferClock = &systemClock();
    std::chrono::milliseconds m_refreshDeadline{30'000};
};

} // namespace brevaro
