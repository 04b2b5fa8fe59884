// Every kind of endpoint operation sends exactly the request it stands for: method, path, query
// in order, the fixed headers, and a JSON body with the expected keys.

#include "ClientOperation.h"
#include "api/APIClientRun.h"
#include "api/RequestBodies.h"
#include "async/Clock.h"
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
#include "model/TrainingRecords.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace brevaro::test {

namespace {

// Runs an operation for the shape of its request only: an answer that does not decode is fine.
template <class Call>
Operation op(Call call)
{
    // Returns a coroutine that awaits the wrapped call and throws away its result, so every
    // endpoint, whatever record it returns, fits the one Operation column. Only decoding errors
    // are swallowed. An invalid-request error, a transport error or any other kind is rethrown, so
    // a request that is refused or fails to send still fails the row.
    return [call](const APIClient &client) -> QCoro::Task<void> {
        try {
            co_await call(client);
        } catch (const APIClientError &error) {
            // Swallowing decoding errors is needed because the fake server answers most rows with
            // an empty object. Many result records cannot be built from an empty object, and that
            // failure says nothing about the request that was sent.
            if (error.kind() != APIClientError::Kind::decoding)
                throw;
        }
    };
}

// Marker list meaning "no body at all": no Content-Type header and empty bytes. Tests compare
// against it with ==, so a real key list matches it only if a body's single key were literally
// this text.
const QStringList noBody{QStringLiteral("<none>")};
// Marker list meaning "the body must be a JSON object, but its keys are not checked". Rows use it
// for whole records whose field lists are long.
const QStringList anyKeys{QStringLiteral("<any>")};

// Parses an ISO-8601 text with Qt::ISODate and converts the QDateTime into the client's Timestamp
// type, so rows can write instants as readable literals.
Timestamp at(const char *iso)
{
    return fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

} // namespace

// Qt Test object. Each private slot is a test, and each *_data slot fills the rows for the test of
// the same name. One FakeServer lives for the whole object, so recorded requests pile up across
// tests and rows. That is why tests count requests before acting, or look only at the last one.
class EndpointRequests : public QObject
{
    Q_OBJECT

    FakeServer m_server;

    // Builds a fresh client aimed at the fake server. Its token and device ID are the values the
    // fixed-header checks in sendsTheRequestOfEachOperation expect ("Bearer tok-1", "dev-1").
    APIClient client() const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        c.token = QStringLiteral("tok-1");
        c.deviceID = QStringLiteral("dev-1");
        // The name holds a non-ASCII letter and a space, so every request also exercises how the
        // device-name header is encoded; idsBecomeOneEncodedSegment checks the encoded form.
        c.deviceName = QStringLiteral("Büro iPad");
        return c;
    }

private Q_SLOTS:
    // QtTest runs this test once per row that the matching _data slot adds.
    void sendsTheRequestOfEachOperation_data();
    void sendsTheRequestOfEachOperation();
    void fixedHeadersFollowTheClientValue_data();
    void fixedHeadersFollowTheClientValue();
    void pathsJoinBelowTheBaseAddress_data();
    void pathsJoinBelowTheBaseAddress();
    void idsBecomeOneEncodedSegment_data();
    void idsBecomeOneEncodedSegment();
    void idsThatCannotBeASegmentAreRefusedUnsent_data();
    void idsThatCannotBeASegmentAreRefusedUnsent();
    // These last three tests have no data slot and run once each.
    void magicLinkCarriesTheTransactionChallenge();
    void bodiesThatCannotBeEncodedAreNotSent();
    void callerBuiltRequestsRunTheSamePipeline();
};

