#include "support/DemoStore.h"
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "dashboard/DashboardScreens.h"
#include "dashboard/DataViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/WorkoutsViewModel.h"
#include "dashboard/WorkoutDetailViewModel.h"
#include "dashboard/WorkoutMapModel.h"
#include "ui/ComponentRenderer.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <algorithm>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSet>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTimer>
#include <QImage>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "support/TextLayout.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"
#include "ui/ScreenChecks.h"

namespace brevaro {

namespace {

QStringList &problems = test::QmlProblems::all();
test::QmlProblems recorder;

QUrl screenFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Dashboard/") + name + QStringLiteral(".qml"));
}

} // namespace

// Every screen with the demo account's data, rendered headless without a single QML warning.
// BREVARO_SCREENSHOT_DIR keeps the images.
class TestDashboardScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileCompiles();
    void overview_data();
    void overview();
    void dataSections_data();
    void dataSections();
    void garminSheetShowsTheHealthCardsAnswer();
    void metricDetail_data();
    void metricDetail();
    void everyMetricIsExplained();
    void workouts();
    void workoutDetail();
    void trackPointReadable_data();
    void trackPointReadable();
    void coloursFollowTheTheme();
    void metricSheetTakesTheBar_data();
    void metricSheetTakesTheBar();
    void syncRowShowsItsLinesWhole();
    void cleanupTestCase() { recorder.uninstall(); }

private:
    void render(const QString &name, const QUrl &component, QObject *model, int height = 0,
                std::function<std::optional<QString>(QQuickItem &)> check = {}, int screenWidth = 0);
    bool settle();

    std::unique_ptr<test::DemoStore> m_demo;
    std::unique_ptr<DashboardScreens> m_screens;
    QQmlEngine *m_engine = nullptr;
    QTemporaryDir m_dir;
};

void TestDashboardScreens::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qputenv("TZ", "Europe/Berlin");
    recorder.install();
    m_demo = std::make_unique<test::DemoStore>();
    QVERIFY(!m_demo->store->definitions().empty());
    QVERIFY(!m_demo->store->workouts().empty());
    m_screens = std::make_unique<DashboardScreens>(*m_demo->store, nullptr, [](const QUrl &) { return true; },
                                                   test::DemoStore::clock());
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QVERIFY(m_dir.isValid());
    problems.clear();
}

void TestDashboardScreens::everyFileCompiles()
{
    // Parts that only some screens or states create fail late; load each file on its own.
    const QDir module(QStringLiteral(":/qt/qml/Brevaro/Dashboard"));
    const QStringList files = module.entryList({QStringLiteral("*.qml")});
    QVERIFY(files.size() > 10);
    for (const QString &file : files) {
        QQmlComponent component(m_engine, screenFile(file.chopped(4)));
        QVERIFY2(!component.isError(), qPrintable(file + u' ' + component.errorString()));
    }
}

bool TestDashboardScreens::settle()
{
    // Loads start and end on the event loop; wait for the last answer.
    QTest::qWait(50);
    return QTest::qWaitFor([&] { return m_demo->settled(); }, 15000);
}

void TestDashboardScreens::render(const QString &name, const QUrl &component, QObject *model, int height,
                                  std::function<std::optional<QString>(QQuickItem &)> check, int screenWidth)
{
    problems.clear();
    const QString file = m_dir.filePath(name + QStringLiteral(".png"));
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model)}};
    // A screen width given: the screen fills a window that wide, as in the app.
    const int width = screenWidth > 0 ? screenWidth : 390;
    const int margin = screenWidth > 0 ? 0 : 16;
    const auto error = renderComponentToPng(*m_engine, {component, properties, {width, height}, {}, std::move(check), margin}, file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(!QImage(file).isNull());
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QFile::remove(keep + u'/' + name + QStringLiteral(".png"));
        QFile::copy(file, keep + u'/' + name + QStringLiteral(".png"));
    }
}

void TestDashboardScreens::overview_data()
{
    // The screen's width; 0: in the default frame.
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("name");
    QTest::newRow("phone") << 0 << QStringLiteral("overview");
    QTest::newRow("narrow phone") << 320 << QStringLiteral("overview-320");
}

