#include "support/DemoStore.h"
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitCatalog.h"
#include "dashboard/DashboardScreens.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/DataViewModel.h"
#include "dashboard/WorkoutsViewModel.h"
#include "store/FeatureHooks.h"
#include "support/Literals.h"
#include "support/QmlProblems.h"
#include "support/ShownScreen.h"
#include "support/TestMain.h"

#include <QtQuickTest/quicktest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <array>
#include <memory>
#include <set>

namespace brevaro {
using test::ShownScreen;

// What a user does with mouse and keys on the dashboard's screens, in a real window.
class TestDashboardInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { problems.clear(); }
    void cleanup() { QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n'))); }
    void detailSheetClosesOnlyByItsControlOrEsc();
    void metricPickerNamesTheChartsMetric();
    void periodFieldsShowTheChartsPeriod_data();
    void periodFieldsShowTheChartsPeriod();
    void wheelScrollsTheSheetAndZoomsTheChartWithCtrl();
    void tileSeriesLoadWithoutATap();
    void pullingTheOverviewRefreshesIt();
    void sleepSyncOnTheMasterDevice();
    void trackMapDrawsWhenLaidOutBeforeItsTrack();
    void connectorsShowTheAppleHealthCard();
    void cleanupTestCase() { recorder.uninstall(); }

private:
    QStringList &problems = test::QmlProblems::all();
    test::QmlProblems recorder;

    bool settle() const
    {
        QTest::qWait(50);
        return QTest::qWaitFor([&] { return m_demo->settled(); }, 15000);
    }
    DashboardViewModel *overview()
    {
        return qobject_cast<DashboardViewModel *>(m_screens->createModel(QStringLiteral("overview"), {}, this));
    }

    std::unique_ptr<test::DemoStore> m_demo;
    std::unique_ptr<DashboardScreens> m_screens;
    QQmlEngine *m_engine = nullptr;
};

void TestDashboardInput::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qputenv("TZ", "Europe/Berlin");
    recorder.install();
    m_demo = std::make_unique<test::DemoStore>();
    m_screens = std::make_unique<DashboardScreens>(*m_demo->store, nullptr, [](const QUrl &) { return true; },
                                                   test::DemoStore::clock());
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestDashboardInput::detailSheetClosesOnlyByItsControlOrEsc()
{
    DashboardViewModel *model = overview();
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    model->openDetail(QStringLiteral("hrv_sdnn"));
    QVERIFY(model->detail());
    QVERIFY(settle());
    auto *plot = screen.find(QStringLiteral("plotArea"));
    QVERIFY(plot);
    QTRY_VERIFY(plot->isVisible() && plot->width() > 0);

    // Clicks in the plot select a value, over and over, and leave the sheet open.
    for (const double share : {0.3, 0.5, 0.7, 0.5, 0.9, 0.2}) {
        const QPoint at = plot->mapToScene(QPointF(plot->width() * share, plot->height() / 2)).toPoint();
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, at);
        QVERIFY(model->detail());
    }
    QVERIFY(model->detail()->chart()->hasSelection());
    // So does a click on the dimmed screen above the sheet.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(195, 8));
    QVERIFY(model->detail());

    // Esc closes it, also while the plot has the keyboard.
    QTest::keyClick(&screen.window, Qt::Key_Escape);
    QVERIFY(!model->detail());

    // And the close control.
    model->openDetail(QStringLiteral("hrv_sdnn"));
    QTRY_VERIFY(screen.find(QStringLiteral("closeButton")));
    auto *close = screen.find(QStringLiteral("closeButton"));
    QTRY_VERIFY(close->isVisible() && close->width() > 0);
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(close));
    QVERIFY(!model->detail());
}

void TestDashboardInput::metricPickerNamesTheChartsMetric()
{
    DashboardViewModel *model = overview();
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    auto *picker = screen.find(QStringLiteral("metricPicker"));
    QVERIFY(picker);
    const QString hrv = m_demo->store->definition(QStringLiteral("hrv_sdnn"))->label;
    QCOMPARE(model->chart()->label(), hrv);
    QCOMPARE(picker->property("currentText").toString(), hrv);
    // The catalogue comes again with every refresh; the picker keeps naming the chart's metric.
    m_demo->store->setDefinitions(std::vector<MetricDefinition>(m_demo->store->definitions()));
    QCOMPARE(picker->property("currentText").toString(), hrv);
    model->setSelectedMetric(QStringLiteral("steps"));
    QCOMPARE(picker->property("currentText").toString(), model->chart()->label());
}

