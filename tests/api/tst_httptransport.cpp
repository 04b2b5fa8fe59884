// The client's own HTTP/1.1 connections: how answers are framed, when a connection carries the next
// request, the one resend after a kept connection was found closed, and bodies far larger than one
// socket write.

#include "Started.h"

#include "api/APIClient.h"
#include "api/ConnectionPool.h"
#include "api/NetworkError.h"
#include "async/Errors.h"
#include "support/FakeServer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace brevaro;
using brevaro::test::FakeAnswer;
using brevaro::test::FakeServer;
using brevaro::test::Started;

Q_DECLARE_METATYPE(FakeAnswer)

class HttpTransport : public QObject
{
    Q_OBJECT

    FakeServer m_server;

    APIClient client(ConnectionPool &connections) const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        c.connections = &connections;
        return c;
    }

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
    void aKeptConnectionFoundClosedIsTriedOnceMore();
    void atMostSixConnectionsPerServer();
    void largeBodiesTravelWhole();
    void headersThatCouldEndTheirLineAreLeftOut();
    void aSecureConnectionThatFailsIsNamedSo();
    void secureConnectionsCarryRequestsAndAreKept();
};

void HttpTransport::framings_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("connectionKept");

    QTest::newRow("length") << FakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}") << 200
                            << QByteArray(R"({"a":1})") << true;
    QTest::newRow("chunked, with an extension and a trailer")
        << FakeAnswer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3;name=x\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nX-Trailer: t\r\n\r\n")
        << 200 << QByteArray(R"({"a":1})") << true;
    QTest::newRow("an interim answer first")
        << FakeAnswer::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}") << 201
        << QByteArray("{}") << true;
    QTest::newRow("no content") << FakeAnswer::raw("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray() << true;
    QTest::newRow("the server asks to close")
        << FakeAnswer::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}") << 200
        << QByteArray("{}") << false;
    QTest::newRow("HTTP/1.0 without keep-alive") << FakeAnswer::raw("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}")
                                                 << 200 << QByteArray("{}") << false;
    QTest::newRow("until the server closes") << FakeAnswer::json(200, R"({"b":2})").withoutLength() << 200
                                             << QByteArray(R"({"b":2})") << false;
}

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
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("duringAnswer");

    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false;
    QTest::newRow("status without digits") << QByteArray("HTTP/1.1 OK\r\n\r\n") << false;
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << true;
    QTest::newRow("unknown transfer coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx")
                                             << true;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n") << true;
    QTest::newRow("head without end") << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(70 * 1024, 'x') << false;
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
        QCOMPARE(error.code(), QNetworkReply::ProtocolFailure);
        QCOMPARE(error.brokeOffDuringAnswer(), duringAnswer);
        QVERIFY(!error.isTransient());
    }
    QCOMPARE(connections.idleCount(), 0);
}

void HttpTransport::aKeptConnectionFoundClosedIsTriedOnceMore()
{
    ConnectionPool connections;
    const APIClient c = client(connections);
    m_server.on("POST", "/first", FakeAnswer::json(200, "{}"));
    m_server.on("POST", "/second", QList<FakeAnswer>{FakeAnswer::dropped(), FakeAnswer::json(200, R"({"n":2})")});
    const int before = m_server.connectionCount();

    APIRequest first = c.makeRequest(QStringLiteral("first"));
    first.setJSONBody("POST", "{}");
    QCOMPARE(sendAndWait(c, first).status, 200);
    APIRequest second = c.makeRequest(QStringLiteral("second"));
    second.setJSONBody("POST", R"({"x":1})");
    const APIResponse response = sendAndWait(c, second);
    QCOMPARE(response.body, QByteArray(R"({"n":2})"));
    QCOMPARE(m_server.requestsTo("POST", "/second").size(), 2);
    QCOMPARE(m_server.connectionCount() - before, 2);

    // On a connection of its own, a dropped write is not sent again: its outcome stays unknown.
    m_server.on("POST", "/dropped", FakeAnswer::dropped());
    ConnectionPool fresh;
    const APIClient d = client(fresh);
    APIRequest dropped = d.makeRequest(QStringLiteral("dropped"));
    dropped.setJSONBody("POST", "{}");
    QVERIFY_THROWS_EXCEPTION(NetworkError, sendAndWait(d, dropped));
    QCOMPARE(m_server.requestsTo("POST", "/dropped").size(), 1);
}

