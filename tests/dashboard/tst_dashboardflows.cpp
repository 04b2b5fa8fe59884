/*
 * Drives the dashboard's view-models and connector flows against a fake HTTP server, then checks
 * both the requests sent and the texts shown afterwards. Most tests build a StoreFixture, register
 * canned answers per method and path with server.on, act through a view-model, and wait with
 * qWaitFor or QTRY until the store is no longer busy or loading. A list of answers for one path is
 * served in request order, which the tests that expect first one result and then another rely on.
 * Flows adds a manual clock, so delayed background reloads fire only when a test advances it, and
 * an AuthenticationSession that records URLs instead of opening them. Several tests hold the
 * store's action runner with a looping action to see how other work behaves while it is busy.
 */
#include "support/StoreFixture.h"
#include "ConnectorFixture.h"
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "healthkit/SyncCursors.h"
#include "async/Sleep.h"
#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorsViewModel.h"
#include "dashboard/DataViewModel.h"
#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/MeasurementsViewModel.h"
#include "dashboard/RoutingViewModel.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkitui/HealthKitAuthorizationModel.h"
#include "model/StatusRecords.h"
#include "platform/AuthenticationSession.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Shared by Flows and several tests, which count GET requests to it to tell whether a connector
// reload happened.
const QString connectorsPath = QStringLiteral("api/v1/connectors");

// Builds a measurement of metric hrv_sdnn in ms with the given id and value; every other field
// keeps its default.
Measurement hrvValue(const QString &id, double value)
{
    Measurement m;
    m.id = id;
    m.metric = QStringLiteral("hrv_sdnn");
    m.value = value;
    m.unit = QStringLiteral("ms");
    return m;
}

// The definition matching hrvValue's metric and unit, given to the metric detail view-model.
MetricDefinition hrvDefinition()
{
    MetricDefinition definition;
    definition.key = QStringLiteral("hrv_sdnn");
    definition.label = QStringLiteral("HRV");
    definition.unit = QStringLiteral("ms");
    return definition;
}

// A store signed in against the fake server, the connector flows and a browser that records what
// it was asked to open.
struct Flows
{
    Flows()
    {
        // The clock is set after sign-in so that store timers follow clock.advance. Until a test
        // replaces it, the connector list answers with one connected "strava" connector.
        f.signIn();
        f.store->setClock(clock);
        f.server.on("GET", connectorsPath, jsonAnswer(std::vector<ConnectorStatus>{connector(QStringLiteral("strava"), QStringLiteral("connected"))}));
    }

    StoreFixture f;
    // Advanced only by the tests; the 7.9-second check shows that no reload fires before a test
    // moves it far enough.
    ManualClock clock;
    QList<QUrl> opened;
    // The opener records each URL and reports success, so no real browser starts; deliverCallback
    // later hands the session its redirect.
    AuthenticationSession browser{[this](const QUrl &url) {
        opened << url;
        return true;
    }};
    // Declared last because member initialisers run in declaration order, and flows needs both the
    // store and the browser to exist already.
    ConnectorFlows flows{*f.store, &browser};
};

// Runs an operation through the store's action runner, as the screens do.
bool runBlocking(TorvaneStore &store, const QString &label, TorvaneStore::Operation operation)
{
    // Passes the same second argument to runAction as the screens do, and returns the success flag
    // that awaitTask yields; the demo test expects false for each refused operation.
    return awaitTask(store.runAction(label, true, std::move(operation)));
}

} // namespace

// The dashboard's operations against the fake server over real HTTP: routes, connector
// authorisation, Garmin import, sync with its later look, demo refusals, metric detail loads.
class TestDashboardFlows : public QObject
{
    Q_OBJECT

private slots:
    // Each slot builds its own fixture and server, so no slot depends on another's state.
    void routeSaveSendsTheWholeRoute();
    void routeChangeWhileBusyIsSentLater();
    void authorisationCallback_data();
    void authorisationCallback();
    void garminImportSendsExactlyWhatWasTyped();
    void garminSheetStaysOpenWhenTheRunnerDeclines();
    void garminImportIsNotedOnItsCard_data();
    void garminImportIsNotedOnItsCard();
    void backgroundSyncLooksAgainAfterEightSeconds();
    void connectorCardSaysHowItsActionWent_data();
    void connectorCardSaysHowItsActionWent();
    void failureIsNotedOnlyAtItsButton_data();
    void failureIsNotedOnlyAtItsButton();
    void healthSyncNotesOnlyItsOwnWork_data();
    void healthSyncNotesOnlyItsOwnWork();
    void backgroundReloadIsDroppedForAnotherSession();
    void demoSessionRefusesBeforeAnyRequest();
    void metricDetailOnlyTheNewestLoadWrites();
    void overviewTileSeriesFollowTheUser_data();
    void overviewTileSeriesFollowTheUser();
    void overviewChartFallsBackToStoredValues();
    void overviewChartSaysWhatHappened_data();
    void overviewChartSaysWhatHappened();
    void metricSheetSaysItLoads();
    void metricSheetCountsOnlyLoadedValues_data();
    void metricSheetCountsOnlyLoadedValues();
    void sleepTileFollowsTheNights();
    void measurementCardsNeverTurnAFailureIntoZero_data();
    void measurementCardsNeverTurnAFailureIntoZero();
    void appleHealthRowSpeaksForThisDevice_data();
    void appleHealthRowSpeaksForThisDevice();
    void dataScreenOpensOnTheOpenersSection();
};

void TestDashboardFlows::routeSaveSendsTheWholeRoute()
{
    StoreFixture f;
    f.signIn();
    // The booleans are positional: the body checks below show that the first is apple and the next
    // two are withings and garmin_personal, so only apple starts false.
    DataRoute route{QStringLiteral("body_mass"), false, true, true};
    // A second route is present, so the save must pick body_mass out by metric and send only that
    // one.
    f.store->setRoutes({route, DataRoute{QStringLiteral("steps"), false, false, false}});
    DataRoute answer = route;
    answer.appleEnabled = true;
    // Delayed by 200 ms, so the status list can hold the running text before the finished one.
    f.server.on("PUT", QStringLiteral("api/v1/routes/body_mass"), jsonAnswer(answer).after(std::chrono::milliseconds(200)));
    RoutingViewModel routing(*f.store);
    QStringList statuses;
    // Records every status the store announces, to compare the exact sequence of the save.
    QObject::connect(f.store.get(), &TorvaneStore::statusChanged, [&] { statuses << f.store->status(); });
    // One switch is flipped, yet the whole route is sent, so the untouched withings and garmin
    // flags must still be true in the body.
    routing.setAppleEnabled(QStringLiteral("body_mass"), true);
    // One PUT arrived and the runner is free again, which means the answer has been applied.
    QVERIFY(QTest::qWaitFor([&] { return f.requestCount("PUT", QStringLiteral("api/v1/routes/body_mass")) == 1 && !f.store->isBusy(); }));
    const QJsonObject body = bodyOf(f.server.requestsTo("PUT", QStringLiteral("api/v1/routes/body_mass")).first());
    QCOMPARE(body.value(QStringLiteral("metric")).toString(), QStringLiteral("body_mass"));
    QCOMPARE(body.value(QStringLiteral("apple_enabled")).toBool(), true);
    QCOMPARE(body.value(QStringLiteral("withings_enabled")).toBool(), true);
    QCOMPARE(body.value(QStringLiteral("garmin_personal_enabled")).toBool(), true);
    QCOMPARE(statuses, (QStringList{QStringLiteral("Datenroute läuft …"), QStringLiteral("Datenroute abgeschlossen")}));
    // The stored route is replaced with the server's answer.
    QCOMPARE(f.store->routes().front(), answer);
    // The answer equals what was sent: no second save.
    QTest::qWait(100);
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/routes/body_mass")), 1);
}

