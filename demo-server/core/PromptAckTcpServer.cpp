#include "demo-server/core/PromptAckTcpServer.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace brevaro {

namespace {

void acknowledgeNow(qintptr descriptor)
{
    // The kernel leaves quick-ack mode again by itself; set anew after each arrival, it also sends
    // an acknowledgement that is being held back.
    const int on = 1;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace

void PromptAckTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Connected before the HTTP server's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { acknowledgeNow(socket->socketDescriptor()); });
    acknowledgeNow(descriptor);
    handOver(socket);
}

void PromptAckTcpServer::handOver(QTcpSocket *socket)
{
    addPendingConnection(socket);
}

} // namespace brevaro
