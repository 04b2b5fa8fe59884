/*
 * Drives the overview's risk banner in a real window against the fake server, with a coach fixture
 * serving a single alert. Each test serves the coach's risk and awaits refreshCoach, so the banner
 * already holds its alert when the overview model is built through DashboardScreens or directly.
 * The sheet test hands over the sheet's presentation before the model is created, clicks through
 * the sheet, and then counts the acknowledgement requests. The last test measures the banner's
 * texts against its padding on a narrow window. QML problems are gathered from initTestCase on and
 * checked after the sheet's work.
 */
#include "coach/CoachAlertConfirmationSheetModel.h"
#include "coach/CoachFixture.h"
#include "dashboard/DashboardScreens.h"
#include "dashboard/DashboardViewModel.h"
#include "support/QmlProblems.h"
#include "support/ShownScreen.h"
#include "support/TestMain.h"
#include "ui/ScreenChecks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <string_view>

namespace brevaro::test {

namespace {

// Each row counts its POSTs to this path to learn whether closing the sheet sent a confirmation.
const QString acknowledgePath = QStringLiteral("api/v1/coach/risk/acknowledge");

// Given to both the fixed wall clock and the sheet's presentation, so both work in the same zone.
QTimeZone berlin()
{
    return QTimeZone("Europe/Berlin");
}

} // namespace

// The overview's risk banner opens the coach's confirmation sheet, handed over as the app does it,
// in a real window against the fake server.
class TestOverviewAlerts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QmlProblems::uninstall(); }
    void bannerOpensTheCoachSheet_data();
    void bannerOpensTheCoachSheet();
    void withoutTheCoachTheBannerOpensNothing();
    void bannerTextsKeepTheCardsPadding();

private:
    QQmlEngine *m_engine = nullptr;
};

void TestOverviewAlerts::initTestCase()
{
    // The locale is set before any screen is built, because the texts compared below are German.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QmlProblems::install();
    // The engine is parented to the test object and shared by every screen; the import path lets
    // it load the app's QML modules from resources.
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

// Three ways to close the sheet: the confirm button must send exactly one acknowledgement, while
// cancel and an empty name (the Escape key) send none.
void TestOverviewAlerts::bannerOpensTheCoachSheet_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("acknowledgements");
    QTest::newRow("Bestätigen") << "confirmButton" << 1;
    QTest::newRow("Abbrechen") << "cancelButton" << 0;
    QTest::newRow("Esc") << QString() << 0;
}

void TestOverviewAlerts::bannerOpensTheCoachSheet()
{
    QFETCH(QString, close);
    QFETCH(int, acknowledgements);
    CoachFixture f;
    const CoachAlert alert =
        coachAlert(QStringLiteral("urgent"), QStringLiteral("resting_heart_rate"), at("2026-12-12T07:00:00Z"));
    // An active risk with one urgent alert on the resting heart rate; the two nullopts leave the
    // coach's other answers empty.
    f.serveCoach(CoachRisk{true, {alert}, QStringLiteral("Kein Ersatz für ärztlichen Rat.")}, std::nullopt, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    // Registered before the click, so the confirm row's POST gets a 200 naming the same metric.
    f.server.on("POST", acknowledgePath,
                FakeAnswer::json(200, R"({"metric":"resting_heart_rate","acknowledged_at":"2026-12-12T09:00:00Z"})"));

    // The URL handler accepts every link, and the fixed clock sets "now" to 16:40 UTC on the
    // alert's day, nine hours and forty minutes after it.
    DashboardScreens screens(*f.store, nullptr, [](const QUrl &) { return true; },
                             WallClock::fixed(at("2026-12-12T16:40:00Z"), berlin()), f.coach.get());
    screens.setAlertConfirmation(CoachAlertConfirmationSheetModel::presentation(*f.coach, berlin()));
    auto *model = qobject_cast<DashboardViewModel *>(screens.createModel(QStringLiteral("overview"), {}, this));
    QVERIFY(model);
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model);
    QVERIFY(screen.item);
    // Waits until the first loads end, then resets the status and the QML problems. The cancel
    // rows can then expect exactly "Bereit", and the final check sees only problems raised by the
    // sheet.
    QTRY_VERIFY(f.store->activeDataLoads().isEmpty() && !f.store->isBusy());
    f.store->setStatus(QStringLiteral("Bereit"));
    QmlProblems::all().clear();

    QQuickItem *acknowledge = screen.find(QStringLiteral("acknowledgeButton"));
    QVERIFY(acknowledge && acknowledge->isVisible());
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(acknowledge));
    QTRY_VERIFY(model->alertSheet());
    auto *sheet = qobject_cast<CoachAlertConfirmationSheetModel *>(model->alertSheet());
    QVERIFY(sheet);
    QCOMPARE(sheet->alert(), alert);
    QCOMPARE(sheet->remediationText(), QString());
    QQuickItem *editor = nullptr;
    QTRY_VERIFY((editor = screen.find(QStringLiteral("remediationEditor"))) && editor->isVisible());

    // What the user types goes out as typed.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(editor));
    // The leading and trailing spaces are typed on purpose: both the sheet and the request body
    // must keep them untrimmed.
    for (const char key : std::string_view(" Pause "))
        QTest::keyClick(&screen.window, key);
    QCOMPARE(sheet->remediationText(), QStringLiteral(" Pause "));
    // An empty close name is the Esc row.
    if (close.isEmpty()) {
        QTest::keyClick(&screen.window, Qt::Key_Escape);
    } else {
        QQuickItem *button = screen.find(close);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, screen.centreOf(button));
    }
    // Both the model's sheet and the QML editor must be gone, so the close has finished in the
    // view as well.
    QTRY_VERIFY(!model->alertSheet());
    QTRY_VERIFY(!screen.find(QStringLiteral("remediationEditor")));

    const auto sent = f.server.requestsTo("POST", acknowledgePath);
    QCOMPARE(sent.size(), acknowledgements);
    // On confirm, the body carries the metric and the text as typed, and the banner drops the
    // alert. Otherwise the status stays untouched and the alert remains.
    if (acknowledgements) {
        const QJsonObject body = QJsonDocument::fromJson(sent.front().body).object();
        QCOMPARE(body.value(QStringLiteral("metric")).toString(), QStringLiteral("resting_heart_rate"));
        QCOMPARE(body.value(QStringLiteral("remediation_text")).toString(), QStringLiteral(" Pause "));
        QCOMPARE(f.store->status(), QStringLiteral("Hinweis bestätigt abgeschlossen"));
        // The confirmed alert leaves the overview's banner at once.
        QVERIFY(!model->riskBanner()->hasAlerts());
    } else {
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
        QVERIFY(model->riskBanner()->hasAlerts());
    }
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