void TestDashboardFlows::routeChangeWhileBusyIsSentLater()
{
    StoreFixture f;
    f.signIn();
    f.store->setRoutes({DataRoute{QStringLiteral("steps"), false, false, false}});
    f.server.on("PUT", QStringLiteral("api/v1/routes/steps"), jsonAnswer(DataRoute{QStringLiteral("steps"), true, false, false}));
    RoutingViewModel routing(*f.store);
    // Another action holds the runner while the switch is flipped.
    bool release = false;
    // The loop keeps the runner busy until release is set; the task stays in other for the rest of
    // the slot.
    auto other = f.store->runAction(QStringLiteral("Andere Aktion"), true, [&]() -> QCoro::Task<void> {
        while (!release)
            co_await sleepFor(std::chrono::milliseconds(10), {});
    });
    QVERIFY(f.store->isBusy());
    // The runner is busy, so the change is queued under its metric instead of being sent.
    routing.setAppleEnabled(QStringLiteral("steps"), true);
    QCOMPARE(routing.pendingSaves(), QStringList{QStringLiteral("steps")});
    QTest::qWait(100);
    // 100 ms without a PUT shows that nothing went out while the runner was held.
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/routes/steps")), 0);
    // Releasing the other action lets the queued save run: one PUT carrying apple_enabled true,
    // and an empty queue.
    release = true;
    QVERIFY(QTest::qWaitFor([&] { return f.requestCount("PUT", QStringLiteral("api/v1/routes/steps")) == 1 && !f.store->isBusy(); }));
    QVERIFY(bodyOf(f.server.requestsTo("PUT", QStringLiteral("api/v1/routes/steps")).first()).value(QStringLiteral("apple_enabled")).toBool());
    QVERIFY(routing.pendingSaves().isEmpty());
    // The queued save ran as the route action, so its finished status is the one that remains.
    QCOMPARE(f.store->status(), QStringLiteral("Datenroute abgeschlossen"));
}

void TestDashboardFlows::authorisationCallback_data()
{
    QTest::addColumn<QString>("callback");
    QTest::addColumn<QString>("error");
    // Each row is a callback URL the browser hands back and the error expected afterwards; an
    // empty error means the connection must succeed.
    QTest::newRow("ok") << "torvane://connector?status=ok" << QString();
    // Only the first status value counts: ok followed by denied still succeeds.
    QTest::newRow("ok before another status") << "torvane://connector?status=ok&status=denied" << QString();
    // The status is compared case-sensitively, so OK does not count as ok.
    QTest::newRow("upper-case OK") << "torvane://connector?status=OK" << "Die Verbindung wurde nicht abgeschlossen.";
    QTest::newRow("no query") << "torvane://connector" << "Die Verbindung wurde nicht abgeschlossen.";
}

void TestDashboardFlows::authorisationCallback()
{
    QFETCH(QString, callback);
    QFETCH(QString, error);
    Flows t;
    ConnectorAuthorization authorization;
    authorization.authorizationUrl = QStringLiteral("https://www.strava.example/oauth?client=1");
    // Registered after Flows, so its default connector list still answers the reload.
    t.f.server.on("POST", QStringLiteral("api/v1/connectors/strava/authorization"), jsonAnswer(authorization));
    ConnectorFlows *flows = &t.flows;
    // Not awaited here, because the flow waits for the callback that the test delivers below.
    auto run = t.f.store->runAction(QStringLiteral("Connector-Autorisierung"), true,
                                    [flows] { return flows->connectConnector(QStringLiteral("strava")); });
    // The server's authorisation URL must be opened in the browser before a callback can be
    // delivered.
    QVERIFY(QTest::qWaitFor([&] { return !t.opened.isEmpty(); }));
    QCOMPARE(t.opened.first(), QUrl(authorization.authorizationUrl));
    // The POST carries an empty JSON object as its body.
    QCOMPARE(bodyOf(t.f.server.requestsTo("POST", QStringLiteral("api/v1/connectors/strava/authorization")).first()), QJsonObject());
    // The callback wakes the waiting flow; only then can the run finish.
    QVERIFY(t.browser.deliverCallback(QUrl(callback)));
    const bool succeeded = awaitTask(std::move(run));
    QCOMPARE(succeeded, error.isEmpty());
    // Only a successful callback triggers a connector reload; a rejected one sends no GET.
    QCOMPARE(t.f.requestCount("GET", connectorsPath), error.isEmpty() ? 1 : 0);
    if (error.isEmpty()) {
        // The one strava connector from the Flows default answer is now in the store.
        QCOMPARE(t.f.store->connectors().size(), std::size_t(1));
        QCOMPARE(t.f.store->status(), QStringLiteral("Connector-Autorisierung abgeschlossen"));
    } else {
        QVERIFY(t.f.store->connectors().empty());
        QCOMPARE(t.f.store->errorMessage(), std::optional<QString>(error));
    }
}

void TestDashboardFlows::garminImportSendsExactlyWhatWasTyped()
{
    Flows t;
    t.f.server.on("POST", QStringLiteral("api/v1/connectors/garmin/connect"), FakeAnswer::json(200, "{}"));
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    model.openGarminLogin();
    // The leading space must reach the server unchanged: nothing typed is trimmed.
    model.setGarminEmail(QStringLiteral(" erika@example.org"));
    // With no password yet, the form cannot be submitted.
    QVERIFY(!model.canSubmitGarmin());
    // A single space counts as a password, so submitting is allowed.
    model.setGarminPassword(QStringLiteral(" "));
    QVERIFY(model.canSubmitGarmin());
    // Awaited, so the checks below run after the import has finished.
    awaitTask(model.importGarmin());
    const QJsonObject body = bodyOf(t.f.server.requestsTo("POST", QStringLiteral("api/v1/connectors/garmin/connect")).first());
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral(" erika@example.org"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral(" "));
    QVERIFY(body.contains(QStringLiteral("mfa_code")));
    // toString("missing") returns the fallback for any non-string value such as null, so this
    // proves mfa_code holds an empty string.
    QCOMPARE(body.value(QStringLiteral("mfa_code")).toString(QStringLiteral("missing")), QString());
    // Success: the sheet closes, the secrets are gone, the address stays.
    QVERIFY(!model.showGarminLogin());
    QVERIFY(model.garminPassword().isEmpty());
    QCOMPARE(model.garminEmail(), QStringLiteral(" erika@example.org"));
    QCOMPARE(t.f.store->status(), QStringLiteral("Garmin Connect abgeschlossen"));
}

