#include "api/HttpExchange.h"

#include "api/ConnectionPool.h"

#include <QAbstractSocket>

namespace brevaro {

namespace {

// A head longer than this is no answer of our server.
constexpr qsizetype maxHeadBytes = 64 * 1024;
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

// Whether a comma-separated header value holds the token, compared without case.
bool hasToken(QByteArrayView value, QByteArrayView token)
{
    for (QByteArrayView part : QByteArray(value.data(), value.size()).split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpExchange::HttpExchange(QAbstractSocket &socket, QByteArray head, QByteArray body, bool answerHasNoBody,
                           qint64 bodyLimit, Sink sink, std::function<bool(const HttpAnswer &)> discardBodyOf)
    : m_socket(socket), m_head(std::move(head)), m_body(std::move(body)), m_noAnswerBody(answerHasNoBody),
      m_limit(bodyLimit), m_sink(std::move(sink)), m_discardBodyOf(std::move(discardBodyOf))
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
    m_answer.error = QNetworkReply::OperationCanceledError;
    closeConnection();
    finish();
}

void HttpExchange::readAvailable()
{
    if (m_finished)
        return;
    QByteArray bytes = m_socket.readAll();
    if (bytes.isEmpty())
        return;
    m_anyByte = true;
    if (m_buffer.isEmpty())
        m_buffer = std::move(bytes);
    else
        m_buffer += bytes;
    Q_EMIT progressed();
    parse();
}

void HttpExchange::socketFailed()
{
    if (m_finished)
        return;
    // What arrived before the close is read first: it may complete the answer.
    readAvailable();
    if (m_finished)
        return;
    if (m_stage == Stage::body && m_framing == Framing::untilClose) {
        m_keepAlive = false;
        completeAnswer();
        return;
    }
    const QAbstractSocket::SocketError error = m_socket.error();
    fail(error == QAbstractSocket::UnknownSocketError ? QNetworkReply::RemoteHostClosedError : codeOf(error),
         m_socket.errorString());
}

void HttpExchange::parse()
{
    while (!m_finished) {
        switch (m_stage) {
        case Stage::head: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > maxHeadBytes)
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("answer head too long"));
                return;
            }
            parseHead(end);
            break;
        }
        case Stage::body: {
            if (m_buffer.isEmpty())
                return;
            if (m_framing == Framing::untilClose) {
                takeBuffered(m_buffer.size());
                break;
            }
            m_remaining -= takeBuffered(m_remaining);
            if (!m_finished && m_remaining == 0)
                completeAnswer();
            break;
        }
        case Stage::chunkSize: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > 1024)
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("bad chunk size"));
                return;
            }
            QByteArray line = m_buffer.first(end);
            m_buffer.remove(0, end + 2);
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            bool ok = false;
            const qint64 size = line.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("bad chunk size"));
                return;
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (m_buffer.isEmpty())
                return;
            m_remaining -= takeBuffered(m_remaining);
            if (m_remaining == 0)
                m_stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd:
            if (m_buffer.size() < 2)
                return;
            if (!m_buffer.startsWith("\r\n")) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("bad chunk end"));
                return;
            }
            m_buffer.remove(0, 2);
            m_stage = Stage::chunkSize;
            break;
        case Stage::trailers: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0)
                return;
            m_buffer.remove(0, end + 2);
            if (end == 0)
                completeAnswer();
            break;
        }
        case Stage::done:
            return;
        }
    }
}

void HttpExchange::parseHead(qsizetype end)
{
    const QList<QByteArray> lines = m_buffer.first(end).split('\n');
    m_buffer.remove(0, end + 4);

    const QByteArray statusLine = lines.first().trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    const int status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
    if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("no HTTP answer"));
        return;
    }
    // An interim answer (100 Continue and the like) is followed by the real one.
    if (status < 200)
        return;

    m_answer.status = status;
    m_answer.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_answer.headers.append({line.first(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    const std::optional<QByteArray> connection = m_answer.header("Connection");
    if (statusLine.startsWith("HTTP/1.0"))
        m_keepAlive = connection && hasToken(*connection, "keep-alive");
    else
        m_keepAlive = !(connection && hasToken(*connection, "close"));

    const std::optional<QByteArray> coding = m_answer.header("Transfer-Encoding");
    const std::optional<QByteArray> length = m_answer.header("Content-Length");
    if (m_noAnswerBody || status == 204 || status == 304) {
        m_framing = Framing::none;
    } else if (coding) {
        if (!coding->trimmed().toLower().endsWith("chunked")) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("unknown transfer coding"));
            return;
        }
        m_framing = Framing::chunked;
    } else if (length) {
        m_remaining = length->trimmed().toLongLong(&ok);
        if (!ok || m_remaining < 0) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("bad content length"));
            return;
        }
        m_framing = m_remaining == 0 ? Framing::none : Framing::length;
    } else {
        m_framing = Framing::untilClose;
        m_keepAlive = false;
    }

    m_discardBody = m_discardBodyOf && m_discardBodyOf(m_answer);
    if (!m_discardBody && m_framing == Framing::length && m_remaining > m_limit) {
        m_answer.tooLarge = true;
        abort();
        return;
    }
    switch (m_framing) {
    case Framing::none: completeAnswer(); break;
    case Framing::chunked: m_stage = Stage::chunkSize; break;
    case Framing::length:
    case Framing::untilClose: m_stage = Stage::body; break;
    }
}

qint64 HttpExchange::takeBuffered(qint64 most)
{
    const qint64 count = std::min<qint64>(most, m_buffer.size());
    if (count == m_buffer.size()) {
        takeBody(std::exchange(m_buffer, {}));
    } else {
        takeBody(m_buffer.first(count));
        m_buffer.remove(0, count);
    }
    return count;
}

void HttpExchange::takeBody(QByteArray piece)
{
    if (m_discardBody || piece.isEmpty())
        return;
    m_answer.received += piece.size();
    if (m_answer.received > m_limit) {
        m_answer.tooLarge = true;
        abort();
    } else if (!m_sink(piece)) {
        m_answer.sinkFailed = true;
        abort();
    }
}

void HttpExchange::completeAnswer()
{
    m_stage = Stage::done;
    // Bytes beyond the answer, or a request not yet written whole, leave the connection in a state
    // no next request can start from.
    m_reusable = m_keepAlive && m_toWrite == 0 && m_buffer.isEmpty();
    finish();
}

void HttpExchange::fail(QNetworkReply::NetworkError error, const QString &detail)
{
    m_answer.error = error;
    m_answer.errorDetail = detail;
    closeConnection();
    finish();
}

void HttpExchange::closeConnection()
{
    // Closed before finished() goes out: whoever it wakes may already drop this exchange.
    disconnect(&m_socket, nullptr, this, nullptr);
    abortConnection(m_socket);
}

void HttpExchange::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    disconnect(&m_socket, nullptr, this, nullptr);
    Q_EMIT finished();
}

} // namespace brevaro
