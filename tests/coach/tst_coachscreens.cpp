// The coach tab's view-models against the fake server and the demo server: the question card's
// limit, the trend card's loads and states, the analysis cards, the confirmation sheet; the
// golden file of the screen on the demo data, and the screen rendered without a QML warning.
#include "CoachFixture.h"

#include "coach/CoachAlertConfirmationSheetModel.h"
#include "coach/CoachViewModel.h"
#include "support/DemoStore.h"
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "ui/AppColors.h"
#include "ui/ComponentRenderer.h"
#include "ui/Symbols.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace brevaro::test {

namespace {

// Fixed time for every page; the trend request's "to" bound equals it.
const Timestamp now = at("2026-12-12T16:40:00Z");
// Calendar-day arithmetic for the trend window is done in this zone.
const QTimeZone berlin("Europe/Berlin");

// An hrv_sdnn point in milliseconds with start and end at the same instant.
Measurement point(const char *iso, double value)
{
    Measurement m;
    m.metric = QStringLiteral("hrv_sdnn");
    m.value = value;
    m.unit = QStringLiteral("ms");
    m.startAt = at(iso);
    m.endAt = m.startAt;
    return m;
}

// totalCount always equals the number of points, so no series looks truncated.
MeasurementSeries seriesOf(std::vector<Measurement> points)
{
    MeasurementSeries series;
    series.points = std::move(points);
    series.totalCount = qint64(series.points.size());
    return series;
}

// A page over the fixture's store, at a fixed time.
std::unique_ptr<CoachViewModel> page(CoachFixture &f)
{
    // Each page gets a wall clock fixed at now in Berlin, so dates and the trend window are the
    // same on every run.
    return std::make_unique<CoachViewModel>(*f.coach, WallClock::fixed(now, berlin));
}

} // namespace

// The QML engine is shared by every render in this class; the temporary directory holds the
// rendered PNGs and is removed with the object.
class TestCoachScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The German default locale makes the formatted dates match; QmlProblems collects QML warnings
    // for the render checks.
    void initTestCase();
    // Removes the warning collector installed in initTestCase.
    void cleanupTestCase() { QmlProblems::uninstall(); }
    void askButton_data();
    void askButton();
    void askEmptiesTheEditorOnlyWhenStarted();
    void trendRequest_data();
    void trendRequest();
    void trendSortsOnceAndDrawsTheLatestSixty();
    void trendEmptyNewestSeriesShowsTheEmptyChart();
    void trendFailureAndRetry();
    void trendNewestLoadWins();
    void trendNames();
    void resumeEndsWithTheScreen_data();
    void resumeEndsWithTheScreen();
    void analysisCards();
    void sheetConfirmsAndCloses();
    void sheetStaysOpenOnFailure();
    void sheetCancelSendsNothing();
    void goldenOnDemoData();
    void demoJobRunsToItsEnd_data();
    void demoJobRunsToItsEnd();
    void render_data();
    void render();

private:
    QQmlEngine *m_engine = nullptr;
    QTemporaryDir m_dir;
};

void TestCoachScreens::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QmlProblems::install();
    m_engine = new QQmlEngine(this);
    // The screens' QML modules are loaded from the qrc import path.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

// The view model counts the limit on the text as typed, unlike the store, which trims first.
// Pending or running jobs disable the button and show the running text; a failed job does not.
void TestCoachScreens::askButton_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    const QString ask = QStringLiteral("Analyse erstellen");
    const QString running = QStringLiteral("Analyse läuft im Backend …");
    QTest::newRow("empty") << QString() << QString() << true << ask;
    QTest::newRow("1000") << QString(1000, u'x') << QString() << true << ask;
    QTest::newRow("1001") << QString(1001, u'x') << QString() << false << ask;
    // Counted as typed: blanks that the store would trim still count here.
    QTest::newRow("padded to 1001") << QStringLiteral(" ") + QString(999, u'x') + QStringLiteral(" ") << QString() << false << ask;
    // 1000 copies of a character that takes one UTF-16 unit each are still allowed.
    QTest::newRow("1000 emoji") << QString(1000, QChar(0x2764)) << QString() << true << ask;
    QTest::newRow("pending") << QStringLiteral("Frage") << QStringLiteral("pending") << false << running;
    QTest::newRow("running") << QStringLiteral("Frage") << QStringLiteral("running") << false << running;
    QTest::newRow("failed") << QStringLiteral("Frage") << QStringLiteral("failed") << true << ask;
}

