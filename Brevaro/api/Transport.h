#pragma once

#include "api/APIExchange.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

// One request on the wire, without retries or renewal; shared by the pipeline and the downloads.
namespace brevaro {

class APIClient;
class Clock;

// The client's own manager, or the calling thread's shared one.
QNetworkAccessManager &networkOf(const APIClient &client);
// The clock that times the client's transfer stalls: its own, or the system clock.
Clock &transferClockOf(const APIClient &client);

// The answer of a finished reply, without its body (see AnswerReceiver). Throws NetworkError when no
// HTTP answer came back, when a 2xx answer broke off before its end unless we aborted the reply
// ourselves, or when a redirect was not followed.
APIResponse responseOf(QNetworkReply &reply, bool abortedOnPurpose = false);

// Takes a reply's body piece by piece as it arrives and hands each piece to a sink, so no more than
// `limit` bytes are ever held: an announced Content-Length above it, or a running total that passes
// it, aborts the reply at once. A sink that fails (returns false) aborts it too.
class AnswerReceiver
{
public:
    using Sink = std::function<bool(const QByteArray &piece)>;

    AnswerReceiver(QNetworkReply &reply, qint64 limit, Sink sink);
    AnswerReceiver(const AnswerReceiver &) = delete;
    AnswerReceiver &operator=(const AnswerReceiver &) = delete;

    bool tooLarge() const { return m_tooLarge; }
    bool sinkFailed() const { return m_sinkFailed; }
    bool abortedOnPurpose() const { return m_tooLarge || m_sinkFailed; }
    qint64 received() const { return m_received; }

    // Awaits the reply (see awaitReply) and takes the rest of its body. Our own abort is not a
    // cancellation: it returns normally and leaves the reason in tooLarge() or sinkFailed().
    QCoro::Task<void> receive(std::stop_token stop, std::chrono::milliseconds transferTimeout, Clock &clock);

private:
    void checkAnnouncedLength();
    void take();
    void stop(bool &reason);

    QNetworkReply &m_reply;
    qint64 m_limit;
    Sink m_sink;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    bool m_sinkFailed = false;
    QObject m_scope; // ends the connections with this object
};

// Starts the request on the wire. Redirects are followed only within the request's own origin: a
// redirect elsewhere would carry the tokens, device headers and body to another server.
QNetworkReply *startRequest(QNetworkAccessManager &network, const APIRequest &request);

// Sends once and waits; a stop ends it with CancelledError, a transfer that stalls for request.timeout
// by `transferClock` with TimedOutError, an answer above request.maxAnswerBytes with
// APIClientError::answerTooLarge.
QCoro::Task<APIResponse> fetchOnce(QNetworkAccessManager &network, const APIRequest &request, std::stop_token stop,
                                   Clock &transferClock);

struct DeleteLater
{
    void operator()(QObject *object) const;
};

} // namespace brevaro
