// Sending: which requests are tried again and after which waits, the one session renewal, and
// how transport failures, timeouts and cancellations reach the caller.

#include "ClientOperation.h"
#include "Started.h"

#include "api/APIClient.h"
#include "api/ConnectionPool.h"
#include "api/NetworkError.h"
#include "async/Clock.h"
#include "async/Errors.h"
#include "support/FakeServer.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace brevaro::test {

using Renewal = std::function<QCoro::Task<QString>()>;

} // namespace brevaro::test

// Registering the callback type lets sessionRenewal_data declare a Renewal column and
// sessionRenewal QFETCH it; the QList<int> registration serves the statuses and waits columns in
// the same way.
Q_DECLARE_METATYPE(brevaro::test::Renewal)
Q_DECLARE_METATYPE(QList<int>)

namespace brevaro::test {

namespace {

// Renewal that succeeds at once with the given token; "new" makes the resent request carry "Bearer
// new", while an empty token is the row expected to end in an invalidResponse error.
QCoro::Task<QString> renewedWith(QString token)
{
    co_return token;
}

// The co_return makes this function a coroutine, so the throw happens inside the task and reaches
// the client when it awaits the renewal, not when the Renewal lambda calls this function.
QCoro::Task<QString> renewalFails(APIClientError error)
{
    throw error;
    co_return QString();
}

// Header put on the fake server's answers to ask for a session refresh; the rows show that only
// the exact value "required" starts a renewal, so "Required" or no header leaves the 401 as it is.
const char *sessionRefresh = "X-Brevaro-Session-Refresh";

} // namespace

// All slots share one fake server and one manual clock for the whole run, so each test counts the
// requests already recorded before it starts and builds its own paths from the data tag.
class Sending : public QObject
{
    Q_OBJECT

    FakeServer m_server;
    // mutable because the const client() stores a non-const pointer to it; every wait between
    // attempts sleeps on this clock and passes only when a test advances it.
    mutable ManualClock m_clock;

    // Fresh client aimed at the fake server, holding the token "old", so requests carry "Bearer
    // old" until a renewal replaces it.
    APIClient client() const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        c.token = QStringLiteral("old");
        c.clock = &m_clock;
        return c;
    }

    // Sends and lets the manual clock run through the expected waits, checking that each one is
    // exactly as long as expected and that no request goes out before it has passed.
    Started<APIResponse> sendThroughWaits(const APIClient &c, APIRequest request, int attempts,
                                          const QList<int> &waits, std::size_t firstIndex)
    {
        // The send starts here; the loop below checks each expected wait in turn before releasing
        // the next attempt.
        Started<APIResponse> sending(c.send(std::move(request), attempts));
        for (int i = 0; i < waits.size(); ++i) {
            // Before wait i the server should hold firstIndex + i + 1 requests; with firstIndex
            // 10, the first wait must follow request 11.
            const auto requestsSoFar = firstIndex + std::size_t(i) + 1;
            // Ends the loop when the client neither starts sleeping nor finishes within 5 s, or
            // when it finishes early, so that the caller's own request and status checks report
            // the mismatch.
            if (!QTest::qWaitFor([&] { return m_clock.sleeperCount() == 1 || sending.done(); }, 5000))
                break;
            if (sending.done())
                break;
            // QCOMPARE returns from its enclosing function on failure, and this function returns a
            // value, so the check runs inside a void lambda.
            [&] { QCOMPARE(m_server.requests().size(), requestsSoFar); }();
            // Advancing one millisecond short of the expected wait (399 for a 400 ms wait), and
            // then letting the event loop run for 20 ms of real time, shows whether the client
            // wakes too early.
            m_clock.advance(std::chrono::milliseconds(waits[i] - 1));
            QTest::qWait(20);
            // The client must still be asleep here, which shows the wait is not shorter than
            // expected; the 1 ms advance below must then release it.
            [&] { QCOMPARE(m_clock.sleeperCount(), 1); }();
            m_clock.advance(1ms);
        }
        // After the last expected wait, waits for the final attempt to finish so the caller can
        // read its outcome.
        sending.waitDone();
        return sending;
    }

private Q_SLOTS:
    void retriesOnlyReadsAfterGrowingWaits_data();
    void retriesOnlyReadsAfterGrowingWaits();
    void transportFailures_data();
    void transportFailures();
    void onlyTheListedNetworkFailuresAreRetried_data();
    void onlyTheListedNetworkFailuresAreRetried();
    void aStalledTransferIsATimeoutNotACancellation();
    void redirectsElsewhereAreNotFollowed_data();
    void redirectsElsewhereAreNotFollowed();
    void redirectsWithinTheOriginAreFollowed_data();
    void redirectsWithinTheOriginAreFollowed();
    void cancellationEndsTheWaitAndIsNeverRetried();
    void sessionRenewal_data();
    void sessionRenewal();
    void attemptsFollowTheOperationFamily_data();
    void attemptsFollowTheOperationFamily();
};