void TestDashboardFlows::garminSheetStaysOpenWhenTheRunnerDeclines()
{
    Flows t;
    t.f.server.on("POST", QStringLiteral("api/v1/connectors/garmin/connect"), FakeAnswer::json(200, "{}"));
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    model.openGarminLogin();
    model.setGarminEmail(QStringLiteral("erika@example.org"));
    model.setGarminPassword(QStringLiteral("geheim"));
    model.setGarminMFA(QStringLiteral("123456"));
    bool release = false;
    // Holds the runner, so the import is declined before any request goes out.
    auto other = t.f.store->runAction(QStringLiteral("Andere Aktion"), true, [&]() -> QCoro::Task<void> {
        while (!release)
            co_await sleepFor(std::chrono::milliseconds(10), {});
    });
    // No error yet, so the error checked at the end can only come from the failed import.
    QVERIFY(!t.f.store->errorMessage());
    // Awaited although declined; the task finishes without sending anything.
    awaitTask(model.importGarmin());
    // Nothing was sent, so nothing may look as if it had been.
    QCOMPARE(t.f.requestCount("POST", QStringLiteral("api/v1/connectors/garmin/connect")), 0);
    QVERIFY(model.showGarminLogin());
    // Unlike a successful import, which empties the password, a declined one keeps the password
    // and the MFA code in the form.
    QCOMPARE(model.garminPassword(), QStringLiteral("geheim"));
    QCOMPARE(model.garminMFA(), QStringLiteral("123456"));
    release = true;
    // Awaiting the other action after the release frees the runner for the second import.
    awaitTask(std::move(other));
    // A failed import keeps the sheet open too.
    t.f.server.on("POST", QStringLiteral("api/v1/connectors/garmin/connect"), FakeAnswer::json(401, R"({"detail":"MFA"})"));
    awaitTask(model.importGarmin());
    QVERIFY(model.showGarminLogin());
    // The 401 reaches the store as an error message.
    QVERIFY(t.f.store->errorMessage());
}

void TestDashboardFlows::garminImportIsNotedOnItsCard_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<QString>("note");
    QTest::newRow("connected") << FakeAnswer::json(200, "{}") << u"Garmin Connect abgeschlossen"_qs;
    // An empty note means the card is expected to show the store's error message instead.
    QTest::newRow("refused") << FakeAnswer::json(400, R"({"detail":"MFA-Code fehlt"})") << QString();
}

// "Trennen" on the Garmin card, then "Garmin Connect verbinden" › "Verbinden": the sheet's import is
// the card's own action, so the card's note says how the import went and no longer how the
// disconnection did.
void TestDashboardFlows::garminImportIsNotedOnItsCard()
{
    QFETCH(FakeAnswer, answer);
    QFETCH(QString, note);
    Flows t;
    // Serves a connector list that holds only garmin, in the given state.
    const auto garminAs = [](const QString &state) {
        return jsonAnswer(std::vector<ConnectorStatus>{connector(QStringLiteral("garmin"), state)});
    };
    t.f.server.on("GET", connectorsPath, garminAs(u"connected"_qs));
    t.f.server.on("DELETE", QStringLiteral("api/v1/connectors/garmin"), FakeAnswer::json(200, "{}"));
    t.f.server.on("POST", QStringLiteral("api/v1/connectors/garmin/connect"), answer);
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    // Loads the connector list once, so the garmin card row exists before any action.
    t.f.store->setConnectors(awaitTask(t.f.store->connectorsReloadOperation()));

    // The reload after the disconnection finds garmin ready.
    t.f.server.on("GET", connectorsPath, garminAs(u"ready"_qs));
    model.disconnectService(u"garmin"_qs);
    QTRY_VERIFY(!t.f.store->isBusy());
    // The card's action reads "garmin" while garmin is not connected and "sync" once it is
    // connected again, as the last check expects.
    QCOMPARE(model.cardRows().front().action, u"garmin"_qs);
    QCOMPARE(model.cardRows().front().note, u"Verbindung trennen abgeschlossen"_qs);

    // The reload after a successful import finds garmin connected.
    t.f.server.on("GET", connectorsPath, garminAs(u"connected"_qs));
    model.openGarminLogin();
    model.setGarminEmail(u"erika@example.org"_qs);
    model.setGarminPassword(u"geheim"_qs);
    awaitTask(model.importGarmin());
    // For the refused row the note must equal whatever error the store holds, with a placeholder
    // only when there is none, so the server's text is not hard-coded.
    const QString expected = note.isEmpty() ? t.f.store->errorMessage().value_or(u"(keine Meldung)"_qs) : note;
    QCOMPARE(model.cardRows().front().note, expected);
    // Only a successful import leads to the reload that turns the action to sync; a refused one
    // leaves it on garmin.
    QCOMPARE(model.cardRows().front().action, note.isEmpty() ? u"garmin"_qs : u"sync"_qs);
}

void TestDashboardFlows::backgroundSyncLooksAgainAfterEightSeconds()
{
    Flows t;
    // The status "syncing" is what makes the flow schedule a later connector reload.
    t.f.server.on("POST", QStringLiteral("api/v1/sync/garmin"), FakeAnswer::json(200, R"({"status":"syncing"})"));
    t.f.server.on("GET", QStringLiteral("api/v1/workouts"), FakeAnswer::json(200, "[]"));
    QVERIFY(awaitTask(t.flows.startConnectorSync(QStringLiteral("garmin"))));
    QCOMPARE(t.f.store->status(), QStringLiteral("Garmin-Synchronisation läuft im Hintergrund"));
    // The sync reloads connectors and workouts once, right away.
    QCOMPARE(t.f.requestCount("GET", connectorsPath), 1);
    QCOMPARE(t.f.requestCount("GET", QStringLiteral("api/v1/workouts")), 1);
    QCOMPARE(bodyOf(t.f.server.requestsTo("POST", QStringLiteral("api/v1/sync/garmin")).first()), QJsonObject());
    // 7.9 seconds of manual time: the second look must not have happened yet.
    t.clock.advance(std::chrono::milliseconds(7900));
    // The short real wait gives a timer that fired too early the chance to send its request.
    QTest::qWait(50);
    QCOMPARE(t.f.requestCount("GET", connectorsPath), 1);
    // The last 100 ms reach exactly 8 seconds, and the second GET follows.
    t.clock.advance(std::chrono::milliseconds(100));
    QVERIFY(QTest::qWaitFor([&] { return t.f.requestCount("GET", connectorsPath) == 2; }));
    // The pending count drops to zero once that reload has finished.
    QVERIFY(QTest::qWaitFor([&] { return t.flows.pendingBackgroundReloads() == 0; }));
    // Any other answer ends with the runner's own text and no later look.
    t.f.server.on("POST", QStringLiteral("api/v1/sync/garmin"), FakeAnswer::json(200, R"({"status":"ok"})"));
    QVERIFY(awaitTask(t.flows.startConnectorSync(QStringLiteral("garmin"))));
    QCOMPARE(t.f.store->status(), QStringLiteral("Garmin-Synchronisation abgeschlossen"));
    // With the status ok, nothing is scheduled.
    QCOMPARE(t.flows.pendingBackgroundReloads(), 0);
}