void TestDashboardScreens::overview()
{
    QFETCH(int, width);
    QFETCH(QString, name);
    QObject *model = m_screens->createModel(QStringLiteral("overview"), {}, this);
    QVERIFY(qobject_cast<DashboardViewModel *>(model));
    QVERIFY(settle());
    QVERIFY(m_demo->store->errorMessage() == std::nullopt);
    test::verifyViewModel(model, test::goldenFile(QStringLiteral("overview")));
    // The source names of the synchronisation card among them, beside their status pills; no text
    // over another or under a button (the header beside the refresh button).
    render(name, DashboardScreens::screenUrl(QStringLiteral("overview")), model, 0,
           [](QQuickItem &root) {
               auto fault = test::textsFit(root);
               return fault ? fault : test::textsApart(root);
           },
           width);
}

void TestDashboardScreens::dataSections_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("measurements") << QStringLiteral("measurements");
    QTest::newRow("routing") << QStringLiteral("routing");
    QTest::newRow("connectors") << QStringLiteral("connectors");
}

void TestDashboardScreens::dataSections()
{
    QFETCH(QString, section);
    auto *model = qobject_cast<DataViewModel *>(m_screens->createModel(QStringLiteral("data"), section, this));
    QVERIFY(model);
    QCOMPARE(model->section(), section);
    QVERIFY(settle());
    test::verifyViewModel(model, test::goldenFile(QStringLiteral("data-") + section));
    render(QStringLiteral("data-") + section, DashboardScreens::screenUrl(QStringLiteral("data")), model);
    if (section == u"connectors") {
        model->connectors()->openGarminLogin();
        model->connectors()->setGarminEmail(QStringLiteral("lena@example.org"));
        render(QStringLiteral("garmin-sheet"), DashboardScreens::screenUrl(QStringLiteral("data")), model);
    }
}

// The connectors' Apple Health card asks the health store for its request state when it is made;
// a store slow to answer it (here until a moment after the screen is made) is drawn with the answer,
// as the user sees it a moment later, and every text of that picture is readable.
void TestDashboardScreens::garminSheetShowsTheHealthCardsAnswer()
{
    test::HealthStoreFixture health;
    test::ScriptedFeatures features;
    const auto bridge = test::scriptedBridge(*m_demo->store, features, health.store);
    // The account's devices are known: the card asks the server nothing.
    bridge->state().setHealthKitDevicesLoaded(true);
    m_screens->setHealthKit(bridge.get());
    const auto detach = qScopeGuard([&] { m_screens->setHealthKit(nullptr); });
    auto *model = qobject_cast<DataViewModel *>(
        m_screens->createModel(QStringLiteral("data"), QStringLiteral("connectors"), this));
    QVERIFY(settle());
    model->connectors()->openGarminLogin();
    health.store->holdRequestStatusAnswers();
    QTimer::singleShot(std::chrono::milliseconds(500), health.store.get(),
                       [&health] { health.store->releaseRequestStatusAnswers(); });
    const QString notice = QStringLiteral("iOS meldet neue oder noch nicht beantwortete HealthKit-Typen.");
    // The window the screenshot draws the sheet in.
    render(QStringLiteral("garmin-sheet-answered"), DashboardScreens::screenUrl(QStringLiteral("data")), model, 844,
           [&notice](QQuickItem &root) -> std::optional<QString> {
               QList<QQuickItem *> texts;
               test::collectTexts(&root, texts);
               if (std::none_of(texts.cbegin(), texts.cend(),
                                [&](const QQuickItem *text) { return text->property("text").toString() == notice; }))
                   return QStringLiteral("Die Apple-Health-Karte zeigt die Antwort des Speichers nicht: „%1“ fehlt.")
                       .arg(notice);
               return test::textsReadable(*root.window()->contentItem());
           });
}

void TestDashboardScreens::metricDetail_data()
{
    QTest::addColumn<QString>("metric");
    QTest::newRow("hrv_sdnn") << QStringLiteral("hrv_sdnn");
    QTest::newRow("steps") << QStringLiteral("steps");
    QTest::newRow("vo2max") << QStringLiteral("vo2max");
    QTest::newRow("body_battery") << QStringLiteral("body_battery");
}

