#include "api/HttpExchange.h"

#include "api/ConnectionPool.h"

#include <QAbstractSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace brevaro {

namespace {

// Small bodies travel in the head's write.
constexpr qsizetype joinedBodyBytes = 16 * 1024;

QNetworkReply::NetworkError codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::NetworkError: return QNetworkReply::TemporaryNetworkFailureError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// Qt reports a reset like an orderly close, and has closed its descriptor when it says so. The
// kernel still tells them apart through a copy of the descriptor: after the server's FIN the
// connection waits for our close, after a reset it is gone.
bool endedByReset(int descriptorCopy)
{
    if (descriptorCopy < 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(descriptorCopy, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

} // namespace

HttpExchange::HttpExchange(QAbstractSocket &socket, QByteArray head, QByteArray body, bool answerHasNoBody,
                           qint64 bodyLimit, Sink sink, std::function<bool(const HttpAnswer &)> discardBodyOf)
    : m_socket(socket), m_head(std::move(head)), m_body(std::move(body)),
      m_reader(answerHasNoBody, bodyLimit, std::move(sink), std::move(discardBodyOf))
{
}

void HttpExchange::start()
{
    connect(&m_socket, &QAbstractSocket::readyRead, this, &HttpExchange::readAvailable);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    connect(&m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::socketFailed);
    connect(&m_socket, &QAbstractSocket::bytesWritten, this, [this](qint64 written) {
        m_toWrite -= written;
        Q_EMIT progressed();
    });
    connect(&m_socket, &QAbstractSocket::connected, this, &HttpExchange::progressed);

    if (!m_body.isEmpty() && m_body.size() <= joinedBodyBytes) {
        m_head += m_body;
        m_body.clear();
    }
    m_toWrite = m_head.size() + m_body.size();
    // A large body is handed over whole (the socket's buffer shares it) and written from here on
    // each writable turn, as far as the kernel takes it.
    m_socket.write(m_head);
    if (!m_body.isEmpty())
        m_socket.write(m_body);
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        flushConnection(m_socket);
}

void HttpExchange::abort()
{
    if (m_finished)
        return;
    m_reader.stop(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
    closeConnection();
    finish();
}

void HttpExchange::readAvailable()
{
    if (m_finished)
        return;
    const QByteArray bytes = m_socket.readAll();
    if (bytes.isEmpty())
        return;
    m_anyByte = true;
    // Taken once bytes arrive: only an answer under way can be broken off by a reset.
    if (m_descriptorCopy < 0 && m_socket.socketDescriptor() >= 0)
        m_descriptorCopy = fcntl(int(m_socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    Q_EMIT progressed();
    settle(m_reader.take(bytes));
}

void HttpExchange::socketFailed()
{
    if (m_finished)
        return;
    // What arrived before the close is read first: it may complete the answer.
    readAvailable();
    if (m_finished)
        return;
    const QAbstractSocket::SocketError error = m_socket.error();
    const bool orderly = (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)
                         && !endedByReset(m_descriptorCopy);
    settle(m_reader.connectionEnded(orderly,
                                    error == QAbstractSocket::UnknownSocketError ? QNetworkReply::RemoteHostClosedError
                                                                                 : codeOf(error),
                                    m_socket.errorString()));
}

void HttpExchange::settle(HttpAnswerReader::State state)
{
    switch (state) {
    case HttpAnswerReader::State::reading:
        return;
    case HttpAnswerReader::State::done:
        // Bytes beyond the answer, or a request not yet written whole, leave the connection in a
        // state no next request can start from.
        m_reusable = m_reader.connectionReusable() && m_toWrite == 0;
        if (!m_reusable)
            closeConnection();
        finish();
        return;
    case HttpAnswerReader::State::failed:
        // After any fault in the answer the connection is never used again.
        closeConnection();
        finish();
        return;
    }
}

void HttpExchange::closeConnection()
{
    // Closed before finished() goes out: whoever it wakes may already drop this exchange.
    disconnect(&m_socket, nullptr, this, nullptr);
    abortConnection(m_socket);
}

HttpExchange::~HttpExchange()
{
    releaseDescriptorCopy();
}

void HttpExchange::releaseDescriptorCopy()
{
    if (m_descriptorCopy >= 0)
        ::close(m_descriptorCopy);
    m_descriptorCopy = -1;
}

void HttpExchange::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    releaseDescriptorCopy();
    disconnect(&m_socket, nullptr, this, nullptr);
    Q_EMIT finished();
}

} // namespace brevaro
