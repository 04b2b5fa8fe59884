// The client's own HTTP/1.1 connections: how answers are framed and which ones are refused, when a
// connection carries the next request, the one resend of a read after a kept connection was found
// closed, proxies, compression, deadlines, and bodies far larger than one socket write.

#include "Started.h"

#include "api/APIClient.h"
#include "api/APIClientError.h"
#include "api/ConnectionPool.h"
#include "api/NetworkError.h"
#include "async/Errors.h"
#include "support/ConnectProxy.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <zlib.h>

#include <sys/socket.h>

namespace brevaro::test {

using Environment = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Compresses into a gzip stream: 16 + MAX_WBITS makes zlib write the gzip header and trailer
// instead of the zlib ones.
QByteArray gzipped(const QByteArray &plain)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("no deflate");
    // deflateBound gives a size the whole output fits in, so one deflate call with Z_FINISH must
    // reach Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&z, uLong(plain.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate did not finish");
    // The buffer was sized for the worst case; only total_out bytes belong to the stream.
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// A complete 200 answer with the gzip stream as body and its exact Content-Length.
QByteArray gzippedAnswer(const QByteArray &plain)
{
    const QByteArray body = gzipped(plain);
    return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// A server on 127.0.0.1 that answers each connection with these bytes and then, when asked, resets
// it (a close with linger 0) instead of closing in order.
class ScriptedWire : public QTcpServer
{
public:
    // Each connection gets the scripted bytes once a read holds the blank line ending the request
    // head; the request body is never read.
    ScriptedWire(QByteArray bytes, bool reset) : m_bytes(std::move(bytes)), m_reset(reset)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_bytes);
                    socket->flush();
                    // Linger on with 0 seconds makes the close that follows abort the connection
                    // with a reset instead of an orderly shutdown.
                    if (m_reset) {
                        const linger now{1, 0};
                        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                    }
                    // The close comes right after the bytes, so any answer the script leaves
                    // unfinished is broken off.
                    socket->close();
                });
            }
        });
    }

private:
    QByteArray m_bytes;
    bool m_reset;
};

// A TLS server on 127.0.0.1 with a throwaway certificate made for the tests alone; it answers each
// request with the size of its body, once head and body are in.
class TlsServer : public QSslServer
{
public:
    // Loads a PEM certificate and EC key named after the argument from the test data, and stops
    // the run if either is missing or unreadable.
    explicit TlsServer(const QString &name)
    {
        QFile certificateFile(QFINDTESTDATA("data/" + name + ".crt"));
        QFile keyFile(QFINDTESTDATA("data/" + name + ".key"));
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            qFatal("no test certificate");
        certificate = QSslCertificate(&certificateFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull())
            qFatal("unreadable test certificate");
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(certificate);
        serverSide.setPrivateKey(key);
        setSslConfiguration(serverSide);
        listen(QHostAddress::LocalHost);
        // Connections are answered as they leave the server's pending queue.
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                answerSizes(socket);
        });
    }

    // What a client must trust to talk to this server.
    QSslConfiguration clientSide() const
    {
        // The only authority the client trusts is this server's own certificate.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({certificate});
        return configuration;
    }

    QSslCertificate certificate;
    // Counts accepted connections; the secure test expects 1 to show that the second request
    // reused the first connection.
    int connections = 0;

private:
    // Buffers each connection's bytes until the head and the body it announces are complete. It
    // then answers with that body size and clears the buffer for the next request on the same
    // connection.
    void answerSizes(QTcpSocket *socket)
    {
        ++connections;
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [socket, received] {
            *received += socket->readAll();
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const qsizetype lengthAt = received->indexOf("Content-Length: ");
            // The length counts only if Content-Length appears inside the head. It is read from
            // after the 16-character name up to the next CR: for "Content-Length: 7\r\n" it is 7,
            // and the answer waits until headEnd + 4 + 7 bytes are in.
            const qint64 length = lengthAt < 0 || lengthAt > headEnd
                                      ? 0
                                      : received->mid(lengthAt + 16, headEnd - lengthAt - 16).split('\r').first().toLongLong();
            if (received->size() < headEnd + 4 + length)
                return;
            // A request without a body is answered {"bytes":0}, which the proxy and secure tests
            // expect for reads.
            const QByteArray body = "{\"bytes\":" + QByteArray::number(length) + "}";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            received->clear();
        });
    }
};

