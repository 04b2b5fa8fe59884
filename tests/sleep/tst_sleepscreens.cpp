// The sleep page: its eleven loads against the fake server, and every state of the screen
// rendered offscreen without a single QML warning. BREVARO_SCREENSHOT_DIR keeps the images.
#include "SleepDemoData.h"
#include "support/SleepFeatureFixture.h"
#include "sleep/SleepMonitoringControlsModel.h"
#include "support/AwaitTask.h"
#include "support/QmlProblems.h"
#include "support/ViewModelGolden.h"
#include "ui/ComponentRenderer.h"
#include "ui/Symbols.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace brevaro::test {

namespace {

// The demo nights and recordings are built back from this morning, so the newest night's title
// reads "Nacht zum 12.12.2026" under the German locale set in initTestCase.
const QDate lastMorning(2026, 12, 12);

// The page after a night with every series, the summary's duration and score, and the recordings
// kept with the monitor's consent.
void showDemoNight(SleepFeatureFixture &f, SleepViewModel &page)
{
    // The demo data fills the series and nights, while the summary supplies the duration tile (452
    // minutes) and the score (84 %) separately.
    SleepDemoData demo(lastMorning);
    page.setLoadedData(demo.series, demo.nights);
    HealthSummary summary;
    Measurement duration;
    duration.metric = QStringLiteral("sleep_duration");
    duration.value = 452;
    duration.unit = QStringLiteral("min");
    summary.latest[duration.metric] = duration;
    Measurement score = duration;
    score.metric = QStringLiteral("sleep_score");
    score.value = 84;
    score.unit = QStringLiteral("%");
    summary.latest[score.metric] = score;
    // The summary and profile go through the store, so the page and its controls pick them up
    // through the store's signals rather than by direct calls.
    f.store->setSummary(summary);
    UserProfile profile;
    profile.sleepAudioEnabled = true;
    profile.sleepAudioRecordingConsent = true;
    profile.sleepAudioRetainRecordings = true;
    f.store->setProfile(profile);
    // The recordings are set on playback before the monitor is configured from the same profile
    // that grants audio, consent and retention.
    f.feature->playback().setSleepAudioEvents(SleepDemoData::recordings(lastMorning));
    f.feature->configureMonitor(profile);
}

} // namespace

// The slots run in declaration order after initTestCase; the two data-driven tests run once per
// row added in their _data slot.
class TestSleepScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { test::QmlProblems::uninstall(); }
    void refreshRunsElevenLoadsThenTheRecordings();
    void pageCards();
    void monitoringCardLines();
    void monitoringButtonShowsTheOutcome_data();
    void monitoringButtonShowsTheOutcome();
    void nightGraphsFollowANewNight();
    void demoNightGolden();
    void render_data();
    void render();

private:
    // Owned by the test object through its QObject parent and shared by every QML load, so the
    // import path is added once.
    QQmlEngine *m_engine = nullptr;
    // Receives the rendered PNGs; the directory and its files go away with the test object.
    QTemporaryDir m_dir;
};

