#include "api/ConnectionPool.h"

#include "async/Errors.h"
#include "model/MobileLoginTransaction.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace brevaro {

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

OriginSlot::OriginSlot(ConnectionPool &pool, QString origin) : m_pool(&pool), m_origin(std::move(origin))
{
    ++pool.m_inUse[m_origin];
}

OriginSlot::~OriginSlot()
{
    if (m_pool)
        m_pool->release(m_origin);
}

QCoro::Task<PooledConnection> ConnectionPool::take(QUrl url, bool fresh, std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancelledError();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        co_return PooledConnection{};
    const QString origin = MobileLoginTransaction::normalizedOrigin(url);
    QPointer<ConnectionPool> self(this);
    bool woken = false;
    while (m_inUse.value(origin) >= maxPerOrigin && !stop.stop_requested()) {
        OneShotEvent freed;
        m_waiting[origin].push_back(freed);
        std::stop_callback onStop(stop, [freed]() mutable { freed.set(); });
        co_await freed;
        if (!self)
            throw CancelledError();
        woken = true;
    }
    if (stop.stop_requested()) {
        // A place this waiter was woken for goes to the next one.
        if (woken)
            wakeWaiter(origin);
        throw CancelledError();
    }
    co_return lend(url, origin, fresh);
}

PooledConnection ConnectionPool::lend(const QUrl &url, const QString &origin, bool fresh)
{
    const QString scheme = url.scheme().toLower();
    PooledConnection connection;
    connection.origin = origin;
    connection.slot = std::make_unique<OriginSlot>(*this, origin);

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

    const bool secure = scheme == u"https";
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    auto *socket = secure ? static_cast<QAbstractSocket *>(new QSslSocket) : new QTcpSocket;
    connection.socket.reset(socket);
    // Requests go out whole and at once; Nagle's wait would only hold back a body's last piece.
    connect(socket, &QAbstractSocket::connected, socket,
            [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        if (m_tls)
            tls->setSslConfiguration(*m_tls);
        tls->connectToHostEncrypted(url.host(), port);
    } else {
        socket->connectToHost(url.host(), port);
    }
    return connection;
}

void ConnectionPool::giveBack(PooledConnection connection)
{
    if (!connection.socket || connection.socket->state() != QAbstractSocket::ConnectedState)
        return;
    std::vector<QAbstractSocket *> &idle = m_idle[connection.origin];
    if (int(idle.size()) >= maxPerOrigin)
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

void ConnectionPool::release(const QString &origin)
{
    if (--m_inUse[origin] <= 0)
        m_inUse.remove(origin);
    wakeWaiter(origin);
}

void ConnectionPool::wakeWaiter(const QString &origin)
{
    if (m_inUse.value(origin) >= maxPerOrigin)
        return;
    // The first waiter still waiting takes the place; one that stopped has already woken.
    auto waiting = m_waiting.find(origin);
    while (waiting != m_waiting.end() && !waiting->empty()) {
        OneShotEvent next = waiting->front();
        waiting->pop_front();
        if (!next.isSet()) {
            next.set();
            break;
        }
    }
    if (waiting != m_waiting.end() && waiting->empty())
        m_waiting.erase(waiting);
}

int ConnectionPool::inUseCount() const
{
    int count = 0;
    for (const int inUse : m_inUse)
        count += inUse;
    return count;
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