void TestDashboardInput::periodFieldsShowTheChartsPeriod_data()
{
    // What is typed, field by field ("Von 01122026"), each field left with Tab, or the last one
    // with a click on "Zeitverlauf anzeigen" (`thenClick`); then both fields as they show (the
    // text and the message below) and the chart's period. The demo's period runs from 12.11.2026
    // to 12.12.2026.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("thenClick");
    QTest::addColumn<QString>("fromText");
    QTest::addColumn<QString>("fromError");
    QTest::addColumn<QString>("toText");
    QTest::addColumn<QString>("toError");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QString invalid = u"Kein gültiges Datum (TT.MM.JJJJ)."_s;
    const QString fromAfterTo = u"„Von“ liegt nach „Bis“."_s;
    const QDate from(2026, 11, 12);
    const QDate to(2026, 12, 12);
    QTest::newRow("a date") << QStringList{u"Von 01122026"_s} << false << u"01.12.2026"_s << QString() << u"12.12.2026"_s
                            << QString() << QDate(2026, 12, 1) << to;
    QTest::newRow("31.02.2026") << QStringList{u"Von 31022026"_s} << false << u"31.02.2026"_s << invalid << u"12.12.2026"_s
                                << QString() << from << to;
    QTest::newRow("29.02.2025") << QStringList{u"Bis 29022025"_s} << false << u"12.11.2026"_s << QString() << u"29.02.2025"_s
                                << invalid << from << to;
    QTest::newRow("29.02.2028, a leap day") << QStringList{u"Bis 29022028"_s} << false << u"12.11.2026"_s << QString()
                                            << u"29.02.2028"_s << QString() << from << QDate(2028, 2, 29);
    QTest::newRow("a letter and too few digits") << QStringList{u"Von 12x3"_s} << false << u"12.3."_s << invalid << u"12.12.2026"_s << QString()
                                << from << to;
    QTest::newRow("empty") << QStringList{u"Bis "_s} << false << u"12.11.2026"_s << QString() << u".."_s << invalid << from << to;
    QTest::newRow("Von after Bis") << QStringList{u"Von 20122026"_s} << false << u"20.12.2026"_s << fromAfterTo
                                   << u"12.12.2026"_s << QString() << from << to;
    QTest::newRow("Bis before Von") << QStringList{u"Bis 01112026"_s} << false << u"12.11.2026"_s << QString() << u"01.11.2026"_s
                                    << u"„Bis“ liegt vor „Von“."_s << from << to;
    QTest::newRow("Von after Bis, then a later Bis takes both")
        << QStringList{u"Von 20122026"_s, u"Bis 31122026"_s} << false << u"20.12.2026"_s << QString() << u"31.12.2026"_s
        << QString() << QDate(2026, 12, 20) << QDate(2026, 12, 31);
    QTest::newRow("an impossible Von stays marked while Bis is taken")
        << QStringList{u"Von 31022026"_s, u"Bis 20122026"_s} << false << u"31.02.2026"_s << invalid << u"20.12.2026"_s
        << QString() << from << QDate(2026, 12, 20);
    // A corrected date is checked as soon as it is whole: the message goes, and the button,
    // enabled again, takes the click.
    QTest::newRow("an impossible Von corrected, then a click")
        << QStringList{u"Von 31022026"_s, u"Von 20112026"_s} << true << u"20.11.2026"_s << QString()
        << u"12.12.2026"_s << QString() << QDate(2026, 11, 20) << to;
    QTest::newRow("a Bis before Von corrected, then a click")
        << QStringList{u"Bis 01112026"_s, u"Bis 10122026"_s} << true << u"12.11.2026"_s << QString()
        << u"10.12.2026"_s << QString() << from << QDate(2026, 12, 10);
}

