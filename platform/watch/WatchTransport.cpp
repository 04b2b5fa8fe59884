/*
 * Implements the two transports: a local socket that carries length-prefixed frames and keeps one
 * peer at a time, and an in-memory pair for tests. For the socket, start() leads to listenNow() or
 * connectNow(), and both end in adopt(). adopt() installs the socket, emits connected and starts
 * readFrames(). drop() tears the connection down and, on the connecting side only, schedules
 * another attempt. The in-memory pair shares one mutex-guarded record holding both ends and a
 * connected flag. Every in-memory signal is posted queued, so it reaches each end later through
 * its own event loop and never inside the caller's call.
 */
#include "platform/watch/WatchTransport.h"

#include "platform/LinkMessage.h"
#include "platform/PeerCredentials.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QMutex>
#include <QStandardPaths>
#include <QTimer>

namespace brevaro {

namespace {
// Delay before the connecting side tries again; the listening side waits five times this (1000 ms)
// before it retries listen().
constexpr auto retryInterval = std::chrono::milliseconds(200);
} // namespace

// ---- local socket ---------------------------------------------------------------------------------

QString LocalSocketTransport::defaultServerName()
{
    // A full path in the runtime folder rather than a bare name, so both ends agree on one socket
    // file.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("brevaro-watchlink"));
}

LocalSocketTransport::LocalSocketTransport(Role role, QString serverName, QObject *parent)
    : WatchTransport(parent)
    , m_role(role)
    , m_serverName(std::move(serverName))
{
}

// The socket is cut from this object before abort(), so its disconnected handler cannot run
// drop(), which would emit a signal and schedule a retry on an object being destroyed.
LocalSocketTransport::~LocalSocketTransport()
{
    // Nothing is reported from a transport on its way out.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void LocalSocketTransport::start()
{
    if (m_role == Role::listen)
        listenNow();
    else
        connectNow();
}

void LocalSocketTransport::listenNow()
{
    if (!m_server) {
        // UserAccessOption limits the socket file to its owner; isSameUserPeer in the handler
        // checks each accepted peer as well.
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            // Loops because one newConnection signal may stand for several waiting connections,
            // and each must be taken or rejected.
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                // One watch at a time: a second program (or a probe) is turned away; a restarted
                // watch gets through once the kernel has closed its earlier run's connection.
                if (isConnected() || !isSameUserPeer(socket->socketDescriptor())) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                adopt(socket);
            }
        });
    }
    // The retry timer comes back here. Because m_server is created only once, its handler is
    // connected only once.
    if (m_server->isListening())
        return;
    // A socket file left by a crashed run is replaced; a live phone end keeps its own.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    const bool taken = probe.waitForConnected(200);
    probe.abort();
    if (!taken)
        QLocalServer::removeServer(m_serverName);
    // A name still answered by a live server, or a failed listen(), is retried after 5 × 200 ms.
    if (taken || !m_server->listen(m_serverName))
        QTimer::singleShot(retryInterval * 5, this, &LocalSocketTransport::listenNow);
}

void LocalSocketTransport::connectNow()
{
    // m_socket is set only in adopt(), so this returns while a connection is held and a stray
    // retry cannot open a second one.
    if (m_socket)
        return;
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        if (!isSameUserPeer(socket->socketDescriptor())) {
            // Another user's program holds the name: tried again until ours does.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(retryInterval, this, &LocalSocketTransport::connectNow);
            return;
        }
        adopt(socket);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        // Errors on the adopted socket are left to its disconnected handler and drop(). Only a
        // socket still trying to connect is thrown away and retried after 200 ms.
        if (socket == m_socket)
            return;
        socket->deleteLater();
        QTimer::singleShot(retryInterval, this, &LocalSocketTransport::connectNow);
    });
    socket->connectToServer(m_serverName);
}

void LocalSocketTransport::adopt(QLocalSocket *socket)
{
    // The old socket is cut from this before abort() so its disconnected handler does not also
    // call drop(); disconnected is emitted once for it here.
    if (m_socket) {
        QLocalSocket *old = m_socket;
        m_socket = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
        Q_EMIT disconnected();
    }
    m_socket = socket;
    // A new socket starts at a header; a half-read length left over from the old socket would
    // misframe its bytes.
    m_expected = -1;
    // A socket from nextPendingConnection() belongs to the server, so it is reparented to tie its
    // lifetime to the transport.
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &LocalSocketTransport::readFrames);
    connect(socket, &QLocalSocket::bytesWritten, this, [this] {
        // drained fires once less than one maximal frame is still queued, which tells the sender
        // it may hand over more.
        if (m_socket && m_socket->bytesToWrite() < maxFrameBytes)
            Q_EMIT drained();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // A socket already replaced or dropped may still signal; only the current one's loss
        // counts.
        if (socket == m_socket)
            drop();
    });
    Q_EMIT connected();
    // Reads anything that arrived before readyRead was connected.
    readFrames();
}

