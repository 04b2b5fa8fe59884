#pragma once

#include "api/APIClientError.h"
#include "api/APIExchange.h"
#include "api/IOSBridgeProvisioningError.h"
#include "api/RequestBodies.h"
#include "model/AccountRecords.h"
#include "model/BridgeRecords.h"
#include "model/CoachRecords.h"
#include "model/CommunityRecords.h"
#include "model/ConnectorRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/MobileLoginTransaction.h"
#include "model/NutritionRecords.h"
#include "model/PasskeyRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/StatusRecords.h"
#include "model/StoryRecords.h"
#include "model/Timestamp.h"
#include "model/TrainingRecords.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class Clock;
class ConnectionPool;

// The app's road to the server: a value made for each use. Every operation runs one pipeline,
// makeRequest -> send -> validate -> decode; an endpoint operation only supplies its data
// (method, path, query, body, answer type). An operation copies the client into its own frame,
// so a temporary client may go away while the operation runs. Operations run on the thread that
// awaits them (the main thread: answers are read on its event loop); large answers are decoded
// on a worker thread. Failures are thrown: APIClientError, NetworkError (no answer came back),
// TimedOutError (a stalled transfer), CancelledError (stopToken), json::EncodingError (a body
// that cannot be written; nothing is sent), and the renewal callback's own errors.
class APIClient
{
public:
    // Renews the session and returns the new access token; runs on the caller's (main) thread.
    using RefreshAccessToken = std::function<QCoro::Task<QString>()>;

    QUrl baseURL;
    QString token;
    QString deviceID;
    QString deviceName;
    RefreshAccessToken refreshAccessToken;

    // Sent as X-Brevaro-App-Build when not empty.
    QString appBuild = defaultAppBuild();
    // Cancels every request and wait of the operations of this value.
    std::stop_token stopToken;
    // Times the waits between attempts; null means the system clock. Not owned.
    Clock *clock = nullptr;
    // Times transfer stalls (a request's timeout); null means the system clock. Not owned.
    Clock *transferClock = nullptr;
    // Null means the calling thread's own pool. Not owned.
    ConnectionPool *connections = nullptr;
    // The largest answer of each family of requests; reading stops as soon as more arrives.
    AnswerLimits answerLimits;

    static QString defaultAppBuild();

    // ---- the pipeline -------------------------------------------------------------------------

    APIRequest makeRequest(const QString &path, const QueryItems &queryItems = {}) const;
    static QString trimLeadingSlash(const QString &text, int count);
    // Sends with retries of GET/HEAD on 502-504 and transient network failures, and at most one
    // session renewal and resend on a 401 that asks for it.
    QCoro::Task<APIResponse> send(APIRequest request, int maxAttempts) const;
    // The status when it is 2xx; every other outcome throws APIClientError with a German message.
    static int validate(const APIResponse &response);
    static QString statusMessage(int status);
    // One id as exactly one path segment: percent-encoded, "/" "?" "#" "%" included. Throws
    // APIClientError::invalidRequest for an id that cannot stay one literal segment.
    static QString pathSegment(const QString &id);
    // Decodes an answer; a mismatch becomes APIClientError::decoding with the endpoint label.
    template <class Answer>
    static Answer decode(QByteArrayView body, const QString &endpoint);

    // ---- generic reads and writes -------------------------------------------------------------

    template <class Element>
    QCoro::Task<std::vector<Element>> fetchArray(const QString &path, QueryItems queryItems = {}) const
    {
        return run<std::vector<Element>>(Endpoint::read(path, std::move(queryItems)));
    }
    template <class Body>
    QCoro::Task<void> sendJSON(const QString &path, const QByteArray &method, const Body &body) const
    {
        return run<void>(Endpoint::write(method, path), body);
    }
    template <class Body>
    QCoro::Task<APIStatus> postJSON(const QString &path, QueryItems queryItems, const Body &body) const
    {
        return run<APIStatus>(Endpoint::write("POST", path, std::move(queryItems), json::KeyStyle::asDeclared),
                              body);
    }
    QCoro::Task<void> sendWithoutBody(const QString &path, const QByteArray &method) const;

    // ---- sign-in and account ------------------------------------------------------------------