// jobActive follows only pending and running, and the placeholder shows only while the question is
// empty.
void TestCoachScreens::askButton()
{
    QFETCH(QString, question);
    QFETCH(QString, job);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    CoachFixture f;
    auto vm = page(f);
    if (!job.isEmpty())
        f.coach->setCoachJob(coachJob(job));
    vm->setQuestion(question);
    QCOMPARE(vm->askEnabled(), enabled);
    QCOMPARE(vm->askText(), text);
    QCOMPARE(vm->jobActive(), job == u"pending" || job == u"running");
    QCOMPARE(vm->showsPlaceholder(), question.isEmpty());
}

// A failed ask keeps the typed text as it was; only a started job clears the editor.
void TestCoachScreens::askEmptiesTheEditorOnlyWhenStarted()
{
    CoachFixture f;
    auto vm = page(f);
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), FakeAnswer::json(500, "{}"));
    vm->setQuestion(QStringLiteral("  Wie geht es weiter?  "));
    QVERIFY(!awaitTask(vm->askCoachNow()));
    QCOMPARE(vm->question(), QStringLiteral("  Wie geht es weiter?  "));
    f.server.on("POST", QStringLiteral("api/v1/coach/analyze"), jsonAnswer(coachJob(QStringLiteral("pending"))));
    // A started job clears the editor and disables the button while the job is active.
    QVERIFY(awaitTask(vm->askCoachNow()));
    QCOMPARE(vm->question(), QString());
    QVERIFY(vm->showsPlaceholder());
    QVERIFY(vm->jobActive());
    QVERIFY(!vm->askEnabled());
}

// One row per trend metric; only body_battery asks for carry_forward.
void TestCoachScreens::trendRequest_data()
{
    QTest::addColumn<QString>("metric");
    QTest::addColumn<bool>("carryForward");
    for (const QString &metric : CoachViewModel::trendMetrics)
        QTest::newRow(qPrintable(metric)) << metric << (metric == u"body_battery");
}

// The default metric is loaded directly and any other by selecting it, so either way exactly one
// request goes out.
void TestCoachScreens::trendRequest()
{
    QFETCH(QString, metric);
    QFETCH(bool, carryForward);
    CoachFixture f;
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"), jsonAnswer(seriesOf({})));
    auto vm = page(f);
    if (metric != vm->trendMetric())
        vm->setTrendMetric(metric);
    else
        awaitTask(vm->loadTrend());
    // QTRY_VERIFY keeps the event loop running until the load has finished.
    QTRY_VERIFY(!vm->trendLoading());
    const auto requests = f.server.requestsTo("GET", QStringLiteral("api/v1/measurements/series"));
    QCOMPARE(int(requests.size()), 1);
    const QUrlQuery query(requests.front().query);
    QCOMPARE(query.queryItemValue(QStringLiteral("metric")), metric);
    QCOMPARE(query.queryItemValue(QStringLiteral("points")), QStringLiteral("800"));
    QCOMPARE(query.hasQueryItem(QStringLiteral("carry_forward")), carryForward);
    // 90 calendar days back in Berlin (one of them an hour shorter at the clock change).
    QCOMPARE(query.queryItemValue(QStringLiteral("to")), QStringLiteral("2026-12-12T16:40:00Z"));
    // The local wall time 17:40 is kept: 16:40 UTC in winter time is 15:40 UTC in summer time,
    // ninety days earlier.
    QCOMPARE(query.queryItemValue(QStringLiteral("from")), QStringLiteral("2026-09-13T15:40:00Z"));
}

