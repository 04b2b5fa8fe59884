// The watch pages' view-models on the demo data (golden files), their rules, and every page
// loaded in a window without a QML warning.
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "WatchFixture.h"
#include "screens/WatchDemoData.h"
#include "screens/WatchRootViewModel.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"
#include "ui/ComponentRenderer.h"
#include "support/ShownScreen.h"
#include "support/TextLayout.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTest>

namespace brevaro::test {

// Checks the watch pages' view-models against golden files and against their rules for texts,
// colours and enabled states. It also loads the real QML pages at the watch window's size to catch
// QML warnings and text that is cut off.
class WatchScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The program's locale and its controls' style (Basic, whose buttons elide a title too long).
    void initTestCase()
    {
        useAppLocale();
        useAppStyle();
    }

    void goldenOnTheDemoData()
    {
        WatchFixture f;
        // Fills the store from the demo data, giving the demo loader a scratch folder inside the
        // fixture's temporary dir.
        applyWatchDemo(*f.store, f.now, f.dir.filePath(QStringLiteral("scratch")));
        WatchRootViewModel root(*f.store);
        // The story folder is a different temporary path on every run, so it is replaced by
        // <story> before comparing with the golden file.
        verifyViewModel(&root, goldenFile(QStringLiteral("watch-root")), {{f.storyFolder(), QStringLiteral("<story>")}});
    }

    void emptySnapshotPages()
    {
        WatchFixture f;
        WatchRootViewModel root(*f.store);
        // With nothing received, the root shows its fallback subtitle, no fitness, alert or
        // training, no metric rows, and four target rows. The first target row reads as not yet
        // computed.
        QCOMPARE(root.subtitle(), QStringLiteral("Companion"));
        QVERIFY(!root.showsFitness() && !root.showsAlert() && !root.hasTraining());
        QCOMPARE(root.metrics()->rowCount(), 0);
        QCOMPARE(root.targets()->rowCount(), 4);
        QCOMPARE(qobject_cast<RecordListModel *>(root.targets())->get(0).value(QStringLiteral("value")).toString(),
                 QStringLiteral("Noch nicht berechnet"));
        QVERIFY(!root.stories()->hasJourneys());
        QVERIFY(!root.stories()->showsSlider());
    }

