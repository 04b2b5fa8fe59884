#pragma once

#include "api/APIClient.h"
#include "api/IOSBridgeProvisioner.h"
#include "api/KeychainStore.h"
#include "async/Clock.h"
#include "async/OneShotEvent.h"
#include "async/SingleFlight.h"
#include "async/TaskHandle.h"
#include "model/AccountRecords.h"
#include "model/BridgeRecords.h"
#include "model/CoachRecords.h"
#include "model/CommunityRecords.h"
#include "model/ConnectorRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/TrainingRecords.h"
#include "store/PublishedField.h"
#include "store/StoreAttachments.h"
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

struct SessionServices;

// A prepared provider sign-in: where the browser goes, the pending login, and the https callback.
struct WebLogin
{
    QUrl authorizeURL;
    MobileLoginTransaction transaction;
    QUrl callbackURL;
};

using GroupDetailMap = std::map<QString, HealthGroupDetail>;
using GroupErrorMap = std::map<QString, QString>;
using LoadTokens = QSet<QUuid>;

// The phone app's one state store: everything the screens show, and every operation they start.
// Created once in main() and handed to QML; lives on the main thread for the whole run.
// Sign-out resets its user state in place (resetSessionState), never replaces it.
class TorvaneStore : public QObject
{
    Q_OBJECT

    // ---- published state, in declaration order --------------------------------------------------
    BREVARO_PUBLISHED(std::optional<QString>, sleepAudioPlaybackLoadingID, setSleepAudioPlaybackLoadingID)
    BREVARO_PUBLISHED_VALUE(bool, sleepAudioPlaylistPlaying, setSleepAudioPlaylistPlaying)
    BREVARO_PUBLISHED(std::vector<SleepAudioEvent>, sleepAudioEvents, setSleepAudioEvents)
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY serverURLChanged)
    BREVARO_PUBLISHED_VALUE(QString, accessToken, setAccessToken)
    BREVARO_PUBLISHED_VALUE(QString, bridgeToken, setBridgeToken)
    BREVARO_PUBLISHED(std::optional<TorvaneUser>, user, setUser)
    BREVARO_PUBLISHED_VALUE(bool, isDemoSession, setIsDemoSession)
    BREVARO_PUBLISHED_VALUE(bool, demoModeAvailable, setDemoModeAvailable)
    BREVARO_PUBLISHED(std::optional<PublicAuthConfig>, authConfig, setAuthConfig)
    BREVARO_PUBLISHED_VALUE(bool, isBusy, setIsBusy)
    BREVARO_PUBLISHED_VALUE(bool, blocksInterface, setBlocksInterface)
    BREVARO_PUBLISHED(LoadTokens, activeDataLoads, setActiveDataLoads)
    BREVARO_PUBLISHED_VALUE(bool, healthKitSyncRunning, setHealthKitSyncRunning)
    BREVARO_PUBLISHED_VALUE(QString, status, setStatus)
    BREVARO_PUBLISHED(std::optional<QString>, errorMessage, setErrorMessage)
    BREVARO_PUBLISHED_VALUE(QString, healthSyncNotice, setHealthSyncNotice)
    BREVARO_PUBLISHED(std::optional<HealthSummary>, summary, setSummary)
    BREVARO_PUBLISHED(std::optional<FitnessOverview>, fitness, setFitness)
    BREVARO_PUBLISHED_VALUE(QString, leaderboardPeriod, setLeaderboardPeriod)
    BREVARO_PUBLISHED(std::optional<QString>, leaderboardGroupID, setLeaderboardGroupID)
    BREVARO_PUBLISHED(std::vector<MetricDefinition>, definitions, setDefinitions)
    BREVARO_PUBLISHED(std::vector<Measurement>, measurements, setMeasurements)
    BREVARO_PUBLISHED(std::vector<SleepNight>, sleepNights, setSleepNights)
    BREVARO_PUBLISHED(std::vector<Workout>, workouts, setWorkouts)
    BREVARO_PUBLISHED(std::vector<DataRoute>, routes, setRoutes)
    BREVARO_PUBLISHED(std::vector<ConnectorStatus>, connectors, setConnectors)
    BREVARO_PUBLISHED(std::vector<ConsentStatus>, consents, setConsents)
    BREVARO_PUBLISHED(UserProfile, profile, setProfile)
    BREVARO_PUBLISHED_VALUE(bool, openAIReady, setOpenAIReady)
    BREVARO_PUBLISHED_VALUE(QString, openAIModel, setOpenAIModel)
    BREVARO_PUBLISHED_VALUE(QString, nutritionTargetBasis, setNutritionTargetBasis)
    BREVARO_PUBLISHED(std::vector<NutritionEntry>, nutritionEntries, setNutritionEntries)
    BREVARO_PUBLISHED(std::vector<NutritionSummary>, nutritionDaily, setNutritionDaily)
    BREVARO_PUBLISHED(std::vector<TrainingPlan>, trainingPlans, setTrainingPlans)
    BREVARO_PUBLISHED(std::vector<TrainingCheckin>, trainingCheckins, setTrainingCheckins)
    BREVARO_PUBLISHED(std::optional<CalendarBusyStatus>, calendarBusyStatus, setCalendarBusyStatus)
    BREVARO_PUBLISHED(CalendarAccessState, calendarAccess, setCalendarAccess)
    BREVARO_PUBLISHED(std::optional<CoachAnalysis>, coachAnalysis, setCoachAnalysis)
    BREVARO_PUBLISHED(std::optional<CoachRisk>, coachRisk, setCoachRisk)
    BREVARO_PUBLISHED(std::optional<CoachJob>, coachJob, setCoachJob)
    BREVARO_PUBLISHED(std::optional<CommunityOverview>, community, setCommunity)
    BREVARO_PUBLISHED(std::optional<GroupsEnvelope>, groups, setGroups)
    BREVARO_PUBLISHED(GroupDetailMap, groupDetails, setGroupDetails)
    BREVARO_PUBLISHED(QSet<QString>, groupDetailLoadingIDs, setGroupDetailLoadingIDs)
    BREVARO_PUBLISHED(GroupErrorMap, groupDetailErrors, setGroupDetailErrors)
    BREVARO_PUBLISHED(PushAuthorizationState, pushAuthorization, setPushAuthorization)
    BREVARO_PUBLISHED(std::optional<AdminSettingsEnvelope>, adminSettings, setAdminSettings)
    BREVARO_PUBLISHED(std::vector<TorvaneUser>, adminUsers, setAdminUsers)
    BREVARO_PUBLISHED(std::vector<SleepAudioEvent>, adminSleepAudioEvents, setAdminSleepAudioEvents)
    BREVARO_PUBLISHED_VALUE(int, lastHealthKitCount, setLastHealthKitCount)
    BREVARO_PUBLISHED(std::optional<QString>, healthKitConnectionError, setHealthKitConnectionError)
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
    BREVARO_PUBLISHED_VALUE(QString, healthKitDeviceID, setHealthKitDeviceID)

