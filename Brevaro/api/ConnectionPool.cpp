#include "api/ConnectionPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace brevaro {

namespace {

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

} // namespace

void DeleteLater::operator()(QObject *object) const
{
    object->deleteLater();
}

void flushConnection(QAbstractSocket &socket)
{
    if (auto *secure = qobject_cast<QSslSocket *>(&socket))
        secure->flush();
    else
        socket.flush();
}

void abortConnection(QAbstractSocket &socket)
{
    if (auto *secure = qobject_cast<QSslSocket *>(&socket))
        secure->abort();
    else
        socket.abort();
}

ConnectionPool &ConnectionPool::ofThread()
{
    thread_local QPointer<ConnectionPool> pool;
    if (!pool) {
        pool = new ConnectionPool;
        QThread *thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            // Closed while the application object is still whole.
            qAddPostRoutine([] { delete pool.data(); });
        else
            QObject::connect(thread, &QThread::finished, pool, &QObject::deleteLater);
    }
    return *pool;
}

PooledConnection ConnectionPool::take(const QUrl &url, bool fresh)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    PooledConnection connection;
    connection.origin = originOf(url);

    auto idle = m_idle.find(connection.origin);
    while (!fresh && idle != m_idle.end() && !idle->empty()) {
        QAbstractSocket *socket = idle->back();
        idle->pop_back();
        disconnect(socket, nullptr, this, nullptr);
        socket->setParent(nullptr);
        connection.socket.reset(socket);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
            connection.reused = true;
            return connection;
        }
    }

    const quint16 port = quint16(url.port(scheme == u"https" ? 443 : 80));
    // Requests go out whole and at once; Nagle's wait would only hold back a body's last piece.
    QAbstractSocket *socket = nullptr;
    if (scheme == u"https") {
        auto *secure = new QSslSocket;
        if (m_tls)
            secure->setSslConfiguration(*m_tls);
        connect(secure, &QAbstractSocket::connected, secure,
                [secure] { secure->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        secure->connectToHostEncrypted(url.host(), port);
        socket = secure;
    } else {
        socket = new QTcpSocket;
        connect(socket, &QAbstractSocket::connected, socket,
                [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        socket->connectToHost(url.host(), port);
    }
    connection.socket.reset(socket);
    return connection;
}

void ConnectionPool::giveBack(PooledConnection connection)
{
    if (!connection.socket || connection.socket->state() != QAbstractSocket::ConnectedState)
        return;
    std::vector<QAbstractSocket *> &idle = m_idle[connection.origin];
    if (int(idle.size()) >= maxIdlePerOrigin)
        return;
    QAbstractSocket *socket = connection.socket.release();
    socket->setParent(this);
    idle.push_back(socket);
    // Between requests the server has nothing to say: anything it sends, or its close, ends the
    // connection.
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { drop(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { drop(socket); });
}

int ConnectionPool::idleCount() const
{
    int count = 0;
    for (const auto &sockets : m_idle)
        count += int(sockets.size());
    return count;
}

void ConnectionPool::drop(QAbstractSocket *socket)
{
    for (auto &sockets : m_idle) {
        const auto found = std::find(sockets.begin(), sockets.end(), socket);
        if (found == sockets.end())
            continue;
        sockets.erase(found);
        disconnect(socket, nullptr, this, nullptr);
        abortConnection(*socket);
        socket->deleteLater();
        return;
    }
}

} // namespace brevaro