// One row per client operation: the call to make, plus the method, path, query text and sorted
// body keys it must send.
void EndpointRequests::sendsTheRequestOfEachOperation_data()
{
    // Column types must match exactly what newRow streams in, because QtTest checks them at run
    // time.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("bodyKeys");

    // Converts the C-string literals into the QByteArray and QString types the columns were
    // declared with. Streaming raw const char* into a QString or QByteArray column would make
    // QtTest reject the row.
    const auto row = [](const char *name, Operation operation, const char *method, const char *path,
                        const char *query, QStringList keys) {
        QTest::newRow(name) << operation << QByteArray(method) << QString::fromUtf8(path)
                            << QString::fromUtf8(query) << keys;
    };
    // An empty list means "a JSON body that is an empty object". This differs from noBody, which
    // means no body at all. For example, startDemoSession must send Content-Type and {}.
    const QStringList none;

    // Reads
    row("fetchMe", op([](auto &c) { return c.fetchMe(); }), "GET", "/auth/me", "", noBody);
    // The expected query is compared as one text, parameters in the order the client adds them.
    row("fetchSummary", op([](auto &c) { return c.fetchSummary(QStringLiteral("Europe/Berlin")); }), "GET",
        "/api/v1/summary", "timezone=Europe/Berlin", noBody);
    // The end instant carries .750 seconds, but the expected query has 22:59:59Z. Fractions are
    // cut off, not rounded up to 23:00:00Z.
    row("fetchSleepNights", op([](auto &c) {
            return c.fetchSleepNights(at("2024-03-01T23:00:00Z"), at("2024-03-08T22:59:59.750Z"),
                                      QStringLiteral("Europe/Berlin"));
        }),
        "GET", "/api/v1/sleep/nights", "from=2024-03-01T23:00:00Z&to=2024-03-08T22:59:59Z&timezone=Europe/Berlin",
        noBody);
    // std::nullopt leaves the group_id parameter out entirely.
    row("fetchFitness without group", op([](auto &c) { return c.fetchFitness(QStringLiteral("week"), std::nullopt); }),
        "GET", "/api/v1/fitness", "period=week", noBody);
    // An empty but present QString is still sent, as "group_id=" with no value. Absent and empty
    // stay distinct.
    row("fetchFitness with empty group", op([](auto &c) { return c.fetchFitness(QStringLiteral("week"), QString()); }),
        "GET", "/api/v1/fitness", "period=week&group_id=", noBody);
    row("fetchWorkout", op([](auto &c) { return c.fetchWorkout(QStringLiteral("w-1")); }), "GET",
        "/api/v1/workouts/w-1", "", noBody);
    row("fetchProfile", op([](auto &c) { return c.fetchProfile(); }), "GET", "/api/v1/profile", "", noBody);
    row("fetchCommunity", op([](auto &c) { return c.fetchCommunity(); }), "GET", "/api/v1/community", "", noBody);
    row("fetchGroups", op([](auto &c) { return c.fetchGroups(); }), "GET", "/api/v1/groups", "", noBody);
    row("fetchGroup", op([](auto &c) { return c.fetchGroup(QStringLiteral("g1")); }), "GET", "/api/v1/groups/g1", "",
        noBody);
    row("fetchAdminSettings", op([](auto &c) { return c.fetchAdminSettings(); }), "GET", "/api/v1/admin/settings", "",
        noBody);
    row("downloadSleepAudio", op([](auto &c) { return c.downloadSleepAudio(QStringLiteral("e1")); }), "GET",
        "/api/v1/sleep-audio/events/e1/audio", "", noBody);
    row("downloadAdminSleepAudio", op([](auto &c) { return c.downloadAdminSleepAudio(QStringLiteral("e1")); }), "GET",
        "/api/v1/admin/sleep-audio/events/e1/audio", "", noBody);
    row("fetchDailyTotals", op([](auto &c) {
            return c.fetchDailyTotals(at("2025-02-28T23:00:00Z"), at("2025-03-07T23:00:00Z"),
                                      QStringLiteral("Europe/Berlin"));
        }),
        "GET", "/api/v1/dashboard/daily", "from=2025-02-28T23:00:00Z&to=2025-03-07T23:00:00Z&timezone=Europe/Berlin",
        noBody);
    row("fetchNutrition", op([](auto &c) { return c.fetchNutrition(100); }), "GET", "/api/v1/nutrition", "limit=100",
        noBody);
    row("fetchCalendarBusyStatus", op([](auto &c) { return c.fetchCalendarBusyStatus(); }), "GET",
        "/api/v1/calendar/busy/status", "", noBody);
    row("fetchCoachRisk", op([](auto &c) { return c.fetchCoachRisk(); }), "GET", "/api/v1/coach/risk", "", noBody);
    row("fetchLatestCoachAnalysis", op([](auto &c) { return c.fetchLatestCoachAnalysis(); }), "GET",
        "/api/v1/coach/latest", "", noBody);
    row("fetchLatestCoachJob", op([](auto &c) { return c.fetchLatestCoachJob(); }), "GET", "/api/v1/coach/jobs/latest",
        "", noBody);
    row("fetchHealthKitDevices", op([](auto &c) { return c.fetchHealthKitDevices(); }), "GET",
        "/api/v1/healthkit/devices", "", noBody);
    row("fetchBridgeQueue", op([](auto &c) { return c.fetchBridgeQueue(500); }), "GET", "/api/v1/bridge/queue",
        "limit=500", noBody);
    row("fetchBridgeDeletions", op([](auto &c) { return c.fetchBridgeDeletions(); }), "GET",
        "/api/v1/bridge/deletions", "", noBody);
    // The template keyword is needed because c is a generic-lambda parameter, so fetchArray is a
    // dependent member template. The path is given without a leading slash and still arrives as
    // "/api/v1/definitions".
    row("fetchArray definitions", op([](auto &c) { return c.template fetchArray<MetricDefinition>(QStringLiteral("api/v1/definitions")); }),
        "GET", "/api/v1/definitions", "", noBody);
    // Query pairs keep their given order (limit, metric, carry_forward) rather than being sorted.
    row("fetchArray measurements",
        op([](auto &c) {
            return c.template fetchArray<Measurement>(
                QStringLiteral("api/v1/measurements"),
                {{QStringLiteral("limit"), QStringLiteral("5000")}, {QStringLiteral("metric"), QStringLiteral("heart_rate")},
                 {QStringLiteral("carry_forward"), QStringLiteral("true")}});
        }),
        "GET", "/api/v1/measurements", "limit=5000&metric=heart_rate&carry_forward=true", noBody);
    row("fetchStoryCatalog", op([](auto &c) { return c.fetchStoryCatalog(); }), "GET", "/api/v1/story-adventures", "",
        noBody);
    row("fetchStoryMediaInfo", op([](auto &c) { return c.fetchStoryMediaInfo(QStringLiteral("m_1")); }), "GET",
        "/api/v1/story-adventures/media/m_1/info", "", noBody);

    // Writes with a body
    row("startDemoSession", op([](auto &c) { return c.startDemoSession(); }), "POST", "/auth/demo", "", none);
    // Even a default-constructed login record sends all four keys, so empty fields are written
    // rather than left out. Expected key lists are written already sorted.
    row("loginWithApple", op([](auto &c) { return c.loginWithApple(AppleNativeLogin{}); }), "POST",
        "/auth/apple/native", "", {"authorization_code", "display_name", "identity_token", "nonce"});
    row("refreshAppleSession", op([](auto &c) { return c.refreshAppleSession(); }), "POST", "/auth/apple/refresh", "",
        none);
    row("loginWithPassword", op([](auto &c) { return c.loginWithPassword(QStringLiteral("a@b.de"), QStringLiteral("pw")); }),
        "POST", "/auth/password/login", "", {"client", "email", "password"});
    row("beginPasskeyLogin", op([](auto &c) { return c.beginPasskeyLogin(); }), "POST", "/auth/passkey/login/begin",
        "", none);
    // The transaction ID goes into the query, followed by a fixed client=ios. The credential
    // record becomes the body.
    row("finishPasskeyLogin", op([](auto &c) { return c.finishPasskeyLogin(QStringLiteral("abc"), PasskeyCredentialPayload{}); }),
        "POST", "/auth/passkey/login/finish", "transaction_id=abc&client=ios",
        {"clientExtensionResults", "id", "rawId", "response", "type"});
    row("beginPasskeyRegistration", op([](auto &c) { return c.beginPasskeyRegistration(QStringLiteral("Handy")); }),
        "POST", "/api/v1/passkeys/register/begin", "", {"label"});
    // postJSON takes a path, a list of query pairs and a body record. Here the query holds
    // transaction_id, and the body has the same five credential keys as the login finish.
    row("postJSON passkey finish",
        op([](auto &c) {
            return c.postJSON(QStringLiteral("api/v1/passkeys/register/finish"),
                              {{QStringLiteral("transaction_id"), QStringLiteral("t1")}}, PasskeyCredentialPayload{});
        }),
        "POST", "/api/v1/passkeys/register/finish", "transaction_id=t1",
        {"clientExtensionResults", "id", "rawId", "response", "type"});
    // From here on, every row expects a Content-Type of JSON and an object body.
    row("createGroup", op([](auto &c) { return c.createGroup(QStringLiteral("Lauftreff")); }), "POST",
        "/api/v1/groups", "", {"name"});
    row("joinGroup", op([](auto &c) { return c.joinGroup(QStringLiteral("ABC123")); }), "POST", "/api/v1/groups/join",
        "", {"join_code"});
    row("renewJoinCode", op([](auto &c) { return c.renewJoinCode(QStringLiteral("g1")); }), "POST",
        "/api/v1/groups/g1/join-code", "", none);
    row("updatePassword", op([](auto &c) { return c.updatePassword(QStringLiteral("neu")); }), "PUT",
        "/api/v1/account/password", "", {"password"});
    // Whole records are checked only for being JSON objects (anyKeys), not for their exact field
    // set.
    row("updatePreferences", op([](auto &c) { return c.updatePreferences(UserPreferences{}); }), "PUT",
        "/api/v1/preferences", "", anyKeys);
    row("createFriendChallenge", op([](auto &c) { return c.createFriendChallenge(FriendChallengeRequest{}); }), "POST",
        "/api/v1/challenges/friends", "", anyKeys);
    // sendJSON takes the HTTP method as text and sends the given record as the body.
    row("sendJSON friend invite",
        op([](auto &c) { return c.sendJSON(QStringLiteral("api/v1/friends"), "POST", FriendInvite{QStringLiteral("kim")}); }),
        "POST", "/api/v1/friends", "", {"alias"});
    row("sendJSON bridge ack",
        op([](auto &c) { return c.sendJSON(QStringLiteral("api/v1/bridge/ack"), "POST", AckRequest{}); }), "POST",
        "/api/v1/bridge/ack", "", {"error", "ids", "success"});
    row("registerPushDevice", op([](auto &c) { return c.registerPushDevice(QStringLiteral("ab12"), QStringLiteral("production")); }),
        "POST", "/api/v1/push/devices", "", {"environment", "token"});
    row("updateAdminSettings", op([](auto &c) { return c.updateAdminSettings(AppSettings{}); }), "PUT",
        "/api/v1/admin/settings", "", anyKeys);
    row("classifySleepAudioEvent", op([](auto &c) { return c.classifySleepAudioEvent(QStringLiteral("e1"), QStringLiteral("snoring")); }),
        "PUT", "/api/v1/admin/sleep-audio/events/e1/classification", "", {"classification"});
    // An empty role is still sent as a "role" key, not dropped.
    row("updateUserRole", op([](auto &c) { return c.updateUserRole(QStringLiteral("u1"), QString()); }), "PUT",
        "/api/v1/admin/users/u1/role", "", {"role"});
    row("resetSource", op([](auto &c) { return c.resetSource(QStringLiteral("garmin")); }), "POST",
        "/api/v1/admin/source-reset", "", {"source"});
    row("createAdminChallenge", op([](auto &c) { return c.createAdminChallenge(Challenge{}); }), "POST",
        "/api/v1/admin/challenges", "", anyKeys);
    // The path segment comes from the route's metric field, so setting metric to "steps" yields
    // /api/v1/routes/steps.
    row("updateRoute", op([](auto &c) { DataRoute r; r.metric = QStringLiteral("steps"); return c.updateRoute(r); }),
        "PUT", "/api/v1/routes/steps", "", anyKeys);
    row("addNutritionEntry", op([](auto &c) { return c.addNutritionEntry(NutritionEntry{}); }), "POST",
        "/api/v1/nutrition", "", anyKeys);
    row("generateTrainingPlan", op([](auto &c) { return c.generateTrainingPlan(TrainingPlanRequest{}); }), "POST",
        "/api/v1/training-plans/generate", "", anyKeys);
    row("adjustTrainingPlan", op([](auto &c) { return c.adjustTrainingPlan(QStringLiteral("p1"), QStringLiteral("leichter")); }),
        "POST", "/api/v1/training-plans/p1/adjust", "", {"message"});
    // Operations in the "none" group send an empty object as the body, not a missing one.
    row("endTrainingPlan", op([](auto &c) { return c.endTrainingPlan(QStringLiteral("p1")); }), "POST",
        "/api/v1/training-plans/p1/end", "", none);
    row("createTrainingCalendarSubscription", op([](auto &c) { return c.createTrainingCalendarSubscription(); }),
        "POST", "/api/v1/training-calendar/subscription", "", none);
    row("uploadCalendarBusy", op([](auto &c) { return c.uploadCalendarBusy(CalendarBusySyncRequest{}); }), "PUT",
        "/api/v1/calendar/busy", "", anyKeys);
    row("addTrainingCheckin", op([](auto &c) { return c.addTrainingCheckin(TrainingCheckin{}); }), "POST",
        "/api/v1/training-checkins", "", anyKeys);
    row("acknowledgeCoachAlert", op([](auto &c) { return c.acknowledgeCoachAlert(QStringLiteral("hrv"), QStringLiteral("Ruhe")); }),
        "POST", "/api/v1/coach/risk/acknowledge", "", {"metric", "remediation_text"});
    row("startCoachAnalysis", op([](auto &c) { return c.startCoachAnalysis(QStringLiteral("Wie schlafe ich?")); }),
        "POST", "/api/v1/coach/analyze", "", {"question"});
    row("updateProfile", op([](auto &c) { return c.updateProfile(UserProfile{}); }), "PUT", "/api/v1/profile", "",
        anyKeys);
    row("uploadSleepAudioEvent", op([](auto &c) { return c.uploadSleepAudioEvent(SleepAudioEventUpload{}); }), "POST",
        "/api/v1/sleep-audio/events", "", anyKeys);
    row("recalculateNutritionTargets", op([](auto &c) { return c.recalculateNutritionTargets(UserProfile{}); }), "POST",
        "/api/v1/profile/nutrition-targets/recalculate", "", anyKeys);
    row("issueIOSBridgeToken", op([](auto &c) { return c.issueIOSBridgeToken(); }), "POST", "/api/v1/device-tokens/ios",
        "", none);
    row("setHealthKitMasterDevice", op([](auto &c) { return c.setHealthKitMasterDevice(QStringLiteral("hk-1")); }),
        "PUT", "/api/v1/healthkit/devices/master", "", {"device_id"});
    // The connector name becomes one path segment.
    row("authorizeConnector", op([](auto &c) { return c.authorizeConnector(QStringLiteral("withings")); }), "POST",
        "/api/v1/connectors/withings/authorization", "", none);
    row("connectGarmin", op([](auto &c) { return c.connectGarmin(GarminConnectCredentials{}); }), "POST",
        "/api/v1/connectors/garmin/connect", "", {"email", "mfa_code", "password"});
    row("triggerSync", op([](auto &c) { return c.triggerSync(QStringLiteral("garmin")); }), "POST",
        "/api/v1/sync/garmin", "", none);
    row("refreshSync", op([](auto &c) { return c.refreshSync(); }), "POST", "/api/v1/sync/refresh", "", none);
    row("setConsent", op([](auto &c) { return c.setConsent(QStringLiteral("research"), QStringLiteral("accepted")); }),
        "PUT", "/api/v1/consents/research", "", {"decision"});
    row("loadDemoData", op([](auto &c) { return c.loadDemoData(); }), "POST", "/api/v1/sync/demo", "", none);
    row("startStoryJourney", op([](auto &c) { return c.startStoryJourney(StoryStartRequest{}); }), "POST",
        "/api/v1/story-adventures/journeys", "", {"kind", "sharing_accepted", "story_id"});
    row("chooseStoryOption", op([](auto &c) { return c.chooseStoryOption(QStringLiteral("j1"), StoryChoiceRequest{}); }),
        "POST", "/api/v1/story-adventures/journeys/j1/choice", "", {"edge_id", "node_id", "request_id", "revision"});
    row("setStoryTeam", op([](auto &c) { return c.setStoryTeam(QStringLiteral("j1"), StoryTeamRequest{}); }), "POST",
        "/api/v1/story-adventures/journeys/j1/team", "", {"action", "sharing_accepted", "user_id"});

    // Without a body
    row("leaveGroup", op([](auto &c) { return c.leaveGroup(QStringLiteral("g1")); }), "DELETE",
        "/api/v1/groups/g1/membership", "", noBody);
    row("acceptFriend", op([](auto &c) { return c.acceptFriend(QStringLiteral("f1")); }), "POST",
        "/api/v1/friends/f1/accept", "", noBody);
    row("removeFriend", op([](auto &c) { return c.removeFriend(QStringLiteral("f1")); }), "DELETE",
        "/api/v1/friends/f1", "", noBody);
    row("joinChallenge", op([](auto &c) { return c.joinChallenge(QStringLiteral("c1")); }), "POST",
        "/api/v1/challenges/c1/join", "", noBody);
    row("leaveChallenge", op([](auto &c) { return c.leaveChallenge(QStringLiteral("c1")); }), "DELETE",
        "/api/v1/challenges/c1/join", "", noBody);
    row("deleteTrainingPlan", op([](auto &c) { return c.deleteTrainingPlan(QStringLiteral("p1")); }), "DELETE",
        "/api/v1/training-plans/p1", "", noBody);
    row("disconnectConnector", op([](auto &c) { return c.disconnectConnector(QStringLiteral("withings")); }), "DELETE",
        "/api/v1/connectors/withings", "", noBody);
    // sendWithoutBody is the generic form these operations share: a path and a method text, with
    // no body.
    row("sendWithoutBody sign-out", op([](auto &c) { return c.sendWithoutBody(QStringLiteral("auth/logout"), "POST"); }),
        "POST", "/auth/logout", "", noBody);
}