// The server sends 80 daily points newest first, then two values at the same instant.
void TestCoachScreens::trendSortsOnceAndDrawsTheLatestSixty()
{
    CoachFixture f;
    std::vector<Measurement> points;
    // 80 days, newest first, then two values at the same time in the server's order.
    for (int day = 80; day >= 1; --day) {
        Measurement m = point("2026-09-01T07:00:00Z", day);
        m.startAt += std::chrono::days(day);
        m.endAt = m.startAt;
        points.push_back(m);
    }
    points.push_back(point("2026-10-30T07:00:00Z", 1000));
    points.push_back(point("2026-10-30T07:00:00Z", 1001));
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"), jsonAnswer(seriesOf(points)));
    auto vm = page(f);
    awaitTask(vm->loadTrend());
    const std::vector<Measurement> &shown = vm->trendMeasurements();
    // No point is dropped: all 82 are shown.
    QCOMPARE(shown.size(), points.size());
    QVERIFY(std::is_sorted(shown.begin(), shown.end(),
                           [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; }));
    const auto equal = std::find_if(shown.begin(), shown.end(), [](const Measurement &m) { return m.value == 1000; });
    // The equal-time values keep the server's order, 1000 then 1001, so the sort is stable.
    QCOMPARE(std::next(equal)->value, 1001.0);
    const std::vector<Measurement> drawn = vm->trendChart()->points();
    // The chart draws only the 60 newest of the sorted points.
    QCOMPARE(drawn.size(), 60u);
    QCOMPARE(drawn.back().startAt, shown.back().startAt);
    QCOMPARE(drawn.front().startAt, shown[shown.size() - 60].startAt);
}

// The first load gives two points and the second an empty series.
void TestCoachScreens::trendEmptyNewestSeriesShowsTheEmptyChart()
{
    CoachFixture f;
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"),
                QList<FakeAnswer>{jsonAnswer(seriesOf({point("2026-12-01T07:00:00Z", 40), point("2026-12-02T07:00:00Z", 42)})),
                                  jsonAnswer(seriesOf({}))});
    auto vm = page(f);
    awaitTask(vm->loadTrend());
    QVERIFY(!vm->trendChart()->isEmpty());
    awaitTask(vm->loadTrend());
    // An empty newest series means an empty chart with its own title, not an error state, and it
    // drops the older points.
    QVERIFY(vm->showsTrendChart());
    QVERIFY(!vm->showsTrendError());
    QVERIFY(vm->trendChart()->isEmpty());
    QVERIFY(vm->trendMeasurements().empty());
    QVERIFY(!vm->trendChart()->emptyTitle().isEmpty());
    // The empty chart draws without a warning.
    QmlProblems::all().clear();
    const auto error = renderComponentToPng(
        *m_engine, {sharedComponentUrl(QStringLiteral("MetricLineChart")),
                    {{QStringLiteral("chart"), QVariant::fromValue(vm->trendChart())}}, {360, 220}},
        m_dir.filePath(QStringLiteral("empty-trend.png")));
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

// The series route fails twice and then answers after 200 ms, so the progress state can be seen
// right after the retry.
void TestCoachScreens::trendFailureAndRetry()
{
    CoachFixture f;
    f.server.on("GET", QStringLiteral("api/v1/measurements/series"),
                QList<FakeAnswer>{FakeAnswer::json(502, "{}"), FakeAnswer::json(502, "{}"),
                                  jsonAnswer(seriesOf({point("2026-12-01T07:00:00Z", 40)})).after(std::chrono::milliseconds(200))});
    auto vm = page(f);
    f.store->setStatus(QStringLiteral("Bereit"));
    awaitTask(vm->loadTrend());
    QVERIFY(vm->showsTrendError());
    QCOMPARE(vm->trendErrorTitle(), QStringLiteral("Trend nicht geladen"));
    QCOMPARE(vm->trendError(), QStringLiteral("Die Zeitreihe konnte nicht vom Server geladen werden."));
    QCOMPARE(vm->retryText(), QStringLiteral("Erneut laden"));
    // Not the store's error handler.
    QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    QVERIFY(!f.store->errorMessage());
    vm->retryTrend();
    // The retry shows progress at once, then the chart with the single point.
    QVERIFY(vm->showsTrendProgress());
    QCOMPARE(vm->trendProgressText(), QStringLiteral("Trend wird geladen …"));
    QTRY_VERIFY(vm->showsTrendChart());
    QCOMPARE(vm->trendMeasurements().size(), 1u);
}

