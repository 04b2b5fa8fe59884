// The whole app in its window against the demo server: signed in with the password, every screen
// shown (with the sleep monitor started, a workout, a group, a metric and the sheets opened), then
// signed out on the profile and in again, twice over. Nothing may warn on the way (a screen that
// outlives its view-model reads null), and under the sanitizers nothing may touch freed memory. The
// files the app keeps of the signed-in user are this user's only.
#include "app/MainTabModel.h"
#include "app/ScreenCatalog.h"
#include "support/QmlProblems.h"
#include "support/TestMain.h"
#include "support/WholeApp.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSettings>
#include <QTest>
#include <QtPlugin>

#include <sys/stat.h>

// Sound through Qt Multimedia, as beside the program: the sleep monitor meets this computer's (missing)
// microphone.
Q_IMPORT_PLUGIN(QtMediaBackend)

namespace brevaro::test {

namespace {

// What a view-model opens (a detail page, a sheet): the call, its argument, and what to call to go
// back (empty: it stays open, as a user leaves it on another tab).
struct Opening
{
    const char *call;
    QVariant argument;
    const char *close = "";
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
    void visitEveryScreen(WholeApp &whole);
    void signOut(WholeApp &whole);
    void filesOwnerOnly(WholeApp &whole);
};

void TestSignOutAgain::signIn(WholeApp &whole)
{
    QVERIFY(whole.signIn());
}

void TestSignOutAgain::visitEveryScreen(WholeApp &whole)
{
    MainTabModel *tabs = whole.shell().tabs();
    const QStringList tabTags = MainTabModel::tags();
    // What each screen opens, as the user did before signing out.
    const QHash<QString, QList<Opening>> openings{
        {QStringLiteral("dashboard"), {{"openDetail", QStringLiteral("steps"), "closeDetail"},
                                       {"openDetail", QStringLiteral("steps")}}},
        {QStringLiteral("workouts"), {{"openWorkout", 0, "closeWorkout"}, {"openWorkout", 0}}},
        {QStringLiteral("community"), {{"openGroup", QStringLiteral("grp-elbufer")}}},
        {QStringLiteral("stories"), {{"openJourney", 0}}},
        {QStringLiteral("nutrition"), {{"openEntry", {}}}},
        {QStringLiteral("training"), {{"openAdjustment", QStringLiteral("plan-8")}}},
    };
    // The profile first: the sleep-sound monitor starts only with its switch on and the recording
    // consent given there.
    QStringList screens = ScreenCatalog::screenIds();
    screens.move(screens.indexOf(QStringLiteral("profile")), 0);
    for (const QString &screen : std::as_const(screens)) {
        const bool isTab = tabTags.contains(screen);
        const QString tab = isTab ? screen : QStringLiteral("more");
        tabs->setSelection(tab);
        // Each on top of the one before, so that every screen is still there at the sign-out.
        if (!isTab)
            tabs->open(screen);
        QObject *model = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((model = whole.shownModel(tab)) || screen == u"architecture"
                                      || screen == u"sources" || screen == u"more",
                                  qPrintable(screen), stepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
        if (!model)
            continue;
        for (const Opening &opening : openings.value(screen)) {
            QVERIFY2(callOn(model, opening.call, opening.argument), qPrintable(screen + u' ' + QLatin1String(opening.call)));
            QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
            if (*opening.close) {
                QVERIFY(callOn(model, opening.close));
                QTRY_VERIFY_WITH_TIMEOUT(whole.settled(), stepLimitMs);
            }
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
                                &TestSignOutAgain::visitEveryScreen, &TestSignOutAgain::signOut}) {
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