// Each row gives the method, the statuses the server answers in turn, the attempts allowed, the
// requests expected, the waits expected between them and the status the caller finally sees.
void Sending::retriesOnlyReadsAfterGrowingWaits_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<int>("finalStatus");

    // Two attempts against two 503s: one 400 ms wait, and the second 503 is handed back as the
    // response rather than thrown.
    QTest::newRow("GET 503 twice, 2 attempts") << QByteArray("GET") << QList<int>{503, 503} << 2 << 2 << QList<int>{400} << 503;
    QTest::newRow("GET 502 502 200, 3 attempts") << QByteArray("GET") << QList<int>{502, 502, 200} << 3 << 3
                                                  << QList<int>{400, 800} << 200;
    QTest::newRow("GET 504 then 200") << QByteArray("GET") << QList<int>{504, 200} << 2 << 2 << QList<int>{400} << 200;
    QTest::newRow("no method counts as GET") << QByteArray() << QList<int>{503, 200} << 2 << 2 << QList<int>{400} << 200;
    QTest::newRow("lower-case get") << QByteArray("get") << QList<int>{503, 200} << 2 << 2 << QList<int>{400} << 200;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QList<int>{503, 200} << 2 << 2 << QList<int>{400} << 200;
    // The waits grow by 400 ms per attempt: 400, 800, 1200 across four attempts.
    QTest::newRow("four attempts wait 400 800 1200") << QByteArray("GET") << QList<int>{503, 503, 503, 200} << 4 << 4
                                                      << QList<int>{400, 800, 1200} << 200;
    // Only 502, 503 and 504 are retried in these rows; a 500 comes back at once with no wait.
    QTest::newRow("500 is not retried") << QByteArray("GET") << QList<int>{500, 200} << 2 << 1 << QList<int>{} << 500;
    // Writes go out once even when three attempts are allowed, and their first 503 is the result.
    QTest::newRow("POST 503 once") << QByteArray("POST") << QList<int>{503, 200} << 3 << 1 << QList<int>{} << 503;
    QTest::newRow("PUT 502 once") << QByteArray("PUT") << QList<int>{502, 200} << 3 << 1 << QList<int>{} << 502;
    QTest::newRow("DELETE 504 once") << QByteArray("DELETE") << QList<int>{504, 200} << 3 << 1 << QList<int>{} << 504;
    // An attempts value of 0 still sends one request.
    QTest::newRow("zero attempts means one") << QByteArray("GET") << QList<int>{503, 200} << 0 << 1 << QList<int>{} << 503;
}

