// A returning user's start: signed in from the saved session while the splash shows, the root view
// builds the tabs behind it asynchronously. Whichever tab was selected last is the one drawn when
// the splash goes.
#include "app/AppEnvironment.h"
#include "app/AppShell.h"
#include "app/MainTabModel.h"
#include "support/SessionFixture.h"
#include "support/ShownScreen.h"
#include "support/TestMain.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <memory>

namespace brevaro::test {

namespace {

// Colours in the window's image above the tab bar: a blank page has one.
int coloursAbove(const QImage &image, int bottom)
{
    QSet<QRgb> colours;
    for (int y = 0; y < bottom; y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

class TestRestoredStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTabIsDrawn_data();
    void everyTabIsDrawn();
};

void TestRestoredStart::everyTabIsDrawn_data()
{
    QTest::addColumn<QString>("tag");
    for (const QString &tag : MainTabModel::tags())
        QTest::newRow(qPrintable(tag)) << tag;
}

void TestRestoredStart::everyTabIsDrawn()
{
    QFETCH(QString, tag);
    SessionFixture f;
    f.signIn();
    f.settings->setValue(QString::fromLatin1(MainTabModel::selectedTabKey), tag);
    ManualClock clock;
    AppShell shell{*f.store, *f.session, *f.settings, clock,
                   []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; }};
    AppEnvironment::set(&shell);
    {
        // As in the app: the window's engine builds what its loaders load asynchronously, a frame
        // at a time.
        QQuickWindow shown;
        shown.resize(390, 844);
        QQmlEngine engine;
        engine.setIncubationController(shown.incubationController());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/RootView.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(shown.contentItem());
        root->setSize(QSizeF(390, 844));
        shown.show();
        QQuickWindow *window = &shown;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(shell.splash()->showsSplash());
        // The tabs come up behind the splash; then the splash goes.
        QTRY_VERIFY_WITH_TIMEOUT(ShownScreen::find(window->contentItem(), u"stack-"_qs + tag), 15000);
        shell.splash()->hide();
        QQuickItem *selected = ShownScreen::find(window->contentItem(), u"stack-"_qs + tag);
        QTRY_VERIFY(selected->isVisible());
        for (const QString &other : MainTabModel::tags()) {
            if (other != tag)
                QVERIFY2(!ShownScreen::find(window->contentItem(), u"stack-"_qs + other)->isVisible(), qPrintable(other));
        }
        auto *host = qvariant_cast<QQuickItem *>(selected->property("currentItem"));
        QVERIFY(host);
        // The tab's screen was asked for (the feature modules and their view-models are the app's;
        // this test has the shell's own "Mehr" screen and asks the others only to load).
        QQuickItem *screen = ShownScreen::find(host, u"screenContent"_qs);
        QVERIFY(screen);
        QTRY_VERIFY(screen->property("status").toInt() != 0);
        if (qvariant_cast<QQuickItem *>(screen->property("item"))) {
            QQuickItem *bar = ShownScreen::find(window->contentItem(), u"tab-"_qs + tag);
            QVERIFY(bar);
            const int barTop = int(bar->mapToScene(QPointF(0, 0)).y());
            QVERIFY2(coloursAbove(window->grabWindow(), barTop) > 2, "the tab is blank");
        }
    }
    AppEnvironment::set(nullptr);
}

BREVARO_TEST_MAIN(TestRestoredStart)

} // namespace brevaro::test

#include "tst_restoredstart.moc"