// A typed period is taken only when both fields name days and "Von" is not after "Bis"; a field
// whose text was not taken says why, and the chart keeps its period. "Zeitverlauf anzeigen" waits
// until both fields are in order.
void TestDashboardInput::periodFieldsShowTheChartsPeriod()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, thenClick);
    QFETCH(QString, fromText);
    QFETCH(QString, fromError);
    QFETCH(QString, toText);
    QFETCH(QString, toError);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    DashboardViewModel *model = overview();
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    model->openDetail(QStringLiteral("hrv_sdnn"));
    QVERIFY(settle());
    MetricDetailViewModel *detail = model->detail();
    QVERIFY(detail);
    // Von, Bis: the text field and the message below it.
    QTRY_VERIFY(screen.find(u"toField"_s));
    std::array<QQuickItem *, 2> inputs{};
    std::array<QQuickItem *, 2> messages{};
    for (const std::size_t i : {0u, 1u}) {
        QQuickItem *field = screen.find(i == 0 ? u"fromField"_s : u"toField"_s);
        QVERIFY(field);
        inputs[i] = ShownScreen::find(field, u"dateInput"_s);
        messages[i] = ShownScreen::find(field, u"dateError"_s);
        QVERIFY(inputs[i] && messages[i]);
    }
    QQuickItem *load = screen.find(u"loadButton"_s);
    QVERIFY(load);
    for (const QString &entry : typed) {
        const bool last = &entry == &typed.constLast();
        QQuickItem *input = inputs[entry.startsWith(u"Von") ? 0 : 1];
        // Laid out, as a user sees it before tapping: the chart below the card moves with it.
        QVERIFY(QQuickTest::qWaitForPolish(&screen.window));
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(input));
        QVERIFY(input->hasActiveFocus());
        QTest::keySequence(&screen.window, QKeySequence::SelectAll);
        QTest::keyClick(&screen.window, Qt::Key_Delete);
        for (const QChar key : entry.mid(4))
            QTest::keyClick(&screen.window, key.toLatin1());
        if (last && thenClick) {
            QVERIFY(!detail->loading());
            QVERIFY(QQuickTest::qWaitForPolish(&screen.window));
            QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(load));
            // The click started a load of the period shown.
            QVERIFY(detail->loading());
            QVERIFY(settle());
            continue;
        }
        QTest::keyClick(&screen.window, Qt::Key_Tab);
        QVERIFY(!input->hasActiveFocus());
    }
    const auto shown = [&](std::size_t i) {
        return QStringList{inputs[i]->property("text").toString(),
                           messages[i]->isVisible() ? messages[i]->property("text").toString() : QString()};
    };
    QCOMPARE(shown(0), (QStringList{fromText, fromError}));
    QCOMPARE(shown(1), (QStringList{toText, toError}));
    QCOMPARE(detail->fromDate(), from);
    QCOMPARE(detail->toDate(), to);
    QCOMPARE(load->isEnabled(), fromError.isEmpty() && toError.isEmpty());
}

