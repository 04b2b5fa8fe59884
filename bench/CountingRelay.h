#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>

namespace brevaro::bench {

// Passes every connection through to the server and counts the request lines the app sends.
class CountingRelay : public QObject
{
public:
    explicit CountingRelay(quint16 serverPort)
        : m_serverPort(serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *app = m_listener.nextPendingConnection())
                relay(app);
        });
    }

    quint16 port() const { return m_listener.serverPort(); }
    long requests() const { return m_requests; }
    const std::map<QByteArray, long> &byPath() const { return m_byPath; }
    void reset()
    {
        m_requests = 0;
        m_byPath.clear();
    }
    // Called with the path of each request line as it passes.
    std::function<void(const QByteArray &path)> onRequest;

private:
    void relay(QTcpSocket *app)
    {
        auto *server = new QTcpSocket(app);
        auto *pending = new QByteArray;
        connect(app, &QObject::destroyed, [pending] { delete pending; });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        const auto toServer = [this, app, server, pending] {
            const QByteArray data = app->readAll();
            count(*pending, data);
            server->write(data);
        };
        connect(server, &QTcpSocket::connected, app, toServer);
        connect(app, &QTcpSocket::readyRead, app, [server, toServer] {
            if (server->state() == QAbstractSocket::ConnectedState)
                toServer();
        });
        connect(server, &QTcpSocket::readyRead, app, [app, server] { app->write(server->readAll()); });
        connect(app, &QTcpSocket::disconnected, app, [app, server] {
            server->disconnectFromHost();
            app->deleteLater();
        });
        connect(server, &QTcpSocket::disconnected, app, [app] { app->disconnectFromHost(); });
    }

    // A request line ends in " HTTP/1.1" (bodies are JSON: no bare line breaks); a body without
    // line breaks runs into the next request line, whose path is still the word before the version.
    void count(QByteArray &pending, const QByteArray &data)
    {
        pending += data;
        qsizetype from = 0;
        for (qsizetype end = pending.indexOf("\r\n"); end >= 0; end = pending.indexOf("\r\n", from)) {
            const QByteArrayView line(pending.constData() + from, end - from);
            if (line.endsWith(" HTTP/1.1") || line.endsWith(" HTTP/1.0")) {
                const QByteArrayView target = line.first(line.size() - 9);
                QByteArray path = target.sliced(target.lastIndexOf(' ') + 1).toByteArray();
                path.truncate(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                ++m_requests;
                ++m_byPath[path];
                if (onRequest)
                    onRequest(path);
            }
            from = end + 2;
        }
        pending.remove(0, from);
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
    long m_requests = 0;
    std::map<QByteArray, long> m_byPath;
};

} // namespace brevaro::bench
