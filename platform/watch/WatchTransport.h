#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace brevaro {

// How a watch session reaches the other program: whole frames in, whole frames out. Lives on the
// session's thread.
class WatchTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Begins listening or connecting; reconnects by itself after a loss.
    virtual void start() = 0;
    virtual bool isConnected() const = 0;
    virtual void send(const QByteArray &frame) = 0;
    // Bytes handed over but not yet taken by the other side.
    virtual qint64 pendingBytes() const = 0;
    // Ends the current connection (the other side broke the protocol); reconnecting goes on.
    virtual void closeConnection() = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void frameReceived(const QByteArray &frame);
    void drained();
};

// The local-socket transport. The phone listens, the watch connects and retries until it gets
// through; either may start first or restart. Only a process of this user is accepted, and a
// frame above the cap ends the connection.
class LocalSocketTransport final : public WatchTransport
{
    Q_OBJECT

public:
    enum class Role { listen, connect };
    static constexpr qsizetype maxFrameBytes = 4 * 1024 * 1024;

    // The socket in this user's runtime folder.
    static QString defaultServerName();

    LocalSocketTransport(Role role, QString serverName, QObject *parent = nullptr);
    ~LocalSocketTransport() override;

    void start() override;
    bool isConnected() const override;
    void send(const QByteArray &frame) override;
    qint64 pendingBytes() const override;
    void closeConnection() override { drop(); }

private:
    void listenNow();
    void connectNow();
    void adopt(QLocalSocket *socket);
    void readFrames();
    void drop();

    Role m_role;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr;
    qsizetype m_expected = -1;
};

// Two transports joined in memory, for tests: a frame sent by one arrives at the other through
// its thread's event loop. setConnected(false) separates them (the peer is unreachable).
class InProcessTransport final : public WatchTransport
{
    Q_OBJECT

public:
    struct Link;
    static std::pair<std::shared_ptr<Link>, std::shared_ptr<Link>> makePair();

    explicit InProcessTransport(std::shared_ptr<Link> link, QObject *parent = nullptr);
    ~InProcessTransport() override;
    void start() override;
    bool isConnected() const override;
    void send(const QByteArray &frame) override;
    qint64 pendingBytes() const override { return 0; }
    // Separates the two ends, as setConnected(false) does.
    void closeConnection() override { setConnected(m_link, false); }
    static void setConnected(const std::shared_ptr<Link> &link, bool connected);

private:
    std::shared_ptr<Link> m_link;
};

} // namespace brevaro
