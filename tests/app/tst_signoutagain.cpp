// The whole app in its window against the demo server: signed in with the password, every screen
// shown (with the sleep monitor started, a workout, a group, a metric and the sheets opened), then
// signed out on the profile and in again, twice over. Before the first sign-out, every screen is
// also left again: each sheet and detail it opens closed, and each pushed page gone back from (some
// with a sheet still open) until its page and view-model are gone. Nothing may warn on the way (a
// screen that outlives its view-model reads null), and under the sanitizers nothing may touch freed
// memory. The files the app keeps of the signed-in user are this user's only.
#include "app/MainTabModel.h"
#include "app/ScreenCatalog.h"
#include "support/QmlProblems.h"
#include "support/TestMain.h"
#include "support/WholeApp.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtPlugin>

#include <algorithm>

#include <sys/stat.h>

// Sound through Qt Multimedia, as beside the program: the sleep monitor meets this computer's (missing)
// microphone.
Q_IMPORT_PLUGIN(QtMediaBackend)

namespace brevaro::test {

namespace {

// The shown button labelled `text`.
QQuickItem *buttonLabelled(QQuickItem *from, const QString &text)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = buttonLabelled(child, text))
            return found;
    }
    return nullptr;
}

// What a view-model opens (a detail page, a sheet): the call ("connectors.openGarminLogin" calls a
// method of a property), its argument, and what to call to go back with its argument.
struct Opening
{
    const char *call;
    QVariant argument;
    const char *close;
    QVariant closeArgument = {};
    // Left open on the way through every screen, as a user leaves it on another tab; closed (on a
    // tab's root) or gone back from with its page when leaving every screen.
    bool stays = false;
};

} // namespace

class TestSignOutAgain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QmlProblems::install();
        // As a desktop session's usual mask, which leaves new files open to others for reading.
        ::umask(022);
        // A first start: settings, data and caches begin empty at every run.
        QVERIFY(home.isValid());
        startFirstTimeIn(home);
    }
    void cleanupTestCase() { QmlProblems::uninstall(); }
    void signOutAndInAgain();

private:
    QTemporaryDir home;
    void signIn(WholeApp &whole);
    void show(WholeApp &whole, const QString &screen, QObject *&model);
    void open(WholeApp &whole, QObject *model, const Opening &opening, bool close);
    void leaveEveryScreen(WholeApp &whole);
    void visitEveryScreen(WholeApp &whole);
    void signOut(WholeApp &whole);
    void filesOwnerOnly(WholeApp &whole);
};

void TestSignOutAgain::signIn(WholeApp &whole)
{
    QVERIFY(whole.signIn());
}

namespace {

// What each screen opens, as the user did before signing out.
const QHash<QString, QList<Opening>> &openings()
{
    static const QHash<QString, QList<Opening>> table{
        {QStringLiteral("dashboard"), {{"openDetail", QStringLiteral("steps"), "closeDetail"},
                                       {"openDetail", QStringLiteral("steps"), "closeDetail", {}, true}}},
        {QStringLiteral("workouts"), {{"openWorkout", 0, "closeWorkout"}, {"openWorkout", 0, "closeWorkout", {}, true}}},
        {QStringLiteral("community"), {{"openGroup", QStringLiteral("grp-elbufer"), "closeGroup"},
                                       {"openGroup", QStringLiteral("grp-elbufer"), "closeGroup", {}, true}}},
        {QStringLiteral("stories"), {{"openJourney", 0, "openJourney", -1, true}}},
        {QStringLiteral("nutrition"), {{"openEntry", {}, "closeEntry"}, {"openEntry", {}, "closeEntry", {}, true}}},
        {QStringLiteral("training"), {{"openAdjustment", QStringLiteral("plan-8"), "adjustment.cancel"},
                                      {"openAdjustment", QStringLiteral("plan-8"), "adjustment.cancel", {}, true}}},
        {QStringLiteral("coach"), {{"acknowledgeAlert", 0, "closeSheet"}, {"acknowledgeAlert", 0, "closeSheet", {}, true}}},
        // "Verbindungen" › "Dienste" and its Garmin sheet.
        {QStringLiteral("data-connectors"), {{"connectors.openGarminLogin", {}, "connectors.cancelGarminLogin"},
                                             {"connectors.openGarminLogin", {}, "connectors.cancelGarminLogin", {}, true}}},
    };
    return table;
}

} // namespace

