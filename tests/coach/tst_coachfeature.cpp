// The coach's store side against the fake server: the question request, the job poller on a
// clock moved by hand, the single-flight refresh and the alert acknowledgement.
#include "CoachFixture.h"

#include "async/Errors.h"
#include "store/TorvaneAppError.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Status and error text the store shows when a failed job carries no error text of its own;
// pollerEndsWithTheJob expects it in both places.
const QString defaultFailure =
    QStringLiteral("Die Coach-Analyse konnte nicht erstellt werden. Bitte versuche es erneut.");

} // namespace

// Each slot with a _data partner runs once per row, and every test builds its own CoachFixture, so
// server routes, request counts and the manual clock start fresh each time.
class TestCoachFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionRequest_data();
    void questionRequest();
    void questionRefusedWhileJobActive_data();
    void questionRefusedWhileJobActive();
    void questionFailureIsShown();
    void pollerEndsWithTheJob_data();
    void pollerEndsWithTheJob();
    void pollerStops_data();
    void pollerStops();
    void pollerRetriesOtherFailuresAndGivesUpAfterNinetyCycles();
    void refreshIsSharedByItsCallers();
    void refreshFailureReachesEveryCaller();
    void refreshPublishesFilteredAndDropsStaleResults();
    void acknowledgementHidesTheMetricAtOnce();
    void acknowledgementInDemoSessionSendsNothing();
    void acknowledgementCancelsTheRefreshInFlight();
    void acknowledgementResumesPolling();
    void signOutClearsTheCoach();
    void refreshFollowsAnActiveJob_data();
    void refreshFollowsAnActiveJob();
};

// Each row gives the typed text, whether the analyze request must go out, and the exact question
// expected in its body. Trimming comes before the length limit, so surrounding blanks never count
// against it.
void TestCoachFeature::questionRequest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("body");

    // Exactly at the limit; the "1001" row adds one character to it.
    const QString thousand(1000, u'a');
    // One user-perceived character of two code points ("e" and a combining acute accent).
    QString accented;
    // 1000 pairs make 2000 UTF-16 units, yet the row expects the request to go out, so the limit
    // is not counted in QString units.
    for (int i = 0; i < 1000; ++i)
        accented += QStringLiteral("e\u0301");
    QTest::newRow("trimmed") << QStringLiteral(" \n Wie trainiere ich?\t\n") << true << QStringLiteral("Wie trainiere ich?");
    // An empty question is still sent, with an empty string as its value.
    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("1000 after trimming") << QStringLiteral("   \n") + thousand + QStringLiteral("  ") << true << thousand;
    QTest::newRow("1000 graphemes") << accented << true << accented;
    // One over the limit: refused before any request, and nothing in the store changes.
    QTest::newRow("1001") << thousand + u'b' << false << QString();
}

// The analyze route answers with a pending job. The status is set to a known text first, so the
// refused case can prove it was left alone.
void TestCoachFeature::questionRequest()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    QFETCH(QString, body);
    CoachFixture f;
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), jsonAnswer(coachJob(QStringLiteral("pending"))));
    f.store->setStatus(QStringLiteral("Bereit"));

    // awaitTask hands back the task's bool: true only when the question was sent.
    QCOMPARE(awaitTask(f.coach->requestCoachAnalysis(typed)), sent);

    const auto requests = f.server.requestsTo("POST", QStringLiteral("api/v1/coach/analyze"));
    QCOMPARE(int(requests.size()), sent ? 1 : 0);
    // A refused question must leave no trace: same status, no job, no poller.
    if (!sent) {
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
        QVERIFY(!f.coach->coachJob());
        QVERIFY(!f.coach->isPolling());
        return;
    }
    // The body holds the trimmed question as its only key.
    QCOMPARE(bodyOf(requests.front()), QJsonObject({{QStringLiteral("question"), body}}));
    // The accepted job is stored at once and the poller starts without waiting for a refresh.
    QCOMPARE(f.store->status(), QStringLiteral("Coach-Analyse läuft sicher im Backend"));
    QVERIFY(f.coach->isCoachJobActive());
    QVERIFY(f.coach->isPolling());
}

