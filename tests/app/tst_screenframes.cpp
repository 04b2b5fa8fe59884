// The frame every screen shares in the signed-in window, against the demo server: what a screen,
// a sheet or a detail scrolls ends above the tab bar, so its last item can be read whole; its cards
// line up; a sheet or detail shows its own bar and no bar of the screen behind it.
#include "app/MainTabModel.h"
#include "app/ScreenCatalog.h"
#include "support/QmlProblems.h"
#include "support/TestMain.h"
#include "support/WholeApp.h"

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <utility>

namespace brevaro::test {

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of `item` in sight: inside the window and every clipping item it lies in.
QRectF seenRect(const QQuickItem *item)
{
    QRectF seen = sceneRect(item) & QRectF(QPointF(0, 0), item->window()->size());
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            seen &= sceneRect(above);
    }
    return seen;
}

// The items a user reads in a scrolled list: the content's pieces and what they hold (cards,
// rows), not the drawing inside them (a card's shadow).
void collectShown(QQuickItem *from, int depth, QList<QQuickItem *> &into)
{
    for (QQuickItem *child : from->childItems()) {
        if (!child->isVisible() || child->width() <= 0 || child->height() <= 0)
            continue;
        into << child;
        if (depth > 1)
            collectShown(child, depth - 1, into);
    }
}

// The largest visible flickable of a page: what the screen scrolls.
QQuickItem *mainFlickable(QQuickItem *from)
{
    QQuickItem *found = nullptr;
    QList<QQuickItem *> items{from};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->inherits("QQuickFlickable")
            && (!found || item->width() * item->height() > found->width() * found->height()))
            found = item;
        items << item->childItems();
    }
    return found;
}

// Of the QML type `type` or of one made from it: its items are of a class named after its file.
bool ofType(const QObject *object, const QString &type)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QString::fromLatin1(meta->className()).startsWith(type + u'_'))
            return true;
    }
    return false;
}

// What shows `object`: a shown item itself; an open popup, its item in the window's overlay.
QQuickItem *shownItem(QObject *object)
{
    if (auto *item = qobject_cast<QQuickItem *>(object))
        return item->isVisible() ? item : nullptr;
    if (!object->inherits("QQuickPopup") || !object->property("opened").toBool())
        return nullptr;
    auto *content = qvariant_cast<QQuickItem *>(object->property("contentItem"));
    return content ? content->parentItem() : nullptr;
}

// The first shown item below `from` whose QML type is `type`, or the item of such a popup declared
// there.
QQuickItem *shownOfType(QQuickItem *from, const QString &type)
{
    for (QQuickItem *child : from->childItems()) {
        if (!child->isVisible())
            continue;
        if (ofType(child, type))
            return child;
        for (QObject *object : child->children()) {
            if (!object->isQuickItemType() && ofType(object, type)) {
                if (QQuickItem *shown = shownItem(object))
                    return shown;
            }
        }
        if (QQuickItem *found = shownOfType(child, type))
            return found;
    }
    return nullptr;
}

// The bars in sight below `from`: shown and not faded out.
void collectBars(QQuickItem *from, QList<QQuickItem *> &into)
{
    for (QQuickItem *child : from->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (child->inherits("QQuickToolBar") || child->inherits("QQuickTabBar"))
            into << child;
        collectBars(child, into);
    }
}

QList<QQuickItem *> barsBelow(QQuickItem *from)
{
    QList<QQuickItem *> bars;
    collectBars(from, bars);
    return bars;
}

QString described(const QQuickItem *item)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
}

// Something below `from` still shows that it loads.
bool loadingBelow(QQuickItem *from)
{
    const auto children = from->childItems();
    return std::any_of(children.begin(), children.end(), [](QQuickItem *child) {
        return child->isVisible()
               && ((child->inherits("QQuickBusyIndicator") && child->property("running").toBool())
                   || loadingBelow(child));
    });
}