// Registers an answer of 200 with {} for the row's method and path, runs the operation, and
// expects exactly one new recorded request. It then checks that request's method, path, query,
// fixed headers and body against the row.
void EndpointRequests::sendsTheRequestOfEachOperation()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QStringList, bodyKeys);

    m_server.on(method, path, FakeAnswer::json(200, "{}"));
    // The server keeps requests from earlier rows, so the check is on growth by one, not on the
    // total count.
    const std::size_t before = m_server.requests().size();
    awaitTask(operation(client()));

    // Exactly one more request: an operation that retried or sent nothing would fail here.
    QCOMPARE(m_server.requests().size(), before + 1);
    const auto &request = m_server.requests().back();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
    // These three values come from client(): Accept is fixed, the bearer text comes from the
    // token, and the device ID header is sent as is.
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(request.header("X-Brevaro-Device-ID"), QByteArray("dev-1"));

    // For bodiless rows, the absence of Content-Type and of body bytes is the whole check.
    if (bodyKeys == noBody) {
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
        return;
    }
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    // QVERIFY2 prints the raw body when it is not a JSON object, which shows what was actually
    // sent.
    QVERIFY2(body.isObject(), request.body.constData());
    if (bodyKeys == anyKeys)
        return;
    // Sorting makes the comparison independent of key order; the expected lists in the rows are
    // written in sorted order.
    QStringList keys = body.object().keys();
    keys.sort();
    QCOMPARE(keys, bodyKeys);
}