void Sending::retriesOnlyReadsAfterGrowingWaits()
{
    QFETCH(QByteArray, method);
    QFETCH(QList<int>, statuses);
    QFETCH(int, attempts);
    QFETCH(int, requests);
    QFETCH(QList<int>, waits);
    QFETCH(int, finalStatus);

    // The path is unique per row: the data tag with its spaces replaced by dashes, so answers
    // queued for one row cannot serve another on the shared server.
    const QString path = QStringLiteral("/retry/") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    QList<FakeAnswer> answers;
    for (int status : statuses)
        answers.append(FakeAnswer::json(status, "{}"));
    // The server route is registered under the method that goes over the wire: an empty method is
    // sent as GET, and a lower-case one is sent in upper case.
    const QByteArray wireMethod = method.isEmpty() ? QByteArray("GET") : method.toUpper();
    m_server.on(wireMethod, path, answers);

    APIClient c = client();
    APIRequest request = c.makeRequest(path);
    // The raw, possibly empty or lower-case method is kept on purpose, so that the client's own
    // handling of it is what gets tested.
    request.method = method;
    const std::size_t before = m_server.requests().size();
    const auto sending = sendThroughWaits(c, request, attempts, waits, before);

    QVERIFY(sending.done());
    sending.rethrow();
    // Counted against the requests recorded before the send, since the server keeps every request
    // from earlier rows and slots.
    QCOMPARE(int(m_server.requests().size() - before), requests);
    QCOMPARE(sending.value().status, std::optional<int>(finalStatus));
    // No sleeper may be left behind once the send has finished.
    QCOMPARE(m_clock.sleeperCount(), 0);
}

// Each row pairs a method with a transport failure, states whether a read retries it and gives the
// message the caller must get.
void Sending::transportFailures_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<QString>("message");

    // An answer that starts as a 200 with a JSON body but is cut off; it must be reported with the
    // broke-off message, not parsed.
    const FakeAnswer cutOff = FakeAnswer::json(200, R"({"status":"ok","imported":12})").cutOff(5);
    const QString unreachable = QStringLiteral("Der Server ist nicht erreichbar. Bitte prüfe deine Internetverbindung.");
    const QString brokeOff =
        QStringLiteral("Die Verbindung zum Server ist während der Antwort abgebrochen. Bitte versuche es erneut.");
    // A read whose connection is dropped gets one retry after 400 ms and then throws the
    // unreachable message.
    QTest::newRow("GET dropped: retried after 400 ms, then thrown") << QByteArray("GET") << FakeAnswer::dropped() << true
                                                                    << unreachable;
    QTest::newRow("POST dropped: thrown at once") << QByteArray("POST") << FakeAnswer::dropped() << false << unreachable;
    QTest::newRow("GET 200 broken off: retried, then thrown") << QByteArray("GET") << cutOff << true << brokeOff;
    QTest::newRow("POST 200 broken off: thrown at once") << QByteArray("POST") << cutOff << false << brokeOff;
    const QString timedOut = QStringLiteral("Zeitüberschreitung bei der Anforderung.");
    // A stalled answer ends in the timed-out message: retried once for GET, thrown at once for
    // POST.
    QTest::newRow("GET stalled: retried, then thrown") << QByteArray("GET") << FakeAnswer::stalled() << true << timedOut;
    QTest::newRow("POST stalled: thrown at once") << QByteArray("POST") << FakeAnswer::stalled() << false << timedOut;
}

