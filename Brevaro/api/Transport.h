#pragma once

#include "api/APIExchange.h"
#include "api/ConnectionPool.h"
#include "api/HttpExchange.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

// One request on the wire, without retries or renewal; shared by the pipeline and the downloads.
namespace brevaro {

class APIClient;
class Clock;

// The client's own connections, or the calling thread's.
ConnectionPool &connectionsOf(const APIClient &client);
// The clock that times the client's transfer stalls: its own, or the system clock.
Clock &transferClockOf(const APIClient &client);

// Sends the request and hands its answer's body to `sink` piece by piece as it arrives, so no more
// than `bodyLimit` bytes are ever taken: an announced length above it, or a running total that
// passes it, ends the transfer with HttpAnswer::tooLarge; a sink that fails ends it with sinkFailed.
// Redirects are followed only within the request's own origin: a redirect elsewhere would carry the
// tokens, device headers and body to another server. A stop ends it with CancelledError, a transfer
// that stalls for request.timeout, or is not done by request.deadline, by `clock` with TimedOutError;
// failures below HTTP are left in the answer (see responseOf). Answers are asked for gzip-compressed
// and inflated on arrival; the limit counts inflated bytes.
// Only a read (GET, HEAD) is sent once more on a new connection when a kept one turns out to be
// closed before any answer byte; a write goes out on a new or only briefly idle connection and is
// never sent twice: when its connection fails, its outcome is unknown.
QCoro::Task<HttpAnswer> transfer(ConnectionPool &connections, const APIRequest &request, qint64 bodyLimit,
                                 HttpExchange::Sink sink, std::stop_token stop, Clock &clock);

// The answer without its body. Throws NetworkError when no HTTP answer came back, when an answer
// broke off before its end unless we stopped it ourselves, or when a redirect was not followed.
APIResponse responseOf(const HttpAnswer &answer);

// Sends once and waits; an answer above request.maxAnswerBytes fails with
// APIClientError::answerTooLarge.
QCoro::Task<APIResponse> fetchOnce(ConnectionPool &connections, const APIRequest &request, std::stop_token stop,
                                   Clock &transferClock);

} // namespace brevaro