// Each row sets the client's token, device ID, device name and build number, then lists what each
// header must look like, or "<absent>" when the header must not be sent at all.
void EndpointRequests::fixedHeadersFollowTheClientValue_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("deviceID");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("appBuild");
    // Expected values; "<absent>" means the header is not sent.
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("deviceIDHeader");
    QTest::addColumn<QByteArray>("deviceNameHeader");
    QTest::addColumn<QByteArray>("appBuildHeader");

    const QByteArray absent("<absent>");
    // The device name header carries the percent-encoded UTF-8 form: the umlaut becomes two
    // escaped bytes and the space becomes %20.
    QTest::newRow("signed in, named device") << "t" << "d1" << "Büro iPad" << "42" << QByteArray("Bearer t")
                                             << QByteArray("d1") << QByteArray("B%C3%BCro%20iPad") << QByteArray("42");
    // An empty token drops the Authorization header entirely instead of sending a bare "Bearer ".
    QTest::newRow("no token") << "" << "d1" << "x" << "42" << absent << QByteArray("d1") << QByteArray("x")
                              << QByteArray("42");
    // Blanks are not trimmed: a token of two blanks gives "Bearer " plus those two, three blanks
    // after the word.
    QTest::newRow("token of blanks") << "  " << "d1" << "x" << "42" << QByteArray("Bearer   ") << QByteArray("d1")
                                     << QByteArray("x") << QByteArray("42");
    // Without a device ID, the name header is left out too, even though a name is set.
    QTest::newRow("no device id hides the name") << "t" << "" << "Büro" << "42" << QByteArray("Bearer t") << absent
                                                 << absent << QByteArray("42");
    // With a device ID, an empty name is still sent, as a header with an empty value.
    QTest::newRow("empty device name still sent") << "t" << "d1" << "" << "42" << QByteArray("Bearer t")
                                                  << QByteArray("d1") << QByteArray("") << QByteArray("42");
    // An empty build number leaves its header out.
    QTest::newRow("no build number") << "t" << "d1" << "x" << "" << QByteArray("Bearer t") << QByteArray("d1")
                                     << QByteArray("x") << absent;
}