void Sending::transportFailures()
{
    QFETCH(QByteArray, method);
    QFETCH(FakeAnswer, answer);
    QFETCH(bool, retried);
    QFETCH(QString, message);

    const QString path = QStringLiteral("/dropped/") + QString::fromLatin1(method);
    m_server.on(method, path, answer);
    // Stalls are timed by a clock of their own, apart from the waits between attempts.
    ManualClock transfers;
    APIClient c = client();
    // With its own transfer clock, the test decides when a stalled transfer times out, without
    // touching the wait clock m_clock.
    c.transferClock = &transfers;
    // No connection kept from an earlier request: one found closed would be tried once more.
    ConnectionPool connections;
    c.connections = &connections;
    APIRequest request = c.makeRequest(path);
    request.method = method;
    const std::size_t before = m_server.requests().size();
    // Two attempts, so a read gets exactly one retry and a write none.
    Started<APIResponse> sending(c.send(request, 2));
    // For stalled answers only: waits until the server has seen the given number of requests,
    // checks that no wait between attempts is running yet, then moves the transfer clock by the
    // request's timeout so the transfer times out.
    const auto stallThrough = [&](std::size_t requestsSoFar) {
        if (!answer.stall)
            return;
        QVERIFY(m_server.waitForRequests(int(requestsSoFar)));
        QCOMPARE(m_clock.sleeperCount(), 0);
        transfers.advance(request.timeout);
    };
    stallThrough(before + 1);
    // Reads retry after the first 400 ms wait: at 399 ms the send must still be pending, and the
    // last millisecond releases the second attempt.
    if (retried) {
        QVERIFY(QTest::qWaitFor([&] { return m_clock.sleeperCount() == 1; }, 5000));
        m_clock.advance(399ms);
        QTest::qWait(20);
        QVERIFY(!sending.done());
        m_clock.advance(1ms);
        stallThrough(before + 2);
    }
    QVERIFY(sending.waitDone());
    // Dropped and cut-off answers surface as a transient NetworkError, while stalls surface as
    // TimedOutError; each must carry the row's message.
    try {
        sending.rethrow();
        QFAIL("the failure was not reported");
    } catch (const NetworkError &error) {
        QVERIFY(error.isTransient());
        QCOMPARE(error.description(), message);
    } catch (const TimedOutError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    // A timeout or lost connection must never look like a cancellation to the caller.
    QVERIFY(!isCancellation(sending.error()));
    QCOMPARE(m_clock.sleeperCount(), 0);
    // Example: a retried GET leaves 2 new requests at the server, and a POST leaves 1.
    QCOMPARE(m_server.requests().size() - before, std::size_t(retried ? 2 : 1));

    // A failure that is not about reaching the server is thrown at once, even for a read.
    APIClient unknownScheme = client();
    // A URL scheme the network stack cannot handle fails without reaching any server, so it is not
    // retried even with two attempts, and no wait is started.
    unknownScheme.baseURL = QUrl(QStringLiteral("nosuchscheme://host/"));
    Started<APIResponse> refused(unknownScheme.send(unknownScheme.makeRequest(QStringLiteral("x")), 2));
    QVERIFY(refused.waitDone());
    QVERIFY_THROWS_EXCEPTION(NetworkError, refused.rethrow());
    QCOMPARE(m_clock.sleeperCount(), 0);
}

// Six codes that mean the server could not be reached or the link dropped are transient; the
// catch-all, TLS, proxy, protocol and insecure-redirect codes are not.
void Sending::onlyTheListedNetworkFailuresAreRetried_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("code");
    QTest::addColumn<bool>("retried");

    QTest::newRow("timed out") << QNetworkReply::TimeoutError << true;
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << true;
    QTest::newRow("connection refused") << QNetworkReply::ConnectionRefusedError << true;
    QTest::newRow("connection lost") << QNetworkReply::RemoteHostClosedError << true;
    QTest::newRow("network went away") << QNetworkReply::TemporaryNetworkFailureError << true;
    QTest::newRow("no network") << QNetworkReply::NetworkSessionFailedError << true;
    QTest::newRow("Qt's catch-all") << QNetworkReply::UnknownNetworkError << false;
    QTest::newRow("secure connection failed") << QNetworkReply::SslHandshakeFailedError << false;
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << false;
    QTest::newRow("unknown protocol") << QNetworkReply::ProtocolUnknownError << false;
    QTest::newRow("redirect elsewhere") << QNetworkReply::InsecureRedirectError << false;
}

void Sending::onlyTheListedNetworkFailuresAreRetried()
{
    QFETCH(QNetworkReply::NetworkError, code);
    QFETCH(bool, retried);
    // Checks the classification alone, with no request sent; isTransient is what decides whether a
    // read is tried again.
    QCOMPARE(NetworkError(code, {}).isTransient(), retried);
    // What broke off after the answer began says so, whatever Qt called it.
    QCOMPARE(NetworkError(code, {}, true).description(),
             QStringLiteral("Die Verbindung zum Server ist während der Antwort abgebrochen. Bitte versuche es erneut."));
}

