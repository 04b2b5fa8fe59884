#pragma once

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAbstractSocket;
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

// A connection lent out for one request at a time.
struct PooledConnection
{
    SocketHandle socket;
    QString origin;
    // It carried an earlier request: the server may have closed it meanwhile.
    bool reused = false;
};

// Idle connections by origin (scheme, host, port). An idle connection that the server closes, or
// that receives anything, is dropped; at most a few per origin are kept.
class ConnectionPool : public QObject
{
public:
    static constexpr int maxIdlePerOrigin = 6;

    // The calling thread's own pool.
    static ConnectionPool &ofThread();

    // An idle connection to the URL's origin, or (`fresh`, or none idle) a new one that is still
    // being opened: written requests wait in it until it is. Null for schemes other than http and
    // https.
    PooledConnection take(const QUrl &url, bool fresh = false);
    // Keeps a connection whose last exchange left it ready for the next.
    void giveBack(PooledConnection connection);

    int idleCount() const;

    // For secure connections opened from now on, instead of the system's (tests trust a
    // certificate of their own).
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_tls = configuration; }

private:
    void drop(QAbstractSocket *socket);

    QHash<QString, std::vector<QAbstractSocket *>> m_idle; // children of the pool
    std::optional<QSslConfiguration> m_tls;
};

} // namespace brevaro