// Only "pending" and "running" count as active; finished, failed and any unknown status let a new
// question through.
void TestCoachFeature::questionRefusedWhileJobActive_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("refused");
    QTest::newRow("pending") << QStringLiteral("pending") << true;
    QTest::newRow("running") << QStringLiteral("running") << true;
    QTest::newRow("completed") << QStringLiteral("completed") << false;
    QTest::newRow("failed") << QStringLiteral("failed") << false;
    QTest::newRow("unknown") << QStringLiteral("queued") << false;
}

void TestCoachFeature::questionRefusedWhileJobActive()
{
    QFETCH(QString, status);
    QFETCH(bool, refused);
    CoachFixture f;
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), jsonAnswer(coachJob(QStringLiteral("pending"))));
    // setCoachJob puts the job in place without a server read, so the refusal rests on the local
    // job alone.
    f.coach->setCoachJob(coachJob(status));
    QCOMPARE(f.coach->isCoachJobActive(), refused);
    // A refused question yields false and sends nothing; otherwise exactly one POST goes out.
    QCOMPARE(awaitTask(f.coach->requestCoachAnalysis(QStringLiteral("Frage"))), !refused);
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/coach/analyze")), refused ? 0 : 1);
}

// A 503 goes through the store's error handler: errorMessage is set and the status shows the same
// text, while no job is stored and no poller starts.
void TestCoachFeature::questionFailureIsShown()
{
    CoachFixture f;
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), FakeAnswer::json(503, R"({"detail":"Coach nicht bereit"})"));
    QVERIFY(!awaitTask(f.coach->requestCoachAnalysis(QStringLiteral("Frage"))));
    QVERIFY(f.store->errorMessage());
    QCOMPARE(f.store->status(), *f.store->errorMessage());
    QVERIFY(!f.coach->coachJob());
    QVERIFY(!f.coach->isPolling());
}

// Each row gives the last job answer and the status and error the store must show once the third
// cycle has read it.
void TestCoachFeature::pollerEndsWithTheJob_data()
{
    QTest::addColumn<CoachJob>("last");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("completed") << coachJob(QStringLiteral("completed")) << QStringLiteral("Coach-Analyse fertig") << QString();
    // A failed job with its own text shows that text as both status and error.
    QTest::newRow("failed with text") << coachJob(QStringLiteral("failed"), QStringLiteral("Kein Modell erreichbar."))
                                      << QStringLiteral("Kein Modell erreichbar.") << QStringLiteral("Kein Modell erreichbar.");
    QTest::newRow("failed without text") << coachJob(QStringLiteral("failed")) << defaultFailure << defaultFailure;
}

// The job route hands out its list one answer per request in turn: two "running" cycles, then the
// row's final job.
void TestCoachFeature::pollerEndsWithTheJob()
{
    QFETCH(CoachJob, last);
    QFETCH(QString, status);
    QFETCH(QString, error);
    CoachFixture f;
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), jsonAnswer(coachJob(QStringLiteral("pending"))));
    f.server.on("GET", QStringLiteral("api/v1/coach/jobs/latest"),
                QList<FakeAnswer>{jsonAnswer(coachJob(QStringLiteral("running"))),
                                  jsonAnswer(coachJob(QStringLiteral("running"))), jsonAnswer(last)});
    QVERIFY(awaitTask(f.coach->requestCoachAnalysis(QStringLiteral("Frage"))));
    // One sleeper on the manual clock: the poller is waiting for its first interval.
    QCOMPARE(f.clock.sleeperCount(), 1);
    // Each cycle is one full refresh of three reads, so after cycle n the count is 3·n, and the
    // status stays on the running text.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        f.pollCycle();
        QVERIFY(f.coach->isPolling());
        QCOMPARE(f.store->status(), QStringLiteral("Coach-Analyse läuft sicher im Backend"));
        QCOMPARE(f.coachReads(), 3 * cycle);
    }
    // The third cycle reads the final job: polling stops at 9 reads and the status reflects the
    // outcome.
    f.pollCycle();
    QVERIFY(!f.coach->isPolling());
    QCOMPARE(f.store->status(), status);
    QCOMPARE(f.store->errorMessage().value_or(QString()), error);
    QCOMPARE(f.coachReads(), 9);
    // Nothing further is asked once the job is over.
    f.clock.advance(std::chrono::minutes(1));
    // The short wait lets any task woken by the clock run before the count is checked.
    QTest::qWait(50);
    QCOMPARE(f.coachReads(), 9);
}

