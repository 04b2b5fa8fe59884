#include "platform/LinkReceiver.h"

#include "platform/LinkMessage.h"
#include "platform/PeerCredentials.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>

namespace brevaro {

namespace {

constexpr auto expectedLengthProperty = "brevaroLinkLength";

QString socketPath(const QString &serverName)
{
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
}

LinkReceiver::~LinkReceiver() = default;

bool LinkReceiver::listen()
{
    if (m_server.isListening())
        return true;
    // Two starts at the same moment must not both decide that the socket file is stale.
    QLockFile lock(socketPath(m_serverName) + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return false;
    if (anotherInstanceListens(m_serverName))
        return false;
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUserPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(links::headerBytes + links::maxLinkBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(m_deliveryTimeout, socket, [socket] { socket->abort(); });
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
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&verdict, 1);
    socket->disconnectFromServer();
    if (verdict == links::rejected)
        Q_EMIT linkRejected();
}

} // namespace brevaro