    QCoro::Task<AuthMeResponse> fetchMe() const;
    QCoro::Task<MobileExchangeResponse> startDemoSession() const;
    QCoro::Task<MobileExchangeResponse> loginWithApple(const AppleNativeLogin &login) const;
    QCoro::Task<MobileExchangeResponse> refreshAppleSession() const;
    QCoro::Task<MobileExchangeResponse> loginWithPassword(const QString &email, const QString &password) const;
    QCoro::Task<MagicLinkResponse> requestMagicLink(const QString &email,
                                                    const MobileLoginTransaction &transaction) const;
    QCoro::Task<PasskeyBeginEnvelope> beginPasskeyLogin() const;
    QCoro::Task<MobileExchangeResponse> finishPasskeyLogin(const QString &transactionID,
                                                           const PasskeyCredentialPayload &credential) const;
    QCoro::Task<PasskeyBeginEnvelope> beginPasskeyRegistration(const QString &label) const;

    // ---- health data, profile and community reads ---------------------------------------------

    QCoro::Task<HealthSummary> fetchSummary(const QString &timezone) const;
    QCoro::Task<SleepNights> fetchSleepNights(Timestamp from, Timestamp to, const QString &timezone) const;
    QCoro::Task<FitnessOverview> fetchFitness(const QString &period, const std::optional<QString> &groupID) const;
    QCoro::Task<std::vector<Workout>> fetchWorkouts() const;
    QCoro::Task<Workout> fetchWorkout(const QString &id) const;
    QCoro::Task<ProfileEnvelope> fetchProfile() const;
    QCoro::Task<CommunityOverview> fetchCommunity() const;

    // ---- groups, friends, challenges, password, preferences -----------------------------------

    QCoro::Task<GroupsEnvelope> fetchGroups() const;
    QCoro::Task<HealthGroup> createGroup(const QString &name) const;
    QCoro::Task<HealthGroup> joinGroup(const QString &code) const;
    QCoro::Task<HealthGroupDetail> fetchGroup(const QString &id) const;
    QCoro::Task<HealthGroup> renewJoinCode(const QString &groupID) const;
    QCoro::Task<void> leaveGroup(const QString &id) const;
    QCoro::Task<APIStatus> updatePassword(const QString &password) const;
    QCoro::Task<UserPreferences> updatePreferences(const UserPreferences &preferences) const;
    QCoro::Task<void> acceptFriend(const QString &id) const;
    QCoro::Task<void> removeFriend(const QString &id) const;
    QCoro::Task<void> joinChallenge(const QString &id) const;
    QCoro::Task<void> leaveChallenge(const QString &id) const;
    QCoro::Task<Challenge> createFriendChallenge(const FriendChallengeRequest &request) const;

    // ---- push device and administration -------------------------------------------------------

    QCoro::Task<PushDeviceRegistration> registerPushDevice(const QString &token, const QString &environment) const;
    QCoro::Task<AdminSettingsEnvelope> fetchAdminSettings() const;
    QCoro::Task<AppSettings> updateAdminSettings(const AppSettings &settings) const;
    QCoro::Task<QByteArray> downloadSleepAudio(const QString &id) const;
    QCoro::Task<QByteArray> downloadAdminSleepAudio(const QString &id) const;
    QCoro::Task<APIStatus> classifySleepAudioEvent(const QString &id, const QString &classification) const;
    QCoro::Task<void> updateUserRole(const QString &userID, const QString &role) const;
    QCoro::Task<APIStatus> resetSource(const QString &source) const;
    QCoro::Task<Challenge> createAdminChallenge(const Challenge &challenge) const;

    // ---- dashboard, routes, nutrition, training, calendar -------------------------------------

    QCoro::Task<DailyTotals> fetchDailyTotals(Timestamp from, Timestamp to, const QString &timezone) const;
    QCoro::Task<DataRoute> updateRoute(const DataRoute &route) const;
    QCoro::Task<std::vector<NutritionEntry>> fetchNutrition(int limit) const;
    QCoro::Task<std::vector<NutritionSummary>> fetchNutritionDaily(int days) const;
    QCoro::Task<NutritionEntry> addNutritionEntry(const NutritionEntry &entry) const;
    QCoro::Task<TrainingPlan> generateTrainingPlan(const TrainingPlanRequest &request) const;
    QCoro::Task<TrainingPlan> adjustTrainingPlan(const QString &id, const QString &message) const;
    QCoro::Task<APIStatus> endTrainingPlan(const QString &id) const;
    QCoro::Task<void> deleteTrainingPlan(const QString &id) const;
    QCoro::Task<TrainingCalendarSubscription> createTrainingCalendarSubscription() const;
    QCoro::Task<CalendarBusyStatus> fetchCalendarBusyStatus() const;
    QCoro::Task<APIStatus> uploadCalendarBusy(const CalendarBusySyncRequest &request) const;
    QCoro::Task<TrainingCheckin> addTrainingCheckin(const TrainingCheckin &checkin) const;