// Each row runs a real client operation against a route that answers with a redirect to a second
// server, and expects the redirect to be refused.
void Sending::redirectsElsewhereAreNotFollowed_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");

    const Operation read = [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchProfile(); };
    const Operation newPassword = [](const APIClient &c) -> QCoro::Task<void> {
        co_await c.updatePassword(QStringLiteral("neues-geheimes-Passwort"));
    };
    const Operation storyFile = [](const APIClient &c) -> QCoro::Task<void> {
        co_await c.downloadStoryFile(QStringLiteral("m1"), false);
    };
    // Gives 8 rows, read and password change for each of 301, 302, 307 and 308, plus one
    // story-file download with 302.
    for (int status : {301, 302, 307, 308}) {
        QTest::addRow("read %d", status) << read << QByteArray("GET") << QStringLiteral("/api/v1/profile") << status;
        QTest::addRow("new password %d", status) << newPassword << QByteArray("PUT")
                                                 << QStringLiteral("/api/v1/account/password") << status;
    }
    QTest::newRow("story file 302") << storyFile << QByteArray("GET")
                                    << QStringLiteral("/api/v1/story-adventures/media/m1") << 302;
}

void Sending::redirectsElsewhereAreNotFollowed()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);

    // Stands for another origin; it answers GET, PUT and POST at /collect, so any request that
    // followed the redirect would be recorded there.
    FakeServer elsewhere;
    for (const QByteArray verb : {"GET", "PUT", "POST"})
        elsewhere.on(verb, QStringLiteral("/collect"), FakeAnswer::json(200, "{}"));
    m_server.on(method, path, FakeAnswer::redirect(status, elsewhere.url(QStringLiteral("/collect"))));
    APIClient c = client();
    c.deviceID = QStringLiteral("device-1");
    const std::size_t before = m_server.requests().size();
    Started<void> running(operation(c));
    QVERIFY(running.waitDone());
    try {
        running.rethrow();
        QFAIL("the redirect was followed");
    } catch (const NetworkError &error) {
        QCOMPARE(error.code(), QNetworkReply::InsecureRedirectError);
        QVERIFY(!error.isTransient());
        QCOMPARE(error.description(), QStringLiteral("Der Server hat die Anfrage an eine andere Adresse umgeleitet. "
                                                     "Sie wurde zum Schutz deiner Daten nicht weitergeleitet."));
    }
    QCOMPARE(m_server.requests().size() - before, std::size_t(1));
    // A short real wait gives any wrongly followed request time to reach the other server before
    // it is checked for emptiness.
    QTest::qWait(20);
    QVERIFY(elsewhere.requests().empty());
    QCOMPARE(m_clock.sleeperCount(), 0);
}

// 301 and 302 are used only with GET; 307 and 308 must keep both the method and the JSON body on
// the followed request.
void Sending::redirectsWithinTheOriginAreFollowed_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("arrivingMethod");
    QTest::addColumn<QByteArray>("arrivingBody");

    QTest::newRow("GET 301") << QByteArray("GET") << 301 << QByteArray("GET") << QByteArray();
    QTest::newRow("GET 302") << QByteArray("GET") << 302 << QByteArray("GET") << QByteArray();
    QTest::newRow("PUT 307 keeps its body") << QByteArray("PUT") << 307 << QByteArray("PUT") << QByteArray(R"({"a":1})");
    QTest::newRow("POST 308 keeps its body") << QByteArray("POST") << 308 << QByteArray("POST")
                                             << QByteArray(R"({"a":1})");
}

void Sending::redirectsWithinTheOriginAreFollowed()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, arrivingMethod);
    QFETCH(QByteArray, arrivingBody);

    // Per-row source path, with the target below it on the same fake server, so the redirect stays
    // within the origin.
    const QString from = QStringLiteral("/moved/") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QString to = from + QStringLiteral("/here");
    m_server.on(method, from, FakeAnswer::redirect(status, m_server.url(to)));
    m_server.on(arrivingMethod, to, FakeAnswer::json(200, R"({"ok":true})"));
    APIClient c = client();
    APIRequest request = c.makeRequest(from);
    // Only non-GET rows get a JSON body, set with their method.
    if (method != "GET")
        request.setJSONBody(method, R"({"a":1})");
    // A single attempt, so the 200 must come from following the redirect, not from a retry.
    Started<APIResponse> sending(c.send(request, 1));
    QVERIFY(sending.waitDone());
    sending.rethrow();
    QCOMPARE(sending.value().status, std::optional<int>(200));
    QCOMPARE(sending.value().body, QByteArray(R"({"ok":true})"));
    const auto arrived = m_server.requestsTo(arrivingMethod, to);
    QCOMPARE(arrived.size(), 1);
    // The followed request still carries the client's token, because the target is on the same
    // origin.
    QCOMPARE(arrived.front().header("Authorization"), QByteArray("Bearer old"));
    QCOMPARE(arrived.front().body, arrivingBody);
}

