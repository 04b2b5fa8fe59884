// The signed-in window's navigation, driven through the real QML: a screen opened from "Mehr"
// gets a header with its title and a back control, and Esc, Alt+Left, the back control and a tap
// on the active tab all lead back to the menu.
#include "app/AppEnvironment.h"
#include "app/AppShell.h"
#include "support/SessionFixture.h"
#include "support/QmlProblems.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace brevaro::test {

namespace {

// Items by the item tree (delegates and pushed screens have no QObject parent to search).
QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void collect(QQuickItem *from, QList<QQuickItem *> &into)
{
    for (QQuickItem *child : from->childItems()) {
        into << child;
        collect(child, into);
    }
}

// The tab bar over a signed-in store, in a window of its own, with "Mehr" selected.
struct Window
{
    // The selected tab and the shell are put in place before the component is created, so the view
    // is built with "Mehr" stored as the selection and with the shell already registered in the
    // environment.
    Window()
    {
        f.signIn();
        f.settings->setValue(QStringLiteral("selectedTab"), QStringLiteral("more"));
        AppEnvironment::set(&shell);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/MainTabView.qml")));
        // When creation fails, the component's errors are printed before anything else runs;
        // backToTheMenu then checks root.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qWarning() << component.errors();
        // The window and the root item get the same size, so the tab view fills the window and
        // taps map one to one onto it.
        window.resize(390, 844);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(390, 844));
        window.show();
        // backToTheMenu waits for exposure and activation before it sends Esc or Alt+Left, since
        // key clicks go to the active window.
        window.requestActivate();
    }
    // The environment is cleared in the destructor's body, before any member is destroyed, so it
    // never points at a shell that is already gone.
    ~Window() { AppEnvironment::set(nullptr); }

    QQuickItem *item(const QString &name) const { return findItem(window.contentItem(), name); }
    // depth and busy read the "stack-more" item without a null check, so callers first wait until
    // that stack exists, as backToTheMenu does.
    int depth() const { return item(QStringLiteral("stack-more"))->property("depth").toInt(); }
    bool busy() const { return item(QStringLiteral("stack-more"))->property("busy").toBool(); }
    // The header of whatever page is on top of the "Mehr" stack, or null when that page has no
    // visible navigationBar.
    QQuickItem *shownHeader() const
    {
        const QQuickItem *top = qvariant_cast<QQuickItem *>(item(QStringLiteral("stack-more"))->property("currentItem"));
        QQuickItem *bar = top ? findItem(const_cast<QQuickItem *>(top), QStringLiteral("navigationBar")) : nullptr;
        return bar && bar->isVisible() ? bar : nullptr;
    }
    void click(QQuickItem *target)
    {
        // The press lands in the middle of the target, mapped into scene coordinates, which are
        // the window's coordinates here.
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Taps the menu row with this text.
    void openFromMenu(const QString &text)
    {
        QList<QQuickItem *> all;
        collect(window.contentItem(), all);
        // Hidden items are skipped, so a row of the same name on a page further down the stack is
        // not tapped. QFAIL only leaves this helper; the calling test goes on to its next check.
        for (QQuickItem *candidate : all) {
            if (candidate->isVisible() && candidate->objectName() == QStringLiteral("row-") + text) {
                click(candidate);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("keine Zeile ") + text));
    }

    // Declaration order matters here. The shell is built from the fixture's store, session and
    // settings, so f must come first. root is declared last, so it is destroyed before the window
    // and the engine.
    SessionFixture f;
    ManualClock clock;
    AppShell shell{*f.store, *f.session, *f.settings, clock,
                   []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; }};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace

class TestShellNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QmlProblems::install(); }
    void cleanupTestCase() { QmlProblems::uninstall(); }
    // Each row starts with no recorded QML problems, so the final check sees only the warnings
    // raised by that row.
    void init() { QmlProblems::all().clear(); }
    void backToTheMenu_data();
    void backToTheMenu();
    void backControlText_data();
    void backControlText();
};