// The responder answers per metric: hrv_sdnn after 300 ms, stress_level after 50 ms, each series
// tagged with its metric.
void TestCoachScreens::trendNewestLoadWins()
{
    CoachFixture f;
    f.server.responder = [](const RecordedRequest &request) -> std::optional<FakeAnswer> {
        if (!request.path.endsWith(u"measurements/series"))
            return std::nullopt;
        const QString metric = QUrlQuery(request.query).queryItemValue(QStringLiteral("metric"));
        Measurement m = point("2026-12-01T07:00:00Z", metric == u"stress_level" ? 33 : 44);
        m.metric = metric;
        // The first metric answers last.
        return jsonAnswer(seriesOf({m})).after(std::chrono::milliseconds(metric == u"hrv_sdnn" ? 300 : 50));
    };
    auto vm = page(f);
    // appear() starts the load of the default metric, the slow one here.
    vm->appear();
    QVERIFY(vm->trendLoading());
    vm->setTrendMetric(QStringLiteral("stress_level"));
    // The chart color follows the selected metric at once, before its data arrives.
    QCOMPARE(vm->trendChart()->color(), AppColors::warningOrange());
    QTRY_VERIFY(!vm->trendLoading());
    // Long enough for the slower hrv_sdnn answer to arrive too.
    QTest::qWait(400);
    QCOMPARE(vm->trendMeasurements().size(), 1u);
    // The older load's late answer is dropped; only the newest selection's data is shown.
    QCOMPARE(vm->trendMeasurements().front().metric, QStringLiteral("stress_level"));
    QVERIFY(!vm->trendLoading());
    vm->setTrendMetric(QStringLiteral("hrv_sdnn"));
    QCOMPARE(vm->trendChart()->color(), AppColors::accentGreen());
}

// The resume started by showing the tab follows a running job only while the tab stays.
void TestCoachScreens::resumeEndsWithTheScreen_data()
{
    QTest::addColumn<bool>("leaves");
    QTest::newRow("stays") << false;
    QTest::newRow("leaves before the coach answered") << true;
}

// The job route answers only after 200 ms, so leaving the screen can come before the coach has
// seen the running job.
void TestCoachScreens::resumeEndsWithTheScreen()
{
    QFETCH(bool, leaves);
    CoachFixture f;
    f.serveCoach(CoachRisk{}, std::nullopt, coachJob(QStringLiteral("running")));
    f.server.on("GET", QStringLiteral("api/v1/coach/jobs/latest"),
                jsonAnswer(std::optional(coachJob(QStringLiteral("running")))).after(std::chrono::milliseconds(200)));
    auto vm = page(f);
    vm->setOnScreen(true);
    if (leaves)
        vm->setOnScreen(false);
    // Waits until the resume's refresh of three reads is over.
    QVERIFY(QTest::qWaitFor([&] { return f.coachReads() == 3 && !f.coach->isRefreshing(); }));
    // Gives a poller that may have started time to show in isPolling.
    QTest::qWait(50);
    QCOMPARE(f.coach->isPolling(), !leaves);
}