// Shows a screen of the catalog: a tab's root, or pushed on the "Mehr" tab's stack. Its view-model,
// null for the screens without one.
void TestSignOutAgain::show(WholeApp &whole, const QString &screen, QObject *&model)
{
    MainTabModel *tabs = whole.shell().tabs();
    const bool isTab = MainTabModel::tags().contains(screen);
    const QString tab = isTab ? screen : QStringLiteral("more");
    tabs->setSelection(tab);
    if (!isTab)
        tabs->open(screen);
    model = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((model = whole.shownModel(tab)) || screen == u"architecture" || screen == u"sources"
                                  || screen == u"more",
                              qPrintable(screen), stepLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
}

// Opens what a screen opens and, unless it stays open, closes it again.
void TestSignOutAgain::open(WholeApp &whole, QObject *model, const Opening &opening, bool close)
{
    QVERIFY2(callOn(model, opening.call, opening.argument), opening.call);
    QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
    if (!close)
        return;
    QVERIFY2(callOn(model, opening.close, opening.closeArgument), opening.close);
    QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
    // What the close let go of goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every screen left again as a user leaves it: what it opened closed on a tab's root, a pushed page
// gone back from (with its sheet still open where one stays), until the page and its view-model are
// gone. Nothing of what was shown may read a view-model that went before it.
void TestSignOutAgain::leaveEveryScreen(WholeApp &whole)
{
    const QString more = QStringLiteral("more");
    QStringList left;
    for (const QString &screen : ScreenCatalog::screenIds()) {
        const bool isTab = MainTabModel::tags().contains(screen);
        QObject *shown = nullptr;
        show(whole, screen, shown);
        QPointer<QObject> model = shown;
        if (QTest::currentTestFailed())
            return;
        // "Dienste" left for "Messwerte" and back, by its switch (hidden behind a sheet, so before one opens).
        if (screen == u"data-connectors") {
            for (const QString &label : {QStringLiteral("Messwerte"), QStringLiteral("Dienste")}) {
                QQuickItem *button = buttonLabelled(whole.window()->contentItem(), label);
                QVERIFY2(button, qPrintable(label));
                QTest::mouseClick(whole.window(), Qt::LeftButton, {},
                                  button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        if (model) {
            for (const Opening &opening : openings().value(screen)) {
                open(whole, model, opening, isTab || !opening.stays);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        if (!isTab) {
            QQuickItem *stack = whole.item(QStringLiteral("stack-") + more);
            QVERIFY(stack);
            QPointer<QObject> page = qvariant_cast<QObject *>(stack->property("currentItem"));
            whole.shell().tabs()->goBack();
            // Through the pop's transition, until what was shown is deleted.
            QTRY_VERIFY2_WITH_TIMEOUT(!stack->property("busy").toBool() && stack->property("depth").toInt() == 1
                                          && !page && !model,
                                      qPrintable(screen), stepLimitMs);
        }
        // Each screen with its first problem (all are printed as they come), and on to the next.
        if (!QmlProblems::all().isEmpty())
            left << QStringLiteral("%1 (%2): %3").arg(screen).arg(QmlProblems::all().size()).arg(QmlProblems::all().first());
        QmlProblems::all().clear();
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

void TestSignOutAgain::visitEveryScreen(WholeApp &whole)
{
    // The profile first: the sleep-sound monitor starts only with its switch on and the recording
    // consent given there.
    QStringList screens = ScreenCatalog::screenIds();
    screens.move(screens.indexOf(QStringLiteral("profile")), 0);
    for (const QString &screen : std::as_const(screens)) {
        // Each on top of the one before, so that every screen is still there at the sign-out.
        QObject *model = nullptr;
        show(whole, screen, model);
        if (QTest::currentTestFailed())
            return;
        if (!model)
            continue;
        for (const Opening &opening : openings().value(screen)) {
            open(whole, model, opening, !opening.stays);
            if (QTest::currentTestFailed())
                return;
        }
        if (screen == u"profile") {
            auto *sleepSound = qvariant_cast<QObject *>(model->property("sleepSoundSection"));
            QVERIFY(sleepSound);
            QVERIFY(callOn(sleepSound, "setRecordingConsent", true));
            QTRY_VERIFY_WITH_TIMEOUT(whole.settled() && sleepSound->property("monitoringSwitchEnabled").toBool(),
                                     stepLimitMs);
            QVERIFY(callOn(sleepSound, "setMonitoringEnabled", true));
            QTRY_VERIFY_WITH_TIMEOUT(whole.settled() && sleepSound->property("monitoringEnabled").toBool(), stepLimitMs);
        }
        if (screen == u"sleep") {
            // "Schlafüberwachung jetzt starten", and OK on its error.
            auto *controls = qvariant_cast<QObject *>(model->property("controls"));
            QVERIFY(controls);
            QVERIFY(controls->property("buttonEnabled").toBool());
            QVERIFY(callOn(controls, "toggle"));
            QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
            // Qt Multimedia's word that this machine runs no sound server: the machine's, not the app's.
            QmlProblems::all().removeAll(QStringLiteral("PulseAudioService: pa_context_connect() failed"));

        }
    }
}

void TestSignOutAgain::signOut(WholeApp &whole)
{
    MainTabModel *tabs = whole.shell().tabs();
    // On top of every screen still open.
    tabs->setSelection(QStringLiteral("more"));
    tabs->open(QStringLiteral("profile"));
    QObject *profile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((profile = whole.shownModel(QStringLiteral("more"))), stepLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
    // "Abmelden".
    QVERIFY(callOn(profile, "logout"));
    QTRY_VERIFY_WITH_TIMEOUT(!whole.shell().root()->signedIn(), stepLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
}

// The settings (with the push device token) and the streams' progress beside them, with the files
// SQLite keeps beside it, are this user's only.
void TestSignOutAgain::filesOwnerOnly(WholeApp &)
{
    const QString settings = QSettings().fileName();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(settings).size() > 0, stepLimitMs);
    const QString progress = QFileInfo(settings).absolutePath() + u'/' + QFileInfo(settings).completeBaseName()
                             + QStringLiteral("-healthkit-streams.sqlite");
    for (const QString &file : {settings, progress, progress + QStringLiteral("-wal"), progress + QStringLiteral("-shm")}) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY2(!(QFileInfo(file).permissions() & others), qPrintable(file));
    }
}

void TestSignOutAgain::signOutAndInAgain()
{
    WholeApp whole;
    QVERIFY2(whole.window(), "Das Fenster fehlt.");
    for (int round = 1; round <= 2; ++round) {
        for (const auto step : {&TestSignOutAgain::signIn, &TestSignOutAgain::filesOwnerOnly,
                                &TestSignOutAgain::leaveEveryScreen, &TestSignOutAgain::visitEveryScreen,
                                &TestSignOutAgain::signOut}) {
            // Leaving every screen once is enough: the second round signs out from where the first
            // left off.
            if (round == 2 && step == &TestSignOutAgain::leaveEveryScreen)
                continue;
            (this->*step)(whole);
            if (QTest::currentTestFailed())
                return;
        }
        // What the signed-in window left to be deleted goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!showsType(whole.window()->contentItem(), "MainTabView"));
        QVERIFY2(QmlProblems::all().isEmpty(),
                 qPrintable(QStringLiteral("Runde %1:\n").arg(round) + QmlProblems::all().join(u'\n')));
    }
    signIn(whole);
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestSignOutAgain)

} // namespace brevaro::test

#include "tst_signoutagain.moc"