// On a desktop the wheel scrolls the sheet, also while the pointer is over the chart; with Ctrl
// it zooms the chart one button step per notch, and a sideways swipe scrolls the chart.
void TestDashboardInput::wheelScrollsTheSheetAndZoomsTheChartWithCtrl()
{
    DashboardViewModel *model = overview();
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    model->openDetail(QStringLiteral("steps"));
    QVERIFY(settle());
    MetricDetailViewModel *detail = model->detail();
    QVERIFY(detail);
    QTRY_VERIFY(screen.find(u"plotArea"_s));
    QQuickItem *plot = screen.find(u"plotArea"_s);
    QTRY_VERIFY(plot->isVisible() && plot->width() > 0);
    QQuickItem *page = plot->parentItem();
    while (page && !page->inherits("QQuickFlickable"))
        page = page->parentItem();
    QVERIFY(page);
    const auto contentY = [page] { return page->property("contentY").toDouble(); };
    // The chart in the middle of the window, with more of the sheet above and below it.
    const QQuickItem *content = page->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    page->setProperty("contentY", plot->mapToItem(content, QPointF()).y() - (page->height() - plot->height()) / 2);
    QVERIFY(contentY() > 0);
    QVERIFY(QQuickTest::qWaitForPolish(&screen.window));
    const QPointF centre = plot->mapToScene(QPointF(plot->width() / 2, plot->height() / 2));
    QVERIFY(QRectF(0, 0, screen.window.width(), screen.window.height()).contains(centre));
    // A notch every tenth of a second, as a hand turns the wheel: the page takes its speed from
    // the time between two notches.
    ulong timestamp = 0;
    const auto turn = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(centre, screen.window.mapToGlobal(centre), {}, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        timestamp += 100;
        wheel.setTimestamp(timestamp);
        QCoreApplication::sendEvent(&screen.window, &wheel);
    };
    InteractiveMetricDetailChartModel *chart = detail->chart();
    const double whole = chart->visibleDuration();
    const double start = chart->scrollPosition();
    const double shownAt = contentY();

    // Ctrl: a notch away zooms in as "Vergrößern", one towards the user out as "Verkleinern".
    turn({0, 120}, Qt::ControlModifier);
    QCOMPARE(chart->visibleDuration(), whole / 2);
    // Sideways, the zoomed-in chart scrolls.
    turn({-120, 0}, Qt::NoModifier);
    QVERIFY(chart->scrollPosition() > start);
    turn({0, -120}, Qt::ControlModifier);
    QCOMPARE(chart->visibleDuration(), whole);
    QCOMPARE(contentY(), shownAt);

    // The plain wheel, three notches towards the user with the pointer on the chart: the sheet
    // moves on, the chart keeps its window.
    for (int notch = 0; notch < 3; ++notch)
        turn({0, -120}, Qt::NoModifier);
    QTRY_VERIFY(contentY() > shownAt && !page->property("moving").toBool());
    QCOMPARE(chart->visibleDuration(), whole);
}

void TestDashboardInput::tileSeriesLoadWithoutATap()
{
    // Right after the start the overview exists before the first data refresh has brought the
    // summary, so most tiles appear later than the first series load.
    test::DemoStore demo(false);
    DashboardScreens screens(*demo.store, nullptr, [](const QUrl &) { return true; }, test::DemoStore::clock());
    auto *model = qobject_cast<DashboardViewModel *>(screens.createModel(QStringLiteral("overview"), {}, this));
    test::awaitTask(demo.store->refreshData(), std::chrono::seconds(30));
    const auto drawn = [&] {
        std::set<QString> keys;
        for (const QString &key : model->visibleMetrics()) {
            if (!model->widgetSeries(key).empty())
                keys.insert(key);
        }
        return keys;
    };
    QTest::qWait(50);
    QVERIFY(QTest::qWaitFor([&] { return demo.settled(); }, 15000));
    const std::set<QString> withoutTap = drawn();
    QVERIFY(withoutTap.size() > 6);
    test::awaitTask(model->refreshAll(), std::chrono::seconds(30));
    QCOMPARE(withoutTap, drawn());
}

void TestDashboardInput::pullingTheOverviewRefreshesIt()
{
    DashboardViewModel *model = overview();
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    QVERIFY(!model->refreshing());
    bool refreshed = false;
    connect(model, &DashboardViewModel::refreshingChanged, this, [&] { refreshed |= model->refreshing(); });
    QPoint at(195, 150);
    QTest::mousePress(&screen.window, Qt::LeftButton, {}, at);
    for (int step = 0; step < 20; ++step) {
        at.ry() += 15;
        QTest::mouseMove(&screen.window, at, 16);
    }
    QTest::mouseRelease(&screen.window, Qt::LeftButton, {}, at, 16);
    QVERIFY(refreshed);
    QTRY_VERIFY_WITH_TIMEOUT(!model->refreshing(), 15000);
    QVERIFY(settle());
}

