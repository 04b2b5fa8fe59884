#include "support/ConnectProxy.h"

#include <QTcpSocket>

#include <memory>

namespace brevaro::test {

namespace {

// The two ends of one tunnel pass everything on; either closing closes the other.
void relay(QTcpSocket *from, QTcpSocket *to)
{
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
}

} // namespace

ConnectProxy::ConnectProxy(quint16 targetPort, QObject *parent) : QObject(parent), m_targetPort(targetPort)
{
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("the proxy cannot listen");
    connect(&m_server, &QTcpServer::newConnection, this, &ConnectProxy::accept);
}

QUrl ConnectProxy::url(const QByteArray &user, const QByteArray &password) const
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    if (!user.isEmpty()) {
        url.setUserName(QString::fromUtf8(user));
        url.setPassword(QString::fromUtf8(password));
    }
    return url;
}

void ConnectProxy::requireCredentials(const QByteArray &user, const QByteArray &password)
{
    m_credentials = "Basic " + (user + ':' + password).toBase64();
}

void ConnectProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            disconnect(client, &QTcpSocket::readyRead, this, nullptr);
            const QList<QByteArray> lines = head->first(end).split('\n');
            const QList<QByteArray> request = lines.first().trimmed().split(' ');
            QByteArray authorization;
            for (const QByteArray &line : lines) {
                if (line.toLower().startsWith("proxy-authorization:"))
                    authorization = line.mid(line.indexOf(':') + 1).trimmed();
            }
            if (request.size() != 3 || request[0] != "CONNECT") {
                client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            if (m_credentials && authorization != *m_credentials) {
                ++m_refused;
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            m_tunnels.append(request[1]);
            const QByteArray early = head->mid(end + 4);
            auto *upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!early.isEmpty())
                    upstream->write(early);
                relay(client, upstream);
                relay(upstream, client);
                if (client->bytesAvailable() > 0)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        });
    }
}

} // namespace brevaro::test