// Four ways the poller must end: direct cancel, a new session of the same user, a different user,
// and sign-out.
void TestCoachFeature::pollerStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << QStringLiteral("cancel");
    QTest::newRow("session generation") << QStringLiteral("generation");
    QTest::newRow("other user") << QStringLiteral("user");
    QTest::newRow("signed out") << QStringLiteral("signout");
}

// The job stays "running" on the server, so only the poller's own stop can end it. One cycle first
// proves it is alive, with 3 reads.
void TestCoachFeature::pollerStops()
{
    QFETCH(QString, how);
    CoachFixture f;
    f.serveCoach(CoachRisk{}, std::nullopt, coachJob(QStringLiteral("running")));
    f.coach->startCoachJobPolling();
    f.pollCycle();
    QCOMPARE(f.coachReads(), 3);
    // The session changes without telling the coach: the poller's own checks end it.
    const auto resetBehindTheCoach = [&] {
        // QSignalBlocker silences the store, so the coach is not told of the reset and must notice
        // it on its next wake-up.
        const QSignalBlocker quiet(f.store.get());
        f.store->resetSessionState();
    };
    if (how == u"cancel") {
        // The only case where the coach itself is told to stop.
        f.coach->cancelCoachWork();
    } else if (how == u"generation") {
        // A new session of the same user: only the generation differs.
        resetBehindTheCoach();
        // Signing in again after the silent reset gives the same user under a new session
        // generation.
        f.signIn();
    } else if (how == u"user") {
        // The user changes without any reset of the session.
        f.store->setUser(testUser(QStringLiteral("user-2")));
    } else {
        // Signed out: the silent reset alone, with no new sign-in.
        resetBehindTheCoach();
    }
    // Three more intervals, each followed by a short wait; none may lead to a read.
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(CoachFeature::pollingInterval);
        QTest::qWait(20);
    }
    QVERIFY(QTest::qWaitFor([&] { return !f.coach->isPolling(); }));
    // The count stays at the 3 reads from before the change.
    QCOMPARE(f.coachReads(), 3);
}

// The risk route fails once with a 500 and answers normally afterwards, while the job stays
// running throughout.
void TestCoachFeature::pollerRetriesOtherFailuresAndGivesUpAfterNinetyCycles()
{
    CoachFixture f;
    f.serveCoach(CoachRisk{}, std::nullopt, coachJob(QStringLiteral("running")));
    // The first cycle's risk read fails: not shown, the next cycle goes on.
    f.server.on("GET", QStringLiteral("api/v1/coach/risk"),
                QList<FakeAnswer>{FakeAnswer::json(500, "{}"), jsonAnswer(CoachRisk{})});
    // A known status, so the end of the test can show the failed read never reached the store's
    // error handler.
    f.store->setStatus(QStringLiteral("Bereit"));
    f.coach->startCoachJobPolling();
    // Each of the CoachFeature::pollingCycles cycles still makes all three reads, even the one
    // whose risk read failed.
    for (int cycle = 1; cycle <= CoachFeature::pollingCycles; ++cycle) {
        f.pollCycle();
        QCOMPARE(f.coachReads(), 3 * cycle);
    }
    // Polling ends after the last cycle with no sleeper left on the clock, even though the job is
    // still active.
    QVERIFY(!f.coach->isPolling());
    QCOMPARE(f.clock.sleeperCount(), 0);
    QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    QVERIFY(!f.store->errorMessage());
    QVERIFY(f.coach->isCoachJobActive());
}