// The cards below `from` that lie in no other card.
void collectCards(QQuickItem *from, QList<QQuickItem *> &into)
{
    for (QQuickItem *child : from->childItems()) {
        if (!child->isVisible() || child->width() <= 0 || child->height() <= 0)
            continue;
        if (ofType(child, QStringLiteral("HealthCard")))
            into << child;
        else
            collectCards(child, into);
    }
}

// The cards that stand in the column, not beside another one (tiles of a grid).
QList<QQuickItem *> cardsInTheColumn(QQuickItem *from)
{
    QList<QQuickItem *> cards;
    collectCards(from, cards);
    QList<QQuickItem *> column;
    for (QQuickItem *card : std::as_const(cards)) {
        const QRectF rect = sceneRect(card);
        if (std::none_of(cards.cbegin(), cards.cend(), [&](const QQuickItem *other) {
                const QRectF beside = sceneRect(other);
                return other != card && beside.top() < rect.bottom() && rect.top() < beside.bottom();
            }))
            column << card;
    }
    return column;
}

// What a screen opens over itself, through its view-model as a tap does: a sheet or a detail, the
// QML type that shows it and the call that closes it.
struct ScreenOpening
{
    const char *name;
    QString screen;
    // The data screen's section to switch to first; -1 leaves it.
    int section;
    QString open;
    QVariant argument;
    QString close;
    QString shows;
};

const QList<ScreenOpening> &screenOpenings()
{
    static const QList<ScreenOpening> all{
        {"Übersicht: Messwert", QStringLiteral("dashboard"), -1, QStringLiteral("openDetail"),
         QStringLiteral("steps"), QStringLiteral("closeDetail"), QStringLiteral("MetricDetailSheet")},
        {"Übersicht: Warnung", QStringLiteral("dashboard"), -1, QStringLiteral("riskBanner.acknowledge"), 0,
         QStringLiteral("closeAlertSheet"), QStringLiteral("ModalSheet")},
        {"Messwerte: Messwert", QStringLiteral("data-measurements"), -1, QStringLiteral("measurements.openDetail"), 0,
         QStringLiteral("measurements.closeDetail"), QStringLiteral("MetricDetailSheet")},
        {"Verbindungen › Messwerte: Messwert", QStringLiteral("data-connectors"), 0,
         QStringLiteral("measurements.openDetail"), 0, QStringLiteral("measurements.closeDetail"),
         QStringLiteral("MetricDetailSheet")},
        {"Verbindungen: Garmin", QStringLiteral("data-connectors"), -1, QStringLiteral("connectors.openGarminLogin"), {},
         QStringLiteral("connectors.cancelGarminLogin"), QStringLiteral("GarminLoginSheet")},
        {"Ernährung: Mahlzeit", QStringLiteral("nutrition"), -1, QStringLiteral("openEntry"), {},
         QStringLiteral("closeEntry"), QStringLiteral("NutritionEntrySheet")},
        {"Coach: Warnung", QStringLiteral("coach"), -1, QStringLiteral("acknowledgeAlert"), 0,
         QStringLiteral("closeSheet"), QStringLiteral("ModalSheet")},
        // The demo's running plan and its first session.
        {"Training: Anpassung", QStringLiteral("training"), -1, QStringLiteral("openAdjustment"),
         QStringLiteral("plan-8"), QStringLiteral("adjustment.cancel"), QStringLiteral("PlanAdjustmentSheet")},
        {"Training: Check-in", QStringLiteral("training"), -1, QStringLiteral("openCheckin"),
         QStringLiteral("plan-8:1:1"), QStringLiteral("checkin.cancel"), QStringLiteral("CheckinSheet")},
        {"Workouts: Workout", QStringLiteral("workouts"), -1, QStringLiteral("openWorkout"), 0,
         QStringLiteral("closeWorkout"), QStringLiteral("WorkoutDetailView")},
        {"Community: Gruppe", QStringLiteral("community"), -1, QStringLiteral("openGroup"),
         QStringLiteral("grp-elbufer"), QStringLiteral("closeGroup"), QStringLiteral("GroupDetailView")},
    };
    return all;
}

} // namespace

class TestScreenFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QmlProblems::install();
        QVERIFY(home.isValid());
        startFirstTimeIn(home);
        whole = std::make_unique<WholeApp>();
        QVERIFY2(whole->window(), "Das Fenster fehlt.");
        QVERIFY(whole->signIn());
    }
    void cleanupTestCase()
    {
        whole.reset();
        QmlProblems::uninstall();
    }
    void lastItemAboveTheTabBar_data() { everyScreenAndWhatItOpens(); }
    void lastItemAboveTheTabBar();
    void cardsAsWideAsEachOther_data() { everyScreenAndWhatItOpens(); }
    void cardsAsWideAsEachOther();
    void openedShowsOnlyItsOwnBar_data()
    {
        openingColumns();
        whatScreensOpen();
    }
    void openedShowsOnlyItsOwnBar();
    // What a row opened closes again, so that the next row finds its screen as the user left it.
    void cleanup() { QVERIFY(closeOpened()); }

private:
    // Shows the screen as the user reaches it: its tab, or from the "Mehr" menu; its page.
    QQuickItem *show(const QString &screen);
    QQuickItem *shownScreenHost(const QString &screen) const;
    static void openingColumns();
    // The rows of every sheet and detail a screen opens.
    static void whatScreensOpen();
    // The rows of every screen of the catalog, then of what they open.
    static void everyScreenAndWhatItOpens();
    // Shows the row's screen in its section: its page.
    QQuickItem *showRowScreen();
    // Opens what the row opens over the screen's `page`: what shows then.
    QQuickItem *openRow(QQuickItem *page);
    // The row's screen and what it opens: the page, or what shows over it.
    QQuickItem *showRow();
    // Closes what the row opened; false when it stays.
    bool closeOpened();

    QTemporaryDir home;
    std::unique_ptr<WholeApp> whole;
    // What the row opened: on which view-model, the call that closes it, the screen and its type.
    QPointer<QObject> openedOn;
    QString closeCall;
    QString openedScreen;
    QString openedType;
};

QQuickItem *TestScreenFrames::show(const QString &screen)
{
    MainTabModel *tabs = whole->shell().tabs();
    const bool isTab = MainTabModel::tags().contains(screen);
    const QString tab = isTab ? screen : QStringLiteral("more");
    tabs->setSelection(tab);
    // Back to the tab's root first: each screen on a stack of its own.
    tabs->activate(tabs->selectedIndex());
    QQuickItem *stack = whole->item(QStringLiteral("stack-") + tab);
    if (!QTest::qWaitFor([&] { return stack && stack->property("depth").toInt() == 1 && !stack->property("busy").toBool(); },
                         stepLimitMs))
        return nullptr;
    if (!isTab) {
        tabs->open(screen);
        if (!QTest::qWaitFor([&] { return stack->property("depth").toInt() == 2 && !stack->property("busy").toBool(); },
                             stepLimitMs))
            return nullptr;
    }
    QQuickItem *content = itemNamed(shownScreenHost(screen), QStringLiteral("screenContent"));
    if (!QTest::qWaitFor([&] { return content && content->property("status").toInt() == 1 && whole->settled(); },
                         stepLimitMs))
        return nullptr;
    return qvariant_cast<QQuickItem *>(content->property("item"));
}

QQuickItem *TestScreenFrames::shownScreenHost(const QString &screen) const
{
    const QString tab = MainTabModel::tags().contains(screen) ? screen : QStringLiteral("more");
    QQuickItem *stack = whole->item(QStringLiteral("stack-") + tab);
    return stack ? qvariant_cast<QQuickItem *>(stack->property("currentItem")) : nullptr;
}