void EndpointRequests::fixedHeadersFollowTheClientValue()
{
    QFETCH(QString, token);
    QFETCH(QString, deviceID);
    QFETCH(QString, deviceName);
    QFETCH(QString, appBuild);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, deviceIDHeader);
    QFETCH(QByteArray, deviceNameHeader);
    QFETCH(QByteArray, appBuildHeader);

    // Starts from the usual client and then overrides all four fields the row varies.
    APIClient c = client();
    c.token = token;
    c.deviceID = deviceID;
    c.deviceName = deviceName;
    c.appBuild = appBuild;
    m_server.on("GET", QStringLiteral("/api/v1/profile"), FakeAnswer::json(200, "{}"));
    // Wrapped in op so that decoding {} as a profile cannot fail the test; only the request's
    // headers matter here.
    awaitTask(op([](const APIClient &cl) { return cl.fetchProfile(); })(c));

    // Values as built (HTTP itself drops the blanks at the end of a header value), presence as sent.
    const APIRequest built = c.makeRequest(QStringLiteral("api/v1/profile"));
    const auto &request = m_server.requests().back();
    // Compares presence between the sent request and the built one. When both agree, it reports
    // the built value; the trailing blanks of "Bearer   " survive only in the built request. Any
    // disagreement returns a marker that no expected value equals.
    const auto seen = [&](const QByteArray &name) {
        if (request.hasHeader(name) != built.hasHeader(name))
            return QByteArray("<sent differs from built>");
        return request.hasHeader(name) ? built.header(name) : QByteArray("<absent>");
    };
    QCOMPARE(seen("Authorization"), authorization);
    QCOMPARE(seen("X-Brevaro-Device-ID"), deviceIDHeader);
    QCOMPARE(seen("X-Brevaro-Device-Name"), deviceNameHeader);
    QCOMPARE(seen("X-Brevaro-App-Build"), appBuildHeader);
    QCOMPARE(seen("Accept"), QByteArray("application/json"));
}

