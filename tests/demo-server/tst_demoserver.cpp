// The demo server speaks what the app's client sends and decodes: sign-in, the data refresh,
// the HealthKit bridge, failures as JSON, and its state file.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "api/APIClientRun.h"
#include "api/InMemoryKeychain.h"
#include "api/RequestBodies.h"
#include "model/Iso8601.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>

#include <sqlite3.h>

#include <sys/resource.h>

#include <csignal>

namespace brevaro::demo {
using brevaro::test::awaitTask;

namespace {

// The server's clock in every test. With the one-hour session lifetime, a session issued at this
// moment expires at 2026-03-02T09:00:00Z, and "now" in every date range is this instant.
const Timestamp fixedNow = *parseIso8601(std::string_view("2026-03-02T08:00:00Z"));
// The seeded account the tests sign in with; the password row of signIn_data shows it has the
// admin role.
const QString demoEmail = QStringLiteral("demo@brevaro.example");
const QString demoPassword = QStringLiteral("test-passwort");
// A second seeded account. It signs in only with the password set in the options, and has the user
// role.
const QString memberEmail = QStringLiteral("nutzer@brevaro.example");
const QString memberPassword = QStringLiteral("mitglied-passwort");

// Options for every server in this file: both passwords, the fixed clock and a one-hour session
// lifetime. Only the state-file tests pass a path.
DemoOptions testOptions(QString stateFile = {})
{
    DemoOptions options;
    options.password = demoPassword;
    options.memberPassword = memberPassword;
    options.now = fixedNow;
    // One hour, so that moving the clock two hours ahead in expiredSessionIsRenewed expires every
    // session issued at fixedNow.
    options.sessionLifetime = std::chrono::hours(1);
    options.stateFile = std::move(stateFile);
    return options;
}

// A demo server on a port the system picked.
struct Running
{
    // The backend is built first and the server over it. This follows the declaration order of the
    // two members below, not the order written here.
    explicit Running(DemoOptions options) : backend(std::move(options)), server(backend)
    {
        // listenOnLoopback gives 0 when no port was bound, and qFatal then ends the whole test
        // program.
        if (server.listenOnLoopback() == 0)
            qFatal("the demo server could not listen on 127.0.0.1");
    }

    // A client on the server's address, with an optional token and device id; every client gets
    // the same device name.
    APIClient client(QString token = {}, QString deviceID = {}) const
    {
        APIClient c;
        c.baseURL = server.baseUrl();
        c.token = std::move(token);
        c.deviceID = std::move(deviceID);
        c.deviceName = QStringLiteral("Lenas iPhone");
        return c;
    }

    // Throws through awaitTask if the password is refused, which fails the calling test.
    QString signIn() const { return awaitTask(client().loginWithPassword(demoEmail, demoPassword)).accessToken; }

    // A signed-in device with its bridge token: {session client, bridge client}.
    std::pair<APIClient, APIClient> device(const QString &deviceID = QStringLiteral("iphone-1")) const
    {
        // A session for the given device id; the next call requests that device's bridge token.
        const APIClient session = client(signIn(), deviceID);
        const QString bridgeToken = awaitTask(session.issueIOSBridgeToken()).iosBridgeToken;
        // The bridge client carries the bridge token in place of the session token, with the same
        // device id, and the bridge endpoints are called through it.
        return {session, client(bridgeToken, deviceID)};
    }

    // Declared before server, so it is built before the server that refers to it and destroyed
    // after it.
    DemoBackend backend;
    DemoHttpServer server;
};

// The app's renewal: a new session for the device's bridge token.
APIClient::RefreshAccessToken renewingWith(APIClient bridge, int *count = nullptr)
{
    // Builds the callback an APIClient calls for a new access token. Each call counts itself when
    // a counter is given, then asks for a new session through the captured copy of the bridge
    // client.
    return [bridge, count]() -> QCoro::Task<QString> {
        if (count)
            ++*count;
        const MobileExchangeResponse renewed = co_await bridge.refreshAppleSession();
        co_return renewed.accessToken;
    };
}

// Runs the task and returns the HTTP status of the APIClientError it throws, or 0 when it
// succeeds. Any other exception passes through to the test.
template <class T>
int failureStatus(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const APIClientError &error) {
        return error.status();
    }
    return 0;
}

// Builds one upload sample. The unit is "category" for sleep stages and "count" otherwise, and
// every sample gets the same healthkit_type metadata whatever its metric.
HealthKitMeasurement sample(const QString &metric, double value, const char *start, const char *end,
                            const QString &sourceID, QString text = {})
{
    HealthKitMeasurement m;
    m.metric = metric;
    m.value = value;
    m.textValue = std::move(text);
    m.unit = metric == u"sleep_stage" ? QStringLiteral("category") : QStringLiteral("count");
    m.startAt = *parseIso8601(std::string_view(start));
    m.endAt = *parseIso8601(std::string_view(end));
    m.sourceID = sourceID;
    m.metadata = {{QStringLiteral("healthkit_type"), QStringLiteral("HKQuantityTypeIdentifierStepCount")}};
    return m;
}

// The upload several tests send: two step samples, two sleep stages and one walk, with the full
// resync marked complete. The stages run 23:10 to 00:40 (90 minutes) and 00:40 to 01:20 (40
// minutes), the 130 minutes the nightly session is expected to hold. The step samples A1 at 09:00
// and A2 at 10:00 give the newest-first order checked later.
HealthKitImport upload()
{
    HealthKitImport body;
    body.measurements = {
        sample(QStringLiteral("steps"), 1234, "2026-03-01T09:00:00Z", "2026-03-01T09:30:00Z", QStringLiteral("A1")),
        sample(QStringLiteral("steps"), 456, "2026-03-01T10:00:00Z", "2026-03-01T10:10:00Z", QStringLiteral("A2")),
        sample(QStringLiteral("sleep_stage"), 4, "2026-03-01T23:10:00Z", "2026-03-02T00:40:00Z", QStringLiteral("S1"),
               QStringLiteral("deep")),
        sample(QStringLiteral("sleep_stage"), 5, "2026-03-02T00:40:00Z", "2026-03-02T01:20:00Z", QStringLiteral("S2"),
               QStringLiteral("rem")),
    };
    HealthKitWorkout walk;
    walk.sourceID = QStringLiteral("W1");
    walk.name = QStringLiteral("Spaziergang");
    walk.activityType = QStringLiteral("walking");
    walk.startAt = *parseIso8601(std::string_view("2026-03-01T15:00:00Z"));
    // Thirty minutes, matching the 1800 elapsed seconds below.
    walk.endAt = walk.startAt + std::chrono::minutes(30);
    walk.elapsedSeconds = 1800;
    walk.distanceMeters = 2500;
    // Three track points at the start and 10 and 20 minutes later, each 0.001 degrees further
    // north.
    for (int i = 0; i < 3; ++i) {
        HealthKitWorkoutTrackPoint point;
        point.recordedAt = walk.startAt + std::chrono::minutes(10 * i);
        point.latitude = 48.1 + 0.001 * i;
        point.longitude = 11.5;
        walk.track.push_back(point);
    }
    body.workouts = {walk};
    // Sent as true and read back as the Apple Health connector's historyComplete.
    body.fullResyncComplete = true;
    return body;
}

// Reads only the step measurements from the Apple Health source, so seeded steps from other
// sources are not counted.
std::vector<Measurement> appleSteps(const APIClient &session)
{
    return awaitTask(session.fetchArray<Measurement>(
        QStringLiteral("api/v1/measurements"),
        {{QStringLiteral("metric"), QStringLiteral("steps")}, {QStringLiteral("source"), QStringLiteral("apple_health")}}));
}

} // namespace

class DemoServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row signs in by password or as a demo. It gives the expected status (0 for success) and
    // the role the session check should report.
    void signIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("memberPasswordSet");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role");
        QTest::newRow("password") << "password" << demoEmail << demoPassword << true << 0 << "admin";
        // An upper-case e-mail is accepted, and the session's e-mail comes back in lower case.
        QTest::newRow("password, e-mail in capitals") << "password" << demoEmail.toUpper() << demoPassword << true << 0
                                                      << "admin";
        QTest::newRow("wrong password") << "password" << demoEmail << "falsch" << true << 401 << "";
        // The demo row has no e-mail or password; its session belongs to the demo account with the
        // user role.
        QTest::newRow("demo") << "demo" << QString() << QString() << true << 0 << "user";
        QTest::newRow("second account") << "password" << memberEmail << memberPassword << true << 0 << "user";
        QTest::newRow("second account, demo's password") << "password" << memberEmail << demoPassword << true << 401
                                                         << "";
        // No password of its own: no built-in one, the account stays closed.
        QTest::newRow("second account without a password") << "password" << memberEmail << QString() << false << 401
                                                           << "";
    }

    void signIn()
    {
        QFETCH(QString, way);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, memberPasswordSet);
        QFETCH(int, status);
        QFETCH(QString, role);
        DemoOptions options = testOptions();
        // Without a member password, the second account has no password at all, as the last row
        // checks.
        if (!memberPasswordSet)
            options.memberPassword.clear();
        const Running demo(std::move(options));
        const APIClient client = demo.client();
        // Returns a new task on each call, so the failure path and the success path each send
        // their own request.
        auto attempt = [&]() -> QCoro::Task<MobileExchangeResponse> {
            if (way == u"demo")
                return client.startDemoSession();
            return client.loginWithPassword(email, password);
        };
        // Failing rows check only the status; their role column is empty and not used.
        if (status != 0) {
            QCOMPARE(failureStatus(attempt()), status);
            return;
        }
        const MobileExchangeResponse session = awaitTask(attempt());
        QCOMPARE(session.user.email, email.isEmpty() ? demoEmail : email.toLower());
        // fixedNow plus the one-hour lifetime from testOptions.
        QCOMPARE(session.expiresAt, fixedNow + std::chrono::hours(1));
        const AuthMeResponse me = awaitTask(demo.client(session.accessToken).fetchMe());
        QVERIFY(me.authenticated);
        QCOMPARE(me.user->id, session.user.id);
        QCOMPARE(me.user->role, std::optional<QString>(role));
        // demoSession is true only for sessions started through startDemoSession.
        QCOMPARE(me.demoSession, std::optional<bool>(way == u"demo"));
    }

    // The administration answers only an administrator; the second account's bridge token
    // renews a session of its own, never the administrator's.
    void administrationNeedsTheAdminRole()
    {
        const Running demo(testOptions());
        const APIClient admin = demo.client(demo.signIn());
        // The administration's user list answers the administrator with all 34 seeded accounts.
        QCOMPARE(awaitTask(admin.fetchArray<TorvaneUser>(QStringLiteral("api/v1/admin/users"))).size(), std::size_t(34));

        const MobileExchangeResponse session = awaitTask(demo.client().loginWithPassword(memberEmail, memberPassword));
        const APIClient member = demo.client(session.accessToken, QStringLiteral("iphone-2"));
        // The member is refused with 403, not 401: it is signed in but lacks the role.
        QCOMPARE(failureStatus(member.fetchArray<TorvaneUser>(QStringLiteral("api/v1/admin/users"))), 403);
        QCOMPARE(failureStatus(member.fetchAdminSettings()), 403);

        const QString bridgeToken = awaitTask(member.issueIOSBridgeToken()).iosBridgeToken;
        const MobileExchangeResponse renewed
            = awaitTask(demo.client(bridgeToken, QStringLiteral("iphone-2")).refreshAppleSession());
        // The renewed session belongs to the member whose session issued the bridge token.
        QCOMPARE(renewed.user.id, session.user.id);
        // A renewal does not raise the role; the renewed session is still refused by the
        // administration.
        QCOMPARE(failureStatus(demo.client(renewed.accessToken).fetchAdminSettings()), 403);
    }

    // A challenge the administration creates is one of the community's challenges from then on,
    // for the administrator and for every other account.
    void adminChallengeJoinsTheCommunity()
    {
        const Running demo(testOptions());
        const APIClient admin = demo.client(demo.signIn());
        Challenge challenge;
        challenge.title = QStringLiteral("Frühjahrsputz");
        challenge.description = QStringLiteral("Zehn Stunden Bewegung im April.");
        challenge.metric = QStringLiteral("training_minutes");
        challenge.target = 600;
        challenge.unit = QStringLiteral("Min.");
        challenge.startsAt = fixedNow;
        challenge.endsAt = fixedNow + std::chrono::days(30);
        challenge.enabled = true;
        challenge.kind = QStringLiteral("global");
        // A non-empty id shows the server assigned one; the community listing is searched by it
        // below.
        const Challenge created = awaitTask(admin.createAdminChallenge(challenge));
        QVERIFY(!created.id.isEmpty());

        const MobileExchangeResponse member = awaitTask(demo.client().loginWithPassword(memberEmail, memberPassword));
        // Read once as the administrator and once as the member on another device; both must list
        // the challenge.
        for (const APIClient &reader : {admin, demo.client(member.accessToken, QStringLiteral("iphone-2"))}) {
            const CommunityOverview community = awaitTask(reader.fetchCommunity());
            const auto listed = std::find_if(community.challenges.begin(), community.challenges.end(),
                                             [&](const Challenge &c) { return c.id == created.id; });
            QVERIFY(listed != community.challenges.end());
            QCOMPARE(listed->title, challenge.title);
            QCOMPARE(listed->kind, QStringLiteral("global"));
            // The end time comes back exactly as sent.
            QCOMPARE(listed->endsAt, challenge.endsAt);
        }
    }

    // What the profile screen saves is kept and read back: the profile (its sleep-sound flags
    // too, as the app verifies), the preferences with the community overview, the recalculated
    // targets, a new password. A demo session keeps nothing; bad values are refused in German.
    void accountWritesReadBack()
    {
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        UserProfile profile = awaitTask(session.fetchProfile()).profile;
        profile.goal = QStringLiteral("10 km unter 50 Minuten");
        profile.heightCm = 182.3;
        profile.sleepAudioEnabled = true;
        profile.sleepAudioRecordingConsent = true;
        profile.sleepAudioRetainRecordings = true;
        // The update answers with the profile as stored, equal to the one sent, sleep-sound flags
        // included.
        QCOMPARE(awaitTask(session.updateProfile(profile)), profile);
        QCOMPARE(awaitTask(session.fetchProfile()).profile, profile);

        // The recalculated calorie target is written into the profile, while the goal set just
        // before stays unchanged.
        const NutritionTargetUpdate recalculated = awaitTask(session.recalculateNutritionTargets(profile));
        const UserProfile stored = awaitTask(session.fetchProfile()).profile;
        // caloriesKcal is converted to double to compare it with the profile's target field.
        QCOMPARE(stored.calorieTarget, double(recalculated.targets.caloriesKcal));
        QCOMPARE(stored.goal, profile.goal);

        const UserPreferences preferences{QStringLiteral("dark"), true, false};
        QCOMPARE(awaitTask(session.updatePreferences(preferences)), preferences);
        QCOMPARE(awaitTask(session.fetchCommunity()).preferences, preferences);
        // An unknown theme name is refused with 422.
        QCOMPARE(failureStatus(session.updatePreferences({QStringLiteral("lila"), false, false})), 422);

        UserProfile unknownLevel = profile;
        unknownLevel.trainingLevel = QStringLiteral("profi");
        QCOMPARE(failureStatus(session.updateProfile(unknownLevel)), 422);
        // The refused update leaves the stored training level as it was.
        QCOMPARE(awaitTask(session.fetchProfile()).profile.trainingLevel, profile.trainingLevel);

        // Twelve user-perceived characters, whatever their bytes.
        const QString twelveEmoji = u"👍🏽"_qs.repeated(12);
        // Eleven copies are 22 code points, 44 UTF-16 units and 88 UTF-8 bytes, well over twelve
        // of any of these, yet still refused: the length counts whole characters.
        QCOMPARE(failureStatus(session.updatePassword(u"👍🏽"_qs.repeated(11))), 422);
        awaitTask(session.updatePassword(twelveEmoji));
        // After the change, the old password no longer signs in.
        QCOMPARE(failureStatus(demo.client().loginWithPassword(demoEmail, demoPassword)), 401);
        QVERIFY(!awaitTask(demo.client().loginWithPassword(demoEmail, twelveEmoji)).accessToken.isEmpty());

        // A demo session can read, but gets 403 for each of the three writes below.
        const APIClient preview = demo.client(awaitTask(demo.client().startDemoSession()).accessToken);
        QCOMPARE(failureStatus(preview.updateProfile(profile)), 403);
        QCOMPARE(failureStatus(preview.updatePreferences(preferences)), 403);
        QCOMPARE(failureStatus(preview.updatePassword(QStringLiteral("neues-passwort-123"))), 403);
    }

    // Without a session the check still answers, with the sign-in options.
    void sessionCheckSignedOut()
    {
        const Running demo(testOptions());
        // Without a token, the session check still answers, unauthenticated and without a user.
        const AuthMeResponse me = awaitTask(demo.client().fetchMe());
        QVERIFY(!me.authenticated);
        QVERIFY(!me.user);
        QVERIFY(me.authConfig->passwordLoginEnabled);
        QVERIFY(me.authConfig->demoMode);
        // An unknown token is refused with 401 rather than treated as signed out.
        QCOMPARE(failureStatus(demo.client(QStringLiteral("ausgedacht")).fetchSummary(QStringLiteral("UTC"))), 401);
    }

    // Accepting the push consent in the app sets push up, as against a server with APNs: no
    // "not configured" error, and the device's token is taken.
    void pushOptInIsTaken()
    {
        const Running demo(testOptions());
        QTemporaryDir dir;
        // Points the app code built below at this server through the environment; the variable
        // stays set for the rest of the process.
        qputenv("BREVARO_SERVER_URL", demo.server.baseUrl().toString().toUtf8());
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // The store keeps its settings in the temporary folder and its secrets in an in-memory
        // keychain.
        TorvaneStore store(&settings, std::make_shared<InMemoryKeychain>());
        auto services = std::make_unique<SessionServices>();
        // The permission prompt's callback always answers yes.
        services->notificationPermissions = std::make_unique<NotificationPermissions>(
            settings, []() -> QCoro::Task<bool> { co_return true; });
        services->deviceTokens = std::make_unique<DeviceTokenSource>(settings);
        SessionManager session(store, std::move(services));
        // The session is bootstrapped before signing in, the order in which the session manager is
        // used.
        awaitTask(session.bootstrapSession());
        awaitTask(session.signInWithPassword(demoEmail, demoPassword));
        QVERIFY(store.user());

        // The push consent is taken straight from the backend's dataset, so it has the kind the
        // server itself uses.
        const auto &consents = demo.backend.dataset().consents;
        const auto push = std::find_if(consents.begin(), consents.end(),
                                       [](const ConsentStatus &c) { return c.kind == u"push_notifications"; });
        QVERIFY(push != consents.end());
        // Accepting this consent is what sets off the push set-up checked below.
        awaitTask(store.setConsent(*push, true));
        QVERIFY2(!store.errorMessage(), qPrintable(store.errorMessage().value_or(QString())));
        // qWaitFor keeps the event loop running until the German status text appears, and gives up
        // after its default of five seconds.
        QVERIFY(QTest::qWaitFor([&] { return store.status() == QStringLiteral("Push-Mitteilungen sind eingerichtet"); }));
        QVERIFY(!store.errorMessage());

        // The token hash comes back; an empty token is refused in German.
        const APIClient client = demo.client(demo.signIn());
        // A token of 64 'a' characters; the answer must carry the hex SHA-256 of its UTF-8 bytes.
        const QString token(64, u'a');
        QCOMPARE(awaitTask(client.registerPushDevice(token, QStringLiteral("production"))).tokenHash,
                 QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()));
        // An empty token is refused with 400.
        QCOMPARE(failureStatus(client.registerPushDevice(QString(), QStringLiteral("production"))), 400);
    }

    // The metric detail asks from the start of its first day to the start of the day after its
    // last; the overview asks up to now. Either way the answer holds exactly the days asked for.
    void dailyTotalsHoldTheAskedDays_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("lastDay");
        // A "to" at midnight of 11 February (+01:00) leaves that day out, so the last day is the
        // 10th.
        QTest::newRow("to at the start of a day") << QStringLiteral("2026-02-11T00:00:00+01:00") << QStringLiteral("2026-02-10");
        // A "to" in the afternoon of the 10th takes that day in, so the last day is again the
        // 10th.
        QTest::newRow("to within a day") << QStringLiteral("2026-02-10T15:00:00+01:00") << QStringLiteral("2026-02-10");
    }

    void dailyTotalsHoldTheAskedDays()
    {
        QFETCH(QString, to);
        QFETCH(QString, lastDay);
        const Running demo(testOptions());
        const APIClient c = demo.client(demo.signIn());
        // Midnight in Berlin on 1 February, so both rows cover 1 to 10 February.
        const Timestamp from = *parseIso8601(std::string_view("2026-02-01T00:00:00+01:00"));
        const DailyTotals totals = awaitTask(
            c.fetchDailyTotals(from, *parseIso8601(QStringView(to)), QStringLiteral("Europe/Berlin")));
        QStringList stepDays;
        for (const DailyTotalPoint &point : totals.points) {
            // ISO dates compare as strings in date order, so this keeps every point of any metric
            // within the days asked for.
            QVERIFY2(point.date >= u"2026-02-01" && point.date <= lastDay, qPrintable(point.metric + u' ' + point.date));
            if (point.metric == u"steps")
                stepDays.append(point.date);
        }
        // Ten days, 1 to 10 February, with one step total each.
        QCOMPARE(stepDays.size(), 10);
        QCOMPARE(stepDays.front(), QStringLiteral("2026-02-01"));
        QCOMPARE(stepDays.back(), lastDay);
    }

    // The reads of the app's data refresh all decode, with realistic amounts.
    void refreshReads()
    {
        const Running demo(testOptions());
        const APIClient c = demo.client(demo.signIn());
        const QString zone = QStringLiteral("Europe/Berlin");

        const HealthSummary summary = awaitTask(c.fetchSummary(zone));
        // More than 2000 seeded measurements, and a latest step value.
        QVERIFY(summary.measurementCount > 2000);
        QVERIFY(summary.latest.contains(QStringLiteral("steps")));
        // Six pending exports, the six entries the bridge queue holds in
        // queueAndDeletionsAreAcknowledged.
        QCOMPARE(summary.pendingExports, qint64(6));

        const SleepNights nights = awaitTask(c.fetchSleepNights(fixedNow - std::chrono::days(30), fixedNow, zone));
        // Thirty days back from now give between 27 and 31 nights.
        QVERIFY(nights.nights.size() >= 27 && nights.nights.size() <= 31);
        const SleepNight last = *SleepNight::latest(nights.nights);
        // The latest night carries the date of fixedNow's morning.
        QCOMPARE(last.date, QStringLiteral("2026-03-02"));
        // Its first session is the preferred one, with over 300 minutes of sleep and at least 8
        // stages.
        QVERIFY(last.sessions.front().preferred);
        QVERIFY(last.sessions.front().sleepMinutes > 300);
        QVERIFY(last.sessions.front().stages.size() >= 8);

        const DailyTotals totals = awaitTask(c.fetchDailyTotals(fixedNow - std::chrono::days(89), fixedNow, zone));
        const auto stepDays = std::count_if(totals.points.begin(), totals.points.end(),
                                            [](const DailyTotalPoint &p) { return p.metric == u"steps"; });
        // 89 days back to now, counted in Berlin days, give 88 to 90 days with a step total.
        QVERIFY(stepDays >= 88 && stepDays <= 90);

        // Exactly 1000 with limit=1000, so the seeded measurements outnumber the limit and the
        // limit cuts them.
        QCOMPARE(awaitTask(c.fetchArray<Measurement>(QStringLiteral("api/v1/measurements"),
                                                     {{QStringLiteral("limit"), QStringLiteral("1000")}})).size(),
                 std::size_t(1000));
        const std::vector<Workout> workouts = awaitTask(c.fetchWorkouts());
        QCOMPARE(workouts.size(), std::size_t(6));
        // The list leaves the track out; only the single-workout read carries it.
        QVERIFY(!workouts.front().track);
        // The list is ordered newest first.
        QVERIFY(workouts.front().startAt > workouts.back().startAt);
        const Workout detail = awaitTask(c.fetchWorkout(workouts.front().id));
        QVERIFY(detail.track && detail.track->size() >= 200);

        const ProfileEnvelope profile = awaitTask(c.fetchProfile());
        QCOMPARE(profile.user.email, demoEmail);
        QCOMPARE(profile.profile.userId, profile.user.id);
        const auto connectors = awaitTask(c.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors")));
        // The Apple Health connector is listed first, waiting for a device until a bridge uploads;
        // after an upload it reads "connected".
        QCOMPARE(connectors.front().name, QStringLiteral("apple_health"));
        QCOMPARE(connectors.front().state, QStringLiteral("waiting_for_device"));
        const auto consents = awaitTask(c.fetchArray<ConsentStatus>(QStringLiteral("api/v1/consents")));
        // At least one consent is still open for the user to decide.
        QVERIFY(std::any_of(consents.begin(), consents.end(), [](const ConsentStatus &s) { return s.isOpen(); }));
        QVERIFY(!awaitTask(c.fetchArray<MetricDefinition>(QStringLiteral("api/v1/definitions"))).empty());
        QVERIFY(!awaitTask(c.fetchArray<DataRoute>(QStringLiteral("api/v1/routes"))).empty());

        // After a sign-in the app asks the outside sources for fresh data.
        QCOMPARE(awaitTask(c.refreshSync()).status, QStringLiteral("ok"));

        // The screens of later rounds find well-formed, empty answers.
        const FitnessOverview fitness = awaitTask(c.fetchFitness(QStringLiteral("month"), std::nullopt));
        // The account weighs itself: its weight board is not empty while the overview shows a weight.
        QVERIFY(summary.latest.contains(QStringLiteral("body_mass")));
        // The weight_trend board among the additional ones has entries, and its top value is below
        // 10.
        const auto weight = std::find_if(fitness.additionalLeaderboards.begin(), fitness.additionalLeaderboards.end(),
                                         [](const FitnessLeaderboard &b) { return b.key == u"weight_trend"; });
        QVERIFY(weight != fitness.additionalLeaderboards.end());
        QVERIFY(!weight->entries.empty());
        QVERIFY(weight->entries.front().value < 10);
        // The remaining reads need only to succeed: awaitTask throws on any failure.
        awaitTask(c.fetchCommunity());
        awaitTask(c.fetchGroups());
        awaitTask(c.fetchNutrition(100));
        awaitTask(c.fetchNutritionDaily(14));
        awaitTask(c.fetchCalendarBusyStatus());
        awaitTask(c.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans")));
        awaitTask(c.fetchArray<TrainingCheckin>(QStringLiteral("api/v1/training-checkins")));
    }

    // The sleep page's sounds: counts and scores per night, last night's events and their clips.
    void sleepSounds()
    {
        const Running demo(testOptions());
        const APIClient c = demo.client(demo.signIn());
        const std::vector<Measurement> warnings = awaitTask(c.fetchArray<Measurement>(
            QStringLiteral("api/v1/measurements"), {{QStringLiteral("metric"), QStringLiteral("sleep_apnea_early_warning_score")},
                                                    {QStringLiteral("limit"), QStringLiteral("5000")}}));
        // Thirty warnings; the limit of 5000 is high enough not to cut them.
        QCOMPARE(warnings.size(), std::size_t(30));
        QVERIFY(warnings.front().metadata->contains(QStringLiteral("available_signals")));
        const auto events = awaitTask(c.fetchArray<SleepAudioEvent>(QStringLiteral("api/v1/sleep-audio/events")));
        // Four events: the first has a clip, the last has none.
        QCOMPARE(events.size(), std::size_t(4));
        const QByteArray clip = awaitTask(c.downloadSleepAudio(events.front().id));
        // A WAV file: "RIFF" at the start and "WAVE" at byte 8.
        QVERIFY(clip.startsWith("RIFF") && clip.mid(8, 4) == "WAVE");
        // A 44-byte WAV header plus 64000 bytes of audio data.
        QCOMPARE(clip.size(), 44 + 64000);
        // An event without a clip has nothing to download.
        QCOMPARE(failureStatus(c.downloadSleepAudio(events.back().id)), 404);
        SleepAudioEventUpload upload;
        upload.classification = QStringLiteral("snoring");
        upload.detectionMode = QStringLiteral("fuzzy");
        // An event uploaded with only a classification and a detection mode is accepted.
        QCOMPARE(awaitTask(c.uploadSleepAudioEvent(upload)).status, QStringLiteral("ok"));
    }

    void measurementSeriesCondenses()
    {
        const Running demo(testOptions());
        const APIClient c = demo.client(demo.signIn());
        // Built by hand because the series is read from the answer's "series" key. It covers 1
        // January to fixedNow, condensed to at most 50 points.
        APIRequest request = c.makeRequest(QStringLiteral("api/v1/measurements/series"),
                                           {{QStringLiteral("metric"), QStringLiteral("heart_rate")},
                                            {QStringLiteral("from"), QStringLiteral("2026-01-01T00:00:00Z")},
                                            {QStringLiteral("to"), QStringLiteral("2026-03-02T08:00:00Z")},
                                            {QStringLiteral("points"), QStringLiteral("50")}});
        const APIResponse response = awaitTask(c.send(request, 1));
        const auto series = APIClient::decode<MeasurementSeries>(response.body, QStringLiteral("series"));
        QVERIFY(series.aggregated);
        // More than 400 heart-rate samples condensed into 45 to 50 points, each point's metadata
        // holding its series_samples.
        QVERIFY(series.points.size() <= 50 && series.points.size() >= 45);
        QVERIFY(series.totalCount > 400);
        QVERIFY(series.points.front().metadata->contains(QStringLiteral("series_samples")));
    }

    // What the bridge uploads comes back as measurements, a workout with its track and a night.
    void bridgeImportReadsBack()
    {
        const Running demo(testOptions());
        const auto [session, bridge] = demo.device();
        awaitTask(bridge.fetchBridgeQueue(1)); // the app's probe of a new bridge client
        const APIStatus status = awaitTask(bridge.importHealthKit(upload()));
        QCOMPARE(status.status, QStringLiteral("ok"));
        // Sent again, the same samples replace themselves.
        awaitTask(bridge.importHealthKit(upload()));

        const std::vector<Measurement> steps = appleSteps(session);
        // Two step measurements after both imports, not four: the second import replaced the first
        // by source id.
        QCOMPARE(steps.size(), std::size_t(2));
        // A2 at 10:00 is newer than A1 at 09:00, so it comes first.
        QCOMPARE(steps.front().value, 456.0); // newest first
        QCOMPARE(steps.front().sourceId, QStringLiteral("A2"));
        // Uploaded as "count", stored in the catalogue's German unit.
        QCOMPARE(steps.front().unit, QStringLiteral("Schritte"));
        // The metadata sent with the sample is stored with it.
        QCOMPARE(steps.back().metadata->at(QStringLiteral("healthkit_type")).toString(),
                 QStringLiteral("HKQuantityTypeIdentifierStepCount"));

        // A workout's id is "apple-" followed by its source id.
        const Workout walk = awaitTask(session.fetchWorkout(QStringLiteral("apple-W1")));
        QCOMPARE(walk.track->size(), std::size_t(3));
        QCOMPARE(*walk.distanceMeters, 2500.0);

        const SleepNights nights = awaitTask(session.fetchSleepNights(fixedNow - std::chrono::days(2), fixedNow,
                                                                      QStringLiteral("Europe/Berlin")));
        const SleepNight night = *SleepNight::latest(nights.nights);
        QVERIFY(std::any_of(night.sessions.begin(), night.sessions.end(), [](const SleepSession &s) {
            // The uploaded stages form one Apple Health session of 90 + 40 = 130 minutes.
            return s.source == u"apple_health" && s.sleepMinutes == 130;
        }));

        const auto connectors = awaitTask(session.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors")));
        QCOMPARE(connectors.front().state, QStringLiteral("connected"));
        // Four measurements, two steps and two stages; the workout is not counted among them.
        QCOMPARE(connectors.front().measurementCount, std::optional<qint64>(4));
        // Comes from fullResyncComplete in the upload.
        QCOMPARE(connectors.front().historyComplete, std::optional<bool>(true));
    }

    // A night's stages, seeded or uploaded, are the same values the measurements read answers
    // with, metadata included; the sessions beside them are cut from those stages.
    void nightsCarryTheStagesAsStored()
    {
        const Running demo(testOptions());
        const auto [session, bridge] = demo.device();
        HealthKitImport body = upload();
        // A device name with double quotes, which must come back unchanged in the stage's
        // metadata.
        body.measurements[3].metadata[QStringLiteral("device_name")] = QStringLiteral("Apple Watch \"Ultra\"");
        awaitTask(bridge.importHealthKit(body));

        const auto stored = awaitTask(session.fetchArray<Measurement>(
            QStringLiteral("api/v1/measurements"),
            {{QStringLiteral("metric"), QStringLiteral("sleep_stage")}, {QStringLiteral("limit"), QStringLiteral("5000")}}));
        // Every stored sleep stage by id, to compare with the stages inside the nights.
        std::map<QString, Measurement> byID;
        for (const Measurement &stage : stored)
            byID.emplace(stage.id, stage);
        const SleepNights nights = awaitTask(session.fetchSleepNights(fixedNow - std::chrono::days(10), fixedNow,
                                                                      QStringLiteral("Europe/Berlin")));
        QCOMPARE(nights.timezone, QStringLiteral("Europe/Berlin"));
        // Ten days back give at least nine nights.
        QVERIFY(nights.nights.size() >= 9);
        std::set<QString> sources;
        for (const SleepNight &night : nights.nights) {
            for (const SleepSession &cut : night.sessions) {
                sources.insert(cut.source);
                QVERIFY(!cut.stages.empty());
                for (const Measurement &stage : cut.stages) {
                    QVERIFY2(byID.contains(stage.id), qPrintable(stage.id));
                    // A stage inside a night equals the stored measurement in every field,
                    // metadata included.
                    QCOMPARE(stage, byID.at(stage.id));
                    // Each stage also lies within its session's start and end.
                    QVERIFY(stage.startAt >= cut.startAt && stage.endAt <= cut.endAt);
                }
            }
        }
        // Sessions come from exactly two sources, the upload's and the seeded one.
        QCOMPARE(sources, (std::set<QString>{QStringLiteral("apple_health"), QStringLiteral("withings")}));
        // The uploaded rem stage, whose id is "apple-" plus its source id S2.
        const Measurement &rem = byID.at(QStringLiteral("apple-S2"));
        QCOMPARE(rem.metadata->at(QStringLiteral("device_name")).toString(), QStringLiteral("Apple Watch \"Ultra\""));
        const SleepNight night = *SleepNight::latest(nights.nights);
        const auto uploaded = std::find_if(night.sessions.begin(), night.sessions.end(),
                                           [](const SleepSession &s) { return s.source == u"apple_health"; });
        QVERIFY(uploaded != night.sessions.end());
        // The uploaded session holds the two uploaded stages in order, deep then rem.
        QCOMPARE(uploaded->stages, (std::vector<Measurement>{byID.at(QStringLiteral("apple-S1")), rem}));
    }

    // An upload as large as the sync engine sends travels in several full-size requests.
    void largeUploadArrives()
    {
        const Running demo(testOptions());
        const auto [session, bridge] = demo.device();
        // The count before the upload, to show that exactly the new samples were added.
        const qint64 before = awaitTask(session.fetchSummary(QStringLiteral("UTC"))).measurementCount;
        HealthKitImport body;
        // Three thousand heart-rate samples with source ids HR-0 to HR-2999 and values cycling
        // from 60 to 99. Each carries 200 characters of metadata, which makes the body large.
        for (int i = 0; i < 3000; ++i) {
            body.measurements.push_back(sample(QStringLiteral("heart_rate"), 60 + i % 40, "2026-02-20T10:00:00Z",
                                               "2026-02-20T10:00:00Z", QStringLiteral("HR-%1").arg(i)));
            body.measurements.back().metadata[QStringLiteral("device")] = QString(200, u'x');
        }
        // A 30-second timeout for the whole upload.
        awaitTask(bridge.importHealthKit(body), std::chrono::seconds(30));
        // Every sample is kept and none replaces another, since no two share a source id.
        QCOMPARE(awaitTask(session.fetchSummary(QStringLiteral("UTC"))).measurementCount, before + 3000);
    }

    void bridgeTokens()
    {
        DemoOptions options = testOptions();
        // At most two devices may hold a bridge token.
        options.bridgeDeviceLimit = 2;
        const Running demo(options);
        const auto [session, bridge] = demo.device(QStringLiteral("iphone-1"));
        const HealthKitDevices devices = awaitTask(bridge.fetchHealthKitDevices());
        QCOMPARE(devices.devices.size(), std::size_t(1));
        // The only device with a token is the master.
        QVERIFY(devices.devices.front().isMaster);
        QCOMPARE(devices.currentDeviceId, std::optional<QString>(QStringLiteral("iphone-1")));

        // A new token for the same device replaces the old one.
        const QString renewed = awaitTask(session.issueIOSBridgeToken()).iosBridgeToken;
        // The earlier token for iphone-1 is refused once a new one has been issued for the same
        // device.
        QCOMPARE(failureStatus(bridge.fetchBridgeQueue(1)), 401);
        awaitTask(demo.client(renewed, QStringLiteral("iphone-1")).fetchBridgeQueue(1));

        // The same session under another device id counts as a second device.
        const APIClient second = demo.client(session.token, QStringLiteral("iphone-2"));
        awaitTask(second.issueIOSBridgeToken());
        awaitTask(second.setHealthKitMasterDevice(QStringLiteral("iphone-2")));
        const APIClient third = demo.client(session.token, QStringLiteral("iphone-3"));
        // A third device goes over the limit of two, and issuing its token throws the provisioning
        // error.
        QVERIFY_THROWS_EXCEPTION(IOSBridgeProvisioningError, awaitTask(third.issueIOSBridgeToken()));
    }

    void queueAndDeletionsAreAcknowledged()
    {
        const Running demo(testOptions());
        const auto [session, bridge] = demo.device();
        std::vector<ExportSample> queue = awaitTask(bridge.fetchBridgeQueue(500));
        // Six queued entries in the seeded data, the first one a quantity sample.
        QCOMPARE(queue.size(), std::size_t(6));
        QCOMPARE(queue.front().healthkitKind, QStringLiteral("quantity"));

        // Four entries acknowledged as written.
        const AckRequest written{{queue[0].queueId, queue[1].queueId, queue[2].queueId, queue[3].queueId}, true, {}};
        awaitTask(bridge.sendJSON(QStringLiteral("api/v1/bridge/ack"), "POST", written));
        // One entry acknowledged as failed, with a German reason.
        const AckRequest failed{{queue[4].queueId}, false, QStringLiteral("Keine Berechtigung")};
        awaitTask(bridge.sendJSON(QStringLiteral("api/v1/bridge/ack"), "POST", failed));
        queue = awaitTask(bridge.fetchBridgeQueue(500));
        // Both kinds of acknowledgement remove entries: 6 − 4 − 1 leaves 1, which the summary's
        // pending count matches.
        QCOMPARE(queue.size(), std::size_t(1));
        QCOMPARE(awaitTask(session.fetchSummary(QStringLiteral("UTC"))).pendingExports, qint64(1));

        const std::vector<HealthKitDeletion> deletions = awaitTask(bridge.fetchBridgeDeletions());
        // One pending deletion, which is gone after its acknowledgement.
        QCOMPARE(deletions.size(), std::size_t(1));
        awaitTask(bridge.sendJSON(QStringLiteral("api/v1/bridge/deletions/ack"), "POST",
                                  AckRequest{{deletions.front().id}, true, {}}));
        QVERIFY(awaitTask(bridge.fetchBridgeDeletions()).empty());
    }

    // An expired session is renewed once with the bridge token, as the app does.
    void expiredSessionIsRenewed()
    {
        // Not const, since the clock is replaced below.
        Running demo(testOptions());
        auto [session, bridge] = demo.device();
        // Two hours after the start, past the one-hour lifetime of every session issued at
        // fixedNow.
        Timestamp clock = fixedNow + std::chrono::hours(2);
        // From here on the backend reads the time through this lambda. It captures clock by
        // reference, so changing clock moves the server's time.
        demo.backend.setClock([&clock] { return clock; });

        // Without a renewal callback, the expired session is refused.
        QCOMPARE(failureStatus(session.fetchSummary(QStringLiteral("UTC"))), 401);
        int renewals = 0;
        session.refreshAccessToken = renewingWith(bridge, &renewals);
        awaitTask(session.fetchSummary(QStringLiteral("UTC")));
        // Exactly one renewal before the request succeeds.
        QCOMPARE(renewals, 1);
        // The session check of an expired token asks for the renewal as well.
        session.refreshAccessToken = nullptr;
        APIResponse me = awaitTask(session.send(session.makeRequest(QStringLiteral("auth/me")), 1));
        // The session check answers an expired token with a header that asks the app to renew.
        QCOMPARE(me.header("X-Brevaro-Session-Refresh"), std::optional<QByteArray>("required"));
        // A device that holds a bridge token but no session token is asked to renew as well.
        APIClient restoring = demo.client({}, session.deviceID);
        // This client has no session token, only the device id whose bridge token the server
        // knows.
        restoring.refreshAccessToken = renewingWith(bridge);
        // The client renews, and the session check then reports it signed in.
        QVERIFY(awaitTask(restoring.fetchMe()).authenticated);
        // Without a valid bridge token there is no renewal.
        QCOMPARE(failureStatus(demo.client(QStringLiteral("kein-token")).refreshAppleSession()), 401);
    }

    void failuresAnswerJSON_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown path") << QByteArray("GET") << "api/v1/gibt-es-nicht" << QByteArray() << true << 404;
        QTest::newRow("unknown path, signed out") << QByteArray("POST") << "nirgends" << QByteArray("{}") << false << 404;
        // %2F keeps the slash inside the id, so the path names one unknown workout and is answered
        // with 404.
        QTest::newRow("unknown workout") << QByteArray("GET") << "api/v1/workouts/w%2F1" << QByteArray() << true << 404;
        // A known path with a method it does not take.
        QTest::newRow("wrong method") << QByteArray("DELETE") << "api/v1/summary" << QByteArray() << true << 405;
        QTest::newRow("not JSON") << QByteArray("POST") << "auth/password/login" << QByteArray("{email") << false << 400;
        // A JSON object that lacks the password field.
        QTest::newRow("field missing") << QByteArray("POST") << "auth/password/login" << QByteArray(R"({"email":"a"})")
                                       << false << 400;
        // The import takes an object, not a list.
        QTest::newRow("list instead of object") << QByteArray("POST") << "api/v1/bridge/import" << QByteArray("[]")
                                                << true << 400;
        QTest::newRow("consent decision unknown") << QByteArray("PUT") << "api/v1/consents/ai_coach"
                                                  << QByteArray(R"({"decision":"vielleicht"})") << true << 400;
        // A query value that cannot be parsed is a 400, like a body that cannot be parsed.
        QTest::newRow("query not a number") << QByteArray("GET") << "api/v1/measurements?limit=viele" << QByteArray()
                                            << true << 400;
        QTest::newRow("query time malformed") << QByteArray("GET") << "api/v1/sleep/nights?from=gestern" << QByteArray()
                                              << true << 400;
        // Reads that need a session answer 401 without one, the bridge's read as well.
        QTest::newRow("signed out") << QByteArray("GET") << "api/v1/measurements" << QByteArray() << false << 401;
        QTest::newRow("bridge read signed out") << QByteArray("GET") << "api/v1/bridge/queue" << QByteArray() << false
                                                << 401;
    }

    void failuresAnswerJSON()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        const Running demo(testOptions());
        const APIClient c = demo.client(signedIn ? demo.signIn() : QString());
        // The rows hold at most one query item, split off here into name and value.
        const qsizetype question = path.indexOf(u'?');
        QueryItems query;
        if (question >= 0) {
            const QStringList item = path.mid(question + 1).split(u'=');
            query.push_back({item[0], item[1]});
        }
        // The path before the query, or the whole path when there is none.
        APIRequest request = c.makeRequest(path.left(question >= 0 ? question : path.size()), query);
        request.method = method;
        // Rows without a body hold a null QByteArray, so nothing is attached to them.
        if (!body.isNull())
            request.setJSONBody(method, body);
        const APIResponse response = awaitTask(c.send(request, 1));
        QCOMPARE(response.status, std::optional<int>(status));
        QCOMPARE(response.mimeType, QStringLiteral("application/json"));
        // The body decodes as an error with a non-empty detail.
        QVERIFY(!json::decode<ErrorDetail>(response.body).detail.isEmpty());
        // The server keeps answering.
        QVERIFY(awaitTask(demo.client().fetchMe()).authConfig);
    }

    void webPagesOfTheMoreMenu_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading");
        // The page path and its expected heading; the row name is the menu entry.
        QTest::newRow("Support") << u"support"_qs << u"Support"_qs;
        QTest::newRow("Über Brevaro") << u"marketing"_qs << u"Über Brevaro"_qs;
        QTest::newRow("Datenschutz") << u"datenschutz"_qs << u"Datenschutz"_qs;
        QTest::newRow("Impressum") << u"impressum"_qs << u"Impressum"_qs;
    }

    // Mehr › Rechtliches & Hilfe opens the server address, "/" and the page's name in the browser,
    // signed out: a German page saying that it belongs to the demo.
    void webPagesOfTheMoreMenu()
    {
        QFETCH(QString, page);
        QFETCH(QString, heading);
        const Running demo(testOptions());
        const APIClient browser = demo.client();
        APIRequest request = browser.makeRequest(page);
        // Requested the way a browser asks, accepting HTML and with no token.
        request.setHeader("Accept", "text/html");
        const APIResponse response = awaitTask(browser.send(request, 1));
        QCOMPARE(response.status, std::optional<int>(200));
        QCOMPARE(response.header("Content-Type"), std::optional<QByteArray>("text/html; charset=utf-8"));
        const QString html = QString::fromUtf8(response.body);
        QVERIFY2(html.contains(u"<html lang=\"de\">"), qPrintable(html));
        QVERIFY2(html.contains(u"<h1>"_qs + heading + u"</h1>"_qs), qPrintable(html));
        // Each page says in German that it belongs to the demo.
        QVERIFY2(html.contains(u"Diese Seite gehört zur Brevaro-Demo"), qPrintable(html));
    }

    void stateFileRoundTrip()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        QString token;
        {
            // The first server lives in its own scope, so it is destroyed and its state written
            // before the second server opens the same file.
            Running first(testOptions(path));
            const auto [session, bridge] = first.device();
            token = session.token;
            awaitTask(bridge.importHealthKit(upload()));
            // The first two queue entries, acknowledged as written below.
            const std::vector<ExportSample> queue = awaitTask(bridge.fetchBridgeQueue(2));
            awaitTask(bridge.sendJSON(QStringLiteral("api/v1/bridge/ack"), "POST",
                                      AckRequest{{queue[0].queueId, queue[1].queueId}, true, {}}));
            awaitTask(session.setConsent(QStringLiteral("ai_coach"), QStringLiteral("accepted")));
            UserProfile profile = awaitTask(session.fetchProfile()).profile;
            profile.goal = QStringLiteral("Gespeichertes Ziel");
            awaitTask(session.updateProfile(profile));
            // The password is changed last, after the session token was saved.
            awaitTask(session.updatePassword(QStringLiteral("neues-passwort-123")));
        } // the server writes its pending changes as it goes away

        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Tokens are kept as digests only.
        const QByteArray content = kept.readAll();
        // Neither the session token nor the new password appears in the file as plain text.
        QVERIFY(!content.contains(token.toUtf8()));
        QVERIFY(!content.contains("neues-passwort-123"));
        Running second(testOptions(path));
        const APIClient session = second.client(token);
        // The token issued by the first server authenticates on the second.
        QVERIFY(awaitTask(session.fetchMe()).authenticated);
        // Both uploaded step samples come back.
        QCOMPARE(appleSteps(session).size(), std::size_t(2));
        // The six seeded entries minus the two acknowledged.
        QCOMPARE(awaitTask(session.fetchSummary(QStringLiteral("UTC"))).pendingExports, qint64(4));
        // The accepted AI-coach consent shows in the profile.
        QVERIFY(awaitTask(session.fetchProfile()).profile.aiDataConsent);
        QCOMPARE(awaitTask(session.fetchProfile()).profile.goal, QStringLiteral("Gespeichertes Ziel"));
        // The new password signs in after the restart.
        QVERIFY(!awaitTask(second.client().loginWithPassword(demoEmail, QStringLiteral("neues-passwort-123")))
                     .accessToken.isEmpty());
    }

    void leaderboardsRankedByScore_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("group");
        // Four periods times three scopes: the whole instance, the account's own group and a group
        // it joined.
        for (const char *period : {"week", "month", "year", "lifetime"}) {
            QTest::addRow("%s, whole instance", period) << QString::fromLatin1(period) << QString();
            QTest::addRow("%s, own group", period) << QString::fromLatin1(period) << u"grp-elbufer"_qs;
            QTest::addRow("%s, joined group", period) << QString::fromLatin1(period) << u"grp-radgruppe"_qs;
        }
    }

    // Every board comes ranked: ranks count up from 1, scores and values fall; the user stands at
    // the own rank under the one pseudonym (whole instance) or the account's name (group).
    void leaderboardsRankedByScore()
    {
        QFETCH(QString, period);
        QFETCH(QString, group);
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        const FitnessOverview fitness = awaitTask(
            session.fetchFitness(period, group.isEmpty() ? std::nullopt : std::optional<QString>(group)));
        // On the whole instance the user appears under the profile's pseudonym; in a group, under
        // the display name.
        const QString name = group.isEmpty() ? demo.backend.dataset().profile.fitnessAlias
                                             : demo.backend.dataset().user.displayName;
        QCOMPARE(fitness.mine.alias, name);
        const auto &board = fitness.fitnessLeaderboard;
        QVERIFY(!board.empty());
        int own = 0;
        for (std::size_t i = 0; i < board.size(); ++i) {
            // Ranks count up from 1 without gaps.
            QCOMPARE(board[i].rank, qint64(i + 1));
            // Scores never rise down the board.
            if (i > 0)
                QVERIFY2(board[i].fitnessScore <= board[i - 1].fitnessScore, qPrintable(board[i].alias));
            // Exactly one row is the user's, with the same rank and score as the user's own
            // summary.
            if (board[i].isCurrentUser) {
                ++own;
                QCOMPARE(board[i].alias, name);
                QCOMPARE(board[i].rank, fitness.mine.rank);
                QCOMPARE(board[i].fitnessScore, fitness.mine.fitnessScore);
            } else {
                // No other row may carry the user's name.
                QVERIFY(board[i].alias != name);
            }
        }
        QCOMPARE(own, 1);
        // Every additional board follows the same ranking rule on its values.
        for (const FitnessLeaderboard &extra : fitness.additionalLeaderboards) {
            for (std::size_t i = 0; i < extra.entries.size(); ++i) {
                QCOMPARE(extra.entries[i].rank, qint64(i + 1));
                if (i > 0)
                    QVERIFY(extra.entries[i].value <= extra.entries[i - 1].value);
            }
        }
    }

    void leaderboardFollowsTheConsent_data()
    {
        QTest::addColumn<QStringList>("decisions");
        QTest::addColumn<bool>("participates");
        // Rows apply their decisions in order, so the last decision counts.
        QTest::newRow("as seeded") << QStringList{} << true;
        QTest::newRow("declined") << QStringList{u"declined"_qs} << false;
        QTest::newRow("declined, then accepted") << QStringList{u"declined"_qs, u"accepted"_qs} << true;
    }

    // The leaderboard consent decides whether the user takes part: declined, the overview says so
    // and no board lists the user; the own score and place stay visible to the user.
    void leaderboardFollowsTheConsent()
    {
        QFETCH(QStringList, decisions);
        QFETCH(bool, participates);
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        for (const QString &decision : decisions)
            awaitTask(session.setConsent(u"fitness_leaderboard"_qs, decision));
        // Checked on the whole instance and on one group.
        for (const std::optional<QString> &group : {std::optional<QString>(), std::optional(u"grp-elbufer"_qs)}) {
            const FitnessOverview fitness = awaitTask(session.fetchFitness(u"month"_qs, group));
            QCOMPARE(fitness.leaderboardParticipates, participates);
            // The user's own place is given even when the user takes no part.
            QVERIFY(fitness.mine.rank > 0);
            // Works for both row types, since each carries isCurrentUser.
            const auto listed = [](const auto &rows) {
                return std::any_of(rows.begin(), rows.end(), [](const auto &row) { return row.isCurrentUser; });
            };
            QCOMPARE(listed(fitness.fitnessLeaderboard), participates);
            for (const FitnessLeaderboard &extra : fitness.additionalLeaderboards) {
                // Empty boards list nobody and are skipped.
                if (!extra.entries.empty())
                    QCOMPARE(listed(extra.entries), participates);
            }
        }
    }

    void connectorSyncTakesPlaceNow_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("synced");
        QTest::newRow("connected Garmin") << u"garmin"_qs << true;
        QTest::newRow("connected Withings") << u"withings"_qs << true;
        // A source that is not connected answers the sync as well, but its last sync stays as it
        // was.
        QTest::newRow("Strava, not connected") << u"strava"_qs << false;
    }

    // "Alle Daten abrufen" of a connected source: its last sync is the moment of the request; a
    // source that is not connected keeps what it had. The other sources keep theirs.
    void connectorSyncTakesPlaceNow()
    {
        QFETCH(QString, connector);
        QFETCH(bool, synced);
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        // Reads each connector's last sync, keyed by its name.
        const auto lastSyncs = [&] {
            std::map<QString, std::optional<Timestamp>> times;
            for (const ConnectorStatus &c : awaitTask(session.fetchArray<ConnectorStatus>(u"api/v1/connectors"_qs)))
                times[c.name] = c.lastSyncAt;
            return times;
        };
        auto expected = lastSyncs();
        // The chosen connector's last sync must not already be fixedNow, or a change to it could
        // not be seen.
        QVERIFY(expected.at(connector) != std::optional(fixedNow));
        // The sync is answered "ok" in every row, the one not connected included.
        QCOMPARE(awaitTask(session.triggerSync(connector)).status.value_or(QString()), u"ok"_qs);
        // The synced source's time becomes the server's clock, fixedNow; every other entry must
        // stay equal.
        if (synced)
            expected[connector] = fixedNow;
        QVERIFY(lastSyncs() == expected);
    }

    void groupBoardsShowOnlyMembersByReleasedNames_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("participates");
        // Three groups, each with two periods under the seeded consent and the week with the
        // consent declined.
        for (const char *group : {"grp-elbufer", "grp-radgruppe", "grp-age-40"}) {
            QTest::addRow("%s, month", group) << QString::fromLatin1(group) << u"month"_qs << true;
            QTest::addRow("%s, lifetime", group) << QString::fromLatin1(group) << u"lifetime"_qs << true;
            QTest::addRow("%s, week, declined", group) << QString::fromLatin1(group) << u"week"_qs << false;
        }
    }

    // A group's boards (the score board and every additional one) list the group's members, each
    // once: by name only where the member released it, otherwise by a pseudonym; nobody else.
    void groupBoardsShowOnlyMembersByReleasedNames()
    {
        QFETCH(QString, group);
        QFETCH(QString, period);
        QFETCH(bool, participates);
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        // The week rows decline the leaderboard consent first; the same name rules must hold.
        if (!participates)
            awaitTask(session.setConsent(u"fitness_leaderboard"_qs, u"declined"_qs));
        const HealthGroupDetail detail = awaitTask(session.fetchGroup(group));
        QSet<QString> released;
        QSet<QString> withheld;
        for (const HealthGroupMember &member : detail.members)
            (member.showsLeaderboardName || member.isCurrentUser ? released : withheld).insert(member.displayName);
        // The group needs at least one member with a withheld name, or the checks below could not
        // fail.
        QVERIFY(!withheld.isEmpty());

        const FitnessOverview fitness = awaitTask(session.fetchFitness(period, group));
        std::vector<std::pair<QString, QStringList>> boards;
        QStringList scores;
        // The score board's aliases, collected alongside every additional board under its title.
        for (const FitnessSnapshot &row : fitness.fitnessLeaderboard)
            scores << row.alias;
        boards.emplace_back(u"Fitness"_qs, scores);
        for (const FitnessLeaderboard &extra : fitness.additionalLeaderboards) {
            QStringList aliases;
            for (const LeaderboardEntry &entry : extra.entries)
                aliases << entry.alias;
            boards.emplace_back(extra.title, aliases);
        }
        for (const auto &[title, aliases] : boards) {
            QVERIFY2(!aliases.isEmpty(), qPrintable(title));
            // No board lists more rows than the group has members.
            QVERIFY2(aliases.size() <= qsizetype(detail.members.size()), qPrintable(title));
            // Every alias appears only once per board.
            QCOMPARE(QSet<QString>(aliases.begin(), aliases.end()).size(), aliases.size());
            qsizetype pseudonyms = 0;
            for (const QString &alias : aliases) {
                // A withheld name never appears.
                QVERIFY2(!withheld.contains(alias), qPrintable(title + u": "_qs + alias));
                if (!released.contains(alias))
                    ++pseudonyms;
            }
            // Every alias that is not a released name counts as a pseudonym; there may be no more
            // of them than distinct withheld names.
            QVERIFY2(pseudonyms <= withheld.size(), qPrintable(title + u": "_qs + aliases.join(u", "_qs)));
        }
    }

    // The demo account goes by one display name and one pseudonym wherever the demo data names it.
    void oneNameForTheUser()
    {
        const Running demo(testOptions());
        const APIClient session = demo.client(demo.signIn());
        // The name and pseudonym the account goes by, read from the session check and the profile.
        const TorvaneUser user = *awaitTask(session.fetchMe()).user;
        const QString alias = awaitTask(session.fetchProfile()).profile.fitnessAlias;
        QStringList names;
        const CommunityOverview community = awaitTask(session.fetchCommunity());
        for (const Challenge &challenge : community.challenges) {
            // Challenges the user created show their creator alias.
            if (challenge.createdBy == user.id)
                names << challenge.creatorAlias;
        }
        for (const Achievement &achievement : community.achievements) {
            // An achievement with a winner adds its label; a missing label adds an empty name,
            // which fails the check below.
            if (achievement.winner)
                names << achievement.winnerLabel.value_or(QString());
            for (const ChallengeRankingEntry &row : achievement.ranking.value_or(std::vector<ChallengeRankingEntry>{})) {
                // From each ranking only the user's own row is collected.
                if (row.isCurrentUser)
                    names << row.alias;
            }
        }
        for (const HealthGroup &group : awaitTask(session.fetchGroups()).groups) {
            for (const HealthGroupMember &member : awaitTask(session.fetchGroup(group.id)).members) {
                // From every group, the user's own member row.
                if (member.isCurrentUser)
                    names << member.displayName;
            }
        }
        // At least five places name the user, so the check covers several parts of the data.
        QVERIFY(names.size() >= 5);
        // Each of them is the display name or the pseudonym and nothing else.
        for (const QString &name : std::as_const(names))
            QVERIFY2(name == user.displayName || name == alias, qPrintable(name));
    }

    // A disk that takes no more bytes: the save fails and the state file keeps what it held.
    void stateFileSurvivesAFullDisk()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        DemoState state;
        // An empty state is saved first; this gives the file the size and bytes the failing save
        // must leave behind.
        saveDemoState(state, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // A session with a 4096-character user id makes the next save larger than the limit set
        // below.
        state.sessions[QStringLiteral("digest")].userId = QString(4096, u'x');
        // Writes beyond this size fail, as on a full disk (the signal for it is ignored).
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The soft limit is 16 bytes above the file's size. The hard limit is left as it was so
        // the old soft limit can be restored.
        const rlimit small{rlim_t(before.size() + 16), limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        try {
            // The save must report the failed write as a std::runtime_error.
            saveDemoState(state, path);
        } catch (const std::runtime_error &) {
            failed = true;
        }
        // The limit and the signal handler are restored before any check, since a failing QVERIFY
        // returns at once and would leave them in place.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        QVERIFY(failed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds its earlier bytes, so a failed save leaves it neither truncated nor half
        // written.
        QCOMPARE(file.readAll(), before);
    }

    void damagedStateFileIsLeftAlone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid JSON in the wrong shape: measurements is a number.
        file.write("{\"measurements\": 3}");
        file.close();
        // The backend refuses to start on it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DemoBackend backend(testOptions(path)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is left as it was, not overwritten with a fresh state.
        QCOMPARE(file.readAll(), QByteArray("{\"measurements\": 3}"));
    }

    // A database of the first version keeps each record whole: it is read as it was (its values
    // packed for the charts and its keys hashed when it is taken over), and takes uploads whose
    // metadata is kept apart beside its rows, the answers written as the records.
    void firstVersionUploadDatabaseIsRead()
    {
        QTemporaryDir folder;
        // The upload database's name is the state file's stem with .uploads.sqlite, as in the
        // damaged-database test.
        const QString path = folder.filePath(QStringLiteral("demo-state.uploads.sqlite"));
        // A heart-rate reading two hours before fixedNow, with metadata inside its record.
        Measurement earlier;
        earlier.id = QStringLiteral("apple-E1");
        earlier.userId = QStringLiteral("demo-user");
        earlier.metric = QStringLiteral("heart_rate");
        earlier.value = 61;
        earlier.unit = QStringLiteral("bpm");
        earlier.startAt = fixedNow - std::chrono::hours(2);
        earlier.endAt = earlier.startAt;
        earlier.source = QStringLiteral("apple_health");
        earlier.sourceId = QStringLiteral("E1");
        earlier.metadata = JSONObject{{QStringLiteral("device_name"), QStringLiteral("Apple Watch")},
                                      {QStringLiteral("healthkit_type"), QStringLiteral("HKQuantityTypeIdentifierHeartRate")}};
        // A weight with both times at the epoch and no metadata, the oldest row of all.
        Measurement weight = earlier;
        weight.id = QStringLiteral("apple-W1");
        weight.metric = QStringLiteral("body_mass");
        weight.value = 70.5;
        weight.unit = QStringLiteral("kg");
        weight.startAt = weight.endAt = Timestamp{};
        weight.sourceId = QStringLiteral("W1");
        weight.metadata.reset();
        {
            // The first version's schema is written directly through SQLite: the whole record as
            // JSON in a blob column, with user_version 1.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            const QByteArray sql = R"sql(
                CREATE TABLE measurements(key TEXT NOT NULL UNIQUE, metric TEXT NOT NULL, start_at INTEGER NOT NULL,
                  end_at INTEGER NOT NULL, value REAL NOT NULL, unit TEXT NOT NULL, record BLOB NOT NULL);
                CREATE INDEX measurements_by_metric ON measurements(metric, start_at, end_at, value, unit);
                CREATE INDEX measurements_by_time ON measurements(start_at);
                CREATE TABLE workouts(key TEXT NOT NULL UNIQUE, id TEXT NOT NULL, start_at INTEGER NOT NULL,
                  record BLOB NOT NULL, track BLOB);
                CREATE TABLE nutrition(key TEXT NOT NULL UNIQUE, record BLOB NOT NULL);
                PRAGMA user_version = 1;
                INSERT INTO measurements VALUES('E1', 'heart_rate', )sql"
                + QByteArray::number(qint64(earlier.startAt.time_since_epoch().count())) + ", "
                + QByteArray::number(qint64(earlier.endAt.time_since_epoch().count())) + ", 61, 'bpm', '"
                + json::encode(earlier) + "');"
                // A row after a gap in the row ids: its own run when taken over.
                + "INSERT INTO measurements(rowid, key, metric, start_at, end_at, value, unit, record) VALUES(7, 'W1', "
                  "'body_mass', 0, 0, 70.5, 'kg', '" + json::encode(weight) + "');";
            // Both rows must go in, or the test stops here.
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // A newer heart-rate reading, an hour before fixedNow, added through the store.
        Measurement later = earlier;
        later.id = QStringLiteral("apple-L1");
        later.sourceId = QStringLiteral("L1");
        later.value = 64;
        later.startAt = later.endAt = fixedNow - std::chrono::hours(1);
        // A default TimeWindow, used here to take rows of any time.
        const TimeWindow always;
        // The chart's values for heart rate, in the order the store reports them.
        const auto charted = [&](const UploadStore &store) {
            std::vector<double> values;
            store.readings(later.metric, always, [&](const Reading &reading) { values.push_back(reading.value); });
            return values;
        };
        // Opened twice: the first time takes the old database over and adds rows, the second shows
        // that the result was kept.
        for (int start = 0; start < 2; ++start) {
            UploadStore store(path);
            if (start == 0) {
                // Before anything is added, the store holds the two old rows.
                QCOMPARE(store.measurementCount(), qint64(2));
                // The old record comes back exactly as it was written.
                QCOMPARE(store.newest(later.metric, always, 5).front().json, json::encode(earlier));
                // The chart's values of the rows from before, packed when the database is taken over.
                QCOMPARE(charted(store), (std::vector<double>{61}));
                // The upload keyed L1, with its metadata as separate JSON text and removed from
                // the value itself.
                UploadedMeasurement upload{QStringLiteral("L1"), later, json::encode(*later.metadata)};
                upload.value.metadata.reset();
                // A row from before, sent again: it replaces its row, as the key did before.
                UploadedMeasurement again{QStringLiteral("E1"), earlier, json::encode(*earlier.metadata)};
                // With E1 replacing its row, the two old rows plus L1 give the three counted
                // below, not four.
                again.value.metadata.reset();
                // Both uploads go in one call; the two empty lists add nothing else.
                store.add({upload, again}, {}, {});
            }
            QCOMPARE(store.measurementCount(), qint64(3));
            const std::vector<MeasurementText> newest = store.newest(later.metric, always, 5);
            QCOMPARE(newest.size(), std::size_t(2));
            // Newest first, L1 then E1, each record whole again with its metadata.
            QCOMPARE(newest[0].json, json::encode(later));
            QCOMPARE(newest[1].json, json::encode(earlier));
            const std::vector<TextedMeasurement> texts = store.overlapping(later.metric, always);
            QCOMPARE(texts.size(), std::size_t(2));
            // Oldest first here, E1 then L1.
            QCOMPARE(texts[0].json, json::encode(earlier));
            QCOMPARE(texts[1].json, json::encode(later));
            // The latest per metric equals the measurement as sent, for both metrics.
            QCOMPARE(store.latestPerMetric().at(later.metric), later);
            QCOMPARE(store.latestPerMetric().at(weight.metric), weight);
            const std::vector<MeasurementText> all = store.newest(std::nullopt, always, 5);
            QCOMPARE(all.size(), std::size_t(3));
            // The weight at the epoch is the oldest, so it comes last of the three.
            QCOMPARE(all[2].json, json::encode(weight));
            // The chart now holds both heart-rate values, the old one first.
            QCOMPARE(charted(store), (std::vector<double>{61, 64}));
        }
    }

    // The uploads' database beside the state file: one that is not a database stops the start.
    void damagedUploadDatabaseIsLeftAlone()
    {
        QTemporaryDir folder;
        QFile database(folder.filePath(QStringLiteral("demo-state.uploads.sqlite")));
        QVERIFY(database.open(QIODevice::WriteOnly));
        // Text that is not a database, placed where the backend looks for the uploads database
        // beside the state file.
        database.write("keine Datenbank");
        database.close();
        try {
            DemoBackend backend(testOptions(folder.filePath(QStringLiteral("demo-state.json"))));
            QFAIL("started on a damaged upload database");
        } catch (const std::runtime_error &error) {
            // The start fails with an error whose message begins in German.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Die Upload-Datenbank")), error.what());
        }
        QVERIFY(database.open(QIODevice::ReadOnly));
        // The file is left untouched.
        QCOMPARE(database.readAll(), QByteArray("keine Datenbank"));
    }
};

BREVARO_TEST_GUILESS_MAIN(DemoServerTest)

} // namespace brevaro::demo

#include "tst_demoserver.moc"