void TestDashboardFlows::connectorCardSaysHowItsActionWent_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<QString>("note");
    QTest::newRow("synced") << FakeAnswer::json(200, R"({"status":"ok"})") << u"Garmin-Synchronisation abgeschlossen"_qs;
    QTest::newRow("syncing in the background") << FakeAnswer::json(200, R"({"status":"syncing"})")
                                               << u"Garmin-Synchronisation läuft im Hintergrund"_qs;
    // A 500 leaves no fixed note; the card then shows the store's error message.
    QTest::newRow("refused") << FakeAnswer::json(500, R"({"detail":"kaputt"})") << QString();
}

// "Alle Daten abrufen" says on its card how the sync went, and keeps saying it when other work
// writes the status later; the other cards say nothing.
void TestDashboardFlows::connectorCardSaysHowItsActionWent()
{
    QFETCH(FakeAnswer, answer);
    QFETCH(QString, note);
    Flows t;
    t.f.server.on("GET", connectorsPath,
                  jsonAnswer(std::vector<ConnectorStatus>{connector(QStringLiteral("garmin"), QStringLiteral("connected")),
                                                          connector(QStringLiteral("withings"), QStringLiteral("connected"))}));
    t.f.server.on("POST", QStringLiteral("api/v1/sync/garmin"), answer);
    t.f.server.on("GET", QStringLiteral("api/v1/workouts"), FakeAnswer::json(200, "[]"));
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    t.f.store->setConnectors(awaitTask(t.f.store->connectorsReloadOperation()));
    // Finds a card by connector name; the placeholder text makes a missing card fail the
    // comparison visibly.
    const auto noteOf = [&](const QString &name) {
        for (const dashboard::ConnectorCardRow &card : model.cardRows()) {
            if (card.name == name)
                return card.note;
        }
        return u"(keine Karte)"_qs;
    };
    QCOMPARE(noteOf(u"garmin"_qs), QString());
    model.syncService(u"garmin"_qs);
    // Checked before the run ends: the card shows the running text as soon as the sync starts.
    QCOMPARE(noteOf(u"garmin"_qs), u"Garmin-Synchronisation läuft …"_qs);
    QTRY_VERIFY(!t.f.store->isBusy());
    const QString expected = note.isEmpty() ? t.f.store->errorMessage().value_or(u"(keine Meldung)"_qs) : note;
    QCOMPARE(noteOf(u"garmin"_qs), expected);
    // withings had no action, so its card stays blank.
    QCOMPARE(noteOf(u"withings"_qs), QString());
    // A status written by other work must not replace the note that garmin's card keeps.
    t.f.store->setStatus(u"Zuletzt aktualisiert 08:00"_qs);
    QCOMPARE(noteOf(u"garmin"_qs), expected);
    // In the syncing row a background reload was scheduled; advancing 8 seconds lets it run out,
    // so nothing is pending when the slot ends.
    t.clock.advance(std::chrono::seconds(8));
    QVERIFY(QTest::qWaitFor([&] { return t.flows.pendingBackgroundReloads() == 0; }));
}

void TestDashboardFlows::failureIsNotedOnlyAtItsButton_data()
{
    // master says whether this device is the account's master device; released is the note the
    // Apple Health card must show after its press.
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("released");
    QTest::newRow("release on another device")
        << false << u"HealthKit-Freigabe und Sync erfolgen auf dem ausgewählten Master-Gerät"_qs;
    QTest::newRow("release answered in its dialog")
        << true << u"HealthKit-Schreibzugriff freigegeben · Synchronisierung startet"_qs;
}

// After a press in the Apple Health card, "Trennen" fails on its connector card: the failure shows
// in the alert and on that card, while the Apple Health card keeps how its own press went.
void TestDashboardFlows::failureIsNotedOnlyAtItsButton()
{
    QFETCH(bool, master);
    QFETCH(QString, released);
    Flows t;
    t.f.server.on("GET", connectorsPath,
                  jsonAnswer(std::vector<ConnectorStatus>{connector(QStringLiteral("garmin"), QStringLiteral("connected"))}));
    // The disconnection fails with 404, and the store shows its own German message rather than the
    // server's detail, as checked below.
    t.f.server.on("DELETE", QStringLiteral("api/v1/connectors/garmin"), FakeAnswer::json(404, R"({"detail":"fehlt"})"));
    test::HealthStoreFixture health;
    test::ScriptedFeatures features;
    // Connects the store, the scripted features and the fake health store for the Apple Health
    // card.
    const auto bridge = test::scriptedBridge(*t.f.store, features, health.store);
    // Only in the master row does this device appear in the device list, and then as the master.
    if (master) {
        t.f.store->setHealthKitDeviceID(QStringLiteral("this-device"));
        HealthKitDevice device;
        device.deviceId = QStringLiteral("this-device");
        device.isMaster = true;
        bridge->state().setHealthKitDevices({device});
        bridge->state().setHealthKitDevicesLoaded(true);
    }
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    HealthKitAuthorizationModel *appleHealth = model.healthKit();
    // Attached after the model exists and detached again at the end of the slot.
    appleHealth->setHealthKit(bridge.get());
    t.f.store->setConnectors(awaitTask(t.f.store->connectorsReloadOperation()));

    // On the master, the request waits for an answer from the fake health store; on any other
    // device, the card notes that release happens on the master.
    appleHealth->requestAuthorization();
    if (master) {
        QVERIFY(QTest::qWaitFor([&] { return health.store->pendingAuthorizationRequest().has_value(); }));
        const HealthAuthorizationRequest request = *health.store->pendingAuthorizationRequest();
        // Grants every type that was asked for, both to share and to read, so the release
        // succeeds.
        health.store->answerAuthorization(request.id, QSet<QString>(request.shareTypes.begin(), request.shareTypes.end()),
                                          QSet<QString>(request.readTypes.begin(), request.readTypes.end()));
    }
    QTRY_COMPARE(appleHealth->actionNote(), released);

    model.disconnectService(QStringLiteral("garmin"));
    QTRY_VERIFY(!t.f.store->isBusy());
    const QString failure = u"Die angeforderten Daten wurden nicht gefunden."_qs;
    QCOMPARE(t.f.store->errorMessage(), std::optional(failure));
    QCOMPARE(model.cardRows().front().note, failure);
    QCOMPARE(appleHealth->actionNote(), released);
    // Detached before the bridge and the health fixture go out of scope.
    appleHealth->setHealthKit(nullptr);
}

void TestDashboardFlows::healthSyncNotesOnlyItsOwnWork_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("note");
    QTest::newRow("another device is the master") << false << u"HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät"_qs;
    // The run writes no status of its own.
    QTest::newRow("this device syncs") << true << QString();
}