// Each row joins a base address and a path and gives the fully encoded URL that makeRequest must
// produce.
void EndpointRequests::pathsJoinBelowTheBaseAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");

    QTest::newRow("plain") << "https://h.example" << "api/v1/summary" << "https://h.example/api/v1/summary";
    // Exactly one leading slash is dropped before joining, so "/api" and "api" give the same URL.
    QTest::newRow("one leading slash dropped") << "https://h.example" << "/api/v1/summary"
                                               << "https://h.example/api/v1/summary";
    // Only one slash is removed: "//api" keeps its second slash and yields a double slash after
    // the host.
    QTest::newRow("second leading slash kept") << "https://h.example" << "//api" << "https://h.example//api";
    // A path in the base address is kept, and the request path is joined below it rather than
    // replacing it.
    QTest::newRow("base with a path") << "https://h.example/torvane" << "auth/me" << "https://h.example/torvane/auth/me";
    // A trailing slash on the base is not doubled when joining.
    QTest::newRow("base with a trailing slash") << "https://h.example/torvane/" << "auth/me"
                                                << "https://h.example/torvane/auth/me";
    // A question mark in the path is encoded as %3F, so it stays part of the path and never starts
    // a query.
    QTest::newRow("question mark stays in the path") << "https://h.example" << "a?b" << "https://h.example/a%3Fb";
    // A trailing slash on the path is kept as given.
    QTest::newRow("trailing slash kept") << "https://h.example" << "api/" << "https://h.example/api/";
}