void TestDashboardScreens::metricDetail()
{
    QFETCH(QString, metric);
    auto *overview = qobject_cast<DashboardViewModel *>(m_screens->createModel(QStringLiteral("overview"), {}, this));
    overview->openDetail(metric);
    if (!overview->detail())
        QSKIP("Die Demo-Daten haben diesen Messwert nicht.");
    QVERIFY(settle());
    MetricDetailViewModel *detail = overview->detail();
    QVERIFY(!detail->loading());
    // A value picked in the middle shows the callout and the readout.
    if (!detail->values().empty()) {
        const Measurement &middle = detail->values()[detail->values().size() / 2];
        detail->chart()->setSelectedDate(std::chrono::duration<double>(middle.startAt.time_since_epoch()).count());
    }
    test::verifyViewModel(detail, test::goldenFile(QStringLiteral("detail-") + metric));
    render(QStringLiteral("detail-") + metric, screenFile(QStringLiteral("MetricDetailView")), detail, 1500);
}

// The demo server explains every metric it sends; a definition without an explanation says so.
void TestDashboardScreens::everyMetricIsExplained()
{
    for (const MetricDefinition &definition : m_demo->store->definitions())
        QVERIFY2(!definition.description.value_or(QString()).isEmpty(), qPrintable(definition.key));
    MetricDefinition unexplained = m_demo->store->definitions().front();
    unexplained.description.reset();
    const MetricDetailViewModel detail(*m_demo->store, unexplained, test::DemoStore::clock());
    QCOMPARE(detail.explanation(), QStringLiteral("Für diesen Messwert ist noch keine Erklärung hinterlegt."));
}

void TestDashboardScreens::workouts()
{
    QObject *model = m_screens->createModel(QStringLiteral("workouts"), {}, this);
    QVERIFY(qobject_cast<WorkoutsViewModel *>(model));
    test::verifyViewModel(model, test::goldenFile(QStringLiteral("workouts")));
    render(QStringLiteral("workouts"), DashboardScreens::screenUrl(QStringLiteral("workouts")), model);
}

void TestDashboardScreens::workoutDetail()
{
    auto *model = qobject_cast<WorkoutsViewModel *>(m_screens->createModel(QStringLiteral("workouts"), {}, this));
    model->openWorkout(0);
    QVERIFY(model->detail());
    QVERIFY(QTest::qWaitFor([&] { return model->detail()->loaded(); }, 15000));
    // "Beginn": the long date without a weekday and the standard time without a zone.
    const auto &rows = model->detail()->valueRows();
    const auto start = std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row.title == u"Beginn"; });
    QVERIFY(start != rows.end());
    QCOMPARE(start->value, QStringLiteral("11. Dezember 2026 um 06:45:00"));
    test::verifyViewModel(model->detail(), test::goldenFile(QStringLiteral("workout-detail")));
    render(QStringLiteral("workout-detail"), screenFile(QStringLiteral("WorkoutDetailView")), model->detail(), 1600);
}

void TestDashboardScreens::trackPointReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The popup of a tapped track point follows the theme with the map: its lines are readable on it in
// either theme.
void TestDashboardScreens::trackPointReadable()
{
    QFETCH(bool, dark);
    applyColorTheme(dark ? ColorTheme::dark : ColorTheme::light);
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    auto *model = qobject_cast<WorkoutsViewModel *>(m_screens->createModel(QStringLiteral("workouts"), {}, this));
    model->openWorkout(0);
    QVERIFY(model->detail());
    QVERIFY(QTest::qWaitFor([&] { return model->detail()->loaded(); }, 15000));
    WorkoutMapModel *track = model->detail()->map();
    ComponentRendering rendering;
    rendering.component = screenFile(QStringLiteral("WorkoutMap"));
    rendering.properties.insert(QStringLiteral("track"), QVariant::fromValue(track));
    rendering.size = {390, 600};
    rendering.ready = [track] {
        track->selectAt(track->start().x(), track->start().y());
        return track->hasSelection();
    };
    rendering.check = textsReadable;
    const auto error = renderComponentToPng(*m_engine, rendering, m_dir.filePath(QStringLiteral("track-point.png")));
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

void TestDashboardScreens::metricSheetTakesTheBar_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("overview") << QStringLiteral("overview");
    QTest::newRow("measurements") << QStringLiteral("data");
}