void Sending::aStalledTransferIsATimeoutNotACancellation()
{
    // The server holds its answer for 3 s, far beyond the 400 ms timeout set below.
    m_server.on("GET", QStringLiteral("/slow"), FakeAnswer::json(200, "{}").after(3s));
    APIClient c = client();
    APIRequest request = c.makeRequest(QStringLiteral("slow"));
    // Long enough for the request to reach the server even on a loaded machine.
    request.timeout = 400ms;
    // Real elapsed time is measured, because this request's timeout is not driven by a manual
    // transfer clock here.
    QElapsedTimer elapsed;
    elapsed.start();
    Started<APIResponse> sending(c.send(request, 1));
    QVERIFY(sending.waitDone());
    QVERIFY_THROWS_EXCEPTION(TimedOutError, sending.rethrow());
    // Never before the full stall time (a coarse timer fires up to 20 ms early here).
    QVERIFY(elapsed.elapsed() >= 400);
    QVERIFY(!isCancellation(sending.error()));

    // A read that timed out is tried again after the first wait.
    const std::size_t before = m_server.requests().size();
    // Two attempts: after the first timeout the client sleeps 400 ms on the manual clock, the
    // second attempt also times out, and the server must then hold two more requests.
    Started<APIResponse> retried(c.send(request, 2));
    QVERIFY(QTest::qWaitFor([&] { return m_clock.sleeperCount() == 1; }, 5000));
    m_clock.advance(400ms);
    QVERIFY(retried.waitDone());
    QVERIFY_THROWS_EXCEPTION(TimedOutError, retried.rethrow());
    QVERIFY(m_server.waitForRequests(int(before) + 2));
}

void Sending::cancellationEndsTheWaitAndIsNeverRetried()
{
    // While the answer is awaited.
    m_server.on("GET", QStringLiteral("/hanging"), FakeAnswer::json(200, "{}").after(3s));
    std::stop_source stop;
    APIClient c = client();
    // The client watches this token both while a request is in flight and while it sleeps between
    // attempts.
    c.stopToken = stop.get_token();
    const std::size_t before = m_server.requests().size();
    Started<APIResponse> waiting(c.send(c.makeRequest(QStringLiteral("hanging")), 2));
    // Stopping only after the request has reached the server tests cancelling while the answer is
    // awaited.
    QVERIFY(m_server.waitForRequests(int(before) + 1));
    stop.request_stop();
    QVERIFY(waiting.waitDone());
    QVERIFY(isCancellation(waiting.error()));
    // Although two attempts were allowed, a cancellation is not retried: only one request arrived.
    QCOMPARE(m_server.requests().size(), before + 1);

    // While waiting between attempts.
    m_server.on("GET", QStringLiteral("/busy"), FakeAnswer::json(503, "{}"));
    // A fresh source is needed because the first one has already been stopped, and the same client
    // is reused with the new token.
    std::stop_source stop2;
    c.stopToken = stop2.get_token();
    // A read with three attempts against a constant 503 is sure to sleep after its first request,
    // which is where the stop lands.
    Started<APIResponse> retrying(c.send(c.makeRequest(QStringLiteral("busy")), 3));
    QVERIFY(QTest::qWaitFor([&] { return m_clock.sleeperCount() == 1; }, 5000));
    stop2.request_stop();
    QVERIFY(retrying.waitDone());
    QVERIFY(isCancellation(retrying.error()));
    // The cancelled wait must not be followed by a second request to /busy.
    QCOMPARE(m_server.requestsTo("GET", QStringLiteral("/busy")).size(), 1);
}