void TestScreenFrames::openingColumns()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("section");
    // The call on the screen's view-model that opens a sheet or detail, empty for the screen itself.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("close");
    // The QML type of what shows over the screen then.
    QTest::addColumn<QString>("shows");
}

void TestScreenFrames::whatScreensOpen()
{
    for (const ScreenOpening &opening : screenOpenings())
        QTest::newRow(opening.name) << opening.screen << opening.section << opening.open << opening.argument
                                    << opening.close << opening.shows;
}

void TestScreenFrames::everyScreenAndWhatItOpens()
{
    openingColumns();
    for (const QString &screen : ScreenCatalog::screenIds())
        QTest::newRow(qPrintable(screen)) << screen << -1 << QString() << QVariant() << QString() << QString();
    whatScreensOpen();
}

QQuickItem *TestScreenFrames::showRowScreen()
{
    QFETCH(QString, screen);
    QFETCH(int, section);
    QQuickItem *page = show(screen);
    if (!page || section < 0)
        return page;
    auto *model = qvariant_cast<QObject *>(page->property("model"));
    if (!model)
        return nullptr;
    model->setProperty("sectionIndex", section);
    return QTest::qWaitFor([&] { return whole->settled(); }, stepLimitMs) ? page : nullptr;
}

QQuickItem *TestScreenFrames::openRow(QQuickItem *page)
{
    QFETCH(QString, screen);
    QFETCH(QString, open);
    QFETCH(QVariant, argument);
    QFETCH(QString, close);
    QFETCH(QString, shows);
    auto *model = qvariant_cast<QObject *>(page->property("model"));
    if (!model || !callOn(model, qPrintable(open), argument)) {
        qWarning("%s: %s ließ sich nicht aufrufen", qPrintable(screen), qPrintable(open));
        return nullptr;
    }
    openedOn = model;
    closeCall = close;
    openedScreen = screen;
    openedType = shows;
    // Shown, with what it loads for itself.
    QQuickItem *host = shownScreenHost(screen);
    QQuickItem *shown = nullptr;
    return QTest::qWaitFor([&] { return whole->settled() && (shown = shownOfType(host, shows)) && !loadingBelow(shown); },
                           stepLimitMs)
               ? shown
               : nullptr;
}

bool TestScreenFrames::closeOpened()
{
    if (closeCall.isEmpty())
        return true;
    const QString close = std::exchange(closeCall, QString());
    // A screen of the "Mehr" tab goes with its page.
    if (!openedOn)
        return true;
    if (!callOn(openedOn, qPrintable(close))) {
        qWarning("%s ließ sich nicht aufrufen", qPrintable(close));
        return false;
    }
    QQuickItem *host = shownScreenHost(openedScreen);
    return QTest::qWaitFor([&] { return !host || !shownOfType(host, openedType); }, stepLimitMs);
}

QQuickItem *TestScreenFrames::showRow()
{
    QFETCH(QString, open);
    QQuickItem *page = showRowScreen();
    return page && !open.isEmpty() ? openRow(page) : page;
}

// Scrolled to its end, every piece of what a screen, sheet or detail scrolls lies inside its view
// and above the tab bar.
void TestScreenFrames::lastItemAboveTheTabBar()
{
    QQuickItem *page = showRow();
    QVERIFY(page);
    QQuickItem *flickable = mainFlickable(page);
    if (!flickable)
        QSKIP("Nichts rollt hier.");
    // To its end, once what it holds has been laid out (lists and cards settle their heights then).
    const auto scrolledToEnd = [&] {
        whole->window()->grabWindow();
        const qreal end = flickable->property("originY").toReal() + flickable->property("contentHeight").toReal()
                          + flickable->property("bottomMargin").toReal() - flickable->height();
        flickable->setProperty("contentY", std::max(end, flickable->property("originY").toReal()
                                                             - flickable->property("topMargin").toReal()));
        whole->window()->grabWindow();
        return flickable->property("atYEnd").toBool();
    };
    QVERIFY(QTest::qWaitFor(scrolledToEnd, stepLimitMs));
    const QRectF view = sceneRect(flickable);
    QQuickItem *tabButton = whole->item(QStringLiteral("tab-dashboard"));
    QVERIFY(tabButton);
    const QRectF tabBar = sceneRect(tabButton);
    QList<QQuickItem *> shown;
    collectShown(qvariant_cast<QQuickItem *>(flickable->property("contentItem")), 2, shown);
    QVERIFY(!shown.isEmpty());
    for (QQuickItem *item : std::as_const(shown)) {
        const QRectF rect = sceneRect(item);
        QVERIFY2(rect.bottom() <= view.bottom() + 0.5 && rect.bottom() <= tabBar.top() + 0.5,
                 qPrintable(QStringLiteral("%1 endet bei %2, die Ansicht bei %3, die Tab-Leiste beginnt bei %4")
                                .arg(described(item))
                                .arg(rect.bottom())
                                .arg(view.bottom())
                                .arg(tabBar.top())));
    }
}