// Sets environment variables for one scope and removes them after.
class ScopedEnvironment
{
public:
    // Sets each variable on construction and unsets it on destruction; an earlier value of the
    // same name is not restored.
    explicit ScopedEnvironment(Environment values) : m_values(std::move(values))
    {
        for (const auto &[name, value] : m_values)
            qputenv(name.constData(), value);
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_values)
            qunsetenv(name.constData());
    }

private:
    Environment m_values;
};

} // namespace

class HttpTransport : public QObject
{
    Q_OBJECT

    FakeServer m_server;

    // Every request goes through the pool given here, so a test can count its idle and busy
    // connections.
    APIClient client(ConnectionPool &connections) const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        c.connections = &connections;
        return c;
    }

    // Waits for the request and returns its response, rethrowing its error; a request that never
    // ends stops the whole run.
    static APIResponse sendAndWait(const APIClient &c, APIRequest request)
    {
        Started<APIResponse> sending(c.send(std::move(request), 1));
        if (!sending.waitDone())
            qFatal("the request did not end");
        sending.rethrow();
        return sending.value();
    }

private Q_SLOTS:
    void framings_data();
    void framings();
    void unreadableAnswersFail_data();
    void unreadableAnswersFail();
    void brokenOffAnswersAreBreakOffs_data();
    void brokenOffAnswersAreBreakOffs();
    void compressedAnswers_data();
    void compressedAnswers();
    void aKeptConnectionFoundClosedIsTriedOnceMoreForReadsOnly();
    void writesTakeOnlyBrieflyIdleConnections();
    void aRequestEndsByItsDeadline();
    void atMostSixConnectionsPerServer();
    void largeBodiesTravelWhole();
    void headersThatCouldEndTheirLineAreLeftOut();
    void theTransportsOwnHeadersAndMethodsAreChecked();
    void proxiesAreLookedUpPerRequest_data();
    void proxiesAreLookedUpPerRequest();
    void aSecureConnectionThatFailsIsNamedSo();
    void secureConnectionsCarryRequestsAndAreKept();
};

void HttpTransport::framings_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("connectionKept");

    // connectionKept says whether the next request may reuse the connection of this answer.
    QTest::newRow("length") << FakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}") << 200
                            << QByteArray(R"({"a":1})") << true;
    // The chunk extension after ";" is skipped and the trailer line is read past, leaving 3 + 4
    // bytes of body.
    QTest::newRow("chunked, with an extension and a trailer")
        << FakeAnswer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3;name=x\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nX-Trailer: t\r\n\r\n")
        << 200 << QByteArray(R"({"a":1})") << true;
    // The 100 Continue is skipped, and the 201 after it is the answer.
    QTest::newRow("an interim answer first")
        << FakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}") << 201
        << QByteArray("{}") << true;
    QTest::newRow("no content") << FakeAnswer::raw("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray() << true;
    QTest::newRow("the server asks to close")
        << FakeAnswer::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}") << 200
        << QByteArray("{}") << false;
    // An HTTP/1.0 answer gets no reuse, and the last row shows that Connection: keep-alive does
    // not change that.
    QTest::newRow("HTTP/1.0 without keep-alive") << FakeAnswer::raw("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}")
                                                 << 200 << QByteArray("{}") << false;
    // Without a length the body runs until the server closes, so the connection cannot carry
    // another request.
    QTest::newRow("until the server closes") << FakeAnswer::json(200, R"({"b":2})").withoutLength() << 200
                                             << QByteArray(R"({"b":2})") << false;
    // The indented line continues X-Note, so Transfer-Encoding is not a header here and
    // Content-Length frames the body.
    QTest::newRow("a folded line belongs to the header before it")
        << FakeAnswer::raw("HTTP/1.1 200 OK\r\nX-Note: a\r\n Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}")
        << 200 << QByteArray("{}") << true;
    // Repeated identical lengths are accepted; differing ones are refused in the next test.
    QTest::newRow("the same length twice") << FakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}")
                                           << 200 << QByteArray("{}") << true;
    QTest::newRow("gzip-compressed") << FakeAnswer::raw(gzippedAnswer(R"({"a":1})")) << 200 << QByteArray(R"({"a":1})")
                                     << true;
    QTest::newRow("HTTP/1.0 with keep-alive") << FakeAnswer::raw("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}")
                                              << 200 << QByteArray("{}") << false;
}