// "Jetzt synchronisieren" on the Apple Health card after "Alle Daten abrufen" on Garmin's: the
// card's note says what the sync did, never the status the Garmin sync left.
void TestDashboardFlows::healthSyncNotesOnlyItsOwnWork()
{
    QFETCH(bool, master);
    QFETCH(QString, note);
    Flows t;
    t.f.server.on("GET", connectorsPath,
                  jsonAnswer(std::vector<ConnectorStatus>{connector(QStringLiteral("garmin"), QStringLiteral("connected"))}));
    t.f.server.on("POST", QStringLiteral("api/v1/sync/garmin"), FakeAnswer::json(200, R"({"status":"ok"})"));
    t.f.server.on("GET", QStringLiteral("api/v1/workouts"), FakeAnswer::json(200, "[]"));
    test::HealthStoreFixture health;
    // Every type is granted up front, so no authorisation dialog interrupts the sync.
    health.grantAll();
    test::ScriptedFeatures features;
    const auto bridge = test::scriptedBridge(*t.f.store, features, health.store);
    t.f.store->setHealthKitDeviceID(QStringLiteral("this-device"));
    HealthKitDevice device;
    // The list always holds one master; it is this device only in the master row.
    device.deviceId = master ? QStringLiteral("this-device") : QStringLiteral("other-device");
    device.isMaster = true;
    bridge->state().setHealthKitDevices({device});
    bridge->state().setHealthKitDevicesLoaded(true);
    // Access is authorised and no request is needed, so the card can offer its sync button.
    bridge->state().setHealthKitAccess(HealthKitAccessState::authorized);
    bridge->state().setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    // Stores the current read catalogue version for the signed-in user; currentUserID() has a
    // value because Flows signed in.
    t.f.settings->setValue(healthKitReadCatalogKey(t.f.store->currentUserID().value()), healthKitReadCatalogVersion);
    ConnectorsViewModel model(*t.f.store, t.flows, {});
    HealthKitAuthorizationModel *appleHealth = model.healthKit();
    appleHealth->setHealthKit(bridge.get());
    t.f.store->setConnectors(awaitTask(t.f.store->connectorsReloadOperation()));

    // The garmin sync writes the store status first, so a card that only copied the status would
    // show the garmin text.
    model.syncService(u"garmin"_qs);
    QTRY_VERIFY(!t.f.store->isBusy());
    QCOMPARE(t.f.store->status(), u"Garmin-Synchronisation abgeschlossen"_qs);

    appleHealth->setShowsSyncButtonAllowed(true);
    QVERIFY(appleHealth->showsSyncButton());
    bool ran = false;
    // ran latches to true once any change shows a run in progress, so a run that starts and ends
    // between two checks is still seen.
    QObject::connect(&bridge->state(), &HealthKitState::changed, &bridge->state(),
                     [&] { ran = ran || bridge->state().healthKitSyncRunning(); });
    // Pressed twice: the second press writes the same text as the first, and its note keeps it.
    for (int press = 1; press <= 2; ++press) {
        ran = false;
        appleHealth->sync();
        // Until the run (on the master) has ended, and the button's work with it.
        QTRY_VERIFY((ran || !master) && !bridge->state().healthKitSyncRunning());
        // The extra 100 ms give a late note the chance to be written before it is compared.
        QTest::qWait(100);
        QVERIFY2(appleHealth->actionNote() == note, qPrintable(u"press %1: \"%2\""_qs.arg(press).arg(appleHealth->actionNote())));
    }
    // Garmin's card still notes its own sync.
    QCOMPARE(model.cardRows().front().note, u"Garmin-Synchronisation abgeschlossen"_qs);
    appleHealth->setHealthKit(nullptr);
}

void TestDashboardFlows::backgroundReloadIsDroppedForAnotherSession()
{
    Flows t;
    t.f.server.on("POST", QStringLiteral("api/v1/sync/garmin"), FakeAnswer::json(200, R"({"status":"syncing"})"));
    t.f.server.on("GET", QStringLiteral("api/v1/workouts"), FakeAnswer::json(200, "[]"));
    // The "syncing" answer schedules a connector reload 8 seconds later.
    QVERIFY(awaitTask(t.flows.startConnectorSync(QStringLiteral("garmin"))));
    // The user signs out and another signs in before the second look.
    t.f.store->resetSessionState();
    t.f.signIn(QStringLiteral("user-2"), QStringLiteral("tok-2"));
    // The new session's connector list, which the reload of the earlier session must leave alone.
    t.f.store->setConnectors({connector(QStringLiteral("withings"), QStringLiteral("connected"))});
    t.clock.advance(std::chrono::seconds(8));
    QVERIFY(QTest::qWaitFor([&] { return t.flows.pendingBackgroundReloads() == 0; }));
    QTest::qWait(50);
    // Still only the one GET from the first sync: the reload for the earlier session sent nothing.
    QCOMPARE(t.f.requestCount("GET", connectorsPath), 1);
    QCOMPARE(t.f.store->connectors().front().name, QStringLiteral("withings"));
}

void TestDashboardFlows::demoSessionRefusesBeforeAnyRequest()
{
    Flows t;
    t.f.store->setIsDemoSession(true);
    const QString message = QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
    ConnectorFlows *flows = &t.flows;
    // The refusal writes the demo message, and the authorisation URL is never opened.
    QVERIFY(!runBlocking(*t.f.store, QStringLiteral("Connector-Autorisierung"), [flows] { return flows->connectConnector(QStringLiteral("strava")); }));
    QCOMPARE(t.f.store->errorMessage(), std::optional<QString>(message));
    QVERIFY(!runBlocking(*t.f.store, QStringLiteral("Garmin Connect"), [flows] {
        return flows->connectGarmin(QStringLiteral("a"), QStringLiteral("b"), QString());
    }));
    // startConnectorSync is refused the same way without going through runAction.
    QVERIFY(!awaitTask(t.flows.startConnectorSync(QStringLiteral("garmin"))));
    QCOMPARE(t.f.store->errorMessage(), std::optional<QString>(message));
    TorvaneStore *store = t.f.store.get();
    // Route saves are refused too, called on the store directly.
    QVERIFY(!runBlocking(*store, QStringLiteral("Datenroute"), [store] { return store->updateDataRoute(DataRoute{QStringLiteral("steps")}); }));
    // No request of any kind reached the server, so every refusal happened before sending.
    QCOMPARE(t.f.server.requests().size(), std::size_t(0));
    QVERIFY(t.opened.isEmpty());
}