// Besides the row's URL, this test checks one query built from explicit pairs, which is the same
// for every row.
void EndpointRequests::pathsJoinBelowTheBaseAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    APIClient c;
    c.baseURL = QUrl(base);
    QCOMPARE(QString::fromLatin1(c.makeRequest(path).url().toEncoded()), url);
    // The value "1 2+3&=" is escaped so none of its characters act as separators: space %20, plus
    // %2B, ampersand %26 and equals %3D. A std::nullopt value yields a bare "flag" with no "=",
    // unlike an empty string, which gives "name=".
    QCOMPARE(c.makeRequest(path, {{QStringLiteral("a"), QStringLiteral("1 2+3&=")}, {QStringLiteral("flag"), std::nullopt}})
                 .url()
                 .query(QUrl::FullyEncoded),
             QStringLiteral("a=1%202%2B3%26%3D&flag"));
}

// Each row gives an ID and the encoded path that the client reports as the endpoint of its
// decoding error.
void EndpointRequests::idsBecomeOneEncodedSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");

    // Letters, digits and the characters "-", "_" and "." pass through unencoded.
    QTest::newRow("plain") << "ab-C_9.x" << "api/v1/groups/ab-C_9.x";
    QTest::newRow("space") << "ab c" << "api/v1/groups/ab%20c";
    QTest::newRow("query and fragment") << "a b?c#d" << "api/v1/groups/a%20b%3Fc%23d";
    // A slash inside the ID is encoded as %2F, so the ID stays one segment instead of adding a
    // path level.
    QTest::newRow("slash stays in the segment") << "a/b" << "api/v1/groups/a%2Fb";
    // The percent sign itself is escaped as %25, so an ID can't smuggle in an escape sequence.
    QTest::newRow("percent") << "50%" << "api/v1/groups/50%25";
    QTest::newRow("semicolon") << "a;b" << "api/v1/groups/a%3Bb";
    QTest::newRow("umlaut") << "Bär" << "api/v1/groups/B%C3%A4r";
    // Dots inside a longer ID are allowed; only IDs that are exactly "." or ".." are refused, in
    // the next test.
    QTest::newRow("dots inside") << "..a" << "api/v1/groups/..a";
}

// The server answers the group route with a JSON array, so decoding it as a group must fail. The
// error's endpoint then shows the path as built, with its encoding.
void EndpointRequests::idsBecomeOneEncodedSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, label);
    // The decoding label is the built path; the server sees the same segment decoded.
    m_server.on("GET", QStringLiteral("/api/v1/groups/") + id, FakeAnswer::json(200, "[]"));
    try {
        awaitTask(client().fetchGroup(id));
        // Reached only if a group came back from "[]". QFAIL ends the test at this point.
        QFAIL("a list is no group");
    } catch (const APIClientError &error) {
        QCOMPARE(error.kind(), APIClientError::Kind::decoding);
        QCOMPARE(error.endpoint(), label);
    }
    QCOMPARE(m_server.requests().back().path, QStringLiteral("/api/v1/groups/") + id);
    // The encoded device-name header is checked again on this unrelated request: it is added on
    // every call, not only on some.
    QCOMPARE(m_server.requests().back().header("X-Brevaro-Device-Name"), QByteArray("B%C3%BCro%20iPad"));
}

// IDs that can't stand as one path segment: the empty string, "." and "..". Calls whose task has a
// result are wrapped in a coroutine that awaits them, so they fit Operation's void task; the
// others are returned directly.
void EndpointRequests::idsThatCannotBeASegmentAreRefusedUnsent_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("empty group id") << Operation([](const APIClient &c) { return c.leaveGroup(QString()); });
    QTest::newRow("dot") << Operation([](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchGroup(QStringLiteral(".")); });
    QTest::newRow("dot dot") << Operation([](const APIClient &c) -> QCoro::Task<void> {
        co_await c.fetchWorkout(QStringLiteral(".."));
    });
    QTest::newRow("story media") << Operation([](const APIClient &c) -> QCoro::Task<void> {
        co_await c.downloadStoryFile(QStringLiteral(".."), false);
    });
    QTest::newRow("role") << Operation([](const APIClient &c) { return c.updateUserRole(QStringLiteral("."), QStringLiteral("admin")); });
}

