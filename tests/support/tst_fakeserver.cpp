/*
 * Tests FakeServer, a scripted HTTP server, by sending real requests through one
 * QNetworkAccessManager and checking both sides. Each test builds its own server and registers
 * answers per method and path with `on`. It sends through the `send` coroutine, blocks on it with
 * awaitTask, then compares what the client got with what the server recorded. The cases cover
 * scripted order, unknown routes, what a request records, large bodies, dropped connections,
 * client aborts, and a server that answers without keeping its requests.
 */
#include "support/AwaitTask.h"
#include "support/FakeServer.h"

#include "async/ReplyAwait.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

namespace brevaro::test {

namespace {

// What the client saw of one exchange; status stays 0 when no HTTP status line arrived, as with a
// dropped connection.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
};

// Takes request, method and body by value so they outlive the coroutine's suspension; the
// unique_ptr deletes the reply when the coroutine ends.
QCoro::Task<Answer> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method,
                         QByteArray body = {})
{
    // Going through sendCustomRequest lets GET, PUT and POST, with or without a body, share one
    // path.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    co_await awaitReply(reply.get(), {});
    // Every field is read after awaitReply has resumed, so the body is complete.
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                     reply->readAll(), reply->rawHeader("Content-Type")};
}

} // namespace

class FakeServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersFollowTheScriptAndTheLastRepeats();
    void unknownRoutesAreNotFound();
    void recordsMethodPathQueryHeadersAndBody();
    void largeBodyArrivesWhole();
    void droppedConnectionReachesTheClient();
    void clientAbortIsRecorded_data();
    void clientAbortIsRecorded();
    void unrecordedRequestsAreAnsweredAndNotKept();

private:
    // One manager serves every test of this object; each test still talks to its own server and
    // port.
    QNetworkAccessManager m_network;
};

void FakeServerTest::answersFollowTheScriptAndTheLastRepeats()
{
    FakeServer server;
    // Two scripted answers: a 503, then a 200 carrying an extra header.
    server.on("GET", "api/v1/items",
              {FakeAnswer::json(503, "{}"), FakeAnswer::json(200, R"({"n":1})").withHeader("X-Run", "zwei")});

    QList<int> statuses;
    for (int i = 0; i < 3; ++i)
        statuses << awaitTask(send(m_network, QNetworkRequest(server.url("api/v1/items")), "GET")).status;
    // Three requests against two answers give 503, 200, 200: once the script is spent, its last
    // answer repeats.
    QCOMPARE(statuses, (QList<int>{503, 200, 200}));

    // A leading slash in the path reaches the same route.
    const Answer last = awaitTask(send(m_network, QNetworkRequest(server.url("/api/v1/items")), "GET"));
    QCOMPARE(last.body, QByteArray(R"({"n":1})"));
    QCOMPARE(last.contentType, QByteArray("application/json"));
    // All four requests are recorded, and the lookup matches "get" against requests sent as "GET".
    QCOMPARE(server.requestsTo("get", "api/v1/items").size(), 4);
}

void FakeServerTest::unknownRoutesAreNotFound()
{
    FakeServer server;
    server.on("GET", "known", FakeAnswer::json(200, "{}"));
    QCOMPARE(awaitTask(send(m_network, QNetworkRequest(server.url("unknown")), "GET")).status, 404);
    // A known path asked with another method is also 404.
    QCOMPARE(awaitTask(send(m_network, QNetworkRequest(server.url("known")), "POST")).status, 404);
}

void FakeServerTest::recordsMethodPathQueryHeadersAndBody()
{
    FakeServer server;
    server.on("PUT", "api/v1/preferences", FakeAnswer::json(200, "{}"));
    // The query repeats key z and holds a percent-encoded ü, to check raw order, duplicates and
    // decoding.
    QNetworkRequest request(server.url("api/v1/preferences?z=1&a=%C3%BC&z=2"));
    request.setRawHeader("Authorization", "Bearer abc");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    awaitTask(send(m_network, request, "PUT", R"({"theme":"dark"})"));

    QCOMPARE(server.requests().size(), std::size_t(1));
    const RecordedRequest &seen = server.requests().front();
    QCOMPARE(seen.method, QByteArray("PUT"));
    QCOMPARE(seen.path, QStringLiteral("/api/v1/preferences"));
    QCOMPARE(seen.query, QStringLiteral("z=1&a=%C3%BC&z=2"));
    const QList<QPair<QString, QString>> items{{"z", "1"}, {"a", QStringLiteral("ü")}, {"z", "2"}};
    // queryItems decodes values but keeps order and both z pairs.
    QCOMPARE(seen.queryItems(), items);
    // Header lookup ignores case: "authorization" finds "Authorization".
    QCOMPARE(seen.header("authorization"), QByteArray("Bearer abc"));
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!seen.hasHeader("X-Absent"));
    QCOMPARE(seen.body, QByteArray(R"({"theme":"dark"})"));
    QVERIFY(seen.answered);
    QVERIFY(!seen.aborted);
}

