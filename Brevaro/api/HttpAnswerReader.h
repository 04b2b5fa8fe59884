#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Reading one HTTP/1.1 answer from the bytes of a connection, whatever pieces they come in: the
// framing is Boost.Beast's parser, strict on everything that decides where an answer ends; the body
// goes to a sink, inflated when it came gzip-compressed, and never more of it than the limit.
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
    qint64 received = 0;     // body bytes handed to the sink (inflated)

    std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    bool abortedOnPurpose() const { return tooLarge || sinkFailed; }
};

class HttpAnswerReader
{
public:
    // Takes each piece of the body; false stops the reading.
    using Sink = std::function<bool(QByteArrayView piece)>;
    enum class State { reading, done, failed };

    // A head longer than this is no answer of our server; the same holds for a chunk line and the
    // trailers.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    // Interim answers (100 Continue and the like) before the real one.
    static constexpr int maxInterimAnswers = 10;
    // Of an answer that is read off the connection but not handed on (a redirect being followed).
    static constexpr qint64 maxDiscardedBodyBytes = 64 * 1024;

    // `answerHasNoBody`: the request was HEAD. `bodyLimit`: the most body bytes the sink takes,
    // counted after inflating. `discardBodyOf`: answers whose body is not wanted.
    HttpAnswerReader(bool answerHasNoBody, qint64 bodyLimit, Sink sink,
                     std::function<bool(const HttpAnswer &)> discardBodyOf = {});
    ~HttpAnswerReader();
    HttpAnswerReader(const HttpAnswerReader &) = delete;
    HttpAnswerReader &operator=(const HttpAnswerReader &) = delete;

    // Takes the next bytes of the connection.
    State take(QByteArrayView bytes);
    // The connection ended: `cleanly` after the server's orderly close, otherwise by a reset. A body
    // that runs until the close completes only on an orderly one. `error` and `detail` describe the
    // end when it breaks the answer off.
    State connectionEnded(bool cleanly, QNetworkReply::NetworkError error, const QString &detail);

    // Ends the reading from outside (the exchange was aborted).
    void stop(QNetworkReply::NetworkError error, const QString &detail) { fail(error, detail); }

    State state() const { return m_state; }
    const HttpAnswer &answer() const { return m_answer; }
    // The whole answer was read, nothing followed it, and its framing lets the connection carry
    // the next request.
    bool connectionReusable() const;
    // The answer's status line had arrived when reading failed.
    bool brokeOffDuringAnswer() const { return m_answer.status.has_value(); }

private:
    struct Parser;
    friend struct SinkBody;

    void feed(QByteArrayView bytes, qsizetype &offset);
    bool checkHead();
    void takeHead();
    void startParser();
    bool takeWire(QByteArrayView bytes);
    bool deliver(QByteArrayView bytes);
    void complete();
    void fail(QNetworkReply::NetworkError error, const QString &detail);

    bool m_noAnswerBody;
    qint64 m_limit;
    Sink m_sink;
    std::function<bool(const HttpAnswer &)> m_discardBodyOf;

    std::unique_ptr<Parser> m_parser;
    HttpAnswer m_answer;
    QByteArray m_pending; // bytes the parser has not taken yet
    State m_state = State::reading;
    int m_interimAnswers = 0;
    qint64 m_discarded = 0;
    qsizetype m_headScanned = 0; // bytes of the current head searched for its end
    bool m_headChecked = false;
    bool m_discardBody = false;
    bool m_keepAlive = false;
    bool m_bytesAfterAnswer = false;
    // Stops set by the body's handling, read when the parser gives up.
    bool m_stoppedByBody = false;
};

} // namespace brevaro