void TestDashboardFlows::metricDetailOnlyTheNewestLoadWrites()
{
    StoreFixture f;
    f.signIn();
    const MetricDefinition definition = hrvDefinition();
    // first would count 1 value; second counts 2 values condensed into one point, so the counts
    // line tells which answer was applied.
    MeasurementSeries first;
    first.totalCount = 1;
    MeasurementSeries second;
    second.totalCount = 2;
    second.aggregated = true;
    second.points = {hrvValue(QStringLiteral("m1"), 50)};
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"),
                QList<FakeAnswer>{jsonAnswer(first).after(std::chrono::milliseconds(400)), jsonAnswer(second)});
    MetricDetailViewModel detail(*f.store, definition);
    detail.load();
    QTest::qWait(50);
    // The second load starts 50 ms later, while the first is still waiting.
    detail.load();
    QVERIFY(QTest::qWaitFor([&] { return !detail.loading(); }));
    // 500 ms outlast the delayed first answer, so a late write by it would show in the counts
    // line.
    QTest::qWait(500);
    // "2 Werte" comes from second's totalCount and "1 Diagrammpunkte" from its single point;
    // "zeitlich verdichtet" appears because aggregated is set.
    QVERIFY(detail.countsLine().startsWith(QStringLiteral("2 Werte · 1 Diagrammpunkte (zeitlich verdichtet) · ")));
    const auto requests = f.server.requestsTo("GET", QStringLiteral("api/v1/measurements/series"));
    QCOMPARE(requests.size(), 2);
    const auto query = requests.first().queryItems();
    // The first request's query carries points=800 and carry_forward=true.
    QVERIFY(query.contains({QStringLiteral("points"), QStringLiteral("800")}));
    QVERIFY(query.contains({QStringLiteral("carry_forward"), QStringLiteral("true")}));
}

void TestDashboardFlows::overviewTileSeriesFollowTheUser_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("same user") << false;
    QTest::newRow("another user signed in meanwhile") << true;
}

void TestDashboardFlows::overviewTileSeriesFollowTheUser()
{
    QFETCH(bool, otherUser);
    StoreFixture f;
    f.signIn();
    DailyTotals totals;
    DailyTotalPoint steps;
    // Dated today, so it counts as today's steps total.
    steps.date = QDate::currentDate().toString(Qt::ISODate);
    steps.metric = QStringLiteral("steps");
    steps.value = 4321;
    steps.unit = QStringLiteral("count");
    totals.points = {steps};
    // Delayed 300 ms, so the second sign-in happens while the first tile load is still in flight.
    f.server.on("GET", QStringLiteral("api/v1/dashboard/daily"), jsonAnswer(totals).after(std::chrono::milliseconds(300)));
    f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(200, "[]"));
    DashboardViewModel overview(*f.store);
    // appear starts the tile and chart loads.
    overview.appear();
    if (otherUser) {
        f.signIn(QStringLiteral("user-2"), QStringLiteral("tok-2"));
        // The new user's own tile load, once the earlier one has ended, finds no totals.
        f.server.on("GET", QStringLiteral("api/v1/dashboard/daily"), jsonAnswer(DailyTotals{}));
    }
    // Waits twice with a pause between: a load for the new user starts only after the earlier one
    // has ended, and a single wait could fall into the short gap between them.
    QVERIFY(QTest::qWaitFor([&] { return f.store->activeDataLoads().isEmpty(); }));
    QTest::qWait(50);
    QVERIFY(QTest::qWaitFor([&] { return f.store->activeDataLoads().isEmpty(); }));
    // One daily-totals request for the three daily tiles, one measurement request for each other
    // tile (resting heart rate, body battery) and one for the chart's metric; the other user's
    // tiles are loaded once more for them.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/dashboard/daily")), otherUser ? 2 : 1);
    // For one user, 3 = two tiles plus the chart. The other user adds 2, which are those two tiles
    // again, for 5 in all.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/measurements")), otherUser ? 5 : 3);
    const auto query = f.server.requestsTo("GET", QStringLiteral("api/v1/dashboard/daily")).first().queryItems();
    // The query keys come in the order from, to, timezone.
    QCOMPARE(query.size(), 3);
    QCOMPARE(query.at(0).first, QStringLiteral("from"));
    QCOMPARE(query.at(1).first, QStringLiteral("to"));
    QCOMPARE(query.at(2).first, QStringLiteral("timezone"));
    // The earlier user's steps never reach the new user's series.
    QCOMPARE(overview.widgetSeries(QStringLiteral("steps")).size(), std::size_t(otherUser ? 0 : 1));
    const dashboard::MetricTileRow &tile = overview.tileRows().front();
    // With no totals the tile shows 0 from the "Heute" source instead of a loaded total from
    // "Tagessumme".
    QCOMPARE(tile.valueText, otherUser ? QStringLiteral("0") : QStringLiteral("4321"));
    QCOMPARE(tile.source, otherUser ? QStringLiteral("Heute") : QStringLiteral("Tagessumme"));
}