void TestOverviewAlerts::withoutTheCoachTheBannerOpensNothing()
{
    // Here the model is built directly with no sheet presentation, and the served risk's flag is
    // false. The banner still holds the alert, yet acknowledging row 0 leaves alertSheet null.
    CoachFixture f;
    f.serveCoach(CoachRisk{false, {coachAlert(QStringLiteral("attention"), QStringLiteral("hrv_sdnn"), std::nullopt)},
                           QStringLiteral("d")},
                 std::nullopt, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    DashboardViewModel model(*f.store, WallClock::fixed(at("2026-12-12T16:40:00Z"), berlin()), f.coach.get());
    QVERIFY(model.riskBanner()->hasAlerts());
    model.riskBanner()->acknowledge(0);
    QVERIFY(!model.alertSheet());
}

// The urgent banner's heading and lines stay inside the card's padding of 16 on a phone's width,
// however long they are ("Dringender Messwert-Hinweis" wraps rather than reaching the edge).
void TestOverviewAlerts::bannerTextsKeepTheCardsPadding()
{
    CoachFixture f;
    f.serveCoach(CoachRisk{true,
                           {coachAlert(QStringLiteral("urgent"), QStringLiteral("resting_heart_rate"),
                                       at("2026-12-12T07:00:00Z"))},
                           QStringLiteral("Kein Ersatz für ärztlichen Rat.")},
                 std::nullopt, std::nullopt);
    awaitTask(f.coach->refreshCoach());
    DashboardScreens screens(*f.store, nullptr, [](const QUrl &) { return true; },
                             WallClock::fixed(at("2026-12-12T16:40:00Z"), berlin()), f.coach.get());
    auto *model = qobject_cast<DashboardViewModel *>(screens.createModel(QStringLiteral("overview"), {}, this));
    QVERIFY(model);
    // The narrowest phone.
    ShownScreen screen(*m_engine, DashboardScreens::screenUrl(QStringLiteral("overview")), model, {320, 844});
    QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
    QQuickItem *banner = screen.find(QStringLiteral("riskBanner"));
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(model->riskBanner()->headerText(), QStringLiteral("Dringender Messwert-Hinweis"));
    // The banner's scene rectangle shrunk by 16 on each side. For example, a banner at x 16 with
    // width 288 leaves an inside from x 32 to x 288.
    const QRectF inside = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())).adjusted(16, 16, -16, -16);
    QList<QQuickItem *> texts;
    collectTexts(banner, texts);
    // Ensures that the heading and the lines were actually found, so the loop cannot pass on an
    // empty list.
    QVERIFY(texts.size() > 3);
    for (const QQuickItem *text : std::as_const(texts)) {
        // Takes the larger of the item's width and its contentWidth, which catches an unwrapped
        // line wider than its item. For example, width 240 with contentWidth 260 is measured as
        // 260.
        const qreal drawn = std::max(text->width(), text->property("contentWidth").toReal());
        const QRectF rect = text->mapRectToScene(QRectF(0, 0, drawn, text->height()));
        // Half a pixel of slack on each side absorbs fractional layout positions.
        QVERIFY2(inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect),
                 qPrintable(text->property("text").toString() + QStringLiteral(" reicht bis x=%1 (Rand bei %2)")
                                                                   .arg(rect.right())
                                                                   .arg(inside.right())));
    }
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestOverviewAlerts)

} // namespace brevaro::test

#include "tst_overviewalerts.moc"