// The cards of a screen, sheet or detail line up: each in the column as wide as the others.
void TestScreenFrames::cardsAsWideAsEachOther()
{
    QQuickItem *page = showRow();
    QVERIFY(page);
    whole->window()->grabWindow();
    const QList<QQuickItem *> cards = cardsInTheColumn(page);
    if (cards.size() < 2)
        QSKIP("Weniger als zwei Karten.");
    for (QQuickItem *card : std::as_const(cards)) {
        QVERIFY2(qAbs(card->width() - cards.first()->width()) < 0.5,
                 qPrintable(QStringLiteral("%1 „%2“ ist %3 breit, %4 „%5“ %6")
                                .arg(described(card), card->property("title").toString())
                                .arg(card->width())
                                .arg(described(cards.first()), cards.first()->property("title").toString())
                                .arg(cards.first()->width())));
    }
}

// An open sheet or detail shows one bar, its own: no bar of the screen behind it (the navigation
// bar, the screen's own switch) stays in sight. Closed, the screen's bars are back.
void TestScreenFrames::openedShowsOnlyItsOwnBar()
{
    QFETCH(QString, screen);
    QFETCH(QString, shows);
    QQuickItem *page = showRowScreen();
    QVERIFY(page);
    QQuickItem *host = shownScreenHost(screen);
    QVERIFY(host);
    const QList<QQuickItem *> screenBars = barsBelow(host);
    QVERIFY2(!screenBars.isEmpty(), "Der Bildschirm zeigt keine Leiste.");
    QQuickItem *shown = openRow(page);
    QVERIFY2(shown, qPrintable(shows));
    whole->window()->grabWindow();
    QList<QQuickItem *> bars = barsBelow(host);
    // A popup shows in the window's overlay.
    if (!host->isAncestorOf(shown))
        bars << barsBelow(shown);
    QStringList behind;
    QStringList own;
    for (QQuickItem *bar : std::as_const(bars)) {
        const QRectF seen = seenRect(bar);
        if (seen.isEmpty())
            continue;
        if (shown->isAncestorOf(bar)) {
            if (bar->inherits("QQuickToolBar"))
                own << described(bar);
        } else if (!sceneRect(shown).contains(seen)) {
            // Not covered by what shows over the screen.
            behind << described(bar);
        }
    }
    QVERIFY2(behind.isEmpty(), qPrintable(behind.join(QStringLiteral(", ")) + QStringLiteral(" über dem Geöffneten")));
    QVERIFY2(own.size() == 1, qPrintable(QStringLiteral("%1 eigene Leisten: %2").arg(own.size()).arg(own.join(u' '))));
    QVERIFY(closeOpened());
    QTRY_VERIFY2_WITH_TIMEOUT(barsBelow(host) == screenBars, "Die Leisten des Bildschirms sind nicht zurück.",
                              stepLimitMs);
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestScreenFrames)

} // namespace brevaro::test

#include "tst_screenframes.moc"
