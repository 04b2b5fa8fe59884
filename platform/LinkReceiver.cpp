/*
 * Listens on a local socket for links from later starts and emits linkReceived for each one it
 * accepts. listen() takes a lock file, probes for a running instance, removes a leftover socket
 * file and listens. If the server stops on its own, the event filter notices and listenAgain
 * retries every second. It stops retrying once it listens again or finds another instance. Each
 * connection passes a connection limit and a same-user check, sends a length header and then the
 * link, and gets one answer byte before being closed.
 */
#include "platform/LinkReceiver.h"

#include "platform/LinkMessage.h"
#include "platform/PeerCredentials.h"

#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>

namespace brevaro {

namespace {

// Per socket: null before the header is read, the announced length while the body is awaited, and
// -1 once answered.
constexpr auto expectedLengthProperty = "brevaroLinkLength";

QString socketPath(const QString &serverName)
{
    // Relative names resolve under the temporary directory, as QLocalServer places them; the lock
    // file sits next to the socket.
    return QFileInfo(serverName).isAbsolute() ? serverName : QDir::temp().filePath(serverName);
}

bool anotherInstanceListens(const QString &serverName)
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    // A local connect is decided at once by the kernel; the wait never blocks for long.
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

} // namespace

QString LinkReceiver::defaultServerName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("brevaro-links"));
}

LinkReceiver::LinkReceiver(QString serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &LinkReceiver::acceptConnections);
    // The server drops its socket watcher when it closes itself: that removal is our only news of it.
    m_server.installEventFilter(this);
    m_relistenTimer.setSingleShot(true);
    m_relistenTimer.setInterval(std::chrono::seconds(1));
    connect(&m_relistenTimer, &QTimer::timeout, this, &LinkReceiver::listenAgain);
}

LinkReceiver::~LinkReceiver()
{
    // Cleared and the filter removed first, so the server's own teardown cannot start a retry.
    m_meantToListen = false;
    m_server.removeEventFilter(this);
}

bool LinkReceiver::listen()
{
    if (m_server.isListening())
        return true;
    // Two starts at the same moment must not both decide that the socket file is stale.
    QLockFile lock(socketPath(m_serverName) + QStringLiteral(".lock"));
    // Gives up after two seconds while another start holds the lock; the lock is released when
    // this function returns.
    if (!lock.tryLock(2000))
        return false;
    if (anotherInstanceListens(m_serverName))
        return false;
    // Reached only when nobody answered the probe, so the file removed is a leftover.
    QLocalServer::removeServer(m_serverName);
    m_meantToListen = m_server.listen(m_serverName);
    return m_meantToListen;
}

bool LinkReceiver::eventFilter(QObject *watched, QEvent *event)
{
    // A retry starts only while listening is intended and has stopped; one already pending is not
    // restarted.
    if (watched == &m_server && event->type() == QEvent::ChildRemoved && m_meantToListen && !m_server.isListening()
        && !m_relistenTimer.isActive())
        m_relistenTimer.start();
    return QObject::eventFilter(watched, event);
}

void LinkReceiver::listenAgain()
{
    if (!m_meantToListen || m_server.isListening())
        return;
    // listen() sets it again on success. If another instance now listens, it stays false and no
    // more retries follow.
    m_meantToListen = false;
    if (listen())
        return;
    // Another instance took over: links go there now. Otherwise (still no descriptor) try later.
    if (anotherInstanceListens(m_serverName))
        return;
    m_meantToListen = true;
    m_relistenTimer.start();
}

bool LinkReceiver::isListening() const
{
    return m_server.isListening();
}

void LinkReceiver::receiveArguments(const QStringList &arguments)
{
    for (const QUrl &link : links::linksFromArguments(arguments))
        QMetaObject::invokeMethod(this, [this, link] { Q_EMIT linkReceived(link); }, Qt::QueuedConnection);
}

void LinkReceiver::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Every socket that disconnects is deleted, whether it was refused or answered.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_openConnections >= m_maxOpenConnections || !isSameUserPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        // The count drops when the socket is destroyed, however it ends.
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        // The buffer is capped at one header plus the largest link.
        socket->setReadBufferSize(links::headerBytes + links::maxLinkBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Parented to the socket, so the timer goes away with a socket that is deleted first.
        QTimer::singleShot(m_deliveryTimeout, socket, [socket] { socket->abort(); });
        // Reads data that arrived before readyRead was connected.
        readFrom(socket);
    }
}

void LinkReceiver::readFrom(QLocalSocket *socket)
{
    if (socket->property(expectedLengthProperty).isNull()) {
        if (socket->bytesAvailable() < links::headerBytes)
            return;
        const auto length = links::announcedLength(socket->read(links::headerBytes));
        if (!length) {
            answer(socket, links::rejected);
            return;
        }
        socket->setProperty(expectedLengthProperty, qlonglong(*length));
    }
    const qsizetype length = qsizetype(socket->property(expectedLengthProperty).toLongLong());
    // After an answer the length is -1, so later reads stop here. For example, after a header
    // announcing 300 it waits until 300 bytes are available.
    if (length <= 0 || socket->bytesAvailable() < length)
        return;
    const auto link = links::parseLink(socket->read(length));
    answer(socket, link ? links::accepted : links::rejected);
    if (link)
        Q_EMIT linkReceived(*link);
}

void LinkReceiver::answer(QLocalSocket *socket, char verdict)
{
    // One answer per connection; whatever the sender adds afterwards is not read.
    socket->setProperty(expectedLengthProperty, qlonglong(-1));
    // Stops further readFrom calls for this socket.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&verdict, 1);
    // Sends the pending byte before closing; the disconnect that follows deletes the socket.
    socket->disconnectFromServer();
    if (verdict == links::rejected)
        Q_EMIT linkRejected();
}

} // namespace brevaro