void FakeServerTest::largeBodyArrivesWhole()
{
    FakeServer server;
    server.on("POST", "upload", FakeAnswer::json(202, "{}"));
    // 786432 bytes is 768 KiB; changing the last byte to 'y' makes the comparison also check the
    // tail.
    QByteArray body(786432, 'x');
    body.back() = 'y';
    QCOMPARE(awaitTask(send(m_network, QNetworkRequest(server.url("upload")), "POST", body)).status, 202);
    QCOMPARE(server.requests().front().body, body);
}

void FakeServerTest::droppedConnectionReachesTheClient()
{
    FakeServer server;
    // One drop at once and one after 20 ms; both must reach the client as RemoteHostClosedError.
    server.on("GET", "flaky", QList<FakeAnswer>{FakeAnswer::dropped(), FakeAnswer::dropped(20ms)});
    for (int i = 0; i < 2; ++i) {
        const Answer answer = awaitTask(send(m_network, QNetworkRequest(server.url("flaky")), "GET"));
        QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(answer.status, 0);
    }
    // Qt may resend a request once when its connection closes before any answer, so the server
    // can see more than two.
    QVERIFY(server.requests().size() >= 2);
}

void FakeServerTest::clientAbortIsRecorded_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    // Each row keeps the request open until the client aborts: answered only after 30 s, never
    // answered, or cut off after 3 body bytes.
    QTest::newRow("answer on its way") << FakeAnswer::json(200, "{}").after(30s);
    QTest::newRow("stalled") << FakeAnswer::stalled();
    QTest::newRow("stalled in the body") << FakeAnswer::json(200, "[1,2,3,4]").stallsAfter(3);
}

void FakeServerTest::clientAbortIsRecorded()
{
    QFETCH(FakeAnswer, answer);
    FakeServer server;
    server.on("GET", "slow", answer);
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(server.url("slow"))));
    // The abort only counts once the server has the request.
    QVERIFY(server.waitForRequests(1));
    // Nothing ends the request meanwhile.
    QTest::qWait(50);
    QVERIFY(!reply->isFinished());
    reply->abort();
    QVERIFY(server.waitForAborted(0));
    // An aborted request is recorded as not answered.
    QVERIFY(!server.requests().front().answered);
}

void FakeServerTest::unrecordedRequestsAreAnsweredAndNotKept()
{
    FakeServer server;
    // With recording off, the server still answers but keeps nothing in requests().
    server.recordRequests = false;
    // The 20 ms delay on the first answer must not reorder the statuses.
    server.on("POST", "upload", QList<FakeAnswer>{FakeAnswer::json(202, "{}").after(20ms), FakeAnswer::json(201, "{}")});
    QByteArray seenBody;
    server.responder = [&](const RecordedRequest &request) {
        seenBody = request.body;
        // An empty optional from the responder leaves the scripted answers in charge, while the
        // hook still sees each body.
        return std::optional<FakeAnswer>();
    };
    QList<int> statuses;
    for (int i = 0; i < 2; ++i)
        statuses << awaitTask(send(m_network, QNetworkRequest(server.url("upload")), "POST", "body")).status;
    QCOMPARE(statuses, (QList<int>{202, 201}));
    QCOMPARE(seenBody, QByteArray("body"));
    QVERIFY(server.requests().empty());
    // answeredCount still counts with recording off.
    QCOMPARE(server.answeredCount(), 2);
}

BREVARO_TEST_GUILESS_MAIN(FakeServerTest)

} // namespace brevaro::test

#include "tst_fakeserver.moc"