void TestShellNavigation::backToTheMenu_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Alt+Left") << "alt-left";
    QTest::newRow("back control") << "back";
    QTest::newRow("tap on the active tab") << "tab";
}

// Each row builds its own window, so every way back starts at depth 1 on "Mehr".
void TestShellNavigation::backToTheMenu()
{
    QFETCH(QString, way);
    Window w;
    QVERIFY(w.root);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTRY_VERIFY(w.item(QStringLiteral("stack-more")) && w.item(QStringLiteral("stack-more"))->isVisible());
    QCOMPARE(w.depth(), 1);
    // A tab's root carries its title, without a back control.
    QQuickItem *rootHeader = w.shownHeader();
    QVERIFY(rootHeader);
    QCOMPARE(rootHeader->property("title").toString(), QStringLiteral("Mehr"));
    // On the tab's root the back control exists but is hidden.
    QVERIFY(!findItem(rootHeader, QStringLiteral("back"))->isVisible());

    w.openFromMenu(QStringLiteral("Architektur"));
    QTRY_COMPARE(w.depth(), 2);
    QTRY_VERIFY(!w.busy());
    QQuickItem *header = w.shownHeader();
    QVERIFY(header);
    QCOMPARE(header->property("title").toString(), QStringLiteral("Architektur"));
    QCOMPARE(header->property("backTitle").toString(), QStringLiteral("Mehr"));

    if (way == u"esc") {
        QTest::keyClick(&w.window, Qt::Key_Escape);
    } else if (way == u"alt-left") {
        QTest::keyClick(&w.window, Qt::Key_Left, Qt::AltModifier);
    } else if (way == u"back") {
        w.click(findItem(header, QStringLiteral("back")));
    } else {
        // The "tab" row taps "Mehr" while it is already the active tab.
        w.click(w.item(QStringLiteral("tab-more")));
    }
    QTRY_COMPARE(w.depth(), 1);
    QTRY_VERIFY(!w.busy());
    // Still on "Mehr", and the menu works again.
    QCOMPARE(w.shell.tabs()->selection(), QStringLiteral("more"));
    w.openFromMenu(QStringLiteral("Architektur"));
    QTRY_COMPARE(w.depth(), 2);
    QCOMPARE(w.shownHeader()->property("title").toString(), QStringLiteral("Architektur"));
    // Nothing warned on the way.
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

void TestShellNavigation::backControlText_data()
{
    QTest::addColumn<QString>("backTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // The back control shows "‹" and the previous title. An ampersand is doubled, so it stays
    // visible text and is not read as a shortcut mark. A title too long beside the page title
    // gives way to "Zurück".
    QTest::newRow("short name") << "Mehr" << "Architektur" << "‹ Mehr";
    QTest::newRow("ampersand shown, not a shortcut") << "A & B" << "Quellen" << "‹ A && B";
    QTest::newRow("too long beside the title") << "Profil & Datenschutz" << "Quellen & Methodik" << "‹ Zurück";
}

void TestShellNavigation::backControlText()
{
    QFETCH(QString, backTitle);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The inline component sets empty titles. createWithInitialProperties then replaces them with
    // the row's values before the bar is complete. The width of 390 matches the window of the
    // other test.
    component.setData("import Brevaro.App\nNavigationBar { width: 390; title: \"\"; backTitle: \"\" }", QUrl());
    std::unique_ptr<QObject> bar(component.createWithInitialProperties({{QStringLiteral("title"), title},
                                                                         {QStringLiteral("backTitle"), backTitle}}));
    QVERIFY2(bar, qPrintable(component.errorString()));
    auto *back = findItem(qobject_cast<QQuickItem *>(bar.get()), QStringLiteral("back"));
    QVERIFY(back);
    QCOMPARE(back->property("text").toString(), shown);
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestShellNavigation)

} // namespace brevaro::test

#include "tst_shellnavigation.moc"