// Rows cover one successful renewal, a second 401, a header that is missing or differs in letter
// case, a missing callback, and renewals failing with 403, 401, 500 or an empty token.
void Sending::sessionRenewal_data()
{
    QTest::addColumn<QByteArray>("refreshHeader"); // empty: not sent
    QTest::addColumn<Renewal>("renewal");          // empty: the client has none
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QByteArray>("resentAuthorization");
    QTest::addColumn<int>("finalStatus"); // 0: the call fails
    QTest::addColumn<int>("errorKind");   // -1: not an APIClientError

    // Every renewal in the successful rows yields the token "new".
    const Renewal renewed = [] { return renewedWith(QStringLiteral("new")); };
    const QByteArray none;
    const int server = int(APIClientError::Kind::server);
    // Renewal happens once: the resent request carries "Bearer new", and a second 401 is returned
    // as a response, not renewed again.
    QTest::newRow("renewed once, resend answered") << QByteArray("required") << renewed << QList<int>{401, 200} << 2
                                                   << QByteArray("Bearer new") << 200 << -1;
    QTest::newRow("second 401 comes back unchanged") << QByteArray("required") << renewed << QList<int>{401, 401} << 2
                                                     << QByteArray("Bearer new") << 401 << -1;
    QTest::newRow("header in other letter case") << QByteArray("Required") << renewed << QList<int>{401} << 1 << none
                                                 << 401 << -1;
    QTest::newRow("no refresh header") << QByteArray() << renewed << QList<int>{401} << 1 << none << 401 << -1;
    QTest::newRow("no renewal callback") << QByteArray("required") << Renewal() << QList<int>{401} << 1 << none << 401
                                         << -1;
    // A renewal refused with 403 or 401 turns into authenticationExpired, while a 500 from the
    // renewal keeps its server kind.
    QTest::newRow("renewal refused with 403") << QByteArray("required")
                                              << Renewal([] { return renewalFails(APIClientError::server(403, {})); })
                                              << QList<int>{401} << 1 << none << 0
                                              << int(APIClientError::Kind::authenticationExpired);
    QTest::newRow("renewal refused with 401") << QByteArray("required")
                                              << Renewal([] { return renewalFails(APIClientError::server(401, {})); })
                                              << QList<int>{401} << 1 << none << 0
                                              << int(APIClientError::Kind::authenticationExpired);
    QTest::newRow("renewal failing with 500 passes through") << QByteArray("required")
                                                             << Renewal([] { return renewalFails(APIClientError::server(500, {})); })
                                                             << QList<int>{401} << 1 << none << 0 << server;
    QTest::newRow("empty renewed token") << QByteArray("required") << Renewal([] { return renewedWith(QString()); })
                                         << QList<int>{401} << 1 << none << 0
                                         << int(APIClientError::Kind::invalidResponse);
}