    // ---- coach, profile, sleep sounds ---------------------------------------------------------

    QCoro::Task<CoachRisk> fetchCoachRisk() const;
    QCoro::Task<CoachAlertAcknowledgement> acknowledgeCoachAlert(const QString &metric,
                                                                 const QString &remediation) const;
    QCoro::Task<std::optional<CoachAnalysis>> fetchLatestCoachAnalysis() const;
    QCoro::Task<std::optional<CoachJob>> fetchLatestCoachJob() const;
    QCoro::Task<CoachJob> startCoachAnalysis(const QString &question) const;
    QCoro::Task<UserProfile> updateProfile(const UserProfile &profile) const;
    QCoro::Task<APIStatus> uploadSleepAudioEvent(const SleepAudioEventUpload &event) const;
    QCoro::Task<NutritionTargetUpdate> recalculateNutritionTargets(const UserProfile &profile) const;

    // ---- devices, connectors, sync, HealthKit bridge ------------------------------------------

    // A 409 becomes IOSBridgeProvisioningError::deviceLimitReached.
    QCoro::Task<IOSBridgeTokenResponse> issueIOSBridgeToken() const;
    QCoro::Task<HealthKitDevices> fetchHealthKitDevices() const;
    QCoro::Task<HealthKitDevices> setHealthKitMasterDevice(const QString &deviceID) const;
    QCoro::Task<ConnectorAuthorization> authorizeConnector(const QString &name) const;
    QCoro::Task<APIStatus> connectGarmin(const GarminConnectCredentials &credentials) const;
    QCoro::Task<APIStatus> triggerSync(const QString &source) const;
    QCoro::Task<APIStatus> refreshSync() const;
    QCoro::Task<void> disconnectConnector(const QString &name) const;
    QCoro::Task<void> setConsent(const QString &kind, const QString &decision) const;
    QCoro::Task<APIStatus> loadDemoData() const;
    QCoro::Task<std::vector<ExportSample>> fetchBridgeQueue(int limit) const;
    QCoro::Task<std::vector<HealthKitDeletion>> fetchBridgeDeletions() const;
    // Uploads in pieces, one after another; the first failing piece ends the upload.
    QCoro::Task<APIStatus> importHealthKit(HealthKitImport upload) const;

    // ---- story adventures ---------------------------------------------------------------------

    QCoro::Task<StoryCatalog> fetchStoryCatalog() const;
    QCoro::Task<StoryMediaInfo> fetchStoryMediaInfo(const QString &mediaID) const;
    QCoro::Task<StoryJourney> startStoryJourney(const StoryStartRequest &request) const;
    QCoro::Task<StoryJourney> chooseStoryOption(const QString &journeyID, const StoryChoiceRequest &request) const;
    QCoro::Task<void> setStoryTeam(const QString &journeyID, const StoryTeamRequest &request) const;
    // Streams into a temporary file that the caller then owns; returns its path.
    QCoro::Task<QString> downloadStoryFile(const QString &id, bool certificate) const;


private:
    template <class Answer, class Body = NoBody>
    QCoro::Task<Answer> run(Endpoint endpoint, const Body &body = {}) const
    {
        return runOn<Answer, Body>(*this, std::move(endpoint), body);
    }
    template <class Answer, class Body>
    static QCoro::Task<Answer> runOn(APIClient self, Endpoint endpoint, Body body);
    // makeRequest, method, body, timeout, send, validate: the part every endpoint shares.
    static QCoro::Task<APIResponse> exchange(APIClient self, Endpoint endpoint, std::optional<QByteArray> body);
    static QCoro::Task<APIResponse> perform(APIClient self, APIRequest request, int maxAttempts);
    static QCoro::Task<APIResponse> sendOn(APIClient self, APIRequest request, int maxAttempts);
    static QCoro::Task<AuthMeResponse> fetchMeOn(APIClient self);
    static QCoro::Task<std::vector<Workout>> fetchWorkoutsOn(APIClient self);
    static QCoro::Task<IOSBridgeTokenResponse> issueIOSBridgeTokenOn(APIClient self);
    static QCoro::Task<APIStatus> importHealthKitOn(APIClient self, HealthKitImport upload);
    static QCoro::Task<QString> downloadStoryFileOn(APIClient self, EndpointPath path);
};

} // namespace brevaro