// Sends a second request to /next. One new connection for both means the first answer's connection
// was reused; two mean it was closed.
void HttpTransport::framings()
{
    QFETCH(FakeAnswer, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, connectionKept);

    m_server.on("GET", "/framed", answer);
    m_server.on("GET", "/next", FakeAnswer::json(200, "[]"));
    ConnectionPool connections;
    const APIClient c = client(connections);
    const int before = m_server.connectionCount();

    const APIResponse response = sendAndWait(c, c.makeRequest(QStringLiteral("framed")));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("next"))).body, QByteArray("[]"));
    QCOMPARE(m_server.connectionCount() - before, connectionKept ? 1 : 2);
}

void HttpTransport::unreadableAnswersFail_data()
{
    // duringAnswer is what brokeOffDuringAnswer must report for each row.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("duringAnswer");

    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false;
    QTest::newRow("status without digits") << QByteArray("HTTP/1.1 OK\r\n\r\n") << false;
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << true;
    QTest::newRow("unknown transfer coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx")
                                             << true;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n") << false;
    // A head of 70 KiB with no blank line must be refused rather than buffered without end.
    QTest::newRow("head without end") << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(70 * 1024, 'x') << false;
    // Each of these could move where a middlebox thinks the answer ends.
    QTest::newRow("length and chunks") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                       << false;
    QTest::newRow("two different lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")
                                           << false;
    QTest::newRow("a coding ending in chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n0\r\n\r\n")
                                                << true;
    QTest::newRow("chunks of another coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n")
                                              << true;
    QTest::newRow("chunk size 0x5") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nabcde\r\n0\r\n\r\n")
                                    << true;
    QTest::newRow("chunk size +5") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nabcde\r\n0\r\n\r\n")
                                   << true;
    QTest::newRow("length +5") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nabcde") << false;
    QTest::newRow("chunks from HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n0\r\n\r\n")
                                          << true;
    QTest::newRow("version HTTP/1.x") << QByteArray("HTTP/1.x 200 OK\r\nContent-Length: 0\r\n\r\n") << false;
    QTest::newRow("status 0200") << QByteArray("HTTP/1.1 0200 OK\r\nContent-Length: 0\r\n\r\n") << false;
    QTest::newRow("status 999") << QByteArray("HTTP/1.1 999 OK\r\nContent-Length: 0\r\n\r\n") << false;
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n") << false;
    QTest::newRow("a bare CR in a value") << QByteArray("HTTP/1.1 200 OK\r\nX-Note: a\rX-Injected: yes\r\nContent-Length: 0\r\n\r\n")
                                          << false;
    // The length 51 keeps the bytes after the NUL, which a plain C string would cut off: 17 for
    // the status line, 13 for the X-Note line with its NUL, 17 for the length header and 4 for the
    // closing CRs and LFs.
    QTest::newRow("a NUL in a value") << QByteArray("HTTP/1.1 200 OK\r\nX-Note: a\0b\r\nContent-Length: 0\r\n\r\n", 51) << false;
    QTest::newRow("a 70,000-byte header line in one piece")
        << "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(70'000, 'x') + "\r\nContent-Length: 0\r\n\r\n" << false;
    QTest::newRow("a chunk line without end")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;" + QByteArray(70'000, 'x') << true;
    QTest::newRow("an endless trailer")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: " + QByteArray(70'000, 'x') << true;
    // Eleven 100 Continue heads come before the real answer, and the row expects the answer to be
    // refused.
    QByteArray interims;
    for (int i = 0; i < 11; ++i)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    QTest::newRow("eleven interim answers") << interims + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" << false;
    // A redirect announcing 70,000 bytes of body is refused while its body is read.
    QTest::newRow("a redirect body past its cap")
        << "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 70000\r\n\r\n" + QByteArray(70'000, 'x') << true;
    QTest::newRow("an unknown content coding") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 2\r\n\r\nxx")
                                               << true;
    QTest::newRow("a malformed gzip body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzipped!") << true;
    // Only the first 10 bytes of the gzip stream are sent, so inflating cannot reach its end.
    QTest::newRow("a gzip body cut short")
        << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n" + gzipped(R"({"a":1})").first(10) << true;
}

void HttpTransport::unreadableAnswersFail()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, duringAnswer);

    m_server.on("GET", "/unreadable", FakeAnswer::raw(wire));
    ConnectionPool connections;
    const APIClient c = client(connections);
    try {
        sendAndWait(c, c.makeRequest(QStringLiteral("unreadable")));
        QFAIL("an unreadable answer was taken");
    } catch (const NetworkError &error) {
        // Every row gives the same code, is not transient and shows one fixed message.
        QCOMPARE(error.code(), QNetworkReply::ProtocolFailure);
        QCOMPARE(error.brokeOffDuringAnswer(), duringAnswer);
        QVERIFY(!error.isTransient());
        QCOMPARE(error.description(),
                 QStringLiteral("Der Server hat eine fehlerhafte Antwort geschickt. Bitte versuche es später erneut."));
    }
    // A connection that gave an unreadable answer is not kept for reuse.
    QCOMPARE(connections.idleCount(), 0);
}

