// The HTTP core under the demo server and the fake server, spoken to byte by byte: the framing
// rules of HTTP/1.1 and 1.0, and the limits that refuse a request before its body is read.

#include "demo-server/core/LoopbackHttpServer.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace brevaro::server {

namespace {

// Answers "<METHOD> <path> <body>" as text; "/later" a moment later, "/empty" with 204.
class EchoServer : public LoopbackHttpServer
{
public:
    // EchoServer subclasses LoopbackHttpServer and answers each request with its method, path and
    // body. The tests write raw bytes over a QTcpSocket through exchange and compare every byte
    // returned against answers built by text and refusal. The constructor sets the limits before
    // it listens, so they hold from the first connection. Data rows cover keep-alive and close for
    // HTTP/1.1 and 1.0, HEAD, 204, pipelining behind long heads and bodies, and refusals that
    // answer with a JSON detail and close. Further tests feed a body in split pieces and leave
    // before a delayed answer is sent.
    explicit EchoServer(RequestLimits limits = {})
    {
        setLimits(limits);
        if (listenOnLoopback() == 0)
            qFatal("the server could not listen on 127.0.0.1");
    }

    // Counts the calls to serve; the late-answer test waits on it to know the request arrived
    // before the client leaves.
    int served = 0;

protected:
    void serve(const ServerRequest &request, const ServerAnswer &answer) override
    {
        ++served;
        // A 204 is sent with no headers and no body, so the framing must add neither a
        // Content-Length nor a body.
        if (request.path == u"/empty") {
            answer.send({204, {}, {}});
            return;
        }
        // The body is method, space, path, space, request body. For "HEAD /a" it is "HEAD /a ", 8
        // bytes, which is the Content-Length the HEAD row expects with the body left out.
        const ServerReply reply{200, {{"Content-Type", "text/plain"}}, request.method + ' ' + request.path.toUtf8() + ' ' + request.body};
        // The answer is captured by value and the timer is tied to this server. The reply
        // therefore goes out 20 ms later, after serve has already returned.
        if (request.path == u"/later")
            QTimer::singleShot(20ms, this, [answer, reply] { answer.send(reply); });
        else
            answer.send(reply);
    }
};

// What came back on one connection: everything until `expected` bytes arrived and, when the
// server closes, until it did.
struct Received
{
    QByteArray bytes;
    bool closed = false;
};

Received exchange(quint16 port, const QByteArray &request, qsizetype expected, bool awaitClose)
{
    // Signals connected after the write still see every byte, because readyRead is only emitted
    // while qWaitFor runs the event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        qFatal("no connection to the server");
    socket.write(request);
    Received received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received.bytes += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { received.closed = true; });
    (void)QTest::qWaitFor([&] { return received.bytes.size() >= expected && (received.closed || !awaitClose); }, 5000);
    // The signals are cut before return, so a disconnect while the socket is destroyed no longer
    // reaches lambdas that refer to these locals.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    return received;
}

QByteArray text(const QByteArray &body, const QByteArray &connection = {})
{
    // Builds the expected 200 answer. The Connection header appears only when a value is given,
    // and Content-Length is the body's byte count.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
           + (connection.isEmpty() ? QByteArray() : "Connection: " + connection + "\r\n") + "\r\n" + body;
}

QByteArray refusal(const QByteArray &statusLine, const QByteArray &detail)
{
    // Every refusal carries a JSON detail body and Connection: close. "Die Längenangabe der
    // Anfrage ist ungültig." gives a body of that many bytes plus the twelve of the wrapper.
    const QByteArray body = "{\"detail\":\"" + detail + "\"}";
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A request that follows on a connection kept open, and its answer.
const QByteArray followUp = "GET /again HTTP/1.1\r\nHost: x\r\n\r\n";
const QByteArray followUpAnswer = text("GET /again ");

} // namespace

class LoopbackHttpServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionRules_data();
    void connectionRules();
    void limitsRefuseBeforeTheBody_data();
    void limitsRefuseBeforeTheBody();
    void bodyUpToTheLimitIsTaken();
    void lateAnswerAfterTheClientLeftIsDropped();
};

void LoopbackHttpServerTest::connectionRules_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("HTTP/1.1 keeps the connection")
        << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n\r\n") << text("GET /a ") << false;
    QTest::newRow("HEAD gets the head only")
        << QByteArray("HEAD /a HTTP/1.1\r\nHost: x\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\n") << false;
    QTest::newRow("204 has neither body nor length")
        << QByteArray("GET /empty HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false;
    QTest::newRow("Connection: close")
        << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi")
        << text("POST /a hi", "close") << true;
    QTest::newRow("close among other tokens")
        << QByteArray("GET /a HTTP/1.1\r\nConnection: TE, Close\r\n\r\n") << text("GET /a ", "close") << true;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << text("GET /a ", "close") << true;
    QTest::newRow("HTTP/1.0 with keep-alive stays")
        << QByteArray("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << text("GET /a ", "keep-alive") << false;
    QTest::newRow("a late answer closes after it")
        << QByteArray("GET /later HTTP/1.1\r\nConnection: close\r\n\r\n") << text("GET /later ", "close") << true;
    QTest::newRow("pipelined requests in order")
        << QByteArray("GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz")
        << text("GET /a ") + text("POST /b xyz") << false;
    // The gate looks at a few kilobytes at a time: a head or a body longer than that, with a request behind it.
    QTest::newRow("pipelined behind a long body")
        << "POST /b HTTP/1.1\r\nContent-Length: 10000\r\n\r\n" + QByteArray(10000, 'x') + "GET /a HTTP/1.0\r\n\r\n"
        << text("POST /b " + QByteArray(10000, 'x')) + text("GET /a ", "close") << true;
    QTest::newRow("pipelined behind a long head")
        << "GET /a HTTP/1.1\r\nX-Filler: " + QByteArray(9000, 'f') + "\r\n\r\nGET /c HTTP/1.0\r\n\r\n"
        << text("GET /a ") + text("GET /c ", "close") << true;
    QTest::newRow("nothing answered after the request that closes")
        << QByteArray("GET /a HTTP/1.1\r\nConnection: close\r\n\r\nGET /b HTTP/1.1\r\n\r\n")
        << text("GET /a ", "close") << true;
}

void LoopbackHttpServerTest::connectionRules()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    EchoServer server;
    // On a connection that stays, a second request is answered too.
    const Received received = closes ? exchange(server.serverPorts().front(), request, answer.size(), true)
                                     : exchange(server.serverPorts().front(), request + followUp,
                                                answer.size() + followUpAnswer.size(), false);
    QCOMPARE(received.bytes, closes ? answer : answer + followUpAnswer);
    QCOMPARE(received.closed, closes);
}