// The risk answer is delayed 100 ms, so the second call arrives while the first refresh is still
// in flight.
void TestCoachFeature::refreshIsSharedByItsCallers()
{
    CoachFixture f;
    f.server.on("GET", QStringLiteral("api/v1/coach/risk"), jsonAnswer(CoachRisk{}).after(std::chrono::milliseconds(100)));
    int published = 0;
    // Counts how often the watch is told of new data.
    f.watch().publishWatchSnapshot = [&] { ++published; };
    auto first = f.coach->refreshCoach();
    auto second = f.coach->refreshCoach();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    // Both callers awaited one shared refresh: three reads, not six.
    QCOMPARE(f.coachReads(), 3);
    // Only the risk load tells the watch.
    QCOMPARE(published, 1);
    // The next call starts a new refresh.
    awaitTask(f.coach->refreshCoach());
    // Once the shared refresh is done, the next call starts its own, adding three more reads.
    QCOMPARE(f.coachReads(), 6);
}

void TestCoachFeature::refreshFailureReachesEveryCaller()
{
    CoachFixture f;
    f.server.on("GET", QStringLiteral("api/v1/coach/risk"), FakeAnswer::json(500, "{}").after(std::chrono::milliseconds(50)));
    f.serveCoach(CoachRisk{}, std::nullopt, coachJob(QStringLiteral("completed")));
    f.server.on("GET", QStringLiteral("api/v1/coach/risk"), FakeAnswer::json(500, "{}").after(std::chrono::milliseconds(50)));
    // Both calls share the refresh whose risk read fails after 50 ms.
    auto first = f.coach->refreshCoach();
    auto second = f.coach->refreshCoach();
    // Both callers get the same APIClientError from that one shared refresh.
    QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(std::move(first)));
    QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(std::move(second)));
    QCOMPARE(f.coachReads(), 3);
    // The other loads published all the same.
    QCOMPARE(f.coach->coachJob()->status, QStringLiteral("completed"));
    QVERIFY(!f.coach->coachRisk());
}

