#pragma once

#include "async/OneShotEvent.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QAbstractSocket;
class QNetworkProxy;
class QUrl;

// The connections the client keeps open to the server between requests.
namespace brevaro {

struct DeleteLater
{
    void operator()(QObject *object) const;
};

using SocketHandle = std::unique_ptr<QAbstractSocket, DeleteLater>;

// QSslSocket hides these members of QAbstractSocket instead of overriding them: called through the
// base class they would miss the encrypted connection underneath.
void flushConnection(QAbstractSocket &socket);
void abortConnection(QAbstractSocket &socket);

class ConnectionPool;

// One of an origin's places for a connection in use; freed when it goes.
class OriginSlot
{
public:
    OriginSlot(ConnectionPool &pool, QString origin);
    OriginSlot(const OriginSlot &) = delete;
    OriginSlot &operator=(const OriginSlot &) = delete;
    ~OriginSlot();

private:
    QPointer<ConnectionPool> m_pool;
    QString m_origin;
};

// A connection lent out for one request at a time.
struct PooledConnection
{
    SocketHandle socket;
    QString origin;
    // It carried an earlier request: the server may have closed it meanwhile.
    bool reused = false;
    std::unique_ptr<OriginSlot> slot;
};

// The proxy a connection to the URL goes through, looked up for this URL as Qt's network manager
// does (system configuration: https_proxy, HTTPS_PROXY, http_proxy, no_proxy, the desktop's
// settings); NoProxy when none applies or the one named cannot tunnel.
QNetworkProxy proxyFor(const QUrl &url);

// Which idle connection a request may take.
enum class Reuse {
    anyIdle,      // reads: a kept connection found closed costs one resend on a new connection
    recentlyIdle, // writes, never resent: only a connection idle so briefly that no server has closed it yet
    never,        // a new connection
};

// Connections by origin (scheme, host, port): at most a few in use at once per origin, further
// requests wait for one to be given back or closed, as browsers do. An idle connection that the
// server closes, or that receives anything, is dropped.
class ConnectionPool : public QObject
{
public:
    static constexpr int maxPerOrigin = 6;
    // Servers keep an idle connection open for 5 s (Apache, Node) to 75 s (nginx); one idle for
    // less than this is as good as new for a write. Back-to-back writes (an upload run) still
    // share one connection.
    static constexpr std::chrono::milliseconds defaultRecentIdle{2000};

    // The calling thread's own pool.
    static ConnectionPool &ofThread();

    // An idle connection to the URL's origin that `reuse` allows, or a new one that is still being
    // opened (through the URL's proxy): written requests wait in it until it is. Waits while the origin has
    // maxPerOrigin connections in use; a stop, or the pool's end, ends the wait with
    // CancelledError. Null for schemes other than http and https.
    QCoro::Task<PooledConnection> take(QUrl url, Reuse reuse, std::stop_token stop);
    // Keeps a connection whose last exchange left it ready for the next.
    void giveBack(PooledConnection connection);

    int idleCount() const;
    int inUseCount() const;

    // For secure connections opened from now on, instead of the system's (tests trust a
    // certificate of their own).
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_tls = configuration; }
    // How long a connection may have idled for a write to take it.
    void setRecentIdle(std::chrono::milliseconds idle) { m_recentIdle = idle; }

private:
    friend class OriginSlot;

    struct IdleConnection
    {
        QAbstractSocket *socket; // a child of the pool
        std::chrono::steady_clock::time_point since;
    };

    PooledConnection lend(const QUrl &url, const QString &origin, Reuse reuse);
    void release(const QString &origin);
    void wakeWaiter(const QString &origin);
    void drop(QAbstractSocket *socket);

    QHash<QString, std::vector<IdleConnection>> m_idle;
    QHash<QString, int> m_inUse;
    QHash<QString, std::deque<OneShotEvent>> m_waiting;
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_recentIdle = defaultRecentIdle;
};

} // namespace brevaro