void LoopbackHttpServerTest::limitsRefuseBeforeTheBody_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("body of 10 GB announced")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 10000000000\r\n\r\nfirst bytes")
        << refusal("413 Payload Too Large", "Die Anfrage ist zu groß: höchstens 1000 Bytes.");
    // A length too large for any integer type is still refused as too large, not as malformed.
    QTest::newRow("length beyond any number")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
        << refusal("413 Payload Too Large", "Die Anfrage ist zu groß: höchstens 1000 Bytes.");
    QTest::newRow("one byte too many")
        << QByteArray("PUT /a HTTP/1.1\r\nContent-Length: 1001\r\n\r\n")
        << refusal("413 Payload Too Large", "Die Anfrage ist zu groß: höchstens 1000 Bytes.");
    // The first request is answered before the second is refused for its announced length of 5000.
    QTest::newRow("after a request that was taken")
        << QByteArray("GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 5000\r\n\r\n")
        << text("GET /a ") + refusal("413 Payload Too Large", "Die Anfrage ist zu groß: höchstens 1000 Bytes.");
    QTest::newRow("body of unannounced length")
        << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n")
        << refusal("411 Length Required", "Die Anfrage braucht eine Längenangabe (Content-Length).");
    QTest::newRow("lengths that disagree")
        << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi")
        << refusal("400 Bad Request", "Die Längenangabe der Anfrage ist ungültig.");
    QTest::newRow("head too long")
        << "GET /a HTTP/1.1\r\nX-Filler: " + QByteArray(600, 'f') + "\r\n\r\n"
        << refusal("431 Request Header Fields Too Large", "Die Kopfzeilen der Anfrage sind zu lang.");
    // The head never ends, yet it is refused once it passes the limit rather than being waited
    // for.
    QTest::newRow("head without end beyond the limit")
        << "GET /a HTTP/1.1\r\nX-Filler: " + QByteArray(600, 'f')
        << refusal("431 Request Header Fields Too Large", "Die Kopfzeilen der Anfrage sind zu lang.");
}

void LoopbackHttpServerTest::limitsRefuseBeforeTheBody()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    // The 512-byte head limit and the 1000-byte body limit fit the rows: a 600-byte filler exceeds
    // the head limit and a length of 1001 exceeds the body limit.
    EchoServer server(RequestLimits{512, 1000});
    const Received received = exchange(server.serverPorts().front(), request, answer.size(), true);
    QCOMPARE(received.bytes, answer);
    QVERIFY(received.closed);
}

void LoopbackHttpServerTest::bodyUpToTheLimitIsTaken()
{
    EchoServer server(RequestLimits{512, 1000});
    // 1000 bytes equals the body limit exactly and must be accepted, unlike the 1001 of the
    // refused row.
    const QByteArray body(1000, 'b');
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPorts().front());
    QVERIFY(socket.waitForConnected(5000));
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    // Sent in pieces, the head's end split between two, so the body arrives over several reads.
    for (const QByteArray &piece : {QByteArray("POST /a HTTP/1.1\r\nContent-"), QByteArray("Length: 1000\r\n\r"),
                                    "\n" + body.left(300)}) {
        socket.write(piece);
        socket.flush();
        QTest::qWait(10);
    }
    // The follow-up behind the body checks that the server stops reading the body at exactly 1000
    // bytes.
    socket.write(body.mid(300) + followUp);
    const QByteArray expected = text("POST /a " + body) + followUpAnswer;
    QVERIFY(QTest::qWaitFor([&] { return received.size() >= expected.size(); }, 5000));
    QCOMPARE(received, expected);
}

void LoopbackHttpServerTest::lateAnswerAfterTheClientLeftIsDropped()
{
    EchoServer server;
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.serverPorts().front());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /later HTTP/1.1\r\n\r\n");
        // Waiting for served makes sure serve has run and the 20 ms timer is pending before the
        // socket is destroyed at the end of this block.
        QVERIFY(QTest::qWaitFor([&] { return server.served == 1; }, 5000));
    }
    // The answer's moment passes with the connection gone: nothing is written, nothing breaks.
    QTest::qWait(60);
    QCOMPARE(server.connectionCount(), 1);
}

BREVARO_TEST_GUILESS_MAIN(LoopbackHttpServerTest)

} // namespace brevaro::server

#include "tst_loopbackhttpserver.moc"
