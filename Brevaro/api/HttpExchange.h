#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QAbstractSocket;

// One HTTP/1.1 request and its answer on a connection of our own. The body is written from the
// caller's thread straight into the socket: Qt's network manager moves an upload to its own thread
// in 16 KB pieces, a copy and two thread wake-ups each, which cost a third of a large sync.
namespace brevaro {

// The value of a header, its name compared without case; absent when not sent.
std::optional<QByteArray> headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name);

// What came back: the head of the answer, and how the exchange ended.
struct HttpAnswer
{
    std::optional<int> status; // absent: no answer (or no readable one) arrived
    QList<QPair<QByteArray, QByteArray>> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorDetail;
    bool tooLarge = false;   // more than the limit was announced or arrived; reading stopped
    bool sinkFailed = false; // the sink refused a piece; reading stopped
    qint64 received = 0; // body bytes handed to the sink

    std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    bool abortedOnPurpose() const { return tooLarge || sinkFailed; }
};

class HttpExchange : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<bool(const QByteArray &piece)>;

    // `head`: the request line and headers, blank line included. The socket stays the caller's; it
    // must not be written to or read from by anyone else until the exchange has finished.
    // `bodyLimit`: the most body bytes taken; `discardBodyOf`: answers whose body is not wanted
    // (redirects that will be followed): it is read off the connection but not handed on.
    HttpExchange(QAbstractSocket &socket, QByteArray head, QByteArray body, bool answerHasNoBody, qint64 bodyLimit,
                 Sink sink, std::function<bool(const HttpAnswer &)> discardBodyOf = {});

    void start();
    // Ends the exchange now; the connection is closed.
    void abort();

    bool isFinished() const { return m_finished; }
    const HttpAnswer &answer() const { return m_answer; }
    // Finished with the whole answer read and the whole request written, and nothing tells the
    // connection to close: it may carry the next request.
    bool connectionReusable() const { return m_reusable; }
    // Nothing of an answer arrived before the connection failed.
    bool nothingReceived() const { return !m_anyByte; }

Q_SIGNALS:
    // Bytes moved in either direction.
    void progressed();
    void finished();

private:
    enum class Framing { none, length, chunked, untilClose };
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, done };

    void readAvailable();
    void socketFailed();
    // Parses what is buffered, as far as it goes.
    void parse();
    void parseHead(qsizetype end);
    // Hands on up to `most` buffered body bytes; returns how many.
    qint64 takeBuffered(qint64 most);
    void takeBody(QByteArray piece);
    void completeAnswer();
    void fail(QNetworkReply::NetworkError error, const QString &detail);
    void closeConnection();
    void finish();

    QAbstractSocket &m_socket;
    QByteArray m_head;
    QByteArray m_body;
    bool m_noAnswerBody;
    qint64 m_limit;
    Sink m_sink;
    std::function<bool(const HttpAnswer &)> m_discardBodyOf;

    HttpAnswer m_answer;
    QByteArray m_buffer; // bytes read but not yet parsed
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0; // of the body or of the current chunk
    qint64 m_toWrite = 0;
    bool m_discardBody = false;
    bool m_keepAlive = true;
    bool m_anyByte = false;
    bool m_finished = false;
    bool m_reusable = false;
};

} // namespace brevaro