void HttpTransport::brokenOffAnswersAreBreakOffs_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("reset");

    // Each answer announces more body than it sends before the server closes: 20 bytes announced
    // and 5 sent, or a chunk of 9 with 3 sent.
    QTest::newRow("a 404 cut off") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 20\r\n\r\n{\"det") << false;
    QTest::newRow("a 500 cut off in its chunks")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"d") << false;
    // With no length, the body ends at the close, and a reset instead of an orderly close must not
    // count as that end.
    QTest::newRow("a body until the close, ended by a reset")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":") << true;
}

void HttpTransport::brokenOffAnswersAreBreakOffs()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, reset);

    // ScriptedWire rather than the fake server, so the test controls exactly what is sent and how
    // the connection ends.
    ScriptedWire server(wire, reset);
    ConnectionPool connections;
    APIClient c = client(connections);
    c.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    try {
        const APIResponse response = sendAndWait(c, c.makeRequest(QStringLiteral("broken")));
        QFAIL(qPrintable("a broken-off answer was taken whole: " + response.body));
    } catch (const NetworkError &error) {
        QVERIFY(error.brokeOffDuringAnswer());
    }
}

void HttpTransport::compressedAnswers_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("taken");

    // The limit applies to the inflated body: 300,000 bytes at a limit of 300,000 are taken.
    QTest::newRow("within the limit once inflated") << QByteArray(300'000, 'a') << qint64(300'000) << true;
    // 4 MiB of zeros compress to a small stream but inflate past the 1 MiB limit, which must fail
    // as answerTooLarge.
    QTest::newRow("a small stream inflating past the limit") << QByteArray(4 * 1024 * 1024, 0) << qint64(1024 * 1024)
                                                            << false;
}

void HttpTransport::compressedAnswers()
{
    QFETCH(QByteArray, plain);
    QFETCH(qint64, limit);
    QFETCH(bool, taken);

    m_server.on("GET", "/compressed", FakeAnswer::raw(gzippedAnswer(plain)));
    ConnectionPool connections;
    const APIClient c = client(connections);
    APIRequest request = c.makeRequest(QStringLiteral("compressed"));
    // Caps how large a body this one request will take.
    request.maxAnswerBytes = limit;
    try {
        const APIResponse response = sendAndWait(c, request);
        QVERIFY(taken);
        QVERIFY(response.body == plain);
    } catch (const APIClientError &error) {
        QVERIFY(!taken);
        QCOMPARE(error.description(), APIClientError::answerTooLarge().description());
    }
    // Checked in both rows: every request offers gzip.
    QCOMPARE(m_server.requests().back().header("Accept-Encoding"), QByteArray("gzip"));
}

