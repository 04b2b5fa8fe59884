#include "demo-server/core/LoopbackHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace brevaro::server {

namespace {

void acknowledgeNow(qintptr descriptor)
{
    // The kernel leaves quick-ack mode again by itself; set anew after each arrival, it also sends
    // an acknowledgement that is being held back.
    const int on = 1;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Puts a gate in front of Qt's parser on every connection, and acknowledges received data at once:
// Qt's HTTP client writes a request body in pieces without TCP_NODELAY; on loopback the last piece
// then waits for the acknowledgement the receiving kernel delays by 40 ms, so every upload stalled
// that long before the server even saw its end.
class GatedListener : public QTcpServer
{
public:
    GatedListener(const RequestLimits &limits, int &connections, QObject *parent)
        : QTcpServer(parent)
        , m_limits(limits)
        , m_connections(connections)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Connected before the gate and the HTTP server's own handler, so it runs first.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { acknowledgeNow(socket->socketDescriptor()); });
        acknowledgeNow(descriptor);
        ++m_connections;
        auto *gate = new ConnectionGate(socket, m_limits);
        // Qt's server connects its reader while the connection is handed over.
        addPendingConnection(socket);
        gate->followReader();
    }

private:
    const RequestLimits &m_limits;
    int &m_connections;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

bool carriesBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

bool ServerAnswer::canAnswer() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void ServerAnswer::send(const ServerReply &reply) const
{
    write(reply, Length::whole, reply.body.size());
    if (m_framing.closeAfterAnswer)
        close();
}

void ServerAnswer::sendPart(const ServerReply &reply, qsizetype bodyBytes) const
{
    write(reply, Length::part, std::clamp<qsizetype>(bodyBytes, 0, reply.body.size()));
}

void ServerAnswer::sendUntilClose(const ServerReply &reply) const
{
    write(reply, Length::none, reply.body.size());
    close();
}

void ServerAnswer::sendRaw(const QByteArray &bytes) const
{
    if (canAnswer())
        m_socket->write(bytes);
}

void ServerAnswer::close() const
{
    if (!m_socket)
        return;
    if (auto *gate = ConnectionGate::of(m_socket))
        gate->setClosing();
    m_socket->disconnectFromHost();
}

void ServerAnswer::drop() const
{
    if (m_socket)
        m_socket->abort();
}

void ServerAnswer::write(const ServerReply &reply, Length length, qsizetype bodyBytes) const
{
    if (!canAnswer())
        return;
    QHttpServerResponder responder = LoopbackHttpServer::responderFor(*this);
    if (QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(reply.status)) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    } else {
        // Qt writes a status it has no name for without the space and reason that HTTP requires.
        m_socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n");
    }
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    if (length != Length::none && carriesBody(reply.status))
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    if (length == Length::none || m_framing.closeAfterAnswer)
        responder.writeHeader("Connection", "close");
    else if (m_framing.keepAliveAsked)
        responder.writeHeader("Connection", "keep-alive");
    // The responder ends the head with the first body write.
    const bool body = !m_head && carriesBody(reply.status);
    responder.writeBody(reply.body.constData(), body ? bodyBytes : 0);
    // Sent now, not when the socket next reports room: one turn of the event loop less per answer.
    m_socket->flush();
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

quint16 LoopbackHttpServer::listenOnLoopback(quint16 port)
{
    auto *listener = new GatedListener(m_limits, m_connections, this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        delete listener;
        return 0;
    }
    bind(listener);
    m_port = listener->serverPort();
    return m_port;
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl LoopbackHttpServer::url(const QString &pathAndQuery) const
{
    return baseUrl().resolved(QUrl(pathAndQuery.startsWith(u'/') ? pathAndQuery.mid(1) : pathAndQuery));
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGate *gate = ConnectionGate::of(socket);
    if (gate && gate->closing())
        return true;
    ServerAnswer answer;
    answer.m_socket = socket;
    answer.m_request = &request;
    answer.m_head = request.method() == QHttpServerRequest::Method::Head;
    if (const std::optional<RequestFraming> framing = gate ? gate->takeFraming() : std::nullopt)
        answer.m_framing = *framing;
    // The client sends nothing after a request that ends the connection; the rest is not answered.
    if (gate && answer.m_framing.closeAfterAnswer)
        gate->setClosing();

    ServerRequest seen;
    seen.method = answer.m_framing.method.isEmpty() ? methodName(request.method()) : answer.m_framing.method;
    seen.path = request.url().path(QUrl::FullyEncoded);
    seen.query = request.url().query(QUrl::FullyEncoded);
    seen.headers = request.headers();
    seen.body = request.body();
    serve(seen, answer);
    if (gate)
        gate->handedOn();
    return true;
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // handleRequest() takes every request.
}

QHttpServerResponder LoopbackHttpServer::responderFor(const ServerAnswer &answer)
{
    return makeResponder(*answer.m_request, answer.m_socket);
}

} // namespace brevaro::server