// The refusal must come before anything is sent. The error kind is invalidRequest with a non-empty
// description, and the request count is unchanged.
void EndpointRequests::idsThatCannotBeASegmentAreRefusedUnsent()
{
    QFETCH(Operation, operation);
    const std::size_t before = m_server.requests().size();
    try {
        awaitTask(operation(client()));
        QFAIL("the id was accepted");
    } catch (const APIClientError &error) {
        QCOMPARE(error.kind(), APIClientError::Kind::invalidRequest);
        QVERIFY(!error.description().isEmpty());
    }
    QCOMPARE(m_server.requests().size(), before);
}

void EndpointRequests::magicLinkCarriesTheTransactionChallenge()
{
    // Fills the transaction fields that the magic-link body draws on.
    MobileLoginTransaction transaction;
    transaction.state = QStringLiteral("S-1");
    // The S256 example of RFC 7636, appendix B.
    transaction.codeVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    transaction.callbackMode = QStringLiteral("custom");
    // codeChallenge is derived from codeVerifier by the S256 method. Checking it against the
    // published example pins the derivation before the body is inspected.
    QCOMPARE(transaction.codeChallenge(), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    m_server.on("POST", QStringLiteral("/auth/magic-link/request"),
                FakeAnswer::json(200, R"({"status":"sent","detail":"Link verschickt"})"));
    // The answer is decoded for real here; status must come back from the JSON the fake server
    // returns.
    const MagicLinkResponse answer = awaitTask(client().requestMagicLink(QStringLiteral("a@b.de"), transaction));
    QCOMPARE(answer.status, QStringLiteral("sent"));

    const QJsonObject body = QJsonDocument::fromJson(m_server.requests().back().body).object();
    // Exactly six keys, so no further field, the verifier among them, can slip into the body.
    QCOMPARE(body.size(), 6);
    QCOMPARE(body.value(u"email").toString(), QStringLiteral("a@b.de"));
    QCOMPARE(body.value(u"client").toString(), QStringLiteral("ios"));
    QCOMPARE(body.value(u"mobile_state").toString(), QStringLiteral("S-1"));
    QCOMPARE(body.value(u"code_challenge").toString(), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    QCOMPARE(body.value(u"code_challenge_method").toString(), QStringLiteral("S256"));
    QCOMPARE(body.value(u"callback_mode").toString(), QStringLiteral("custom"));
    // The verifier must never leave the device; only its challenge is sent. The check looks for a
    // prefix of the verifier anywhere in the raw body bytes.
    QVERIFY(!m_server.requests().back().body.contains("dBjftJeZ4CVP"));
}

// A NaN can't be written as JSON, so encoding throws json::EncodingError before any request goes
// out. The request count proves nothing was sent.
void EndpointRequests::bodiesThatCannotBeEncodedAreNotSent()
{
    NutritionEntry entry;
    entry.caloriesKcal = std::numeric_limits<double>::quiet_NaN();
    const std::size_t before = m_server.requests().size();
    QVERIFY_THROWS_EXCEPTION(json::EncodingError, awaitTask(client().addNutritionEntry(entry)));
    QCOMPARE(m_server.requests().size(), before);
}

// The sign-in flow builds the code exchange itself from the pipeline's public steps.
void EndpointRequests::callerBuiltRequestsRunTheSamePipeline()
{
    // Builds the request by hand with the same steps the operations use: makeRequest, setJSONBody,
    // send, validate and decode.
    m_server.on("POST", QStringLiteral("/auth/mobile/exchange"), FakeAnswer::json(200, "{}"));
    const APIClient c = client();
    // makeRequest supplies the URL and the fixed headers from the client; setJSONBody then sets
    // the method, the body and the JSON Content-Type checked below.
    APIRequest request = c.makeRequest(QStringLiteral("auth/mobile/exchange"));
    request.setJSONBody("POST", json::encode(MobileCodeRequest{QStringLiteral("c1"), QStringLiteral("s1"), QStringLiteral("v1")}));
    const APIResponse response = awaitTask(c.send(request, 3));
    // validate hands back the status, which is 200 for this answer.
    QCOMPARE(APIClient::validate(response), 200);
    try {
        // Decoding {} into an exchange response must fail. The endpoint label passed here is the
        // one the error reports, and its detail text begins with "Feld ".
        APIClient::decode<MobileExchangeResponse>(response.body, QStringLiteral("auth/mobile/exchange"));
        QFAIL("an empty object is no session");
    } catch (const APIClientError &error) {
        QCOMPARE(error.endpoint(), QStringLiteral("auth/mobile/exchange"));
        QVERIFY2(error.detail().startsWith(u"Feld "), qPrintable(error.detail()));
    }
    const auto &sent = m_server.requests().back();
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    // The encoded request record carries exactly these three keys, compared after sorting.
    QStringList keys = QJsonDocument::fromJson(sent.body).object().keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"code", "code_verifier", "state"}));
}

// Entry point that runs this test object without a GUI application.
BREVARO_TEST_GUILESS_MAIN(EndpointRequests)

} // namespace brevaro::test

#include "tst_apiendpoints.moc"
