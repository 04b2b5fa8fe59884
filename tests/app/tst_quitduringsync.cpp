// Ended by SIGTERM in the middle of a sync, the app quits normally (no crash in its exit
// handlers), and its next start goes on where the first one stopped: nothing is lost, and only the
// window that was on the way is sent again. The app runs as a program of its own (this program,
// started with "app"), against the fake server of this test, on a seeded health store.

#include "support/SessionFixture.h"
#include "support/SyncFixture.h"

#include "app/BrevaroApp.h"
#include "app/ProgramIdentity.h"
#include "app/QuitOnSignals.h"
#include "healthkit/WorkerCall.h"
#include "platform/healthstore/HealthSeeder.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QDate>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace brevaro::test {

namespace {

const QString quitLogin = QStringLiteral("auth/password/login");

// The app as main() builds it, signed in with a password once started.
QCoro::Task<void> signInOnce(BrevaroApp &app)
{
    SessionManager *session = &app.session();
    TorvaneStore::Operation operation = [session] {
        return session->signInWithPassword(QStringLiteral("erika@example.org"), QStringLiteral("geheim"));
    };
    co_await app.store().runAction(QStringLiteral("Anmelden"), false, std::move(operation));
}

int runApp(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    quitOnSignals();
    identifyProgram(QStringLiteral("Brevaro"));
    BrevaroApp app;
    app.startWhenDrawn();
    app.shell().start();
    signInOnce(app);
    return application.exec();
}

// The health-store type of each seeded sample, by the id an upload gives it.
using SampleTypes = QHash<QString, QString>;

// What one import request carried: the stream it belongs to (a history window is read for one
// stream) and the ids of its measurements and workouts.
struct SentImport
{
    QString stream;
    std::vector<QString> ids;
};

SentImport readImport(const QByteArray &body, const SampleTypes &types)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    SentImport sent;
    std::set<QString> streams;
    for (const char *list : {"measurements", "workouts"}) {
        for (const auto &value : object.value(QLatin1String(list)).toArray()) {
            const QString id = value.toObject().value(u"source_id").toString().toUpper();
            streams.insert(types.value(id, QStringLiteral("?")));
            sent.ids.push_back(id);
        }
    }
    for (const QString &stream : streams)
        sent.stream += stream + u' ';
    return sent;
}

// Where the first run is ended.
enum class QuitMoment {
    // The second batch of a window is on its way; the server never takes it.
    uploadInWindow,
    // An upload has just been answered: the app goes on reading the next page or window.
    afterAnswer,
};