// First a normal refresh must publish risk and analysis exactly as served, with no job, since none
// is served.
void TestCoachFeature::refreshPublishesFilteredAndDropsStaleResults()
{
    CoachFixture f;
    const CoachRisk risk{true, {coachAlert(QStringLiteral("urgent"), QStringLiteral("resting_heart_rate"), at("2026-12-12T07:00:00Z"))}, QStringLiteral("d")};
    CoachAnalysis analysis;
    analysis.riskLevel = QStringLiteral("urgent");
    analysis.alerts = risk.alerts;
    f.serveCoach(risk, analysis, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    QCOMPARE(*f.coach->coachRisk(), risk);
    QCOMPARE(*f.coach->coachAnalysis(), analysis);
    QVERIFY(!f.coach->coachJob());

    // An answer that arrives after the session changed is dropped whole.
    f.server.on("GET", QStringLiteral("api/v1/coach/latest"), jsonAnswer(std::optional<CoachAnalysis>()).after(lateAnswer));
    auto late = f.coach->refreshCoach();
    // The wait puts the refresh in flight before the session reset.
    QTest::qWait(100);
    f.store->resetSessionState();
    f.signIn();
    // The late refresh ends in CancelledError and publishes nothing, so the analysis cleared by
    // the reset stays empty.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(late)));
    QVERIFY(!f.coach->coachAnalysis());
}

// Three alerts on two metrics: the heart-rate one in mixed case observed an hour before the
// confirmation, the same metric in lower case observed a second after it, and an HRV alert.
void TestCoachFeature::acknowledgementHidesTheMetricAtOnce()
{
    CoachFixture f;
    const CoachAlert pulse = coachAlert(QStringLiteral("urgent"), QStringLiteral("Resting_Heart_Rate"), at("2026-12-12T07:00:00Z"));
    const CoachAlert later = coachAlert(QStringLiteral("attention"), QStringLiteral("resting_heart_rate"), at("2026-12-12T08:00:01Z"));
    const CoachAlert hrv = coachAlert(QStringLiteral("attention"), QStringLiteral("hrv_sdnn"), at("2026-12-12T07:00:00Z"));
    CoachAnalysis analysis;
    analysis.riskLevel = QStringLiteral("urgent");
    analysis.alerts = {pulse, hrv};
    CoachJob job = coachJob(QStringLiteral("completed"));
    job.analysis = analysis;
    // The completed job embeds the same analysis, so the filter must reach it too.
    f.serveCoach(CoachRisk{true, {pulse, later, hrv}, QStringLiteral("d")}, analysis, job);
    awaitTask(f.coach->refreshCoach());
    int published = 0;
    f.watch().publishWatchSnapshot = [&] { ++published; };

    // The server confirms the metric in upper case after a 100 ms delay, so the running state of
    // the action can be checked in between.
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"),
                FakeAnswer::json(200, R"({"metric":"RESTING_HEART_RATE","acknowledged_at":"2026-12-12T08:00:00Z"})")
                    .after(std::chrono::milliseconds(100)));
    const QString note = QStringLiteral("  Heute Pause. ");
    auto action = f.store->runAction(QStringLiteral("Hinweis bestätigt"), true, [&] {
        return f.coach->acknowledgeCoachAlert(QStringLiteral("Resting_Heart_Rate"), note);
    });
    // runAction sets its running status and blocks the interface while the acknowledgement is in
    // flight.
    QCOMPARE(f.store->status(), QStringLiteral("Hinweis bestätigt läuft …"));
    QVERIFY(f.store->blocksInterface());
    QVERIFY(awaitTask(std::move(action)));
    QCOMPARE(f.store->status(), QStringLiteral("Hinweis bestätigt abgeschlossen"));
    const auto sent = f.server.requestsTo("POST", QStringLiteral("api/v1/coach/risk/acknowledge"));
    QCOMPARE(int(sent.size()), 1);
    // The metric is sent as passed and the note untrimmed, surrounding blanks included.
    QCOMPARE(bodyOf(sent.front()), QJsonObject({{QStringLiteral("metric"), QStringLiteral("Resting_Heart_Rate")},
                                                {QStringLiteral("remediation_text"), note}}));
    // Observed at the confirmed time: hidden; a second later: still shown.
    QCOMPARE(f.coach->coachRisk()->alerts, (std::vector<CoachAlert>{later, hrv}));
    // With the urgent alert gone the risk's urgent flag clears, and the analysis risk level drops
    // to "attention".
    QVERIFY(!f.coach->coachRisk()->urgent);
    QCOMPARE(f.coach->coachAnalysis()->alerts, std::vector<CoachAlert>{hrv});
    QCOMPARE(f.coach->coachAnalysis()->riskLevel, QStringLiteral("attention"));
    // The analysis held inside the job is filtered the same way.
    QCOMPARE(f.coach->coachJob()->analysis->alerts, std::vector<CoachAlert>{hrv});
    // The filter is applied once and the watch is told once.
    QCOMPARE(published, 1);

    // An older confirmation never moves the entry back.
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"),
                FakeAnswer::json(200, R"({"metric":"resting_heart_rate","acknowledged_at":"2026-01-01T00:00:00Z"})"));
    // The second confirmation names the metric in lower case, the key the filter stores it under
    // even though the first reply used upper case.
    awaitTask(f.coach->acknowledgeCoachAlert(QStringLiteral("resting_heart_rate"), QString()));
    // The stored time stays at the later confirmation, so an older reply cannot show hidden alerts
    // again.
    QCOMPARE(f.coach->coachWarningFilter().confirmedThrough.at(QStringLiteral("resting_heart_rate")),
             at("2026-12-12T08:00:00Z"));
}

// In a demo session the acknowledgement is refused before any request: the action returns false
// and the store shows the read-only message as both status and error.
void TestCoachFeature::acknowledgementInDemoSessionSendsNothing()
{
    CoachFixture f;
    f.store->setIsDemoSession(true);
    const bool done = awaitTask(f.store->runAction(QStringLiteral("Hinweis bestätigt"), true, [&] {
        return f.coach->acknowledgeCoachAlert(QStringLiteral("hrv_sdnn"), QString());
    }));
    QVERIFY(!done);
    const QString message =
        QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
    QCOMPARE(f.store->status(), message);
    QCOMPARE(f.store->errorMessage().value_or(QString()), message);
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/coach/risk/acknowledge")), 0);
}