void TestDashboardFlows::overviewChartFallsBackToStoredValues()
{
    StoreFixture f;
    f.signIn();
    const Measurement stored = hrvValue(QStringLiteral("s1"), 48);
    Measurement other = stored;
    other.id = QStringLiteral("s2");
    other.metric = QStringLiteral("spo2");
    // Two stored values, only one of them hrv_sdnn; the spo2 value must not appear in the
    // fallback.
    f.store->setMeasurements({stored, other});
    f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    f.server.on("GET", QStringLiteral("api/v1/dashboard/daily"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    DashboardViewModel overview(*f.store);
    auto load = overview.loadChartMeasurements();
    awaitTask(std::move(load), std::chrono::seconds(20));
    // Both requests fail, so the chart falls back to the stored hrv_sdnn value alone.
    QCOMPARE(overview.chartMeasurements(), std::vector<Measurement>{stored});
    QVERIFY(f.store->errorMessage());
    // The error message also becomes the status.
    QCOMPARE(f.store->status(), *f.store->errorMessage());
}

void TestDashboardFlows::overviewChartSaysWhatHappened_data()
{
    // answers are served one per load, values is the expected count on the chart, replacesChart
    // and title describe a panel in the chart's place, and failureLine says whether a notice is
    // shown.
    QTest::addColumn<QList<FakeAnswer>>("answers");
    QTest::addColumn<int>("values");
    QTest::addColumn<bool>("replacesChart");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("failureLine");
    const FakeAnswer two = jsonAnswer(std::vector<Measurement>{hrvValue(u"a"_qs, 48), hrvValue(u"b"_qs, 52)});
    const FakeAnswer broken = FakeAnswer::json(500, R"({"detail":"kaputt"})");
    QTest::newRow("values") << QList<FakeAnswer>{two} << 2 << false << QString() << false;
    QTest::newRow("values, then a failed update keeps them") << QList<FakeAnswer>{two, broken} << 2 << false << QString() << true;
    QTest::newRow("values, then a dropped connection keeps them")
        << QList<FakeAnswer>{two, FakeAnswer::dropped()} << 2 << false << QString() << true;
    QTest::newRow("a failure without values says so") << QList<FakeAnswer>{broken} << 0 << true << u"Werte nicht geladen"_qs << false;
    // A later success clears both the panel and the notice.
    QTest::newRow("a failure, then values") << QList<FakeAnswer>{broken, two} << 2 << false << QString() << false;
}

// A failed load of the overview's chart never reads as "no data": the values shown stay with a
// line that the update failed, and without values the failure takes the chart's place.
void TestDashboardFlows::overviewChartSaysWhatHappened()
{
    QFETCH(QList<FakeAnswer>, answers);
    QFETCH(int, values);
    QFETCH(bool, replacesChart);
    QFETCH(QString, title);
    QFETCH(bool, failureLine);
    StoreFixture f;
    f.signIn();
    f.server.on("GET", QStringLiteral("api/v1/measurements"), answers);
    DashboardViewModel overview(*f.store);
    // One awaited load per answer, so the answers are used in order.
    for (qsizetype i = 0; i < answers.size(); ++i) {
        auto load = overview.loadChartMeasurements();
        awaitTask(std::move(load), std::chrono::seconds(20));
    }
    const ChartLoadState &state = *overview.chartState();
    QCOMPARE(int(overview.chartMeasurements().size()), values);
    QCOMPARE(state.replacesChart(), replacesChart);
    QCOMPARE(state.title(), title);
    QCOMPARE(!state.notice().isEmpty(), failureLine);
    // A panel that replaces the chart must also carry a description.
    if (replacesChart)
        QVERIFY(!state.description().isEmpty());
}

// The metric sheet shows that its first values load instead of "no data", and a later failed
// load keeps the values with a line that says it failed.
void TestDashboardFlows::metricSheetSaysItLoads()
{
    StoreFixture f;
    f.signIn();
    const MetricDefinition definition = hrvDefinition();
    MeasurementSeries series;
    series.totalCount = 1;
    series.points = {hrvValue(QStringLiteral("m1"), 50)};
    // The first answer is delayed 300 ms, so the loading state can be checked; the second load
    // gets a 500.
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"),
                QList<FakeAnswer>{jsonAnswer(series).after(std::chrono::milliseconds(300)),
                                  FakeAnswer::json(500, R"({"detail":"kaputt"})")});
    MetricDetailViewModel detail(*f.store, definition);
    const ChartLoadState &state = *detail.chartState();
    detail.load();
    // Checked right after load(): before any value arrives, the panel replaces the chart with the
    // loading title.
    QVERIFY(detail.loading());
    QVERIFY(state.replacesChart());
    QCOMPARE(state.title(), QStringLiteral("Werte werden geladen …"));
    QVERIFY(QTest::qWaitFor([&] { return !detail.loading(); }));
    QVERIFY(!state.replacesChart());
    QVERIFY(!detail.chart()->isEmpty());
    detail.load();
    QVERIFY(QTest::qWaitFor([&] { return !detail.loading(); }));
    QVERIFY(!state.replacesChart());
    QVERIFY(!detail.chart()->isEmpty());
    // The notice starts with the failure prefix, followed by the reason.
    QVERIFY(state.notice().startsWith(QStringLiteral("Aktualisierung fehlgeschlagen: ")));
}

void TestDashboardFlows::metricSheetCountsOnlyLoadedValues_data()
{
    QTest::addColumn<QList<FakeAnswer>>("answers");
    QTest::addColumn<QString>("counts");
    MeasurementSeries series;
    series.totalCount = 1;
    series.points = {hrvValue(QStringLiteral("m1"), 50)};
    const FakeAnswer one = jsonAnswer(series);
    const FakeAnswer broken = FakeAnswer::json(500, R"({"detail":"kaputt"})");
    QTest::newRow("a failure first: no counts") << QList<FakeAnswer>{broken} << QString();
    // "1 Werte" comes from totalCount and "1 Diagrammpunkte" from the single point.
    QTest::newRow("values, then a failure: their counts") << QList<FakeAnswer>{one, broken} << u"1 Werte · 1 Diagrammpunkte · "_qs;
    QTest::newRow("a failure, then values") << QList<FakeAnswer>{broken, one} << u"1 Werte · 1 Diagrammpunkte · "_qs;
}

// The counts line counts loaded values: after a failed first load it does not claim "0 Werte".
void TestDashboardFlows::metricSheetCountsOnlyLoadedValues()
{
    QFETCH(QList<FakeAnswer>, answers);
    QFETCH(QString, counts);
    StoreFixture f;
    f.signIn();
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"), answers);
    MetricDetailViewModel detail(*f.store, hrvDefinition());
    // Before any load the line is empty.
    QVERIFY(detail.countsLine().isEmpty());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        detail.load();
        QVERIFY(QTest::qWaitFor([&] { return !detail.loading(); }));
    }
    if (counts.isEmpty())
        QCOMPARE(detail.countsLine(), QString());
    else
        QVERIFY2(detail.countsLine().startsWith(counts), qPrintable(detail.countsLine()));
}

// The sleep tile's week follows the nights the store holds, also when they arrive after the
// tiles loaded: no empty sparkline beside a detail full of nights.
void TestDashboardFlows::sleepTileFollowsTheNights()
{
    StoreFixture f;
    f.signIn();
    f.server.on("GET", QStringLiteral("api/v1/dashboard/daily"), jsonAnswer(DailyTotals{}));
    f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(200, "[]"));
    DashboardViewModel overview(*f.store);
    // The first load finds neither totals nor measurements, so the sleep series starts empty.
    awaitTask(overview.loadWidgetSeries());
    QVERIFY(overview.widgetSeries(QStringLiteral("sleep_duration")).empty());
    std::vector<SleepNight> nights;
    // Truncated to whole seconds before it becomes a Timestamp.
    const Timestamp now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Nights 1, 2 and 20 days ago; only the first two fall within the week.
    for (int ago : {1, 2, 20}) {
        SleepSession session;
        session.sourceName = QStringLiteral("Apple Health");
        session.endAt = now - std::chrono::hours(24 * ago);
        session.startAt = session.endAt - std::chrono::hours(7);
        // 420 minutes match the seven hours between start and end.
        session.sleepMinutes = 420;
        SleepNight night;
        night.date = QDate::currentDate().addDays(-ago).toString(Qt::ISODate);
        night.sessions = {session};
        nights.push_back(night);
    }
    // Set after the tiles loaded and without another load call, so the series must update from the
    // store itself.
    f.store->setSleepNights(nights);
    // The two nights of the week; the one three weeks ago is outside it.
    QCOMPARE(overview.widgetSeries(QStringLiteral("sleep_duration")).size(), std::size_t(2));
    QVERIFY(!overview.sparkline(QStringLiteral("sleep_duration"))->isEmpty());
}

void TestDashboardFlows::measurementCardsNeverTurnAFailureIntoZero_data()
{
    QTest::addColumn<QList<FakeAnswer>>("answers");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QString>("sourceLine");
    DailyTotals totals;
    // Two daily totals for today: 721 steps and 32 kcal.
    for (const auto &[metric, value, unit] : {std::tuple{u"steps"_qs, 721.0, u"count"_qs}, {u"active_energy"_qs, 32.0, u"kcal"_qs}}) {
        DailyTotalPoint point;
        point.date = QDate::currentDate().toString(Qt::ISODate);
        point.metric = metric;
        point.value = value;
        point.unit = unit;
        totals.points.push_back(point);
    }
    const FakeAnswer today = jsonAnswer(totals);
    const FakeAnswer broken = FakeAnswer::json(500, R"({"detail":"kaputt"})");
    const QString steps = u"721"_qs;
    const QString energy = u"32 kcal"_qs;
    // sourceLine is the prefix that each card's source line must start with.
    QTest::newRow("today's totals") << QList<FakeAnswer>{today} << steps << energy << u"Tagessumme · "_qs;
    QTest::newRow("totals, then a server error keeps them")
        << QList<FakeAnswer>{today, broken} << steps << energy << u"Tagessumme · "_qs;
    QTest::newRow("totals, then a dropped connection keeps them")
        << QList<FakeAnswer>{today, FakeAnswer::dropped()} << steps << energy << u"Tagessumme · "_qs;
    // When no total was ever loaded, a dash stands in place of the value.
    QTest::newRow("a failure first: nothing is known")
        << QList<FakeAnswer>{broken} << u"—"_qs << u"—"_qs << u"Werte nicht geladen"_qs;
    QTest::newRow("a failure, then totals") << QList<FakeAnswer>{broken, today} << steps << energy << u"Tagessumme · "_qs;
    // An empty but successful answer means zero, shown from the "Heute" source.
    QTest::newRow("no totals today: zero")
        << QList<FakeAnswer>{jsonAnswer(DailyTotals{})} << u"0"_qs << u"0 kcal"_qs << u"Heute · "_qs;
}