void LocalSocketTransport::drop()
{
    QLocalSocket *socket = m_socket;
    m_socket = nullptr;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    Q_EMIT disconnected();
    // Only the connecting side retries; the listening side's server keeps listening and takes the
    // next connection.
    if (m_role == Role::connect)
        QTimer::singleShot(retryInterval, this, &LocalSocketTransport::connectNow);
}

void LocalSocketTransport::readFrames()
{
    // A frameReceived handler may call closeConnection(), which clears m_socket and ends the loop.
    while (m_socket) {
        // m_expected carries state across calls: -1 means a header is awaited, and otherwise it
        // holds the announced length. For example, a header announcing 10 with 6 bytes buffered
        // returns here, and the next readyRead resumes at the payload without rereading the
        // header.
        if (m_expected < 0) {
            if (m_socket->bytesAvailable() < links::headerBytes)
                return;
            const auto length = links::announcedLength(m_socket->read(links::headerBytes), maxFrameBytes);
            if (!length) {
                // Too large or empty: the other end does not speak this protocol.
                drop();
                return;
            }
            m_expected = *length;
        }
        if (m_socket->bytesAvailable() < m_expected)
            return;
        const QByteArray frame = m_socket->read(m_expected);
        m_expected = -1;
        Q_EMIT frameReceived(frame);
    }
}

bool LocalSocketTransport::isConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void LocalSocketTransport::send(const QByteArray &frame)
{
    // Empty or over-cap frames are never written, because readFrames on the other end drops the
    // connection for such a length.
    if (!isConnected() || frame.isEmpty() || frame.size() > maxFrameBytes)
        return;
    m_socket->write(links::framePayload(frame));
}

qint64 LocalSocketTransport::pendingBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

// ---- in process -----------------------------------------------------------------------------------

namespace {
// One record per pair. connected starts true, so two ends are joined as soon as both have called
// start().
struct Shared
{
    QMutex mutex;
    bool connected = true;
    InProcessTransport *ends[2] = {nullptr, nullptr};
};
} // namespace

// side is 0 or 1; the peer is always found at ends[1 - side].
struct InProcessTransport::Link
{
    std::shared_ptr<Shared> shared;
    int side = 0;
};

std::pair<std::shared_ptr<InProcessTransport::Link>, std::shared_ptr<InProcessTransport::Link>>
InProcessTransport::makePair()
{
    auto shared = std::make_shared<Shared>();
    return {std::make_shared<Link>(Link{shared, 0}), std::make_shared<Link>(Link{shared, 1})};
}

InProcessTransport::InProcessTransport(std::shared_ptr<Link> link, QObject *parent)
    : WatchTransport(parent)
    , m_link(std::move(link))
{
}

InProcessTransport::~InProcessTransport()
{
    Shared &shared = *m_link->shared;
    QMutexLocker lock(&shared.mutex);
    shared.ends[m_link->side] = nullptr;
    // The peer hears of the loss only while the two ends were joined; its slot is already cleared,
    // so its sends now find no peer.
    if (InProcessTransport *peer = shared.ends[1 - m_link->side]; peer && shared.connected)
        QMetaObject::invokeMethod(peer, [peer] { Q_EMIT peer->disconnected(); }, Qt::QueuedConnection);
}

void InProcessTransport::start()
{
    Shared &shared = *m_link->shared;
    QMutexLocker lock(&shared.mutex);
    // The first end to start finds no peer and emits nothing. The second emits connected on both
    // ends, each through its own event loop.
    shared.ends[m_link->side] = this;
    InProcessTransport *peer = shared.ends[1 - m_link->side];
    if (!peer || !shared.connected)
        return;
    for (InProcessTransport *end : {this, peer})
        QMetaObject::invokeMethod(end, [end] { Q_EMIT end->connected(); }, Qt::QueuedConnection);
}

bool InProcessTransport::isConnected() const
{
    Shared &shared = *m_link->shared;
    QMutexLocker lock(&shared.mutex);
    return shared.connected && shared.ends[0] && shared.ends[1];
}

void InProcessTransport::send(const QByteArray &frame)
{
    Shared &shared = *m_link->shared;
    QMutexLocker lock(&shared.mutex);
    InProcessTransport *peer = shared.ends[1 - m_link->side];
    if (!peer || !shared.connected)
        return;
    // The frame is copied into the lambda and delivered later on the peer's thread, outside this
    // lock.
    QMetaObject::invokeMethod(peer, [peer, frame] { Q_EMIT peer->frameReceived(frame); }, Qt::QueuedConnection);
}

void InProcessTransport::setConnected(const std::shared_ptr<Link> &link, bool connected)
{
    Shared &shared = *link->shared;
    QMutexLocker lock(&shared.mutex);
    // An unchanged flag emits nothing, so repeated calls do not repeat signals.
    if (shared.connected == connected)
        return;
    shared.connected = connected;
    // The flag is kept even while an end is missing; a later start() reads it.
    if (!shared.ends[0] || !shared.ends[1])
        return;
    for (InProcessTransport *end : shared.ends) {
        if (connected)
            QMetaObject::invokeMethod(end, [end] { Q_EMIT end->connected(); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(end, [end] { Q_EMIT end->disconnected(); }, Qt::QueuedConnection);
    }
}

} // namespace brevaro