// The risk answer is held back by lateAnswer; 50 ms in, the acknowledgement completes and must
// cancel that refresh.
void TestCoachFeature::acknowledgementCancelsTheRefreshInFlight()
{
    CoachFixture f;
    // Empty fields stay empty: nothing loaded, nothing to filter.
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"),
                FakeAnswer::json(200, R"({"metric":"hrv_sdnn","acknowledged_at":"2026-12-12T08:00:00Z"})"));
    const CoachRisk risk{false, {coachAlert(QStringLiteral("attention"), QStringLiteral("steps"), std::nullopt)}, {}};
    f.serveCoach(risk, std::nullopt, coachJob(QStringLiteral("running")));
    f.server.on("GET", QStringLiteral("api/v1/coach/risk"), jsonAnswer(risk).after(lateAnswer));
    auto refresh = f.coach->refreshCoach();
    QTest::qWait(50);
    awaitTask(f.coach->acknowledgeCoachAlert(QStringLiteral("hrv_sdnn"), QString()));
    // The cancelled refresh publishes none of its loads, so risk and analysis stay empty.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(refresh)));
    QVERIFY(!f.coach->coachRisk());
    QVERIFY(!f.coach->coachAnalysis());
}

// After the acknowledgement, one refresh of three reads finds the running job and the poller
// starts.
void TestCoachFeature::acknowledgementResumesPolling()
{
    CoachFixture f;
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"),
                FakeAnswer::json(200, R"({"metric":"hrv_sdnn","acknowledged_at":"2026-12-12T08:00:00Z"})"));
    f.serveCoach(CoachRisk{}, std::nullopt, coachJob(QStringLiteral("running")));
    awaitTask(f.coach->acknowledgeCoachAlert(QStringLiteral("hrv_sdnn"), QString()));
    QVERIFY(QTest::qWaitFor([&] { return f.coach->isPolling(); }));
    QCOMPARE(f.coachReads(), 3);
}

// A reset that is not silenced clears analysis, job and risk at once and ends the running poller.
void TestCoachFeature::signOutClearsTheCoach()
{
    CoachFixture f;
    CoachAnalysis analysis;
    analysis.summary = QStringLiteral("s");
    f.serveCoach(CoachRisk{}, analysis, coachJob(QStringLiteral("running")));
    awaitTask(f.coach->refreshCoach());
    f.coach->startCoachJobPolling();
    f.store->resetSessionState();
    QVERIFY(!f.coach->coachAnalysis());
    QVERIFY(!f.coach->coachJob());
    QVERIFY(!f.coach->coachRisk());
    QVERIFY(QTest::qWaitFor([&] { return !f.coach->isPolling(); }));
}

// "done" is no known status, and an empty status stands for no job at all.
void TestCoachFeature::refreshFollowsAnActiveJob_data()
{
    QTest::addColumn<QString>("status"); // empty: no job
    QTest::addColumn<bool>("polls");
    QTest::newRow("running") << "running" << true;
    QTest::newRow("pending") << "pending" << true;
    QTest::newRow("done") << "done" << false;
    QTest::newRow("no job") << "" << false;
}

// After the refresh of all data the coach follows a job the server still works on.
void TestCoachFeature::refreshFollowsAnActiveJob()
{
    QFETCH(QString, status);
    QFETCH(bool, polls);
    CoachFixture f;
    // An empty status serves no job at all.
    f.serveCoach(CoachRisk{}, std::nullopt, status.isEmpty() ? std::optional<CoachJob>() : coachJob(status));
    awaitTask(f.coach->refreshCoach());
    // Following after a refresh starts polling only for a pending or running job.
    f.coach->followActiveCoachJob();
    QCOMPARE(f.coach->isPolling(), polls);
}

// Runs the test class without a GUI application.
BREVARO_TEST_GUILESS_MAIN(TestCoachFeature)

} // namespace brevaro::test

#include "tst_coachfeature.moc"