void HttpTransport::aKeptConnectionFoundClosedIsTriedOnceMoreForReadsOnly()
{
    ConnectionPool connections;
    const APIClient c = client(connections);
    // /first leaves a connection idle in the pool for /second to take.
    m_server.on("GET", "/first", FakeAnswer::json(200, "{}"));
    // The first /second request is dropped on the kept connection. The client sends it once more
    // on a new connection and gets the second answer.
    m_server.on("GET", "/second", QList<FakeAnswer>{FakeAnswer::dropped(), FakeAnswer::json(200, R"({"n":2})")});
    const int before = m_server.connectionCount();

    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("first"))).status, 200);
    const APIResponse response = sendAndWait(c, c.makeRequest(QStringLiteral("second")));
    QCOMPARE(response.body, QByteArray(R"({"n":2})"));
    QCOMPARE(m_server.requestsTo("GET", "/second").size(), 2);
    // Two connections in all: the kept one that was dropped, and the one the resend opened.
    QCOMPARE(m_server.connectionCount() - before, 2);

    // A write on a kept connection that the server closes without answering is not sent again.
    m_server.on("POST", "/group", FakeAnswer::dropped());
    // Leaves a kept connection again so the write below goes out on it.
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("first"))).status, 200);
    APIRequest write = c.makeRequest(QStringLiteral("group"));
    write.setJSONBody("POST", R"({"name":"x"})");
    try {
        sendAndWait(c, write);
        QFAIL("a dropped write was answered");
    } catch (const NetworkError &error) {
        QCOMPARE(error.code(), QNetworkReply::RemoteHostClosedError);
    }
    // The server saw the write once: a write is not resent, even when the dropped connection was a
    // kept one.
    QCOMPARE(m_server.requestsTo("POST", "/group").size(), 1);

    // On a connection of its own, a dropped write is not sent again: its outcome stays unknown.
    m_server.on("POST", "/dropped", FakeAnswer::dropped());
    ConnectionPool fresh;
    const APIClient d = client(fresh);
    APIRequest dropped = d.makeRequest(QStringLiteral("dropped"));
    dropped.setJSONBody("POST", "{}");
    QVERIFY_THROWS_EXCEPTION(NetworkError, sendAndWait(d, dropped));
    QCOMPARE(m_server.requestsTo("POST", "/dropped").size(), 1);
}

void HttpTransport::writesTakeOnlyBrieflyIdleConnections()
{
    m_server.on("GET", "/read", FakeAnswer::json(200, "{}"));
    m_server.on("POST", "/write", FakeAnswer::json(200, "{}"));
    ConnectionPool connections;
    const APIClient c = client(connections);
    APIRequest write = c.makeRequest(QStringLiteral("write"));
    write.setJSONBody("POST", "{}");

    // Right after a read, its connection carries the write.
    int before = m_server.connectionCount();
    // The read leaves its connection idle just now, within the recent-idle window, so the write
    // below takes it.
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("read"))).status, 200);
    QCOMPARE(sendAndWait(c, write).status, 200);
    QCOMPARE(m_server.connectionCount() - before, 1);

    // One idle for longer is left to reads; the write opens its own.
    connections.setRecentIdle(std::chrono::milliseconds(0));
    // With a window of 0, no idle connection is recent enough for a write.
    before = m_server.connectionCount();
    QCOMPARE(sendAndWait(c, write).status, 200);
    QCOMPARE(m_server.connectionCount() - before, 1);
    // Two are idle now: the one the write passed over, and the one it opened.
    QCOMPARE(connections.idleCount(), 2);
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("read"))).status, 200);
    // The read takes an idle connection, so the count of new connections stays at the write's one.
    QCOMPARE(m_server.connectionCount() - before, 1);
}

