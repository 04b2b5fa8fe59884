#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>
#include <optional>

class QTcpSocket;

namespace brevaro::server {

struct RequestLimits
{
    // Request line and headers together; a longer head is refused with 431.
    qsizetype headBytes = 64 * 1024;
    // An announced body above this is refused with 413 before any of it is read.
    qint64 bodyBytes = 16 * 1024 * 1024;
};

// What one request's head says about the connection, which Qt's request does not tell.
struct RequestFraming
{
    QByteArray method;
    // The connection ends with this answer: "Connection: close", or HTTP/1.0 without keep-alive.
    bool closeAfterAnswer = false;
    // An HTTP/1.0 client asked to keep the connection; the answer confirms it.
    bool keepAliveAsked = false;
};

// Follows the requests on one connection in front of Qt's parser, which reads any announced body
// to its end before anyone sees the request and tells neither the HTTP version nor the connection's
// wish. Refuses a head or an announced body above the limits, and a body of unannounced length,
// before the body is read: it answers the refusal itself and closes the connection.
class ConnectionGate : public QObject
{
    Q_OBJECT

public:
    // Construct before the HTTP server takes the socket over, call followReader() right after:
    // the gate sees each arrival before Qt's parser reads it, and what the parser left unread.
    ConnectionGate(QTcpSocket *socket, RequestLimits limits);
    void followReader();

    static ConnectionGate *of(QTcpSocket *socket);

    // The oldest request head that has not been handed on yet.
    std::optional<RequestFraming> takeFraming();
    // Called once a request was handed on: a refusal waiting for the requests before it goes out.
    void handedOn();

    // After a request that ends the connection, whatever follows is not answered.
    bool closing() const { return m_closing; }
    void setClosing() { m_closing = true; }

private:
    void arrived();
    void scan(QByteArrayView bytes);
    void readHead(const QByteArray &head);
    void refuse(int status, const QByteArray &reason, const QString &detail);
    void sendRefusal();

    QTcpSocket *m_socket;
    RequestLimits m_limits;
    // What Qt's parser left unread after its last turn; anything above it is new.
    qint64 m_unread = 0;
    // The head being collected, and the body bytes of the current request still to come.
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    std::deque<RequestFraming> m_framings;
    // Set once a request was refused; the refusal waits while requests before it are unanswered.
    bool m_refused = false;
    QByteArray m_refusal;
    bool m_closing = false;
};

} // namespace brevaro::server
