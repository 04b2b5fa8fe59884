// A sign-in starts the upload without a restart, and a second installation of the account can take
// over as the sync master; the app's wiring between session, shell and health bridge against the
// fake server.

#include "support/SyncFixture.h"
#include "support/SessionFixture.h"

#include "app/AppShell.h"
#include "async/OneShotEvent.h"
#include "dashboard/DashboardViewModel.h"
#include "healthkit/SyncCursors.h"
#include "healthkitui/HealthKitAuthorizationModel.h"
#include "healthkit/HealthKitBridge.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

#include <algorithm>

namespace brevaro::test {

namespace {

const QString loginPath = QStringLiteral("auth/password/login");
const QString issuePath = QStringLiteral("api/v1/device-tokens/ios");
const QString importPath = QStringLiteral("/api/v1/bridge/import");

// The account's side of the devices: a device joins when it is issued its bridge token, the first
// one to join is the master, and any joined device may be made the master.
struct Account
{
    struct Device
    {
        QString id;
        bool master = false;
    };
    std::vector<Device> devices;

    std::optional<FakeAnswer> answer(const RecordedRequest &request)
    {
        const QString path = request.path.mid(1);
        const QString caller = QString::fromUtf8(request.header("X-Brevaro-Device-ID"));
        if (path == u"api/v1/device-tokens/ios") {
            if (std::none_of(devices.begin(), devices.end(), [&](const Device &d) { return d.id == caller; }))
                devices.push_back({caller, devices.empty()});
            return FakeAnswer::json(200, R"({"ios_bridge_token":"bridge-1"})");
        }
        if (path == u"api/v1/healthkit/devices/master") {
            const QString chosen = QJsonDocument::fromJson(request.body).object().value(u"device_id").toString();
            for (Device &device : devices)
                device.master = device.id == chosen;
            return list();
        }
        if (path == u"api/v1/healthkit/devices")
            return list();
        return std::nullopt;
    }

    FakeAnswer list() const
    {
        HealthKitDevices answer;
        for (const Device &device : devices)
            answer.devices.push_back(HealthKitDevice{device.id, QStringLiteral("Laptop"), device.master, {}});
        return jsonAnswer(answer);
    }
};

// One installation: the session, a health store with a day of steps, the bridge and the shell.
struct Installation
{
    Installation()
        : healthKit(*f.store, health.store, scriptedCollaborators(*f.features, f.session->hooks()))
        , shell(*f.store, *f.session, *f.settings, clock,
                []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; })
    {
        f.store->setClock(clock);
        f.session->useHealthKit(&healthKit);
        shell.setHealthKit(healthKit);
        health.grantAll();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        health.store->saveNow({health.quantity("HKQuantityTypeIdentifierStepCount", 420, "count", now - 3600, now - 3000)});
        f.serveRefresh();
        f.serveSession("POST", loginPath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        f.server.responder = [this](const RecordedRequest &request) -> std::optional<FakeAnswer> {
            if (auto answer = account->answer(request))
                return answer;
            return bridge->answer(request);
        };
    }

    // The installation of this account, whose bridge answers on this server.
    Installation(Account &onAccount, BridgeServer &onBridge) : Installation()
    {
        account = &onAccount;
        bridge = &onBridge;
    }

    // The user signs in on the screen; nothing else happens (no restart, no window activation).
    void signIn()
    {
        QVERIFY(f.run(QStringLiteral("Anmelden"), [this] {
            return f.session->signInWithPassword(QStringLiteral("erika@example.org"), QStringLiteral("geheim"));
        }));
    }

    int imports() const { return int(f.server.requestsTo("POST", importPath).size()); }

    SessionFixture f;
    ManualClock clock;
    HealthStoreFixture health;
    HealthKitBridge healthKit;
    AppShell shell;
    Account *account = nullptr;
    BridgeServer *bridge = nullptr;
};

} // namespace

class FirstSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInStartsTheUpload()
    {
        Account account;
        BridgeServer bridge;
        Installation phone(account, bridge);
        phone.signIn();
        // The device joined the account with its bridge token and, as the first one, is the master.
        QVERIFY(QTest::qWaitFor([&] { return phone.healthKit.isHealthKitMasterDevice(); }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return bridge.imports > 0; }, 20'000));
        QVERIFY(!bridge.measurements.empty());
        QCOMPARE(phone.f.requestCount("POST", issuePath), 1);
    }

