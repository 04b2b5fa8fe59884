#include "api/ConnectionPool.h"

#include "async/Errors.h"
#include "model/MobileLoginTransaction.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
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

QNetworkProxy proxyFor(const QUrl &url)
{
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability))
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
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

QCoro::Task<PooledConnection> ConnectionPool::take(QUrl url, Reuse reuse, std::stop_token stop)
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
    co_return lend(url, origin, reuse);
}

PooledConnection ConnectionPool::lend(const QUrl &url, const QString &origin, Reuse reuse)
{
    const QString scheme = url.scheme().toLower();
    PooledConnection connection;
    connection.origin = origin;
    connection.slot = std::make_unique<OriginSlot>(*this, origin);

    auto idle = m_idle.find(connection.origin);
    const auto now = std::chrono::steady_clock::now();
    // The most recently kept first: it is the least likely to have been closed by the server.
    while (reuse != Reuse::never && idle != m_idle.end() && !idle->empty()) {
        const IdleConnection kept = idle->back();
        if (reuse == Reuse::recentlyIdle && now - kept.since >= m_recentIdle)
            break;
        idle->pop_back();
        disconnect(kept.socket, nullptr, this, nullptr);
        kept.socket->setParent(nullptr);
        connection.socket.reset(kept.socket);
        if (kept.socket->state() == QAbstractSocket::ConnectedState && kept.socket->bytesAvailable() == 0) {
            connection.reused = true;
            return connection;
        }
    }

    const bool secure = scheme == u"https";
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    auto *socket = secure ? static_cast<QAbstractSocket *>(new QSslSocket) : new QTcpSocket;
    connection.socket.reset(socket);
    // Looked up per connection: the proxy may differ by scheme and host, and a plain socket's
    // default would consult http_proxy alone.
    socket->setProxy(proxyFor(url));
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
    std::vector<IdleConnection> &idle = m_idle[connection.origin];
    if (int(idle.size()) >= maxPerOrigin)
        return;
    QAbstractSocket *socket = connection.socket.release();
    socket->setParent(this);
    idle.push_back({socket, std::chrono::steady_clock::now()});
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
        const auto found = std::find_if(sockets.begin(), sockets.end(),
                                        [socket](const IdleConnection &kept) { return kept.socket == socket; });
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
