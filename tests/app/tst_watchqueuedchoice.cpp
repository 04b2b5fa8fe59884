// A story choice that the watch queues while the phone app is quit is carried out when the app
// starts again: the app object of the program with its real watch link over the local socket, the
// watch program's own stores on the other end, the demo server over HTTP, and a keyring of its own
// so the session outlasts the app object as it outlasts the program.

#include "app/BrevaroApp.h"

#include "connection/WatchStore.h"
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"
#include "platform/watch/WatchLinkSession.h"
#include "stories/StoryClientStore.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace brevaro::test {

namespace {

constexpr int stepMs = 60'000;

QCoro::Task<bool> signInToTheDemo(BrevaroApp &app)
{
    SessionManager *session = &app.session();
    TorvaneStore::Operation operation = [session] {
        return session->signInWithPassword(QStringLiteral("demo@brevaro.example"), QStringLiteral("brevaro-demo"));
    };
    const bool done = co_await app.store().runAction(QStringLiteral("Anmelden"), false, std::move(operation));
    co_return done;
}

// The watch program's stores over its end of the local socket, as the program runs them.
struct WatchProgram
{
    explicit WatchProgram(const QString &folder)
        : settings(QDir(folder).filePath(QStringLiteral("watch.ini")), QSettings::IniFormat)
        , session(WatchLinkSession::local(WatchLinkSession::End::watch, QDir(folder).filePath(QStringLiteral("watch-spool"))))
        , store(session.get(), settings,
                {session.get(), &audio, [](const QString &) { return std::unique_ptr<NarrationPlayer>(); }, &nowPlaying},
                QDir(folder).filePath(QStringLiteral("StoryAdventures")))
    {
        store.activate();
    }

    WatchAdventureStore &adventures() { return store.adventures(); }
    // The journey `id`, or (without one) the first the user can choose on.
    const StoryWatchEntry *journey(const QString &id = {})
    {
        const auto &journeys = adventures().journeys();
        const auto chosen = std::find_if(journeys.begin(), journeys.end(), [&id](const StoryWatchEntry &entry) {
            return id.isEmpty() ? entry.canChoose && !entry.choices.empty() : entry.id == id;
        });
        return chosen == journeys.end() ? nullptr : &*chosen;
    }

    QSettings settings;
    AudioSessionStandIn audio;
    NowPlayingCenter nowPlaying;
    std::unique_ptr<WatchLinkSession> session;
    WatchStore store;
};

// The program's start: the session check, then the watch link.
void start(BrevaroApp &app)
{
    QSignalSpy started(&app.shell(), &AppShell::started);
    app.startWhenDrawn();
    app.shell().start();
    QVERIFY(started.wait(stepMs));
}

} // namespace

class TestWatchQueuedChoice : public QObject
{
    Q_OBJECT

public:
    // As the program names itself: its settings file and keychain items are the app's.
    static void initMain()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
        QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));
        qputenv("BREVARO_SLEEP_AUDIO", "generated");
    }

private Q_SLOTS:
    void choiceQueuedWhileThePhoneIsQuitIsConfirmed();
};

void TestWatchQueuedChoice::choiceQueuedWhileThePhoneIsQuitIsConfirmed()
{
    QVERIFY2(qEnvironmentVariable("BREVARO_SECRET_SERVICE") == u"1", "no Secret Service for the keychain");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Settings, spools, caches and the link's socket of this test only.
    const QString runtime = folder.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(folder.filePath(QString::fromLatin1(variable))));
    qputenv("BREVARO_HEALTH_STORE", QFile::encodeName(folder.filePath(QStringLiteral("health.sqlite"))));
    qunsetenv("BREVARO_WATCH");

    demo::DemoBackend backend{demo::DemoOptions{}};
    demo::DemoHttpServer server{backend};
    server.listenOnLoopback();
    qputenv("BREVARO_SERVER_URL", server.baseUrl().toString().toUtf8());

    WatchProgram watch(folder.path());
    QString journeyID;
    QString mapID;
    int revision = 0;
    {
        BrevaroApp app;
        start(app);
        QVERIFY2(awaitTask(signInToTheDemo(app), std::chrono::seconds(60)), qPrintable(app.store().status()));
        QTRY_VERIFY_WITH_TIMEOUT(watch.journey(), stepMs);
        journeyID = watch.journey()->id;
        mapID = watch.journey()->mapId;
        revision = watch.journey()->revision;
        // "Karte laden": the map reaches the watch's story folder.
        watch.adventures().send({watch.adventures().accountID(), journeyID, QStringLiteral("media"), mapID, {},
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        QTRY_VERIFY_WITH_TIMEOUT(watch.adventures().files().count(mapID) == 1, stepMs);
        QTRY_VERIFY_WITH_TIMEOUT(watch.adventures().pending().empty(), stepMs);
    } // the app quits

    const StoryWatchEntry entry = *watch.journey();
    watch.adventures().choose(entry, entry.choices.front());
    QCOMPARE(watch.adventures().pending().size(), std::size_t(1));
    QCOMPARE(watch.adventures().message(), QStringLiteral("Wartet auf Bestätigung vom iPhone"));
    const QString story = watch.adventures().directory();
    QVERIFY(QFile::exists(QDir(story).filePath(QStringLiteral("pending.json"))));

    BrevaroApp app;
    start(app);
    QTRY_COMPARE_WITH_TIMEOUT(watch.adventures().message(), QStringLiteral("Bestätigt"), stepMs);
    QVERIFY(watch.adventures().pending().empty());
    // The journey moved on on the server, the phone and the watch.
    QTRY_VERIFY_WITH_TIMEOUT(watch.journey(journeyID) && watch.journey(journeyID)->revision > revision, stepMs);
    const auto &phoneJourneys = app.stories().journeys();
    const auto onPhone = std::find_if(phoneJourneys.begin(), phoneJourneys.end(),
                                      [&](const StoryJourney &journey) { return journey.id == journeyID; });
    QVERIFY(onPhone != phoneJourneys.end());
    QVERIFY(onPhone->revision > revision);
    // Nothing of the watch's story folder was thrown away.
    QVERIFY(QFile::exists(QDir(story).filePath(mapID)));
    QCOMPARE(watch.adventures().files().count(mapID), std::size_t(1));
    QVERIFY(QFile::exists(QDir(story).filePath(QStringLiteral("snapshot.json"))));
}

BREVARO_TEST_MAIN(TestWatchQueuedChoice)

} // namespace brevaro::test

#include "tst_watchqueuedchoice.moc"