void HttpTransport::aRequestEndsByItsDeadline()
{
    // A byte every 20 ms keeps any stall watch content, for longer than a test waits.
    QTcpServer trickling;
    QVERIFY(trickling.listen(QHostAddress::LocalHost));
    connect(&trickling, &QTcpServer::newConnection, &trickling, [&trickling] {
        while (QTcpSocket *socket = trickling.nextPendingConnection()) {
            // Announces 100,000 bytes and then sends one every 20 ms, which would take 2,000 s to
            // finish.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            // The timer is a child of the socket and goes with it.
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(20);
        }
    });
    ConnectionPool connections;
    APIClient c = client(connections);
    c.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(trickling.serverPort()));
    APIRequest request = c.makeRequest(QStringLiteral("slow"));
    request.timeout = std::chrono::seconds(1);
    // The 500 ms deadline is shorter than the 1 s timeout, and the test expects a TimedOutError
    // well within its 10 s wait.
    request.deadline = std::chrono::milliseconds(500);
    Started<APIResponse> sending(c.send(request, 1));
    QVERIFY(sending.waitDone(10'000));
    QVERIFY_THROWS_EXCEPTION(TimedOutError, sending.rethrow());
}

void HttpTransport::atMostSixConnectionsPerServer()
{
    using namespace std::chrono_literals;
    // Each answer is held back 100 ms, long enough for all the requests below to be waiting at
    // once.
    m_server.on("GET", "/slow", FakeAnswer::json(200, "{}").after(100ms));
    ConnectionPool connections;
    const APIClient c = client(connections);
    const int before = m_server.connectionCount();

    std::vector<Started<APIResponse>> sending;
    // Eight requests, more than maxPerOrigin, so some must wait for a place.
    for (int i = 0; i < 8; ++i)
        sending.emplace_back(c.send(c.makeRequest(QStringLiteral("slow")), 1));
    // One more, stopped while it waits for a place: its place goes on to the next.
    std::stop_source stopper;
    // A copy of the client with its own stop token, so only this one request can be stopped.
    APIClient stoppable = c;
    stoppable.stopToken = stopper.get_token();
    Started<APIResponse> stopped(stoppable.send(stoppable.makeRequest(QStringLiteral("slow")), 1));
    // All places are in use, so the stoppable request is left waiting.
    QCOMPARE(connections.inUseCount(), ConnectionPool::maxPerOrigin);
    stopper.request_stop();
    QVERIFY(stopped.waitDone());
    QVERIFY(isCancellation(stopped.error()));

    for (const auto &request : sending) {
        QVERIFY(request.waitDone());
        QCOMPARE(request.value().status, 200);
    }
    // All eight were carried by maxPerOrigin connections, and each is returned idle afterwards.
    QCOMPARE(m_server.connectionCount() - before, ConnectionPool::maxPerOrigin);
    QCOMPARE(connections.inUseCount(), 0);
    QCOMPARE(connections.idleCount(), ConnectionPool::maxPerOrigin);
}

void HttpTransport::largeBodiesTravelWhole()
{
    // 3 MiB + 17 bytes of lowercase letters from a fixed seed, so every run sends the same body.
    QByteArray upload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : upload)
        byte = char('a' + generator.bounded(26));
    // The answer is the last 2 MiB + 3 bytes of the upload, so it too is far larger than one
    // socket write.
    const QByteArray answer = upload.right(2 * 1024 * 1024 + 3);
    m_server.on("POST", "/large", FakeAnswer::text(200, answer));
    ConnectionPool connections;
    const APIClient c = client(connections);
    APIRequest request = c.makeRequest(QStringLiteral("large"));
    request.setJSONBody("POST", upload);

    const APIResponse response = sendAndWait(c, request);
    QCOMPARE(response.body.size(), answer.size());
    QVERIFY(response.body == answer);
    const auto seen = m_server.requestsTo("POST", "/large");
    QCOMPARE(seen.size(), 1);
    // Compared whole, not just by size.
    QVERIFY(seen.first().body == upload);
    // Once both directions have completed, the connection goes back to the pool.
    QCOMPARE(connections.idleCount(), 1);
}