void TestSleepScreens::initTestCase()
{
    // Every expected string below is German, and the dates and clock times are formatted in that
    // locale, so this must run before any model is built.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Collects QML warnings from here on; the QML tests clear the list right before loading, so
    // only their own warnings count.
    test::QmlProblems::install();
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestSleepScreens::refreshRunsElevenLoadsThenTheRecordings()
{
    SleepFeatureFixture f;
    // Every series metric gets an empty list, so only the nights and the recordings fill the page.
    f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(200, "[]"));
    SleepNights nights;
    nights.nights = SleepDemoData(lastMorning).nights;
    f.server.on("GET", QStringLiteral("api/v1/sleep/nights"), jsonAnswer(nights));
    f.server.on("GET", QStringLiteral("api/v1/sleep-audio/events"),
                jsonAnswer(SleepDemoData::recordings(lastMorning)));
    SleepViewModel page(*f.store, *f.feature);
    // refreshNow returns a task; awaitTask waits until all loads and the recordings request have
    // finished.
    awaitTask(page.refreshNow());
    QStringList metrics;
    // Each measurement request must ask for one metric with limit 5000 and no carry_forward
    // parameter.
    for (const RecordedRequest &request : f.server.requestsTo("GET", QStringLiteral("api/v1/measurements"))) {
        const QUrlQuery query(request.query);
        metrics << query.queryItemValue(QStringLiteral("metric"));
        QCOMPARE(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("5000"));
        QVERIFY(!query.hasQueryItem(QStringLiteral("carry_forward")));
    }
    // Both lists are sorted because the order of the measurement requests is not fixed, only which
    // metrics appear.
    metrics.sort();
    QStringList expected = SleepViewModel::seriesMetrics;
    expected.sort();
    QCOMPARE(metrics, expected);
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/sleep/nights")), 1);
    // The recordings come last, after all eleven answers.
    QCOMPARE(f.server.requests().back().path, QStringLiteral("/api/v1/sleep-audio/events"));
    // The demo data holds 30 nights, and the duration series is derived from them since the
    // measurements came back empty.
    QCOMPARE(page.sleepNights().size(), 30u);
    QCOMPARE(page.durations().size(), 30u);
    QCOMPARE(f.feature->playback().sleepAudioEvents().size(), 4u);

    // A failed load empties its list without a message.
    f.server.on("GET", QStringLiteral("api/v1/sleep/nights"), FakeAnswer::json(500, "{}"));
    awaitTask(page.refreshNow());
    QVERIFY(page.sleepNights().empty());
    // lastNight is still a valid model after the failure, it just has no night.
    QVERIFY(!page.lastNight()->hasNight());
}

