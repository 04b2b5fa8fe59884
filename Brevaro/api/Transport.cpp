#include "api/Transport.h"

#include "api/APIClient.h"
#include "api/NetworkError.h"

#include "async/Clock.h"
#include "async/Errors.h"
#include "async/ReplyAwait.h"
#include "model/MobileLoginTransaction.h"

#include <QAbstractSocket>
#include <QPointer>

namespace brevaro {

namespace {

constexpr int maxRedirects = 50;

bool isRedirect(const HttpAnswer &answer)
{
    const int status = answer.status.value_or(0);
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
           && answer.header("Location");
}

bool canTravel(QByteArrayView text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// RFC 9110's token: what a method and a header name may be made of.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView punctuation = "!#$%&'*+-.^_`|~";
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric && !punctuation.contains(c))
            return false;
    }
    return true;
}

// Headers that decide the framing and the connection: the transport's own, never a caller's.
bool isTransportHeader(QByteArrayView name)
{
    for (const QByteArrayView own : {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Upgrade",
                                     "Accept-Encoding", "Keep-Alive", "TE", "Proxy-Connection"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isRead(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

// The request line and headers. A header whose name is no token, or whose value could end its line
// early, is left out rather than let it write headers of its own.
QByteArray requestHead(const QByteArray &method, const QUrl &url, const QNetworkRequest &request, qsizetype bodySize)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();

    QByteArray head;
    head.reserve(512);
    head += method + ' ' + target + " HTTP/1.1\r\nHost: "
            + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        if (isTransportHeader(name) || !isToken(name) || !canTravel(value))
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (method != "HEAD")
        head += "Accept-Encoding: gzip\r\n";
    if (bodySize > 0 || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head += "\r\n";
    return head;
}

// Waits for the exchange under the stall watch; bytes that move stop counting once a stall watch
// restarted by them would end after `deadline`, so the wait ends by the deadline at the latest.
QCoro::Task<void> awaitExchange(HttpExchange &exchange, std::stop_token stop, std::chrono::milliseconds timeout,
                                Clock::TimePoint deadline, Clock &clock)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
    const std::chrono::milliseconds watch = std::max(std::chrono::milliseconds(1), std::min(timeout, left));
    TransferWatch transferWatch;
    transferWatch.transfer = &exchange;
    transferWatch.isFinished = [&exchange] { return exchange.isFinished(); };
    transferWatch.abort = [&exchange] { exchange.abort(); };
    transferWatch.connect = [&exchange, &clock, deadline, watch](QObject *scope, std::function<void()> ended,
                                                                 std::function<void()> progressed) {
        QObject::connect(&exchange, &HttpExchange::finished, scope, ended);
        QObject::connect(&exchange, &HttpExchange::progressed, scope, [&clock, deadline, watch, progressed] {
            if (clock.now() + watch <= deadline)
                progressed();
        });
    };
    return awaitTransfer(std::move(transferWatch), std::move(stop), watch, clock);
}

} // namespace

ConnectionPool &connectionsOf(const APIClient &client)
{
    return client.connections ? *client.connections : ConnectionPool::ofThread();
}

Clock &transferClockOf(const APIClient &client)
{
    return client.transferClock ? *client.transferClock : systemClock();
}

QCoro::Task<HttpAnswer> transfer(ConnectionPool &connections, const APIRequest &request, qint64 bodyLimit,
                                 HttpExchange::Sink sink, std::stop_token stop, Clock &clock)
{
    QPointer<ConnectionPool> pool(&connections);
    QUrl url = request.url();
    QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper();
    QByteArray body = request.body;
    const Clock::TimePoint deadline = clock.now() + request.deadline;
    if (!isToken(method)) {
        HttpAnswer refused;
        refused.error = QNetworkReply::ProtocolUnknownError;
        refused.errorDetail = QStringLiteral("method is no token");
        co_return refused;
    }

    for (int redirects = 0;; ++redirects) {
        HttpAnswer answer;
        // A connection kept from an earlier request may have been closed by the server just as
        // this one went out: with nothing of an answer back, a read goes once more on a new
        // connection. A write never does (the server may have taken it); it takes a kept connection
        // only while that has idled briefly.
        const bool read = isRead(method);
        for (bool fresh = false;; fresh = true) {
            // A stopped request goes no further: its owner, and the clock it was given, may be gone.
            if (!pool || stop.stop_requested())
                throw CancelledError();
            if (clock.now() >= deadline)
                throw TimedOutError();
            const Reuse reuse = fresh ? Reuse::never : read ? Reuse::anyIdle : Reuse::recentlyIdle;
            PooledConnection connection = co_await pool->take(url, reuse, stop);
            if (!connection.socket) {
                answer.error = QNetworkReply::ProtocolUnknownError;
                answer.errorDetail = QStringLiteral("unsupported scheme");
                co_return answer;
            }
            HttpExchange exchange(*connection.socket, requestHead(method, url, request.request, body.size()), body,
                                  method == "HEAD", bodyLimit, sink, isRedirect);
            exchange.start();
            co_await awaitExchange(exchange, stop, request.timeout, deadline, clock);
            answer = exchange.answer();
            if (read && answer.error != QNetworkReply::NoError && connection.reused && exchange.nothingReceived()
                && !fresh)
                continue;
            if (exchange.connectionReusable() && pool)
                pool->giveBack(std::move(connection));
            break;
        }

        if (answer.error != QNetworkReply::NoError || !isRedirect(answer))
            co_return answer;
        const QUrl target = url.resolved(QUrl::fromEncoded(*answer.header("Location")));
        if (!target.isValid()
            || MobileLoginTransaction::normalizedOrigin(target) != MobileLoginTransaction::normalizedOrigin(url)) {
            answer.error = QNetworkReply::InsecureRedirectError;
            answer.errorDetail = QStringLiteral("redirect to another origin");
            co_return answer;
        }
        if (redirects >= maxRedirects) {
            answer.error = QNetworkReply::TooManyRedirectsError;
            answer.errorDetail = QStringLiteral("too many redirects");
            co_return answer;
        }
        // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new address without the body.
        const int status = *answer.status;
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = method == "HEAD" ? method : QByteArray("GET");
            body.clear();
        }
        url = target;
    }
}

APIResponse responseOf(const HttpAnswer &answer)
{
    APIResponse response;
    if (!answer.status && answer.error != QNetworkReply::NoError)
        throw NetworkError(answer.error, answer.errorDetail);
    // A redirect that was not followed is no answer of the server we asked.
    if (answer.error == QNetworkReply::InsecureRedirectError || answer.error == QNetworkReply::TooManyRedirectsError)
        throw NetworkError(answer.error, answer.errorDetail);
    if (!answer.status)
        throw NetworkError(QNetworkReply::ProtocolFailure, QStringLiteral("no answer"));
    response.status = answer.status;
    // An answer whose body broke off is a lost connection, whatever its status: its body would be
    // read as whole (a 4xx's text judged, a 2xx's record decoded).
    if (!answer.abortedOnPurpose() && answer.error != QNetworkReply::NoError)
        throw NetworkError(answer.error, answer.errorDetail, true);
    response.headers = answer.headers;
    const QByteArray contentType = answer.header("Content-Type").value_or(QByteArray());
    response.mimeType = QString::fromLatin1(contentType).section(u';', 0, 0).trimmed().toLower();
    return response;
}

QCoro::Task<APIResponse> fetchOnce(ConnectionPool &connections, const APIRequest &request, std::stop_token stop,
                                   Clock &transferClock)
{
    QByteArray body;
    HttpExchange::Sink intoBody = [&body](QByteArrayView piece) {
        body.append(piece);
        return true;
    };
    const HttpAnswer answer
        = co_await transfer(connections, request, request.maxAnswerBytes, std::move(intoBody), stop, transferClock);
    if (answer.tooLarge)
        throw APIClientError::answerTooLarge();
    APIResponse response = responseOf(answer);
    response.body = std::move(body);
    co_return response;
}

} // namespace brevaro