void HttpTransport::headersThatCouldEndTheirLineAreLeftOut()
{
    m_server.on("GET", "/headers", FakeAnswer::json(200, "{}"));
    ConnectionPool connections;
    APIClient c = client(connections);
    // A device id holding CRLF could start a header of its own.
    c.deviceID = QStringLiteral("device\r\nX-Injected: 1");
    c.deviceName = QStringLiteral("Telefon");
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("headers"))).status, 200);
    const auto seen = m_server.requestsTo("GET", "/headers");
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen.first().hasHeader("X-Injected"));
    // The device id header is left out entirely rather than sent with its line break removed; the
    // clean device name still goes out.
    QVERIFY(!seen.first().hasHeader("X-Brevaro-Device-ID"));
    QCOMPARE(seen.first().header("X-Brevaro-Device-Name"), QByteArray("Telefon"));
}

void HttpTransport::theTransportsOwnHeadersAndMethodsAreChecked()
{
    m_server.on("POST", "/own", FakeAnswer::json(200, "{}"));
    ConnectionPool connections;
    const APIClient c = client(connections);
    APIRequest request = c.makeRequest(QStringLiteral("own"));
    request.setJSONBody("POST", R"({"a":1})");
    // Caller values for headers the transport sets itself.
    for (const char *name : {"Host", "Transfer-Encoding", "Connection", "Upgrade", "Accept-Encoding"})
        request.setHeader(name, "caller");
    // A name with a space is not a valid header name.
    request.setHeader("Bad Name", "x");
    QCOMPARE(sendAndWait(c, request).status, 200);
    const auto seen = m_server.requestsTo("POST", "/own");
    QCOMPARE(seen.size(), 1);
    // Host is the server's own authority, not the caller's value, and Accept-Encoding stays gzip.
    QCOMPARE(seen.first().header("Host"), m_server.baseUrl().authority().toLatin1());
    QCOMPARE(seen.first().header("Accept-Encoding"), QByteArray("gzip"));
    QCOMPARE(seen.first().body, QByteArray(R"({"a":1})"));
    // The other four are not sent at all, and the request still succeeds.
    for (const char *name : {"Transfer-Encoding", "Connection", "Upgrade", "Bad Name"})
        QVERIFY2(!seen.first().hasHeader(name), name);

    // A method that could end the request line never reaches the wire.
    const auto before = m_server.requests().size();
    APIRequest injected = c.makeRequest(QStringLiteral("own"));
    // A method with CRLF would let one request become two.
    injected.method = "GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET";
    QVERIFY_THROWS_EXCEPTION(NetworkError, sendAndWait(c, injected));
    // The failure comes before anything is sent.
    QCOMPARE(m_server.requests().size(), before);
}

void HttpTransport::proxiesAreLookedUpPerRequest_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<bool>("credentialsRequired");
    QTest::addColumn<bool>("tunnelled");
    QTest::addColumn<QNetworkReply::NetworkError>("failure");

    // Placeholders, replaced by the proxy's address in the test once its port is known.
    const QByteArray proxy = "PROXY";
    const QByteArray proxyWithLogin = "PROXY_WITH_LOGIN";
    QTest::newRow("https_proxy") << Environment{{"https_proxy", proxy}} << false << true << QNetworkReply::NoError;
    QTest::newRow("HTTPS_PROXY") << Environment{{"HTTPS_PROXY", proxy}} << false << true << QNetworkReply::NoError;
    QTest::newRow("a login in the proxy's address") << Environment{{"https_proxy", proxyWithLogin}} << true << true
                                                    << QNetworkReply::NoError;
    // The proxy wants a login and gets none, so no tunnel is recorded and the request fails with
    // ProxyAuthenticationRequiredError.
    QTest::newRow("no login for a proxy that wants one") << Environment{{"https_proxy", proxy}} << true << false
                                                         << QNetworkReply::ProxyAuthenticationRequiredError;
    // Without the proxy the name does not resolve.
    QTest::newRow("no_proxy names the host") << Environment{{"https_proxy", proxy}, {"no_proxy", "api.brevaro.test"}}
                                             << false << false << QNetworkReply::HostNotFoundError;
    QTest::newRow("NO_PROXY names the host") << Environment{{"HTTPS_PROXY", proxy}, {"NO_PROXY", "api.brevaro.test"}}
                                             << false << false << QNetworkReply::HostNotFoundError;
}