void TestSleepScreens::pageCards()
{
    SleepFeatureFixture f;
    SleepViewModel page(*f.store, *f.feature);
    // Both testers watch their models for the whole test and fail it on any inconsistent signal or
    // row count.
    QAbstractItemModelTester recordingsTester(page.recordingsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester sessionsTester(page.lastNight()->sessionsModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With nothing loaded the duration tile shows a dash, and every optional card stays hidden.
    QCOMPARE(page.durationTile(), QStringLiteral("—"));
    QVERIFY(!page.showsPauseIndex() && !page.showsIrregularity() && !page.showsRespiration() && !page.showsOxygen());
    QVERIFY(!page.showsScore());
    QVERIFY(!page.showRecordings());
    SleepDemoData demo(lastMorning);
    // Only the general respiration rate: card 9 shows it.
    demo.series[7] = demo.series[8];
    demo.series[8].clear();
    page.setLoadedData(demo.series, demo.nights);
    // All four breathing cards show once the demo series are in, even though the dedicated
    // respiration series was moved away.
    QVERIFY(page.showsPauseIndex() && page.showsIrregularity() && page.showsRespiration() && page.showsOxygen());
    QVERIFY(!page.respirationChart()->isEmpty());
    QVERIFY(page.showsScore());
    const SleepNightGraphsModel &night = *page.lastNight();
    QVERIFY(night.hasNight());
    // Title and note follow the German date format and the count of demo recordings within this
    // night.
    QCOMPARE(night.title(), QStringLiteral("Nacht zum 12.12.2026"));
    QCOMPARE(night.audioNote(), QStringLiteral("3 Audioereignisse zeitlich mit dieser Schlafnacht zusammengeführt"));
    const std::vector<SleepSessionRow> &sessions = night.sessions();
    // The last night has two sessions: the first carries the phase note and a divider, the second
    // has no times sent.
    QCOMPARE(sessions.size(), 2u);
    QVERIFY(sessions[0].note.startsWith(QStringLiteral("Die Phasen erfassen ")));
    QVERIFY(sessions[0].divider);
    QVERIFY(sessions[1].line.endsWith(QStringLiteral(" · Uhrzeiten nicht übermittelt")));
    QCOMPARE(sessions[1].inBed, QStringLiteral("Nicht übermittelt"));
    QVERIFY(!sessions[1].divider);
    QVERIFY(!night.timeline(0)->segments().empty());
    QCOMPARE(night.timeline(0)->legend().size(), 4u);
    QVERIFY(!page.acousticChart()->isEmpty());
    // Both score trends carry the dashed guides at 25, 50 and 75.
    for (MetricLineChartModel *trend : {page.warningTrend(), page.irregularityTrend()}) {
        // The guides are laid out for a size, so one is set before reading the path; each guide
        // starts with one move command, so three M's mean three guides.
        trend->setSize({340, 230});
        QCOMPARE(trend->guidesPath().count(u'M'), 3);
    }

    // Recordings: only with retention, only clips with audio, the playlist title follows the run.
    f.feature->playback().setSleepAudioEvents(SleepDemoData::recordings(lastMorning));
    UserProfile profile;
    profile.sleepAudioRetainRecordings = true;
    f.store->setProfile(profile);
    // Retention alone is enough to show the list; the four demo recordings are set on playback
    // just before.
    QVERIFY(page.showRecordings());
    // One of the four recordings has no audio clip and is left out.
    QCOMPARE(page.recordings().size(), 3u);
    QCOMPARE(page.recordings()[1].label, QStringLiteral("Atempause-Kandidat"));
    QVERIFY(page.playlistEnabled());
    // Marking the first recording as loading switches its glyph to the hourglass.
    f.feature->playback().setSleepAudioPlaybackLoadingID(QStringLiteral("evt-0"));
    QCOMPARE(page.recordings()[0].glyph, symbolGlyph(u"hourglass"));

    // Monitoring controls.
    SleepMonitoringControlsModel &controls = *page.controls();
    // Neither audio nor consent is set yet, so the button is off and the hint says what the
    // profile lacks.
    QVERIFY(!controls.buttonEnabled());
    QVERIFY(!controls.profileHint().isEmpty());
    profile.sleepAudioEnabled = true;
    profile.sleepAudioRecordingConsent = true;
    f.store->setProfile(profile);
    QVERIFY(controls.buttonEnabled());
    QVERIFY(controls.profileHint().isEmpty());
    // A demo session disables the button again even with a complete profile.
    f.store->setIsDemoSession(true);
    QVERIFY(!controls.buttonEnabled());
}

void TestSleepScreens::monitoringButtonShowsTheOutcome_data()
{
    // A row per outcome: saving the profile can fail, and the microphone can be refused.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("microphone");
    QTest::newRow("started") << true << true;
    QTest::newRow("profile not saved") << false << true;
    QTest::newRow("microphone refused") << true << false;
}

// "Schlafüberwachung jetzt starten" says under the button that it starts and how that ended; a
// failure the monitor reports in its error line is not said twice.
void TestSleepScreens::monitoringButtonShowsTheOutcome()
{
    QFETCH(bool, saved);
    QFETCH(bool, microphone);
    SleepFeatureFixture f;
    // Not charging and a clock at noon on 10 March; the start then runs until the next 08:00, as
    // the "started" row shows.
    f.power.setCharging(false);
    f.wall = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    f.store->setProfile(on);
    f.serveProfile(on, on);
    if (!saved)
        f.server.on("PUT", QStringLiteral("api/v1/profile"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    f.permission.setRefused(!microphone);
    SleepViewModel page(*f.store, *f.feature);
    SleepMonitoringControlsModel &controls = *page.controls();
    QVERIFY(controls.actionNote().isEmpty());
    controls.toggle();
    // The running note is set at once by toggle, before the async start finishes.
    QCOMPARE(controls.actionNote(), QStringLiteral("Schlafüberwachung starten läuft …"));
    // QTRY_VERIFY spins the event loop until the store is no longer busy, which is when the start
    // has ended either way.
    QTRY_VERIFY(!f.store->isBusy());
    // Monitoring only runs when both the profile save and the microphone succeed.
    QCOMPARE(controls.monitoring(), saved && microphone);
    if (!microphone) {
        QVERIFY(!controls.errorLine().isEmpty());
        const QStringList shown{controls.actionNote(), controls.profileHint(), controls.errorLine(),
                                controls.uploadLine(), controls.uploadErrorLine()};
        // The monitor's error line must appear exactly once among all texts under the button, so
        // the action note does not repeat it.
        QCOMPARE(shown.count(controls.errorLine()), 1);
    } else if (saved)
        QCOMPARE(controls.actionNote(), QStringLiteral("Schlafüberwachung läuft bis 08:00"));
    else
        QVERIFY(f.store->errorMessage() && controls.actionNote() == f.store->status() && !controls.actionNote().isEmpty()
                && !controls.actionNote().endsWith(QStringLiteral("läuft …")));
}

void TestSleepScreens::monitoringCardLines()
{
    SleepFeatureFixture f;
    SleepViewModel page(*f.store, *f.feature);
    SleepMonitoringControlsModel &controls = *page.controls();
    UserProfile profile;
    profile.sleepAudioEnabled = true;
    profile.sleepAudioRecordingConsent = true;
    f.store->setProfile(profile);
    // Configuring with audio and consent sets the monitor up but does not start listening.
    f.feature->configureMonitor(profile);
    QCOMPARE(controls.statusText(), QStringLiteral("Überwachung ist beendet"));
    QCOMPARE(controls.buttonTitle(), QStringLiteral("Schlafüberwachung jetzt starten"));
    QVERIFY(controls.uploadLine().isEmpty());
    // Starts listening at the fixture's wall clock.
    awaitTask(f.monitor().updateMonitoring(f.wall));
    // Listening while another action runs: the stop button shows but waits.
    f.store->setIsBusy(true);
    QCOMPARE(controls.statusText(), QStringLiteral("Überwachung läuft"));
    QCOMPARE(controls.buttonTitle(), QStringLiteral("Schlafüberwachung beenden"));
    QVERIFY(!controls.buttonEnabled());
    f.store->setIsBusy(false);
    // The first upload is under way (not counted), the next ones wait.
    f.server.on("POST", QStringLiteral("api/v1/sleep-audio/events"), FakeAnswer::json(200, "{}").after(lateAnswer));
    // The first breath starts the upload in flight; each later one, with the clock moved on five
    // seconds, adds one waiting event.
    f.breath();
    f.wall = f.wall.addSecs(5);
    f.breath();
    QCOMPARE(controls.uploadLine(), QStringLiteral("1 Ereignis wird im Hintergrund ausgewertet"));
    f.wall = f.wall.addSecs(5);
    f.breath();
    f.wall = f.wall.addSecs(5);
    f.breath();
    // Three waiting events; the verb stays singular "wird" in the plural text as the model builds
    // it.
    QCOMPARE(controls.uploadLine(), QStringLiteral("3 Ereignisse wird im Hintergrund ausgewertet"));
    QVERIFY(controls.uploadErrorLine().isEmpty());
    f.wall = f.wall.addSecs(5);
    // The fifth breath finds no room behind three waiting events and sets the queue-full message.
    f.breath();
    QCOMPARE(controls.uploadErrorLine(), QString::fromUtf8(SleepAudioMonitor::queueFullMessage));
    // The queue-full message stays on the upload error line only, not the general error line.
    QVERIFY(controls.errorLine().isEmpty());
}

// The night's graphs while they are shown: a newer night, then none, replaces their sessions. The
// session rows are reset then, and the rows on their way out still ask for their timelines.
void TestSleepScreens::nightGraphsFollowANewNight()
{
    SleepDemoData demo(lastMorning);
    SleepNightGraphsModel graphs;
    // The graphs start with the last demo night before the view exists.
    graphs.setNight(demo.nights.back());
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Ui/SleepNightGraphs.qml")));
    // Clears warnings left from earlier QML loads so only this view's problems count.
    test::QmlProblems::all().clear();
    // The view is deleted by unique_ptr at the end of the test, while graphs, on the stack,
    // outlives it.
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("graphs"), QVariant::fromValue(&graphs)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    graphs.setNight(demo.nights.front());
    // Lets the view's delegates react to the swapped sessions before the next change.
    QCoreApplication::processEvents();
    graphs.setNight(std::nullopt);
    QCoreApplication::processEvents();
    // Any QML warning from the swaps, such as a delegate reading a null timeline, fails the test
    // here with all messages joined.
    QVERIFY2(test::QmlProblems::all().isEmpty(), qPrintable(test::QmlProblems::all().join(u'\n')));
    // Out of range (as those rows ask) is an empty timeline, never none.
    QVERIFY(graphs.timeline(-1) && graphs.timeline(-1)->segments().empty());
}

// What the page hands QML after the demo night, with its list models checked through the loads.
void TestSleepScreens::demoNightGolden()
{
    SleepFeatureFixture f;
    SleepViewModel page(*f.store, *f.feature);
    // Attaches item model testers before the data arrives, so every list model is checked while
    // the demo night loads.
    testModels(&page);
    showDemoNight(f, page);
    // Compares the properties the page exposes with the stored "sleep" golden file.
    verifyViewModel(&page, goldenFile(QStringLiteral("sleep")));
}

void TestSleepScreens::render_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("empty") << "empty";
    QTest::newRow("demo") << "demo";
    QTest::newRow("monitoring") << "monitoring";
}

void TestSleepScreens::render()
{
    QFETCH(QString, state);
    SleepFeatureFixture f;
    SleepViewModel page(*f.store, *f.feature);
    // "demo" and "monitoring" both start from the demo night; "empty" renders the bare page.
    if (state != u"empty")
        showDemoNight(f, page);
    if (state == u"monitoring") {
        // Starts listening, then marks the playlist as playing so the card shows that state too.
        awaitTask(f.monitor().updateMonitoring(f.wall));
        f.feature->playback().setSleepAudioPlaylistPlaying(true);
        // The server refuses the upload: the card shows the monitor's upload line.
        f.breath();
        // The fixture's server refuses the upload; the test waits until the monitor has stored its
        // upload error.
        QTRY_VERIFY(!f.monitor().lastUploadErrorMessage().isEmpty());
    }
    test::QmlProblems::all().clear();
    // One PNG per row in the temporary directory, named after the state.
    const QString file = m_dir.filePath(state + QStringLiteral(".png"));
    // The view is loaded with the page as its model at a width of 390 and a height of 0.
    const auto error = renderComponentToPng(
        *m_engine, {QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Sleep/SleepView.qml")),
                    {{QStringLiteral("model"), QVariant::fromValue(&page)}}, {390, 0}},
        file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(test::QmlProblems::all().isEmpty(), qPrintable(test::QmlProblems::all().join(u'\n')));
    const QImage image(file);
    QVERIFY(!image.isNull());
    // Every state of the page is expected to be taller than 800 pixels.
    QVERIFY(image.height() > 800);
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        // QFile::copy does not overwrite an existing file, so the old screenshot is removed first.
        QFile::remove(keep + QStringLiteral("/sleep-") + state + QStringLiteral(".png"));
        QFile::copy(file, keep + QStringLiteral("/sleep-") + state + QStringLiteral(".png"));
    }
}

// Builds main for this test with software rendering, so the offscreen render needs no GPU.
BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestSleepScreens)

} // namespace brevaro::test

#include "tst_sleepscreens.moc"