// An open metric sheet brings its own bar: the screen under it asks the stack's bar above it to give
// way, so only one bar shows; closed, the stack's bar is back.
void TestDashboardScreens::metricSheetTakesTheBar()
{
    QFETCH(QString, screen);
    QObject *model = m_screens->createModel(screen, QStringLiteral("measurements"), this);
    QVERIFY(settle());
    QQmlComponent component(m_engine, DashboardScreens::screenUrl(screen));
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("coversNavigationBar").toBool(), false);
    auto *overview = qobject_cast<DashboardViewModel *>(model);
    auto *measurements = overview ? nullptr : qobject_cast<DataViewModel *>(model)->measurements();
    if (overview)
        overview->openDetail(QStringLiteral("steps"));
    else
        measurements->openDetail(0);
    QCOMPARE(view->property("coversNavigationBar").toBool(), true);
    if (overview)
        overview->closeDetail();
    else
        measurements->closeDetail();
    QCOMPARE(view->property("coversNavigationBar").toBool(), false);
}

// Colours the view-models computed (tile rows, the chart's line, the banner's text, the detail's
// value colour) follow a theme change without the screen being made again.
// A synchronisation row's lines wrap within the card: the longest check text, on a device that
// does not sync itself, included.
void TestDashboardScreens::syncRowShowsItsLinesWhole()
{
    const QVariantMap row{
        {QStringLiteral("symbol"), QStringLiteral("heart.text.square")},
        {QStringLiteral("name"), QStringLiteral("Apple Health")},
        {QStringLiteral("counts"), QStringLiteral("446.993 Objekte · 445.951 Messwerte · 312 Workouts · 730 Ernährung")},
        {QStringLiteral("lastSync"), QStringLiteral("Letzter Abgleich: 15. Dez. 2026, 09:48")},
        {QStringLiteral("checkShown"), true},
        {QStringLiteral("checkLabel"), QStringLiteral("HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät")},
        {QStringLiteral("checkSymbol"), QStringLiteral("iphone")},
        {QStringLiteral("checkColor"), QColor(Qt::gray)},
        {QStringLiteral("checkDetail"), QString()},
        {QStringLiteral("statusCode"), QStringLiteral("connected")},
        {QStringLiteral("divider"), true},
    };
    // The width the overview's card leaves its rows in the app's window.
    const auto error = renderComponentToPng(*m_engine, {screenFile(QStringLiteral("SyncRow")), row, {326, 0}, {}, test::textsFit},
                                            m_dir.filePath(QStringLiteral("sync-row.png")));
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestDashboardScreens::coloursFollowTheTheme()
{
    auto *overview = qobject_cast<DashboardViewModel *>(m_screens->createModel(QStringLiteral("overview"), {}, this));
    QVERIFY(overview);
    QVERIFY(settle());
    overview->setSelectedMetric(QStringLiteral("steps"));
    overview->openDetail(QStringLiteral("steps"));
    QVERIFY(overview->detail());
    QVERIFY(settle());
    QSignalSpy banner(overview->riskBanner(), &RiskBannerModel::changed);
    for (const ColorTheme theme : {ColorTheme::dark, ColorTheme::light}) {
        AppColors::setTheme(theme);
        const QColor text = AppColors::primaryText();
        const auto steps = std::find_if(overview->tileRows().begin(), overview->tileRows().end(),
                                        [](const dashboard::MetricTileRow &row) { return row.key == u"steps"; });
        QVERIFY(steps != overview->tileRows().end());
        QCOMPARE(steps->color, text.name(QColor::HexArgb));
        QCOMPARE(overview->chart()->color(), text);
        QCOMPARE(overview->detail()->valueColor(), text);
        QVERIFY(banner.count() > 0);
        banner.clear();
    }
    overview->closeDetail();
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestDashboardScreens)

} // namespace brevaro

#include "tst_dashboardscreens.moc"