void HttpTransport::proxiesAreLookedUpPerRequest()
{
    QFETCH(Environment, environment);
    QFETCH(bool, credentialsRequired);
    QFETCH(bool, tunnelled);
    QFETCH(QNetworkReply::NetworkError, failure);

    // The TLS server behind the proxy; it answers a read with {"bytes":0}.
    TlsServer server(QStringLiteral("tls-proxied"));
    ConnectProxy proxy(server.serverPort());
    if (credentialsRequired)
        proxy.requireCredentials("brevaro", "s3cret");
    // Changes the row's own copy of the environment, replacing each placeholder with the proxy's
    // URL, with or without the login.
    for (auto &[name, value] : environment) {
        if (value == "PROXY")
            value = proxy.url().toEncoded();
        else if (value == "PROXY_WITH_LOGIN")
            value = proxy.url("brevaro", "s3cret").toEncoded();
    }
    // Set before the client is made, and unset when the test function returns.
    const ScopedEnvironment scope(environment);

    ConnectionPool connections;
    connections.setTlsConfiguration(server.clientSide());
    APIClient c = client(connections);
    c.baseURL = QUrl(QStringLiteral("https://api.brevaro.test:%1/").arg(server.serverPort()));
    try {
        const APIResponse response = sendAndWait(c, c.makeRequest(QStringLiteral("read")));
        // Reaching this line means success, which only rows with NoError allow.
        QCOMPARE(failure, QNetworkReply::NoError);
        QCOMPARE(response.body, QByteArray(R"({"bytes":0})"));
    } catch (const NetworkError &error) {
        QCOMPARE(error.code(), failure);
        if (failure == QNetworkReply::ProxyAuthenticationRequiredError)
            QCOMPARE(error.description(), QStringLiteral("Der Proxy-Server hat die Anmeldung abgelehnt. Bitte prüfe "
                                                         "Benutzername und Passwort in den Proxy-Einstellungen."));
    }
    // The proxy records each tunnel target; a tunnelled row expects exactly one, the host and port
    // of the base URL.
    QCOMPARE(proxy.tunnels(), tunnelled ? QList<QByteArray>{"api.brevaro.test:" + QByteArray::number(server.serverPort())}
                                        : QList<QByteArray>{});
}

void HttpTransport::aSecureConnectionThatFailsIsNamedSo()
{
    // A server that speaks plain HTTP to the handshake.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // Plain HTTP bytes answer the client's TLS handshake.
        while (QTcpSocket *socket = plain.nextPendingConnection())
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    });
    ConnectionPool connections;
    APIClient c = client(connections);
    c.baseURL = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort()));
    try {
        sendAndWait(c, c.makeRequest(QStringLiteral("anything")));
        QFAIL("an answer came over a failed handshake");
    } catch (const NetworkError &error) {
        // The failure is reported as a handshake failure with its own message, not as a protocol
        // error.
        QCOMPARE(error.code(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(error.description(), QStringLiteral("Die sichere Verbindung zum Server ist fehlgeschlagen."));
    }
}

void HttpTransport::secureConnectionsCarryRequestsAndAreKept()
{
    TlsServer server(QStringLiteral("tls-test"));
    ConnectionPool pool;
    // The client trusts only this server's certificate.
    pool.setTlsConfiguration(server.clientSide());
    APIClient c = client(pool);
    c.baseURL = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));

    APIRequest large = c.makeRequest(QStringLiteral("upload"));
    large.setJSONBody("POST", QByteArray(2 * 1024 * 1024, 'x'));
    // 2,097,152 is the 2 MiB body, counted whole by the server.
    QCOMPARE(sendAndWait(c, large).body, QByteArray(R"({"bytes":2097152})"));
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("read"))).body, QByteArray(R"({"bytes":0})"));
    // One connection carried both requests, and it is idle in the pool afterward.
    QCOMPARE(server.connections, 1);
    QCOMPARE(pool.idleCount(), 1);
}

BREVARO_TEST_GUILESS_MAIN(HttpTransport)

} // namespace brevaro::test

#include "tst_httptransport.moc"