    // The account's first installation is the master; a second one sees the card's choice and,
    // once it made itself the master, syncs at once.
    void secondInstallationBecomesTheMaster()
    {
        Account account;
        account.devices.push_back({QStringLiteral("first-installation"), true});
        BridgeServer bridge;
        Installation laptop(account, bridge);
        laptop.signIn();
        HealthKitAuthorizationModel card(*laptop.f.store, &laptop.healthKit);
        card.setShowsSyncButtonAllowed(true);
        QVERIFY(QTest::qWaitFor([&] { return laptop.healthKit.state().healthKitDevices().size() == 2; }, 10'000));
        QVERIFY(!laptop.healthKit.isHealthKitMasterDevice());
        QCOMPARE(card.primaryKind(), QStringLiteral("notMaster"));
        QVERIFY(card.showsMasterSection());
        QTest::qWait(100);
        QCOMPARE(bridge.imports, 0);

        card.confirmMaster();
        QVERIFY(QTest::qWaitFor([&] { return laptop.healthKit.isHealthKitMasterDevice(); }, 10'000));
        QCOMPARE(laptop.f.store->status(), QStringLiteral("Dieses Gerät ist jetzt HealthKit-Sync-Master"));
        QVERIFY(card.isMasterDevice());
        QVERIFY(card.showsSyncButton());
        card.sync();
        QVERIFY(QTest::qWaitFor([&] { return bridge.imports > 0; }, 20'000));
        QCOMPARE(laptop.healthKit.state().healthSyncNotice(), QStringLiteral("Health-Sync gestartet"));
    }

    // The overview shows how far the first upload came as its runs go, its sync rows follow what
    // each run uploaded, and the upload's end reloads the overview as a pull would.
    void overviewFollowsTheFirstUpload()
    {
        Account account;
        BridgeServer bridge;
        Installation phone(account, bridge);
        // The server's Apple Health source counts what arrived.
        const auto answer = phone.f.server.responder;
        phone.f.server.responder = [&bridge, answer](const RecordedRequest &request) -> std::optional<FakeAnswer> {
            if (request.method == "GET" && request.path == u"/api/v1/connectors") {
                ConnectorStatus apple;
                apple.name = QStringLiteral("apple_health");
                apple.state = QStringLiteral("connected");
                apple.syncCheck = QStringLiteral("running");
                apple.measurementCount = qint64(bridge.measurements.size());
                return jsonAnswer(std::vector<ConnectorStatus>{apple});
            }
            return answer(request);
        };
        DashboardViewModel overview(*phone.f.store);
        overview.setHealthKit(&phone.healthKit);
        QVERIFY(overview.syncProgress().isEmpty());
        const auto uploaded = [&] {
            const auto &connectors = phone.f.store->connectors();
            return connectors.empty() ? qint64(0) : connectors.front().measurementCount.value_or(0);
        };

        phone.signIn();
        QVERIFY(QTest::qWaitFor([&] { return bridge.imports > 0 && !phone.healthKit.state().healthKitSyncRunning(); },
                                20'000));
        QVERIFY2(overview.syncProgress().startsWith(u"Erstimport: "_qs), qPrintable(overview.syncProgress()));
        QVERIFY(overview.syncProgress().endsWith(u" Datenströmen historisch vollständig"_qs));
        // Without a pull: the rows show what the run uploaded.
        QTRY_COMPARE_WITH_TIMEOUT(uploaded(), qint64(bridge.measurements.size()), 10'000);
        QVERIFY(uploaded() > 0);

        // The history is in: the next run ends the first upload, and the overview reloads.
        HealthKitSyncSettings settings(*phone.f.settings, QStringLiteral("user-1"));
        for (const QString &stream : healthKitSyncStreamIDs())
            settings.setComplete(stream);
        const int nightsBefore = phone.f.requestCount("GET", QStringLiteral("api/v1/sleep/nights"));
        awaitTask(phone.healthKit.syncNow());
        QTRY_VERIFY_WITH_TIMEOUT(overview.syncProgress().isEmpty(), 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(phone.f.requestCount("GET", QStringLiteral("api/v1/sleep/nights")) > nightsBefore,
                                 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(!overview.refreshing(), 20'000);
    }

    // Signing out while the first upload's requests are on their way: the server ends the session
    // first and refuses what the app still sends for it (the overview's pull here). That is the
    // user's own sign-out, no expired session, and no error at all.
    void signOutDuringTheFirstUploadShowsNoError()
    {
        Account account;
        BridgeServer bridge;
        Installation phone(account, bridge);
        DashboardViewModel overview(*phone.f.store);
        overview.setHealthKit(&phone.healthKit);
        bool loggedOut = false;
        // The answer to the sign-out comes when the test says: after the refused requests.
        const auto answerLogout = std::make_shared<OneShotEvent>();
        const auto answer = phone.f.server.responder;
        phone.f.server.responder = [&loggedOut, answerLogout, answer](const RecordedRequest &request) -> std::optional<FakeAnswer> {
            if (request.path == u"/auth/logout") {
                loggedOut = true;
                return FakeAnswer::json(200, "{}").heldUntil(answerLogout);
            }
            if (loggedOut && request.header("Authorization") == "Bearer tok-1")
                return FakeAnswer::json(401, R"({"detail":"Nicht angemeldet."})");
            return answer(request);
        };
        // The upload is under way: its batch is not answered while the user signs out.
        bridge.fault = [&loggedOut](const RecordedRequest &request) {
            return request.path == importPath && !loggedOut ? BridgeFault::stallBefore : BridgeFault::none;
        };
        phone.signIn();
        QVERIFY(QTest::qWaitFor([&] { return phone.imports() > 0; }, 20'000));
        QVERIFY(phone.healthKit.state().healthKitSyncRunning());

        auto logout = phone.f.session->logout();
        QVERIFY(QTest::qWaitFor([&] { return loggedOut; }, 10'000));
        overview.refresh();
        QVERIFY(QTest::qWaitFor([&] { return !overview.refreshing(); }, 20'000));
        answerLogout->set();
        awaitTask(std::move(logout));
        QVERIFY(!phone.f.store->user());
        QCOMPARE(phone.f.store->errorMessage().value_or(QString()), QString());
        QCOMPARE(phone.f.store->status(), QStringLiteral("Abgemeldet"));
    }
};

BREVARO_TEST_MAIN(FirstSync)

} // namespace brevaro::test

#include "tst_firstsync.moc"