// The account's server: signs the user in, makes whichever device asks its master, and keeps
// the bridge's uploads by sample id.
class QuitServer
{
public:
    explicit QuitServer(const SampleTypes &types)
        : m_types(types)
    {
        f.serveRefresh();
        f.server.on("POST", quitLogin, jsonAnswer(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-1"))));
        f.server.responder = [this](const RecordedRequest &request) -> std::optional<FakeAnswer> {
            const QString path = request.path.mid(1);
            const QString caller = QString::fromUtf8(request.header("X-Brevaro-Device-ID"));
            if (path == u"api/v1/device-tokens/ios")
                return FakeAnswer::json(200, R"({"ios_bridge_token":"bridge-1"})");
            if (path == u"api/v1/healthkit/devices" || path == u"api/v1/healthkit/devices/master") {
                HealthKitDevices answer;
                answer.devices.push_back(HealthKitDevice{caller, QStringLiteral("Laptop"), true, {}});
                return jsonAnswer(answer);
            }
            return bridge.answer(request);
        };
        bridge.fault = [this](const RecordedRequest &request) { return fault(request); };
    }

    QUrl url() const { return f.server.baseUrl(); }

    // The current run's moment to end it; none for a run that is ended from outside.
    std::optional<QuitMoment> quitAt;
    std::function<void()> quit;
    std::vector<SentImport> sent;
    // The first run was told to quit.
    bool quitSent = false;
    BridgeServer bridge;

private:
    BridgeFault fault(const RecordedRequest &request)
    {
        if (request.path != u"/api/v1/bridge/import")
            return BridgeFault::none;
        sent.push_back(readImport(request.body, m_types));
        if (!quitAt || quitSent)
            return BridgeFault::none;
        const bool sameWindow = sent.size() >= 2 && sent[sent.size() - 2].stream == sent.back().stream;
        if (*quitAt == QuitMoment::uploadInWindow && sameWindow) {
            quitSent = true;
            quit();
            return BridgeFault::stallBefore;
        }
        if (*quitAt == QuitMoment::afterAnswer && sent.size() == 3) {
            quitSent = true;
            // After the answer has gone out.
            QTimer::singleShot(0, [this] { quit(); });
        }
        return BridgeFault::none;
    }

    const SampleTypes &m_types;
    StoreFixture f;
};

} // namespace

class QuitDuringSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        HealthStoreOptions options;
        options.path = healthPath();
        HealthStore store(options);
        // Ten days without data before today: no recent window, every upload is a history window.
        // Heart rate every two minutes fills a window's upload with several batches.
        HealthSeedOptions seed;
        seed.days = 50;
        seed.lastDay = QDate::currentDate().addDays(-10);
        seed.nutrition = false;
        seed.heartRateEvery = 2min;
        seedHealthStore(store, seed);
        for (const auto &identifier : store.types().allIdentifiers()) {
            store.setAuthorization(identifier, HealthAuthorizationStatus::sharingAuthorized,
                                   HealthAuthorizationStatus::sharingAuthorized);
            HealthSampleQuery all;
            all.type = *store.types().anyType(identifier);
            for (const HealthSample &sample : store.samples(all))
                types.insert(sample.uuid.toString(QUuid::WithoutBraces).toUpper(), identifier);
        }
    }

    void quitsAndGoesOn_data()
    {
        QTest::addColumn<int>("moment");
        QTest::newRow("upload in the middle of a window") << int(QuitMoment::uploadInWindow);
        QTest::newRow("reading after an answer") << int(QuitMoment::afterAnswer);
    }

    void quitsAndGoesOn()
    {
        QFETCH(int, moment);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile::remove(copyPath());
        QVERIFY(QFile::copy(healthPath(), copyPath()));
        QuitServer server(types);
        QProcess app;
        app.setProcessEnvironment(appEnvironment(home.path(), server.url()));
        app.setProgram(QCoreApplication::applicationFilePath());
        app.setArguments({QStringLiteral("tst_quitduringsync"), QStringLiteral("app")});
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        server.quit = [&app] { app.terminate(); };

        server.quitAt = QuitMoment(moment);
        app.start();
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 120'000);
        QVERIFY(server.quitSent);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const std::vector<SentImport> firstRun = server.sent;

        // The next start sends what the first one had on the way, and its rotation comes back to
        // the first run's streams, each with its next window.
        server.quitAt.reset();
        const size_t secondStart = server.sent.size();
        app.start();
        const auto allTaken = [&] {
            for (const SentImport &import : firstRun)
                for (const QString &id : import.ids)
                    if (server.bridge.timesSent(id) == 0)
                        return false;
            return true;
        };
        const auto backAtEachStream = [&] {
            for (const SentImport &first : firstRun)
                if (std::none_of(server.sent.begin() + qsizetype(secondStart), server.sent.end(),
                                 [&](const SentImport &second) { return second.stream == first.stream; }))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT((allTaken() && backAtEachStream()) || app.state() == QProcess::NotRunning, 300'000);
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 60'000);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(allTaken());

        // Sent twice: only samples of the stream whose window was on the way (the app may have
        // sent the next upload before the signal reached it), and sleep, whose last 31 days the
        // sleep import sends at every start.
        // The sleep import runs beside the history pass, so its upload may be the first run's last.
        const QString sleep = QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis ");
        const auto onTheWay = std::find_if(firstRun.rbegin(), firstRun.rend(),
                                           [&](const SentImport &import) { return import.stream != sleep; });
        QVERIFY(onTheWay != firstRun.rend());
        const QString again = onTheWay->stream;
        std::map<QString, QString> streamOf;
        for (const SentImport &import : server.sent)
            for (const QString &id : import.ids)
                streamOf.emplace(id, import.stream);
        for (const auto &[id, stream] : streamOf)
            if (server.bridge.timesSent(id) > 1 && stream != sleep)
                QCOMPARE(stream, again);
    }

    // Work still running on a worker thread when the app object goes (a health-store read uses the
    // app's objects and the program's statics, an answer's decoding the codec's statics) ends
    // before the app object has gone.
    void workerReadsEndBeforeTheAppGoes_data()
    {
        QTest::addColumn<bool>("sharedPool");
        QTest::newRow("health-store read") << false;
        QTest::newRow("answer decoding on the shared pool") << true;
    }

    void workerReadsEndBeforeTheAppGoes()
    {
        QFETCH(bool, sharedPool);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment environment = appEnvironment(home.path(), QUrl(QStringLiteral("http://127.0.0.1:9/")));
        for (const QString &name : environment.keys())
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
        QFile::remove(copyPath());
        QVERIFY(QFile::copy(healthPath(), copyPath()));
        auto app = std::make_unique<BrevaroApp>();
        // Shared with the work, which outlives this function when the app object does not wait.
        const auto going = std::make_shared<std::atomic<bool>>(false);
        const auto ended = std::make_shared<std::atomic<bool>>(false);
        // A long piece of work, still at it when the app object starts to go.
        const auto work = [going, ended] {
            while (!*going)
                std::this_thread::yield();
            std::this_thread::sleep_for(300ms);
            *ended = true;
        };
        std::optional<QCoro::Task<void>> read;
        QFuture<void> decoding;
        if (sharedPool)
            decoding = QtConcurrent::run(work);
        else
            read.emplace(onWorker(work));
        *going = true;
        app.reset();
        QVERIFY(*ended);
        if (read)
            QTRY_VERIFY(read->isReady());
        decoding.waitForFinished();
    }

private:
    QString healthPath() const { return scratch.filePath(QStringLiteral("seeded.sqlite")); }
    QString copyPath() const { return scratch.filePath(QStringLiteral("health.sqlite")); }

    QProcessEnvironment appEnvironment(const QString &home, const QUrl &server) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
            const QString path = home + u'/' + QString::fromLatin1(folder);
            QDir().mkpath(path);
            environment.insert(QString::fromLatin1(folder), path);
        }
        environment.insert(QStringLiteral("BREVARO_HEALTH_STORE"), copyPath());
        environment.insert(QStringLiteral("BREVARO_SERVER_URL"), server.toString());
        environment.insert(QStringLiteral("BREVARO_WATCH"), QStringLiteral("off"));
        environment.insert(QStringLiteral("BREVARO_SLEEP_AUDIO"), QStringLiteral("generated"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The keychain in memory: each start signs in again, as the same user with the same settings.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    QTemporaryDir scratch;
    SampleTypes types;
};

// "app" runs the app instead of the test.
BREVARO_TEST_ENTRY([](int argc, char *argv[]) -> int {
    if (argc > 1 && std::strcmp(argv[1], "app") == 0)
        return runApp(argc, argv);
    QGuiApplication application(argc, argv);
    QuitDuringSync test;
    return QTest::qExec(&test, argc, argv);
})

} // namespace brevaro::test

#include "tst_quitduringsync.moc"