    void targetTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 2149.6 rounds to 2150. Zero, negative and NaN values all give the not-yet-computed text
        // instead of a number.
        QTest::newRow("rounded") << 2149.6 << QStringLiteral("2150 kcal");
        QTest::newRow("zero") << 0.0 << QStringLiteral("Noch nicht berechnet");
        QTest::newRow("negative") << -5.0 << QStringLiteral("Noch nicht berechnet");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("Noch nicht berechnet");
    }
    void targetTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(WatchRootViewModel::targetText(value, QStringLiteral("kcal")), text);
    }

    void alertColourOnlyForExactlyHigh()
    {
        WatchFixture f;
        BrevaroWatchSnapshot snapshot = demoWatchSnapshot(f.now);
        // The demo snapshot's first alert is set to exactly High and sent through apply, like an
        // arrival. The root's alert colour must then be #ff9500.
        snapshot.alerts.front().severity = QStringLiteral("High");
        f.store->apply({{QStringLiteral("snapshot"), encodeWatchJson(snapshot)}});
        WatchRootViewModel root(*f.store);
        QCOMPARE(root.alertColor(), QColor(QStringLiteral("#ff9500")));
    }

    void choicesDisabledWhileAChoiceWaits()
    {
        WatchFixture f;
        // Activated but unreachable, so choose can queue the action. Without activation, it is
        // refused (see notActivatedRefusesToQueue in the stores test).
        f.pair->setReachable(false);
        f.pair->watch->activate();
        QTRY_COMPARE(f.pair->watch->activationState(), WatchActivationState::activated);
        applyWatchDemo(*f.store, f.now, f.dir.filePath(QStringLiteral("scratch")));
        WatchRootViewModel root(*f.store);
        WatchStoriesViewModel &stories = *root.stories();
        QVERIFY(stories.cards().front().choicesEnabled);
        stories.choose(QStringLiteral("journey-alps"), QStringLiteral("e-go"));
        // While the queued choice waits, the first card's choices are disabled, the last card
        // waits for the captain, and resending is offered.
        QVERIFY(!stories.cards().front().choicesEnabled);
        QVERIFY(stories.cards().back().waitsForCaptain);
        QVERIFY(stories.showsResend());
        QCOMPARE(stories.cards().front().travelled, QStringLiteral("3.25 km gereist"));
    }

    // While a refresh waits for the phone, the button shows that it runs and can be tapped again.
    void refreshButtonStaysWhileRefreshing()
    {
        // The phone is reachable; its answer (a failure) arrives only once the event loop runs.
        WatchFixture f;
        // The failure is scripted before anything activates, so the refresh's message to the
        // reachable phone fails later, on the event loop.
        f.pair->watch->scriptMessageFailure(QStringLiteral("weg"));
        f.pair->phone->activate();
        f.store->activate();
        QTRY_VERIFY(f.pair->watch->isReachable());
        WatchRootViewModel root(*f.store);
        root.refresh();
        QVERIFY(root.refreshing());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ShownScreen screen(engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Watch/WatchStatusPage.qml")), &root,
                           QSize(208, 248));
        // Checked again after the page is built, so the button below is inspected while the
        // refresh is still running.
        QVERIFY(root.refreshing());
        QQuickItem *button = screen.find(QStringLiteral("refreshButton"));
        QVERIFY(button);
        QVERIFY(button->isVisible() && button->isEnabled());
    }

    // Tapped while the phone is away, the refresh is only queued: the page brings its connection
    // line, which says so, into view instead of leaving the tap unanswered below the fold.
    void queuedRefreshSaysSo()
    {
        WatchFixture f;
        applyWatchDemo(*f.store, f.now, f.dir.filePath(QStringLiteral("scratch")));
        f.store->activate();
        // The phone end is never activated in this fixture, so the watch stays unreachable.
        QVERIFY(!f.pair->watch->isReachable());
        WatchRootViewModel root(*f.store);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ShownScreen screen(engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Watch/WatchStatusPage.qml")), &root,
                           QSize(208, 248));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QQuickItem *line = screen.find(QStringLiteral("connectionLine"));
        QQuickItem *button = screen.find(QStringLiteral("refreshButton"));
        QVERIFY(line && button);
        // True when the line's rectangle, mapped into the page's root item, lies entirely between
        // that item's top and bottom.
        const auto seen = [&] {
            const QRectF rect = line->mapRectToItem(screen.item.get(), QRectF(0, 0, line->width(), line->height()));
            return rect.top() >= 0 && rect.bottom() <= screen.item->height();
        };
        // At 208 × 248 with the demo data, the connection line starts outside the visible area.
        QVERIFY(!seen());
        // Emits the button's clicked signal directly, as a tap would.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        // A refresh that is only queued does not count as refreshing.
        QVERIFY(!root.refreshing());
        QCOMPARE(line->property("text").toString(), QStringLiteral("Aktualisierung ans iPhone vorgemerkt"));
        // Polled, because the page brings the line into view only after the click.
        QTRY_VERIFY(seen());
    }

    void pagesLoadWithoutWarnings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("choiceWaits");
        // One row for each page, all with no choice waiting.
        for (const char *page : {"WatchRootView", "WatchStatusPage", "WatchTrainingPage", "WatchTargetsPage", "WatchStoriesView"})
            QTest::newRow(page) << QString::fromLatin1(page) << false;
        // With "Bestätigung erneut anfragen" shown.
        QTest::newRow("WatchStoriesView, a choice waits") << QStringLiteral("WatchStoriesView") << true;
    }
    // At the live window's size with the longest labels the server sends, every text wraps or
    // fits; none is cut off.
    void pagesLoadWithoutWarnings()
    {
        QFETCH(QString, page);
        QFETCH(bool, choiceWaits);
        WatchFixture f;
        if (choiceWaits) {
            f.pair->setReachable(false);
            f.pair->watch->activate();
            QTRY_COMPARE(f.pair->watch->activationState(), WatchActivationState::activated);
        }
        applyWatchDemo(*f.store, f.now, f.dir.filePath(QStringLiteral("scratch")));
        WatchRootViewModel root(*f.store);
        if (choiceWaits) {
            root.stories()->choose(QStringLiteral("journey-alps"), QStringLiteral("e-go"));
            QVERIFY(root.stories()->showsResend());
        }
        // Earlier problems are cleared before the handler is installed, so only this page's
        // problems count. uninstall runs before the checks below, because a failing QVERIFY
        // returns early.
        QmlProblems::all().clear();
        QmlProblems::install();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ComponentRendering rendering;
        rendering.component = QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Watch/") + page + QStringLiteral(".qml"));
        // The stories view is given the stories view-model. Every other page is given the root.
        QObject *model = page == u"WatchStoriesView" ? static_cast<QObject *>(root.stories()) : &root;
        rendering.properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
        // The live window's 208 × 248 inside the renderer's margins.
        rendering.size = QSize(240, 280);
        // textsFit is the check run on the rendered page: every text must wrap or fit.
        rendering.check = textsFit;
        const auto error = renderComponentToPng(engine, rendering, f.dir.filePath(QStringLiteral("page.png")));
        QmlProblems::uninstall();
        // error is empty on success. Otherwise its text becomes the failure message.
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
    }
};

BREVARO_TEST_MAIN(WatchScreensTest)

} // namespace brevaro::test

#include "tst_watchscreens.moc"
