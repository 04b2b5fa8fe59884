#include "platform/LinkForwarder.h"

#include "platform/LinkMessage.h"

#include <QLocalSocket>
#include <QCoro/QCoroLocalSocket>

namespace brevaro {

QCoro::Task<LinkForwarder::Outcome> LinkForwarder::forward(QString serverName, QUrl link,
                                                            std::chrono::milliseconds timeout)
{
    const auto message = links::frame(link);
    if (!message)
        co_return Outcome::refused;

    QLocalSocket socket;
    // A missing or stale socket fails at once; waiting is only for a server with a full backlog.
    // (QCoro's own connect waits out the whole timeout on an immediate failure.)
    socket.connectToServer(serverName);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(socket).waitForConnected(timeout);
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return Outcome::noInstance;
    if (socket.write(*message) != message->size())
        co_return Outcome::failed;
    const QByteArray reply = co_await qCoro(socket).read(1, timeout);
    if (reply.size() != 1)
        co_return Outcome::failed;
    co_return reply.at(0) == links::accepted ? Outcome::delivered : Outcome::refused;
}

} // namespace brevaro
