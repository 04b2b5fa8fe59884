// The README's path for a returning user, end to end: a seeded health store, the sign-in and the
// upload, then the app quits, the demo server starts again on its state file, the app starts
// again, and a new sample reaches the server without the user choosing the sync master again.
// The app object of the program and the demo server program, in a keyring of their own.

#include "app/BrevaroApp.h"

#include "api/APIClientRun.h"
#include "platform/healthstore/HealthSeeder.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace brevaro::test {

namespace {

const QString returningEmail = QStringLiteral("demo@brevaro.example");
const QString returningPassword = QStringLiteral("rueckkehr-passwort");

// The demo server as scripts/run starts it, its state in `folder`; `port` 0 lets it choose.
class DemoServerProgram
{
public:
    DemoServerProgram(const QString &folder, quint16 port)
    {
        const QString portFile = QDir(folder).filePath(QStringLiteral("port"));
        QFile::remove(portFile);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(BREVARO_DEMO_SERVER),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--port-file"), portFile,
                         QStringLiteral("--state-file"), QDir(folder).filePath(QStringLiteral("state.json")),
                         QStringLiteral("--password"), returningPassword});
        QFile file(portFile);
        for (int i = 0; i < 1200 && m_port == 0 && m_process.state() != QProcess::NotRunning; ++i) {
            QTest::qWait(50);
            if (file.open(QIODevice::ReadOnly)) {
                m_port = quint16(file.readAll().trimmed().toUInt());
                file.close();
            }
        }
    }
    // As the desktop ends it: the server writes its state and quits.
    ~DemoServerProgram()
    {
        m_process.terminate();
        m_process.waitForFinished(10'000);
    }

    quint16 port() const { return m_port; }

    // The values of `metric` that Apple Health uploads brought, or nothing while the server does
    // not answer.
    std::optional<std::vector<Measurement>> uploaded(const QString &metric)
    {
        try {
            if (m_session.token.isEmpty()) {
                m_session.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
                m_session.token = awaitTask(m_session.loginWithPassword(returningEmail, returningPassword)).accessToken;
            }
            return awaitTask(m_session.fetchArray<Measurement>(
                QStringLiteral("api/v1/measurements"),
                {{QStringLiteral("metric"), metric}, {QStringLiteral("source"), QStringLiteral("apple_health")},
                 {QStringLiteral("limit"), QStringLiteral("5000")}}));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    APIClient m_session;
};

HealthStoreOptions storeAt(const QString &path)
{
    HealthStoreOptions options;
    options.path = path;
    return options;
}

// Two days of a watch, a phone and a scale, which the app may read and write; returns the number
// of step samples.
qsizetype seedAndGrant(const QString &path)
{
    HealthStore store(storeAt(path));
    HealthSeedOptions seed;
    seed.days = 2;
    seed.seed = 7;
    seed.lastDay = QDate::currentDate().addDays(-1);
    seed.workouts = false;
    seed.nutrition = false;
    seedHealthStore(store, seed);
    for (const auto &type : store.types().allIdentifiers())
        store.setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized,
                               HealthAuthorizationStatus::sharingAuthorized);
    HealthSampleQuery steps;
    steps.type = *store.types().quantityType(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    return qsizetype(store.samples(steps).size());
}

// Steps of the last ten minutes, saved by another program (as the phone's own counter would).
void addSteps(const QString &path, double value)
{
    HealthStore store(storeAt(path));
    const auto type = *store.types().quantityType(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    const HealthTime end = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    HealthSample sample = HealthSample::makeQuantity(type, {value, HealthUnit::count()}, end - std::chrono::minutes(10), end);
    sample.source = std::make_shared<const HealthSource>(
        HealthSource{QStringLiteral("Uhr"), QStringLiteral("com.example.watch"), QStringLiteral("1.0"), {}});
    store.saveNow({std::move(sample)});
}

// Asks `condition` every fifth of a second until it holds or `limit` has passed (each question to
// the server takes its own time, which a count of tries would not see).
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(200);
    }
    return true;
}

QCoro::Task<bool> signInAsReturningUser(BrevaroApp &app)
{
    SessionManager *session = &app.session();
    TorvaneStore::Operation operation = [session] { return session->signInWithPassword(returningEmail, returningPassword); };
    const bool done = co_await app.store().runAction(QStringLiteral("Anmelden"), false, std::move(operation));
    co_return done;
}

} // namespace

class TestReturningSync : public QObject
{
    Q_OBJECT

public:
    // As the program names itself: its settings file and keychain items are the app's.
    static void initMain()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
        QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));
        qputenv("BREVARO_WATCH", "off");
        qputenv("BREVARO_SLEEP_AUDIO", "generated");
    }

private Q_SLOTS:
    void newSampleUploadedAfterRestarts();
};

void TestReturningSync::newSampleUploadedAfterRestarts()
{
    // Run inside a keyring of its own (tests/app/CMakeLists.txt): the session and the device's
    // identifier outlast the app object as they outlast the program.
    QVERIFY2(qEnvironmentVariable("BREVARO_SECRET_SERVICE") == u"1", "no Secret Service for the keychain");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString healthPath = folder.filePath(QStringLiteral("health-store.sqlite"));
    qputenv("BREVARO_HEALTH_STORE", QFile::encodeName(healthPath));
    const qsizetype seededSteps = seedAndGrant(healthPath);
    QVERIFY(seededSteps > 0);
    const QString serverFolder = folder.filePath(QStringLiteral("server"));
    QVERIFY(QDir().mkpath(serverFolder));

    quint16 port = 0;
    {
        DemoServerProgram server(serverFolder, 0);
        port = server.port();
        QVERIFY(port != 0);
        qputenv("BREVARO_SERVER_URL", QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8());
        BrevaroApp app;
        QSignalSpy started(&app.shell(), &AppShell::started);
        app.startWhenDrawn();
        app.shell().start();
        QVERIFY(started.wait(30'000));
        QVERIFY2(awaitTask(signInAsReturningUser(app), std::chrono::seconds(60)), qPrintable(app.store().status()));
        const auto allUploaded = [&] {
            const auto steps = server.uploaded(QStringLiteral("steps"));
            return steps && steps->size() == std::size_t(seededSteps);
        };
        QVERIFY2(eventually(allUploaded, std::chrono::seconds(90)), "the seeded steps did not reach the server");
        QTRY_VERIFY_WITH_TIMEOUT(!app.healthKit().state().healthKitSyncRunning(), 30'000);
    } // the app quits, then the server

    DemoServerProgram server(serverFolder, port);
    QCOMPARE(server.port(), port);
    BrevaroApp app;
    app.startWhenDrawn();
    app.shell().start();
    QTRY_VERIFY_WITH_TIMEOUT(app.store().currentUserID().has_value(), 30'000);
    addSteps(healthPath, 4321);
    const auto arrived = [&] {
        const auto steps = server.uploaded(QStringLiteral("steps"));
        return steps && std::any_of(steps->begin(), steps->end(), [](const Measurement &m) { return m.value == 4321; });
    };
    QVERIFY2(eventually(arrived, std::chrono::seconds(90)), "the new steps did not reach the server after the restart");
    QVERIFY(app.healthKit().isHealthKitMasterDevice());
    QVERIFY(app.store().status() != QStringLiteral("HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät"));
}

BREVARO_TEST_MAIN(TestReturningSync)

} // namespace brevaro::test

#include "tst_returningsync.moc"