public:
    using Operation = std::function<QCoro::Task<void>()>;

    // Settings keys the store itself reads or writes.
    static constexpr auto serverURLKey = "serverURL";
    static constexpr auto themeKey = "brevaro-theme";
    static constexpr auto leaderboardPeriodKey = "brevaro-leaderboard-period";

    // Keychain accounts of the session token and its user; each ends in "|" and the server origin.
    static constexpr auto sessionTokenAccount = "ios-api-session";
    static constexpr auto sessionUserAccount = "ios-api-session-user";

    // `settings` null means the application's default settings (not owned otherwise); `keychain`
    // null means the system keychain.
    explicit TorvaneStore(QSettings *settings = nullptr, std::shared_ptr<KeychainBackend> keychain = nullptr,
                          QObject *parent = nullptr);
    ~TorvaneStore() override;

    // ---- plain state: not observed ---------------------------------------------------------------
    // Sleep-sound clip playback, owned by the sleep feature.
    QPointer<QObject> sleepAudioPlayer;
    std::optional<QString> sleepAudioPlayerEventID;
    TaskHandle sleepAudioPlaylistTask;
    // Set by the app shell; called when a data load begins.
    std::function<void()> dataReloadStarted;
    TaskHandle dataMaintenanceTask;
    CoachWarningFilter coachWarningFilter;
    QUuid coachRefreshID = QUuid::createUuid();
    bool remoteNotificationRegistrationRequested = false;
    bool pushRegistrationFeedbackRequested = false;
    TaskHandle healthKitAuthorizationWatchdog;
    bool foregroundRefreshRunning = false;
    TaskHandle healthKitContinuationTask;
    TaskHandle healthKitStatusResetTask;
    bool healthKitContinuationSuppressed = false;
    bool healthKitRecentPriorityCompleted = false;
    TaskHandle observedHealthKitSyncTask;
    TaskHandle coachJobPollingTask;
    bool healthKitSettingsReviewPending = false;
    bool healthKitAuthorizationNeedsFullBackfill = false;
    // Set by the app shell; schedules the HealthKit history background task.
    std::function<void()> scheduleHealthKitHistoryBackgroundWork;
    bool sourceRefreshAfterLogin = false;
    QString accessTokenOrigin;
    QString sessionUserID;
    // Drawn anew by every session reset; long work drops its result when it changed meanwhile.
    QUuid sessionGeneration = QUuid::createUuid();
    bool healthKitFullResyncRequired = false;

    // Owned collaborators, never replaced.
    KeychainStore keychain;
    IOSBridgeProvisioner bridgeProvisioner;

    // Second half of the start: the session and device identifier from the keychain. Never fails;
    // the first failure met is shown in `errorMessage`. Awaited by the app's start-up before the
    // session check.
    QCoro::Task<void> restoreStoredSession();

    // The collaborators of later features, each filled by its own feature.
    StoreAttachments &attachments() { return m_attachments; }
    const StoreAttachments &attachments() const { return m_attachments; }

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
    void handleError(std::exception_ptr error);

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
    TaskHandle localSignOutTask;

    // ---- session, sign-in and account (defined in session/) --------------------------------------
    // The platform services the sign-ins use; set once by the session's installer.
    std::shared_ptr<SessionServices> sessionServices;
    // Installs a sign-in result: resets the user state, stores the token and the session user and
    // restores the user's bridge token of this device.
    QCoro::Task<void> applySession(MobileExchangeResponse response);
    QCoro::Task<void> persistSessionUser(QString userID);
    QCoro::Task<void> restoreBridgeToken(QString userID);
    // The start-up session check; reports its own failures.
    QCoro::Task<void> bootstrapSession();
    // Quiet restore for background work; true when a signed-in, non-demo user is present.
    QCoro::Task<bool> restoreSessionForBackground();
    // The user's sign-out: tells the server (best effort), then signs out locally.
    QCoro::Task<void> logout();
    // A new session token from the bridge token, for the API client's renewal callback.
    QCoro::Task<QString> renewAccessToken();
    QCoro::Task<void> provisionBridgeTokenIfNeeded();
    QCoro::Task<void> issueBridgeToken(QUuid generation, TorvaneUser user, std::stop_token stop);
    QString bridgeTokenKey(const QString &userID) const;
    // Makes sure `healthKitDeviceID` is set.
    QCoro::Task<void> currentHealthKitDeviceID();
    // The validated server address without fall-back; throws InvalidServerURLError.
    QUrl configuredServerURL() const;
    QCoro::Task<void> signInWithPassword(QString email, QString password);
    QCoro::Task<void> registerWithPassword(QString email, QString password, QString displayName);
    QCoro::Task<void> signInWithDemo();
    QCoro::Task<void> changePassword(QString password);
    // Web sign-in with PKCE and the magic link.
    QCoro::Task<void> signInWithMicrosoft();
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithProvider(QString provider);
    QCoro::Task<void> requestMagicLink(QString email);
    // A login callback from outside (custom scheme or the server's callback link).
    QCoro::Task<void> handleMobileLoginCallback(QUrl callbackURL);
    QCoro::Task<WebLogin> prepareWebLogin(QString provider);
    // A new pending login, already stored in the keychain.
    QCoro::Task<MobileLoginTransaction> startMobileLoginTransaction(QString callbackMode);
    QCoro::Task<void> exchangeMobileLoginCode(QUrl callbackURL, MobileLoginTransaction transaction);
    QCoro::Task<MobileLoginTransaction> loadPendingMobileLogin();
    // Sign in with Apple through the system sheet; passkey sign-in and adding a passkey.
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> signInWithPasskey();
    QCoro::Task<void> registerPasskey();
    // Push messages: permission, one device registration per session, the token upload.
    bool pushConsentAccepted() const;
    bool pushAvailableOnServer() const;
    QCoro::Task<void> enablePushNotifications();
    QCoro::Task<void> refreshPushAuthorization(bool registerIfPossible);
    void requestRemoteNotificationRegistration();
    QCoro::Task<void> registerPushDevice(QString token);
    void openNotificationSettings();
    // An invitation link from outside; reports its own failures.
    QCoro::Task<void> handleGroupInvitationURL(QUrl link);
    // True when a stored invitation was used for a successful join.
    QCoro::Task<bool> joinPendingGroupInvitation();

    // ---- data refresh ---------------------------------------------------------------------------
    // Single flight: joins a running refresh, else runs all loaders with a bound and a deadline.
    QCoro::Task<void> refreshData();
    bool isRefreshing() const { return m_dataRefresh.isRunning(); }
    // Refresh when signed in and idle; failures become a quiet status line.
    QCoro::Task<void> refreshDataIfIdle();
    // Refresh and report its error unless the session changed meanwhile.
    QCoro::Task<void> refreshDataTaskBody();
    // The app-refresh background task and the watch's refresh request: restore the session, bring
    // HealthKit and the calendar up to date, sync until a pending full re-import is done, refresh.
    // False without a usable (non-demo) session or when `stop` was requested.
    QCoro::Task<bool> performBackgroundRefresh(std::stop_token stop = {});
    // Every activation of the scene: re-check HealthKit, ask the server to sync, refresh the data.
    QCoro::Task<void> foregroundRefresh();
    // Reads the connectors or the fitness overview without publishing (for features that publish
    // the result themselves).
    QCoro::Task<std::vector<ConnectorStatus>> connectorsReloadOperation();
    QCoro::Task<FitnessOverview> fitnessReloadOperation();

    // Brings the account's side state up to date alongside a refresh (source pull after sign-in,
    // pending invitation, device list, push authorization, bridge token); at most one at a time.
    void startDataMaintenance();

    // ---- demo data and definitions --------------------------------------------------------------
    QCoro::Task<void> syncDemoData();
    std::optional<MetricDefinition> definition(const QString &key) const;

    // ---- on-demand loaders ----------------------------------------------------------------------
    // Publishes into `measurements`; failures go to handleError.
    QCoro::Task<void> loadMeasurements(QString metric, QString source);
    QCoro::Task<std::vector<Measurement>> fetchMeasurements(QString metric, Timestamp from, Timestamp to,
                                                            bool carryForward);
    QCoro::Task<MeasurementSeries> fetchMeasurementSeries(QString metric, Timestamp from, Timestamp to,
                                                          bool carryForward);
    QCoro::Task<DailyTotals> fetchDashboardDaily(QString from);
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
    void setRefreshDeadline(std::chrono::milliseconds deadline) { m_refreshDeadline = deadline; }
    std::chrono::milliseconds refreshDeadline() const { return m_refreshDeadline; }
    static constexpr int refreshConcurrency = 6;

    // The id of the signed-in user, if any.
    std::optional<QString> currentUserID() const;
    // True when `generation` and `userID` are still the session's and user's.
    bool isCurrent(const QUuid &generation, const std::optional<QString> &userID) const;

    // A token in `activeDataLoads` for as long as the guard lives.
    class LoadToken;

Q_SIGNALS:
    void serverURLChanged();

private:
    QCoro::Task<void> reloadAllData(std::stop_token stop);
    static QCoro::Task<void> signOutReportingFailure(QPointer<TorvaneStore> self);

    // Set when the latest local sign-out's keychain deletions have ended (set from the start).
    OneShotEvent m_signOutDeletions;

    std::unique_ptr<QSettings> m_ownedSettings;
    QSettings *m_settings = nullptr;
    QString m_builtInServerAddress;
    StoreAttachments m_attachments;
    SingleFlight<void> m_dataRefresh;
    // The session the running maintenance works for.
    QUuid m_maintenanceGeneration;
    Clock *m_clock = &systemClock();
    std::chrono::milliseconds m_refreshDeadline{30'000};
};

// Adds a token to `activeDataLoads` and removes it again when destroyed, whatever the outcome.
class TorvaneStore::LoadToken
{
public:
    explicit LoadToken(TorvaneStore &store);
    ~LoadToken();
    LoadToken(const LoadToken &) = delete;
    LoadToken &operator=(const LoadToken &) = delete;

private:
    QPointer<TorvaneStore> m_store;
    QUuid m_token;
};

} // namespace brevaro