// The daily cards of the measurements grid after each pull to refresh, the server failing with
// both requests where the daily totals fail: a failed load keeps the totals shown, and without
// any it says so, never a 0.
void TestDashboardFlows::measurementCardsNeverTurnAFailureIntoZero()
{
    QFETCH(QList<FakeAnswer>, answers);
    QFETCH(QString, steps);
    QFETCH(QString, energy);
    QFETCH(QString, sourceLine);
    StoreFixture f;
    f.signIn();
    MetricDefinition stepsDefinition;
    stepsDefinition.key = u"steps"_qs;
    stepsDefinition.label = u"Schritte"_qs;
    MetricDefinition energyDefinition;
    energyDefinition.key = u"active_energy"_qs;
    energyDefinition.label = u"Aktive Energie"_qs;
    f.store->setDefinitions({stepsDefinition, energyDefinition});
    QList<FakeAnswer> stored;
    // The measurement request answers an empty list wherever the daily answer succeeds and fails
    // in the same way where it fails, so both requests of a refresh fail together.
    for (const FakeAnswer &answer : answers)
        stored << (answer.status == 200 && !answer.dropConnection ? FakeAnswer::json(200, "[]") : answer);
    f.server.on("GET", u"api/v1/dashboard/daily"_qs, answers);
    f.server.on("GET", u"api/v1/measurements"_qs, stored);
    MeasurementsViewModel measurements(*f.store);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        measurements.refresh();
        // refreshing turns true as soon as refresh is called.
        QVERIFY(measurements.refreshing());
        QVERIFY(QTest::qWaitFor([&] { return !measurements.refreshing(); }, 30000));
    }
    const auto &cards = measurements.cardRows();
    // One card per definition, in the order they were set.
    QCOMPARE(int(cards.size()), 2);
    QCOMPARE(cards[0].valueText, steps);
    QCOMPARE(cards[1].valueText, energy);
    for (const dashboard::MeasurementCardRow &card : cards)
        QVERIFY2(card.sourceLine.startsWith(sourceLine), qPrintable(card.sourceLine));
}

void TestDashboardFlows::appleHealthRowSpeaksForThisDevice_data()
{
    QTest::addColumn<QStringList>("devices"); // the account's devices, the master marked with '*'
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("progress");
    const QString elsewhere = QStringLiteral("HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät");
    // Only when this device is the master does the server's ok become "Sync OK", with its detail
    // and the first-import progress.
    QTest::newRow("this device syncs") << QStringList{u"*this"_qs, u"other"_qs} << u"Sync OK"_qs << true;
    QTest::newRow("another device syncs") << QStringList{u"this"_qs, u"*other"_qs} << elsewhere << false;
    QTest::newRow("never joined the account") << QStringList{u"*other"_qs} << elsewhere << false;
    QTest::newRow("no device syncs") << QStringList{} << elsewhere << false;
}

// The server's check of the account's Apple Health import is the master's; a device that does
// not sync there claims no success and counts no import of its own.
void TestDashboardFlows::appleHealthRowSpeaksForThisDevice()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, label);
    QFETCH(bool, progress);
    StoreFixture f;
    f.signIn();
    HealthStoreFixture health;
    const auto bridge = scriptedBridge(*f.store, *f.features, health.store);
    f.store->setHealthKitDeviceID(u"this"_qs);
    // Marks a full resync pending for user-1, so the master has a first import in progress to
    // report.
    HealthKitSyncSettings(*f.settings, u"user-1"_qs).setFullResyncPending(true);
    ConnectorStatus apple = connector(u"apple_health"_qs, u"connected"_qs);
    apple.syncCheck = u"ok"_qs;
    apple.syncCheckDetail = u"Alle Daten sind angekommen."_qs;
    f.store->setConnectors({apple});
    DashboardViewModel overview(*f.store);
    overview.setHealthKit(bridge.get());
    std::vector<HealthKitDevice> list;
    for (const QString &entry : devices) {
        HealthKitDevice device;
        // A leading '*' marks the master and is stripped from the id.
        device.isMaster = entry.startsWith(u'*');
        device.deviceId = device.isMaster ? entry.mid(1) : entry;
        list.push_back(device);
    }
    bridge->state().setHealthKitDevices(list);
    bridge->state().setHealthKitDevicesLoaded(true);
    // Read after the device list is set, so the row reflects it.
    const dashboard::SyncStatusRow &row = overview.syncStatusRows().front();
    // The check is shown in every row; only its label and detail depend on the master.
    QVERIFY(row.checkShown);
    QCOMPARE(row.checkLabel, label);
    QCOMPARE(row.checkDetail.isEmpty(), !progress);
    QCOMPARE(overview.syncProgress().startsWith(u"Erstimport: 0 von "), progress);
    overview.setHealthKit(nullptr);
}

void TestDashboardFlows::dataScreenOpensOnTheOpenersSection()
{
    StoreFixture f;
    f.signIn();
    // Flows brings its own fixture; only its connector flows are used here, next to f's store.
    Flows t;
    // A stored section that differs from the one the screen is opened on.
    f.store->settings().setValue(QStringLiteral("dataSection"), QStringLiteral("measurements"));
    // The opener's section wins over the stored one and is written back to the settings.
    DataViewModel connectors(*f.store, t.flows, QStringLiteral("connectors"), {});
    // connectors is index 2 and routing is index 1.
    QCOMPARE(connectors.sectionIndex(), 2);
    QVERIFY(connectors.connectors());
    // While connectors is open, the measurements section's model does not exist.
    QVERIFY(!connectors.measurements());
    QCOMPARE(f.store->settings().value(QStringLiteral("dataSection")).toString(), QStringLiteral("connectors"));
    connectors.setSectionIndex(1);
    QCOMPARE(f.store->settings().value(QStringLiteral("dataSection")).toString(), QStringLiteral("routing"));
    QVERIFY(connectors.routing());
    // A stored text that names no section reads as the opener's.
    f.store->settings().setValue(QStringLiteral("dataSection"), QStringLiteral("weird"));
    QCOMPARE(connectors.section(), QStringLiteral("connectors"));
}

BREVARO_TEST_MAIN(TestDashboardFlows)

} // namespace brevaro::test

#include "tst_dashboardflows.moc"
