// The outside services on the demo server as the connectors screen drives them: "Trennen", the
// Garmin sheet and "Sicher verbinden" with the user's answer on the service's page, each kept
// across a restart of the server; and what the server refuses.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "api/InMemoryKeychain.h"
#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorsViewModel.h"
#include "model/Iso8601.h"
#include "model/StatusRecords.h"
#include "platform/AuthenticationSession.h"
#include "store/TorvaneStore.h"
#include "support/AwaitTask.h"
#include "support/DemoStore.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

// Named apart from the other tests of the program, which share its compilation batches.
namespace brevaro::demo::connectorFlows {

using test::awaitTask;

const Timestamp firstStart = *parseIso8601(std::string_view("2026-12-01T08:00:00Z"));

// What a browser got for one request.
struct Loaded
{
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// The user's browser: loads a page, or sends a form of it, and follows no redirect (the app's own
// scheme is for the system to hand over).
Loaded browse(const QUrl &url, const QByteArray &form = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(form.isNull() ? network.get(request) : network.post(request, form));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        qFatal("the demo server did not answer the browser");
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Location")};
}

// The demo server on its state file, started and stopped as scripts/run does, on one port.
class DemoOnFile
{
public:
    explicit DemoOnFile(const QString &stateFile) : m_stateFile(stateFile) { start(firstStart); }

    void start(Timestamp now)
    {
        DemoOptions options;
        options.now = now;
        options.stateFile = m_stateFile;
        backend = std::make_unique<DemoBackend>(options);
        server = std::make_unique<DemoHttpServer>(*backend);
        m_port = server->listenOnLoopback(m_port);
        if (m_port == 0)
            qFatal("the demo server could not listen on 127.0.0.1");
    }

    // Goes away as the program does, writing what it holds.
    void stop()
    {
        server.reset();
        backend.reset();
    }

    QUrl baseUrl() const { return server->baseUrl(); }

    std::unique_ptr<DemoBackend> backend;
    std::unique_ptr<DemoHttpServer> server;

private:
    QString m_stateFile;
    quint16 m_port = 0;
};

// The app signed in to the demo account with its connectors screen, and a browser that the
// screen's authorisation opens.
struct App
{
    explicit App(DemoOnFile &demo) : store(signedIn(demo, settings)) {}

    static std::unique_ptr<TorvaneStore> signedIn(DemoOnFile &demo, QSettings &settings)
    {
        qputenv("BREVARO_SERVER_URL", demo.baseUrl().toString().toUtf8());
        auto store = std::make_unique<TorvaneStore>(&settings, std::make_shared<InMemoryKeychain>());
        test::takeSession(*store, demo.backend->openSession(false));
        return store;
    }

    // The connector of this name as the screen shows it.
    dashboard::ConnectorCardRow card(const QString &name) const
    {
        const auto &cards = screen.cardRows();
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const auto &c) { return c.name == name; });
        return found == cards.end() ? dashboard::ConnectorCardRow{} : *found;
    }

    // Until the action the screen started has ended; true when it did without a failure.
    bool actionEnded() const
    {
        return QTest::qWaitFor([&] { return !store->isBusy(); }, 30000) && !store->errorMessage();
    }

    // The connector list anew, as after the app's next start.
    void reload() { awaitTask(store->refreshData(), std::chrono::seconds(30)); }

    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<TorvaneStore> store;
    QList<QUrl> opened;
    AuthenticationSession browser{[this](const QUrl &url) {
        opened << url;
        return true;
    }};
    ConnectorFlows flows{*store, &browser};
    ConnectorsViewModel screen{*store, flows, {}};
};

class DemoConnectorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Garmin disconnected with "Trennen" offers the sheet; connected through it, it syncs again.
    // Either way a restart keeps what the user did.
    void garminThroughTheSheet()
    {
        QTemporaryDir folder;
        DemoOnFile demo(folder.filePath(QStringLiteral("demo-state.json")));
        App app(demo);
        app.reload();
        QCOMPARE(app.card(QStringLiteral("garmin")).action, QStringLiteral("sync"));

        app.screen.disconnectService(QStringLiteral("garmin"));
        QVERIFY(app.actionEnded());
        QCOMPARE(app.card(QStringLiteral("garmin")).statusCode, QStringLiteral("ready"));
        demo.stop();
        demo.start(firstStart + std::chrono::hours(1));
        app.reload();
        QCOMPARE(app.card(QStringLiteral("garmin")).action, QStringLiteral("garmin"));

        app.screen.openGarminLogin();
        app.screen.setGarminEmail(QStringLiteral("lena@example.org"));
        app.screen.setGarminPassword(QStringLiteral("geheim"));
        awaitTask(app.screen.importGarmin());
        QVERIFY(!app.store->errorMessage());
        QVERIFY(!app.screen.showGarminLogin());
        QCOMPARE(app.store->status(), QStringLiteral("Garmin Connect abgeschlossen"));
        QCOMPARE(app.card(QStringLiteral("garmin")).statusCode, QStringLiteral("connected"));
        // Kept as typed only in the request.
        QFile state(folder.filePath(QStringLiteral("demo-state.json")));
        demo.stop();
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(!state.readAll().contains("geheim"));
        demo.start(firstStart + std::chrono::hours(2));
        app.reload();
        const auto garmin = std::find_if(app.store->connectors().begin(), app.store->connectors().end(),
                                         [](const ConnectorStatus &c) { return c.name == u"garmin"; });
        QCOMPARE(garmin->state, QStringLiteral("connected"));
        QCOMPARE(garmin->lastSyncAt, std::optional(firstStart + std::chrono::hours(1)));
        QCOMPARE(app.card(QStringLiteral("garmin")).action, QStringLiteral("sync"));
    }

    void webAuthorization_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("disconnectFirst");
        QTest::addColumn<QByteArray>("decision");
        QTest::addColumn<QString>("kept");
        QTest::newRow("Withings again after Trennen") << u"withings"_s << true << QByteArray("allow") << u"connected"_s;
        QTest::newRow("Strava allowed") << u"strava"_s << false << QByteArray("allow") << u"connected"_s;
        QTest::newRow("Strava refused") << u"strava"_s << false << QByteArray("deny") << u"not_connected"_s;
    }

    // "Sicher verbinden" opens the service's page, whose answer comes back to the app; the
    // connection is still there after a restart.
    void webAuthorization()
    {
        QFETCH(QString, name);
        QFETCH(bool, disconnectFirst);
        QFETCH(QByteArray, decision);
        QFETCH(QString, kept);
        QTemporaryDir folder;
        DemoOnFile demo(folder.filePath(QStringLiteral("demo-state.json")));
        App app(demo);
        app.reload();
        if (disconnectFirst) {
            app.screen.disconnectService(name);
            QVERIFY(app.actionEnded());
        }
        QCOMPARE(app.card(name).statusCode, QStringLiteral("not_connected"));
        QCOMPARE(app.card(name).action, QStringLiteral("connect"));

        app.screen.connectService(name);
        QVERIFY(QTest::qWaitFor([&] { return !app.opened.isEmpty(); }, 30000));
        const QUrl page = app.opened.takeFirst();
        const Loaded shown = browse(page);
        QCOMPARE(shown.status, 200);
        QVERIFY(shown.body.contains("Erlauben"));
        const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("request"));
        const Loaded answered = browse(page, "request=" + token.toUtf8() + "&decision=" + decision);
        QCOMPARE(answered.status, 303);
        QVERIFY(app.browser.deliverCallback(QUrl::fromEncoded(answered.location)));
        QVERIFY(QTest::qWaitFor([&] { return !app.store->isBusy(); }, 30000));
        const bool allowed = decision == "allow";
        QCOMPARE(app.store->errorMessage(),
                 allowed ? std::nullopt : std::optional(u"Die Verbindung wurde nicht abgeschlossen."_s));
        // The page answers once.
        QCOMPARE(browse(page, "request=" + token.toUtf8() + "&decision=allow").status, 404);

        demo.stop();
        demo.start(firstStart + std::chrono::hours(1));
        app.reload();
        QCOMPARE(app.card(name).statusCode, kept);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("demoSession");
        QTest::addColumn<int>("status");
        const QByteArray none;
        const QByteArray empty("{}");
        QTest::newRow("Garmin without a password")
            << QByteArray("POST") << u"api/v1/connectors/garmin/connect"_s
            << QByteArray(R"({"email":"lena@example.org","password":"","mfa_code":""})") << false << 422;
        QTest::newRow("Garmin by a page") << QByteArray("POST") << u"api/v1/connectors/garmin/authorization"_s << empty
                                          << false << 409;
        QTest::newRow("service not set up") << QByteArray("POST") << u"api/v1/connectors/bosch_flow/authorization"_s
                                            << empty << false << 409;
        QTest::newRow("unknown service") << QByteArray("DELETE") << u"api/v1/connectors/polar"_s << none << false << 404;
        QTest::newRow("Apple Health") << QByteArray("DELETE") << u"api/v1/connectors/apple_health"_s << none << false
                                      << 409;
        QTest::newRow("demo session disconnects") << QByteArray("DELETE") << u"api/v1/connectors/garmin"_s << none
                                                  << true << 403;
        QTest::newRow("demo session authorises") << QByteArray("POST") << u"api/v1/connectors/strava/authorization"_s
                                                 << empty << true << 403;
    }

    // Refused with its reason, and nothing changes.
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, demoSession);
        QFETCH(int, status);
        QTemporaryDir folder;
        DemoOnFile demo(folder.filePath(QStringLiteral("demo-state.json")));
        APIClient client;
        client.baseURL = demo.baseUrl();
        client.token = demo.backend->openSession(demoSession).accessToken;
        const auto before = awaitTask(client.fetchArray<ConnectorStatus>(u"api/v1/connectors"_s));
        APIRequest request = client.makeRequest(path);
        request.method = method;
        if (!body.isNull())
            request.setJSONBody(method, body);
        const APIResponse response = awaitTask(client.send(request, 1));
        QCOMPARE(response.status, std::optional<int>(status));
        QVERIFY(!json::decode<ErrorDetail>(response.body).detail.isEmpty());
        QCOMPARE(awaitTask(client.fetchArray<ConnectorStatus>(u"api/v1/connectors"_s)), before);
    }

    // A page whose request the server does not know tells the user to start again in the app.
    void unknownPageRequest()
    {
        QTemporaryDir folder;
        DemoOnFile demo(folder.filePath(QStringLiteral("demo-state.json")));
        QUrl page = demo.baseUrl().resolved(QUrl(QStringLiteral("connectors/strava/authorize")));
        page.setQuery(QStringLiteral("request=erfunden"));
        const Loaded shown = browse(page);
        QCOMPARE(shown.status, 404);
        QVERIFY(shown.body.contains("Freigabe abgelaufen"));
        QCOMPARE(browse(page, "request=erfunden&decision=allow").status, 404);
    }
};

} // namespace brevaro::demo::connectorFlows

BREVARO_TEST_MAIN(brevaro::demo::connectorFlows::DemoConnectorsTest)

#include "tst_democonnectors.moc"