void HttpTransport::atMostSixConnectionsPerServer()
{
    using namespace std::chrono_literals;
    m_server.on("GET", "/slow", FakeAnswer::json(200, "{}").after(100ms));
    ConnectionPool connections;
    const APIClient c = client(connections);
    const int before = m_server.connectionCount();

    std::vector<Started<APIResponse>> sending;
    for (int i = 0; i < 8; ++i)
        sending.emplace_back(c.send(c.makeRequest(QStringLiteral("slow")), 1));
    // One more, stopped while it waits for a place: its place goes on to the next.
    std::stop_source stopper;
    APIClient stoppable = c;
    stoppable.stopToken = stopper.get_token();
    Started<APIResponse> stopped(stoppable.send(stoppable.makeRequest(QStringLiteral("slow")), 1));
    QCOMPARE(connections.inUseCount(), ConnectionPool::maxPerOrigin);
    stopper.request_stop();
    QVERIFY(stopped.waitDone());
    QVERIFY(isCancellation(stopped.error()));

    for (const auto &request : sending) {
        QVERIFY(request.waitDone());
        QCOMPARE(request.value().status, 200);
    }
    QCOMPARE(m_server.connectionCount() - before, ConnectionPool::maxPerOrigin);
    QCOMPARE(connections.inUseCount(), 0);
    QCOMPARE(connections.idleCount(), ConnectionPool::maxPerOrigin);
}

void HttpTransport::largeBodiesTravelWhole()
{
    QByteArray upload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : upload)
        byte = char('a' + generator.bounded(26));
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
    QVERIFY(seen.first().body == upload);
    QCOMPARE(connections.idleCount(), 1);
}

void HttpTransport::headersThatCouldEndTheirLineAreLeftOut()
{
    m_server.on("GET", "/headers", FakeAnswer::json(200, "{}"));
    ConnectionPool connections;
    APIClient c = client(connections);
    c.deviceID = QStringLiteral("device\r\nX-Injected: 1");
    c.deviceName = QStringLiteral("Telefon");
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("headers"))).status, 200);
    const auto seen = m_server.requestsTo("GET", "/headers");
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen.first().hasHeader("X-Injected"));
    QVERIFY(!seen.first().hasHeader("X-Brevaro-Device-ID"));
    QCOMPARE(seen.first().header("X-Brevaro-Device-Name"), QByteArray("Telefon"));
}

void HttpTransport::aSecureConnectionThatFailsIsNamedSo()
{
    // A server that speaks plain HTTP to the handshake.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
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
        QCOMPARE(error.code(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(error.description(), QStringLiteral("Die sichere Verbindung zum Server ist fehlgeschlagen."));
    }
}

void HttpTransport::secureConnectionsCarryRequestsAndAreKept()
{
    // A throwaway certificate for 127.0.0.1, made for this test alone.
    QFile certificateFile(QFINDTESTDATA("data/tls-test.crt"));
    QFile keyFile(QFINDTESTDATA("data/tls-test.key"));
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    QVERIFY(!certificate.isNull() && !key.isNull());

    QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
    serverSide.setLocalCertificate(certificate);
    serverSide.setPrivateKey(key);
    QSslServer server;
    server.setSslConfiguration(serverSide);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Answers each request with the size of its body, once head and body are in.
    int connections = 0;
    connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QIODevice::readyRead, socket, [socket, received] {
                *received += socket->readAll();
                const qsizetype headEnd = received->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const qsizetype lengthAt = received->indexOf("Content-Length: ");
                const qint64 length = lengthAt < 0 || lengthAt > headEnd
                                          ? 0
                                          : received->mid(lengthAt + 16, headEnd - lengthAt - 16).split('\r').first().toLongLong();
                if (received->size() < headEnd + 4 + length)
                    return;
                const QByteArray body = "{\"bytes\":" + QByteArray::number(length) + "}";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                received->clear();
            });
        }
    });

    ConnectionPool pool;
    QSslConfiguration clientSide = QSslConfiguration::defaultConfiguration();
    clientSide.setCaCertificates({certificate});
    pool.setTlsConfiguration(clientSide);
    APIClient c = client(pool);
    c.baseURL = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));

    APIRequest large = c.makeRequest(QStringLiteral("upload"));
    large.setJSONBody("POST", QByteArray(2 * 1024 * 1024, 'x'));
    QCOMPARE(sendAndWait(c, large).body, QByteArray(R"({"bytes":2097152})"));
    QCOMPARE(sendAndWait(c, c.makeRequest(QStringLiteral("read"))).body, QByteArray(R"({"bytes":0})"));
    QCOMPARE(connections, 1);
    QCOMPARE(pool.idleCount(), 1);
}

QTEST_GUILESS_MAIN(HttpTransport)
#include "tst_httptransport.moc"
