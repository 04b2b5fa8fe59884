#include "demo-server/core/ConnectionGate.h"

#include <QTcpSocket>

#include <limits>

namespace brevaro::server {

namespace {

// Where a head of at most `limit` bytes ends (after its blank line), or -1. Only the head's
// bytes are searched: the body behind it can be megabytes.
std::pair<qsizetype, qsizetype> headEnd(const QByteArray &bytes, qsizetype limit)
{
    const QByteArrayView head = QByteArrayView(bytes).first(std::min(bytes.size(), limit + 4));
    const qsizetype crlf = head.indexOf("\r\n\r\n");
    const qsizetype lf = head.first(crlf >= 0 ? crlf + 1 : head.size()).indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return {crlf, crlf + 4};
    if (lf >= 0)
        return {lf, lf + 2};
    return {-1, -1};
}

bool hasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &part : value.split(',')) {
        if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

ConnectionGate::ConnectionGate(QTcpSocket *socket, RequestLimits limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGate::arrived);
}

void ConnectionGate::followReader()
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_unread = m_socket->bytesAvailable(); });
}

ConnectionGate *ConnectionGate::of(QTcpSocket *socket)
{
    return socket ? socket->findChild<ConnectionGate *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

std::optional<RequestFraming> ConnectionGate::takeFraming()
{
    if (m_framings.empty())
        return std::nullopt;
    RequestFraming framing = std::move(m_framings.front());
    m_framings.pop_front();
    return framing;
}

void ConnectionGate::handedOn()
{
    if (m_framings.empty() && !m_refusal.isEmpty())
        sendRefusal();
}

void ConnectionGate::arrived()
{
    if (m_refused) {
        // Nothing after a refusal reaches the parser.
        m_socket->readAll();
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    // Body bytes are only counted; the bytes themselves are looked at only for a head, a few
    // kilobytes at a time: a peek copies from the start of what is unread, which can be a body.
    constexpr qint64 window = 4096;
    for (qint64 at = std::max<qint64>(m_unread, 0); at < available && !m_refused;) {
        const qint64 body = std::min(available - at, m_bodyLeft);
        m_bodyLeft -= body;
        at += body;
        if (at == available)
            break;
        const qint64 seen = std::min(available - at, window);
        const QByteArray peeked = m_socket->peek(at + seen);
        if (peeked.size() < at + seen)
            break;
        scan(QByteArrayView(peeked).sliced(at, seen));
        at += seen;
    }
}

void ConnectionGate::scan(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() && !m_refused) {
        const QByteArrayView rest = bytes.sliced(at);
        if (m_bodyLeft > 0) {
            const qsizetype body = qsizetype(std::min<qint64>(m_bodyLeft, rest.size()));
            m_bodyLeft -= body;
            at += body;
            continue;
        }
        // A head's worth at most is kept: a body that came with the head is counted, not copied again.
        const qsizetype take = std::min(rest.size(), std::max<qsizetype>(m_limits.headBytes + 4 - m_head.size(), 1));
        m_head += rest.first(take);
        at += take;
        // Blank lines before a request are allowed.
        qsizetype start = 0;
        while (start < m_head.size() && (m_head.at(start) == '\r' || m_head.at(start) == '\n'))
            ++start;
        m_head.remove(0, start);
        const auto [end, next] = headEnd(m_head, m_limits.headBytes);
        if (end < 0 || end > m_limits.headBytes) {
            if (end >= 0 || m_head.size() > m_limits.headBytes) {
                refuse(431, "Request Header Fields Too Large", QStringLiteral("Die Kopfzeilen der Anfrage sind zu lang."));
                return;
            }
            continue;
        }
        // The bytes after the head's end, the last ones taken, are read again as what follows it.
        at -= m_head.size() - next;
        const QByteArray head = m_head.left(end);
        m_head.clear();
        readHead(head);
    }
}

void ConnectionGate::readHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(400, "Bad Request", QStringLiteral("Die Anfrage ist fehlerhaft."));
        return;
    }
    const bool http10 = requestLine[2] == "HTTP/1.0";
    std::optional<quint64> length;
    bool close = false;
    bool keepAlive = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool digits = !value.isEmpty();
            for (const char c : value)
                digits = digits && c >= '0' && c <= '9';
            bool fits = false;
            const quint64 announced = value.toULongLong(&fits);
            if (!digits || (length && fits && *length != announced)) {
                refuse(400, "Bad Request", QStringLiteral("Die Längenangabe der Anfrage ist ungültig."));
                return;
            }
            // Too many digits for a number: certainly above the limit.
            length = fits ? announced : std::numeric_limits<quint64>::max();
        } else if (name == "transfer-encoding") {
            refuse(411, "Length Required", QStringLiteral("Die Anfrage braucht eine Längenangabe (Content-Length)."));
            return;
        } else if (name == "connection") {
            close = close || hasToken(value, "close");
            keepAlive = keepAlive || hasToken(value, "keep-alive");
        }
    }
    if (length.value_or(0) > quint64(m_limits.bodyBytes)) {
        refuse(413, "Payload Too Large",
               QStringLiteral("Die Anfrage ist zu groß: höchstens %1 Bytes.").arg(m_limits.bodyBytes));
        return;
    }
    m_bodyLeft = qint64(length.value_or(0));
    m_framings.push_back({requestLine[0], close || (http10 && !keepAlive), http10 && keepAlive && !close});
}

void ConnectionGate::refuse(int status, const QByteArray &reason, const QString &detail)
{
    // Written here rather than through Qt's responder: Qt has not parsed this request, and will not.
    const QByteArray body = "{\"detail\":\"" + detail.toUtf8() + "\"}";
    m_refusal = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n" + body;
    m_refused = true;
    // Requests before this one arrived whole and are still to be read: they are answered first.
    if (m_framings.empty())
        sendRefusal();
}

void ConnectionGate::sendRefusal()
{
    m_socket->write(m_refusal);
    m_refusal.clear();
    m_closing = true;
    m_socket->readAll();
    m_socket->disconnectFromHost();
}

} // namespace brevaro::server