void Sending::sessionRenewal()
{
    QFETCH(QByteArray, refreshHeader);
    QFETCH(Renewal, renewal);
    QFETCH(QList<int>, statuses);
    QFETCH(int, requests);
    QFETCH(QByteArray, resentAuthorization);
    QFETCH(int, finalStatus);
    QFETCH(int, errorKind);

    const QString path = QStringLiteral("/renew/") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    QList<FakeAnswer> answers;
    for (int status : statuses) {
        FakeAnswer answer = FakeAnswer::json(status, "{}");
        // When the row has a refresh header, it goes on every answer, so a second 401 would still
        // ask for renewal.
        answers.append(refreshHeader.isEmpty() ? answer : answer.withHeader(sessionRefresh, refreshHeader));
    }
    // A write: renewal resends even what the retry loop never repeats.
    m_server.on("POST", path, answers);
    APIClient c = client();
    // An empty Renewal in the row leaves the client with no callback, so the 401 is returned as it
    // is.
    c.refreshAccessToken = renewal;
    APIRequest request = c.makeRequest(path);
    request.method = "POST";
    request.body = "{}";
    const std::size_t before = m_server.requests().size();
    // Three attempts, but POST is never repeated by the retry loop, so a second request can only
    // come from renewal.
    Started<APIResponse> sending(c.send(request, 3));
    QVERIFY(sending.waitDone());

    QCOMPARE(int(m_server.requests().size() - before), requests);
    // The first request always goes out with the original token.
    QCOMPARE(m_server.requests()[before].header("Authorization"), QByteArray("Bearer old"));
    // When a resend happened, it carries the row's Authorization value and the same body as the
    // original write.
    if (requests == 2) {
        QCOMPARE(m_server.requests().back().header("Authorization"), resentAuthorization);
        QCOMPARE(m_server.requests().back().body, QByteArray("{}"));
    }
    // Rows with a final status expect a normal response, a 401 included; a 0 means the call must
    // throw an APIClientError of the given kind.
    if (finalStatus != 0) {
        sending.rethrow();
        QCOMPARE(sending.value().status, std::optional<int>(finalStatus));
        return;
    }
    try {
        sending.rethrow();
        QFAIL("the call succeeded");
    } catch (const APIClientError &error) {
        QCOMPARE(int(error.kind()), errorKind);
    }
}

void Sending::attemptsFollowTheOperationFamily_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("attempts");

    // Helper that adds one row: the operation, the method and path it must hit, and the number of
    // requests a constant 503 should cause.
    const auto add = [](const char *name, Operation operation, const char *method, const char *path, int attempts) {
        QTest::newRow(name) << operation << QByteArray(method) << QString::fromLatin1(path) << attempts;
    };
    // Attempts differ by family: ordinary reads get 2, fetchMe and the sleep clip get 3, and
    // writes, deletes and the story-file GET get 1.
    add("read", [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchProfile(); }, "GET", "/api/v1/profile", 2);
    add("list read", [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchBridgeDeletions(); }, "GET",
        "/api/v1/bridge/deletions", 2);
    add("who am I", [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchMe(); }, "GET", "/auth/me", 3);
    add("sleep clip", [](const APIClient &c) -> QCoro::Task<void> { co_await c.downloadSleepAudio(QStringLiteral("e1")); },
        "GET", "/api/v1/sleep-audio/events/e1/audio", 3);
    add("write", [](const APIClient &c) -> QCoro::Task<void> { co_await c.refreshSync(); }, "POST",
        "/api/v1/sync/refresh", 1);
    add("delete", [](const APIClient &c) { return c.removeFriend(QStringLiteral("f1")); }, "DELETE",
        "/api/v1/friends/f1", 1);
    add("story file", [](const APIClient &c) -> QCoro::Task<void> { co_await c.downloadStoryFile(QStringLiteral("m1"), false); },
        "GET", "/api/v1/story-adventures/media/m1", 1);
}

void Sending::attemptsFollowTheOperationFamily()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, attempts);

    // The route always answers 503, so every attempt the operation is allowed gets used.
    m_server.on(method, path, FakeAnswer::json(503, "{}"));
    const std::size_t before = m_server.requests().size();
    const APIClient c = client();
    Started<void> running(operation(c));
    // Let every wait between attempts pass at once.
    while (!running.done()) {
        QVERIFY(QTest::qWaitFor([&] { return running.done() || m_clock.sleeperCount() == 1; }, 5000));
        if (m_clock.sleeperCount() == 1)
            m_clock.advance(10s);
    }
    try {
        running.rethrow();
        QFAIL("503 was taken for an answer");
    } catch (const APIClientError &error) {
        // Through these operations, a final 503 surfaces as an APIClientError with that status,
        // unlike a plain send, which returns it as a response.
        QCOMPARE(error.status(), 503);
    }
    // The request count equals the attempts of the operation's family, for example 3 for fetchMe.
    QCOMPARE(int(m_server.requests().size() - before), attempts);
}

BREVARO_TEST_GUILESS_MAIN(Sending)

} // namespace brevaro::test

#include "tst_apisending.moc"
