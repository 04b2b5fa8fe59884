#pragma once

#include "demo-server/core/ConnectionGate.h"
#include "demo-server/core/ServerMessages.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QUrl>

class QTcpSocket;

namespace brevaro::server {

// How one request is answered, now or later; copies answer the same request. Every way of answering
// checks that the connection is still there. Answers go out through Qt's responder, which writes
// the head as given; the framing rules are kept here.
class ServerAnswer
{
public:
    // The client is still connected.
    bool canAnswer() const;
    // The whole answer: Content-Length from the body (none with 1xx, 204 and 304), no body to HEAD,
    // and "Connection: close" with the connection closed after it when the request asked for that.
    void send(const ServerReply &reply) const;
    // The head announcing the whole body, and only the first `bodyBytes` of it; the connection is
    // left as it is (close() it, or let it stall).
    void sendPart(const ServerReply &reply, qsizetype bodyBytes) const;
    // The head without a length, the body, and the close that ends it.
    void sendUntilClose(const ServerReply &reply) const;
    // Exactly these bytes, for framings a test needs as they are.
    void sendRaw(const QByteArray &bytes) const;
    // Closes after what is written; drop() resets at once, unanswered.
    void close() const;
    void drop() const;

    QTcpSocket *socket() const { return m_socket; }

private:
    friend class LoopbackHttpServer;
    enum class Length { whole, part, none };
    void write(const ServerReply &reply, Length length, qsizetype bodyBytes) const;

    QPointer<QTcpSocket> m_socket;
    // Lives as long as the socket (Qt keeps one per connection).
    const QHttpServerRequest *m_request = nullptr;
    bool m_head = false;
    RequestFraming m_framing;
};

// The HTTP core of the demo server and of the tests' fake server: listens on 127.0.0.1 through a
// listener that acknowledges at once, keeps each connection's framing rules and request limits,
// and hands each request to serve() with the means to answer it.
class LoopbackHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit LoopbackHttpServer(QObject *parent = nullptr);

    // Port 0 lets the system pick one. Returns the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port = 0);
    // "http://127.0.0.1:<port>/"
    QUrl baseUrl() const;
    QUrl url(const QString &pathAndQuery) const;
    // Connections clients have opened so far.
    int connectionCount() const { return m_connections; }

    // For connections opened from now on.
    void setLimits(RequestLimits limits) { m_limits = limits; }

protected:
    virtual void serve(const ServerRequest &request, const ServerAnswer &answer) = 0;

private:
    friend class ServerAnswer;
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) final;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) final;
    static QHttpServerResponder responderFor(const ServerAnswer &answer);

    RequestLimits m_limits;
    quint16 m_port = 0;
    int m_connections = 0;
};

} // namespace brevaro::server