// The model tester checks the options model stays consistent while the definitions change.
void TestCoachScreens::trendNames()
{
    CoachFixture f;
    auto vm = page(f);
    QAbstractItemModelTester tester(vm->trendOptionsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(vm->trendOptions().at(1).name, QStringLiteral("Resting Heart Rate"));
    // Without definitions, names come from the key: underscores become spaces and each word is
    // capitalized.
    QCOMPARE(vm->trendOptions().at(0).name, QStringLiteral("Hrv Sdnn"));
    MetricDefinition rest;
    rest.key = QStringLiteral("resting_heart_rate");
    rest.label = QStringLiteral("Ruhepuls");
    f.store->setDefinitions({rest});
    // A definition's label replaces the derived name for its key only; the other metrics keep
    // theirs.
    QCOMPARE(vm->trendOptions().at(1).name, QStringLiteral("Ruhepuls"));
    QCOMPARE(vm->trendOptions().at(4).name, QStringLiteral("Body Battery"));
}

// Before any refresh the page shows its empty state.
void TestCoachScreens::analysisCards()
{
    CoachFixture f;
    auto vm = page(f);
    QVERIFY(!vm->hasAnalysis());
    QCOMPARE(vm->emptyTitle(), QStringLiteral("Noch keine Coach-Analyse"));
    QAbstractItemModelTester cards(vm->alertCardsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    CoachAnalysis analysis;
    analysis.summary = QStringLiteral("<i>Zusammenfassung</i>");
    analysis.riskLevel = QStringLiteral("attention");
    // Nutrition holds a duplicate, which stays in the list as two entries.
    analysis.nutrition = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")};
    analysis.questions = {QStringLiteral("Frage?")};
    analysis.model = QString();
    analysis.generatedAt = now;
    // Alerts are hidden when observed at or before their acknowledgement, or when the observed
    // time is far in the past. That leaves the HRV alert without an observed time and the
    // heart-rate alert one second after its acknowledgement: two cards.
    analysis.alerts = {
        coachAlert(QStringLiteral("Urgent"), QStringLiteral("hrv_sdnn"), std::nullopt),
        coachAlert(QStringLiteral("urgent"), QStringLiteral("resting_heart_rate"), at("2026-12-12T08:00:01Z"), at("2026-12-12T08:00:00Z")),
        coachAlert(QStringLiteral("attention"), QStringLiteral("steps"), at("2026-12-12T08:00:00Z"), at("2026-12-12T08:00:00Z")),
        coachAlert(QStringLiteral("attention"), QStringLiteral("spo2"), at("0001-06-01T00:00:00Z"), at("2026-12-12T08:00:00Z")),
    };
    f.serveCoach(CoachRisk{}, analysis, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    QVERIFY(vm->hasAnalysis());
    QCOMPARE(vm->summary(), analysis.summary);
    // The date comes out in the German default locale.
    QCOMPARE(vm->generatedText(), QStringLiteral("12. Dezember 2026"));
    QCOMPARE(vm->modelText(), QString());
    // Priorities and training are empty in this analysis, so their cards are hidden.
    QVERIFY(!vm->priorities()->shown());
    QVERIFY(!vm->training()->shown());
    QVERIFY(vm->nutrition()->shown());
    QCOMPARE(vm->nutrition()->items(), (std::vector<CoachListItem>{{"A", false}, {"B", true}, {"A", false}}));
    QCOMPARE(vm->questions()->items(), (std::vector<CoachListItem>{{"Frage?", false}}));
    QCOMPARE(vm->alertCards().size(), 2u);
    // "Urgent" in capitals gets the info glyph and orange, so the severity match is exact; the
    // lower-case one is red.
    QCOMPARE(vm->alertCards()[0].glyph, symbolGlyph(u"info.circle"));
    QCOMPARE(vm->alertCards()[0].color, AppColors::warningOrange().name(QColor::HexArgb));
    QCOMPARE(vm->alertCards()[1].glyph, symbolGlyph(u"exclamationmark.triangle.fill"));
    QCOMPARE(vm->alertCards()[1].color, AppColors::urgentRed().name(QColor::HexArgb));
    // Card index 1 is the heart-rate alert, so the sheet opens for that metric.
    vm->acknowledgeAlert(1);
    QVERIFY(vm->sheet());
    QCOMPARE(vm->sheet()->alert().metric, QStringLiteral("resting_heart_rate"));
}

// The risk banner's first alert opens the sheet with an empty note.
void TestCoachScreens::sheetConfirmsAndCloses()
{
    CoachFixture f;
    const CoachAlert alert = coachAlert(QStringLiteral("urgent"), QStringLiteral("resting_heart_rate"), at("2026-12-12T07:00:00Z"));
    f.serveCoach(CoachRisk{true, {alert}, QStringLiteral("d")}, std::nullopt, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    auto vm = page(f);
    QVERIFY(vm->riskBanner()->hasAlerts());
    vm->riskBanner()->acknowledge(0);
    CoachAlertConfirmationSheetModel *sheet = vm->sheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->remediationText(), QString());
    // The observed time is shown in Berlin time, an hour ahead of UTC in winter.
    QCOMPARE(sheet->observedText(), QStringLiteral("Messung: 12. Dez. 2026, 08:00:00"));
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"),
                FakeAnswer::json(200, R"({"metric":"resting_heart_rate","acknowledged_at":"2026-12-12T09:00:00Z"})"));
    sheet->setRemediationText(QStringLiteral(" Pause "));
    // A confirmed acknowledgement closes the sheet and filters the banner down to no alerts.
    QVERIFY(awaitTask(sheet->confirmNow()));
    QVERIFY(!vm->sheet());
    QCOMPARE(f.store->status(), QStringLiteral("Hinweis bestätigt abgeschlossen"));
    QVERIFY(!vm->riskBanner()->hasAlerts());
    const auto sent = f.server.requestsTo("POST", QStringLiteral("api/v1/coach/risk/acknowledge"));
    // The note goes out exactly as typed, blanks included.
    QCOMPARE(QJsonDocument::fromJson(sent.front().body).object().value(QStringLiteral("remediation_text")).toString(),
             QStringLiteral(" Pause "));
}

// A year-one observed time yields no observed text.
void TestCoachScreens::sheetStaysOpenOnFailure()
{
    CoachFixture f;
    auto vm = page(f);
    vm->openSheet(coachAlert(QStringLiteral("urgent"), QStringLiteral("hrv_sdnn"), at("0001-01-01T00:00:00Z")));
    QCOMPARE(vm->sheet()->observedText(), QString());
    f.server.on("POST", QStringLiteral("api/v1/coach/risk/acknowledge"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    vm->sheet()->setRemediationText(QStringLiteral("Notiz"));
    // A 500 keeps the sheet open with the note and sets the store's error.
    QVERIFY(!awaitTask(vm->sheet()->confirmNow()));
    QVERIFY(vm->sheet());
    QCOMPARE(vm->sheet()->remediationText(), QStringLiteral("Notiz"));
    QVERIFY(f.store->errorMessage());
    // While another action runs the button is off.
    f.store->setIsBusy(true);
    // While the store is busy, confirm is disabled and confirmNow returns false without sending:
    // the count stays at the first request.
    QVERIFY(!vm->sheet()->confirmEnabled());
    QVERIFY(!awaitTask(vm->sheet()->confirmNow()));
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/coach/risk/acknowledge")), 1);
}

// Cancel closes the sheet without a request and leaves the status alone.
void TestCoachScreens::sheetCancelSendsNothing()
{
    CoachFixture f;
    auto vm = page(f);
    f.store->setStatus(QStringLiteral("Bereit"));
    vm->openSheet(coachAlert(QStringLiteral("urgent"), QStringLiteral("hrv_sdnn"), std::nullopt));
    vm->sheet()->cancel();
    QVERIFY(!vm->sheet());
    QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/coach/risk/acknowledge")), 0);
}

// The coach is attached to the demo store before its data loads, so the refresh fills the coach
// too.
void TestCoachScreens::goldenOnDemoData()
{
    DemoStore demo(false);
    CoachFeature coach(*demo.store);
    awaitTask(demo.store->refreshData(), std::chrono::seconds(30));
    CoachViewModel vm(coach, DemoStore::clock());
    awaitTask(vm.loadTrend());
    QVERIFY(vm.hasAnalysis());
    QVERIFY(!vm.jobActive());
    // The demo trend holds 90 points.
    QCOMPARE(vm.trendMeasurements().size(), 90u);
    // The view model's state is compared against the stored golden file.
    verifyViewModel(&vm, goldenFile(QStringLiteral("coach")));
}

// The question picks the demo job's outcome and the final status.
void TestCoachScreens::demoJobRunsToItsEnd_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("status");
    QTest::newRow("completed") << QStringLiteral("Wie trainiere ich diese Woche?") << QStringLiteral("Coach-Analyse fertig");
    QTest::newRow("failed") << QStringLiteral("Bitte mit Fehler") << QStringLiteral("Der Coach konnte die Analyse nicht abschließen (Demo-Fehler).");
}

// The poller runs on the manual clock, while the page keeps the demo store's clock for its texts.
void TestCoachScreens::demoJobRunsToItsEnd()
{
    QFETCH(QString, question);
    QFETCH(QString, status);
    DemoStore demo(false);
    ManualClock clock;
    CoachFeature coach(*demo.store, clock);
    CoachViewModel vm(coach, DemoStore::clock());
    vm.setQuestion(question);
    QVERIFY(awaitTask(vm.askCoachNow()));
    QCOMPARE(coach.coachJob()->status, QStringLiteral("pending"));
    QStringList seen;
    // At most five cycles, one job status recorded per cycle until polling ends.
    for (int cycle = 0; cycle < 5 && coach.isPolling(); ++cycle) {
        clock.advance(CoachFeature::pollingInterval);
        QVERIFY(QTest::qWaitFor([&] { return !coach.isRefreshing() && (clock.sleeperCount() == 1 || !coach.isPolling()); }));
        seen << coach.coachJob()->status;
    }
    QVERIFY(!coach.isPolling());
    QCOMPARE(seen.first(), QStringLiteral("running"));
    // The demo job runs through three reads and ends on the third.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(demo.store->status(), status);
    // With the job over, the button is enabled again.
    QVERIFY(vm.askEnabled());
    if (seen.last() == u"completed")
        QVERIFY(vm.summary().contains(question));
}

// Empty skips the data load; sheet also opens the confirmation sheet.
void TestCoachScreens::render_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("empty") << "empty";
    QTest::newRow("demo") << "demo";
    QTest::newRow("sheet") << "sheet";
}

void TestCoachScreens::render()
{
    QFETCH(QString, state);
    DemoStore demo(false);
    CoachFeature coach(*demo.store);
    // Only the empty state renders without demo data.
    if (state != u"empty")
        awaitTask(demo.store->refreshData(), std::chrono::seconds(30));
    CoachViewModel vm(coach, DemoStore::clock());
    if (state == u"sheet")
        vm.openSheet(coach.coachRisk()->alerts.front());
    QmlProblems::all().clear();
    const QString file = m_dir.filePath(state + QStringLiteral(".png"));
    ComponentRendering rendering{QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Coach/CoachView.qml")),
                                 {{QStringLiteral("model"), QVariant::fromValue(&vm)}}, {390, 0}};
    // Rendering waits until the demo store has settled and the trend load is over.
    rendering.ready = [&] { return QTest::qWaitFor([&] { return demo.settled() && !vm.trendLoading(); }); };
    const auto error = renderComponentToPng(*m_engine, rendering, file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
    const QImage image(file);
    QVERIFY(!image.isNull());
    // A full coach screen is taller than 700 pixels at this width.
    QVERIFY(image.height() > 700);
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        // QFile::copy does not overwrite an existing file, so any older copy is removed first.
        QFile::remove(keep + QStringLiteral("/coach-") + state + QStringLiteral(".png"));
        QFile::copy(file, keep + QStringLiteral("/coach-") + state + QStringLiteral(".png"));
    }
}

// Runs the test class with software rendering for the QML renders.
BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestCoachScreens)

} // namespace brevaro::test

#include "tst_coachscreens.moc"