void TestDashboardInput::sleepSyncOnTheMasterDevice()
{
    DashboardViewModel *model = overview();
    int syncs = 0;
    model->setSleepSync([&syncs]() -> QCoro::Task<void> {
        ++syncs;
        co_return;
    });
    QVERIFY(!model->showsSleepSync());
    // This device is the account's health-sync master.
    test::HealthStoreFixture health;
    test::ScriptedFeatures features;
    const auto made = test::scriptedBridge(*m_demo->store, features, health.store);
    HealthKitBridge &bridge = *made;
    m_demo->store->setHealthKitDeviceID(QStringLiteral("this-device"));
    HealthKitDevice device;
    device.deviceId = QStringLiteral("this-device");
    device.isMaster = true;
    bridge.state().setHealthKitDevices({device});
    bridge.state().setHealthKitDevicesLoaded(true);
    model->setHealthKit(&bridge);
    // Tall enough that the last night's card is on screen.
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model, {390, 2600});
    QVERIFY(screen.item);
    QVERIFY(settle());
    QVERIFY(model->showsSleepSync());
    QCOMPARE(model->sleepSyncText(), QStringLiteral("Schlaf aus Apple Health abgleichen"));
    auto *button = screen.find(QStringLiteral("sleepSyncButton"));
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(button));
    QCOMPARE(syncs, 1);
    bridge.state().setSleepSyncRunning(true);
    QCOMPARE(model->sleepSyncText(), QStringLiteral("Schlaf wird abgeglichen …"));
    QVERIFY(!button->isEnabled());
    bridge.state().setSleepSyncRunning(false);
    model->setHealthKit(nullptr);
}

void TestDashboardInput::trackMapDrawsWhenLaidOutBeforeItsTrack()
{
    auto *model = qobject_cast<WorkoutsViewModel *>(m_screens->createModel(QStringLiteral("workouts"), {}, this));
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("workouts")), model, {390, 1600});
    QVERIFY(screen.item);
    // The detail is on screen, map included, while its full record still loads.
    WorkoutDetailViewModel *detail = nullptr;
    for (int row = 0; row < int(model->listRows().size()); ++row) {
        model->openWorkout(row);
        detail = model->detail();
        QVERIFY(QTest::qWaitFor([&] { return detail->loaded(); }, 15000));
        if (detail->showsTrack())
            break;
    }
    QVERIFY2(detail && detail->showsTrack(), "Die Demo-Daten haben kein Workout mit Strecke.");
    auto *map = screen.find(QStringLiteral("workoutMap"));
    QVERIFY(map);
    QTRY_VERIFY(map->isVisible() && map->width() > 0);
    WorkoutMapModel *track = detail->map();
    // Drawn, and fitted into the map rather than piled up at its centre.
    QVERIFY(!track->pieces().empty());
    QCOMPARE(track->size(), QSizeF(map->width(), map->height()));
    QVERIFY(QRectF(0, 0, map->width(), map->height()).contains(track->start()));

    // The wheel zooms.
    const QPointF before = track->finish();
    const QPointF centre(map->width() / 2, map->height() / 2);
    const QPointF scene = map->mapToScene(centre);
    QWheelEvent wheel(scene, scene, {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&screen.window, &wheel);
    QVERIFY(track->finish() != before);
    // A tap on the start selects the first point.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, map->mapToScene(track->start()).toPoint());
    QTRY_VERIFY(track->hasSelection());
}

void TestDashboardInput::connectorsShowTheAppleHealthCard()
{
    test::HealthStoreFixture health;
    health.grantAll();
    test::ScriptedFeatures features;
    const auto made = test::scriptedBridge(*m_demo->store, features, health.store);
    HealthKitBridge &bridge = *made;
    bridge.state().setHealthKitAccess(HealthKitAccessState::authorized);
    bridge.state().setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    m_demo->store->settings().setValue(healthKitReadCatalogKey(m_demo->store->user()->id), healthKitReadCatalogVersion);
    m_screens->setHealthKit(&bridge);
    auto *model = qobject_cast<DataViewModel *>(
        m_screens->createModel(QStringLiteral("data"), QStringLiteral("connectors"), this));
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("data")), model);
    QVERIFY(screen.item);
    QVERIFY(settle());
    auto *card = screen.find(QStringLiteral("appleHealthCard"));
    QVERIFY(card);
    QTRY_VERIFY(card->isVisible() && card->height() > 0);
    HealthKitAuthorizationModel *section = model->connectors()->healthKit();
    QVERIFY(section->showsSyncButtonAllowed());
    QVERIFY(section->showsSyncButton());
    m_screens->setHealthKit(nullptr);
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestDashboardInput)

} // namespace brevaro

#include "tst_dashboardinput.moc"
