#include "async/ReplyAwait.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QNetworkReply>
#include <QPointer>

namespace brevaro {

namespace {

// Our own record of why a reply ended.
enum class ReplyEnd { Finished, Cancelled, TimedOut };

void abortUnfinished(QNetworkReply *reply)
{
    if (reply && !reply->isFinished())
        reply->abort();
}

ReplyEnd settle(QNetworkReply *reply, bool stopRequested, bool timedOut)
{
    // A stop wins over a timeout that fired in the same turn: the caller no longer wants the result.
    if (stopRequested)
        return ReplyEnd::Cancelled;
    if (timedOut)
        return ReplyEnd::TimedOut;
    if (!reply || reply->error() == QNetworkReply::OperationCanceledError)
        return ReplyEnd::Cancelled;
    return ReplyEnd::Finished;
}

// Waits until `ended` is requested.
QCoro::Task<void> untilRequested(std::stop_token ended)
{
    OneShotEvent wake;
    std::stop_callback onEnd(ended, [wake]() mutable { wake.set(); });
    co_await wake;
}

// True once the clock reaches `due`, false when `ended` came first. `due` may move on meanwhile (see
// awaitReply): the sleep is taken up again for the rest.
QCoro::Task<bool> reaches(Clock &clock, const Clock::TimePoint &due, std::stop_token ended)
{
    for (;;) {
        const auto now = clock.now();
        if (now >= due)
            co_return true;
        try {
            // Rounded up: waking before the due time would only mean another sleep.
            co_await clock.sleepFor(std::chrono::ceil<std::chrono::milliseconds>(due - now), ended);
        } catch (const CancelledError &) {
            co_return false;
        }
    }
}

} // namespace

QCoro::Task<void> awaitReply(QNetworkReply *reply, std::stop_token token,
                             std::optional<std::chrono::milliseconds> transferTimeout, Clock &clock)
{
    QPointer<QNetworkReply> guard(reply);
    if (token.stop_requested()) {
        abortUnfinished(guard);
        throw CancelledError();
    }

    bool timedOut = false;
    if (!reply->isFinished()) {
        // Requested when the reply ends or the caller stops: ends the wait below.
        std::stop_source ended;
        auto endWait = [ended]() mutable { ended.request_stop(); };
        // When the transfer has stalled for the whole timeout, unless bytes move before.
        Clock::TimePoint stallDue = transferTimeout ? clock.now() + *transferTimeout : Clock::TimePoint::max();
        // Context object for every connection below: they all end with this block.
        QObject scope;
        QObject::connect(reply, &QNetworkReply::finished, &scope, endWait);
        QObject::connect(reply, &QObject::destroyed, &scope, endWait);
        std::stop_callback onStop(token, endWait);
        if (transferTimeout) {
            // Progress only notes the time, no timer is touched. Once due, a stall stays a stall,
            // whatever arrives before the wait has woken up, as with a timer that fired.
            const auto progressed = [&clock, &stallDue, timeout = *transferTimeout] {
                const auto now = clock.now();
                if (now < stallDue)
                    stallDue = now + timeout;
            };
            // Qt sends no progress signal for bytes that arrive within 150 ms of the start or of the
            // last signal, nor later for them; readyRead comes with every piece of the answer.
            QObject::connect(reply, &QNetworkReply::readyRead, &scope, progressed);
            QObject::connect(reply, &QNetworkReply::downloadProgress, &scope, progressed);
            QObject::connect(reply, &QNetworkReply::uploadProgress, &scope, progressed);
            timedOut = co_await reaches(clock, stallDue, ended.get_token());
        } else {
            co_await untilRequested(ended.get_token());
        }
    }

    const ReplyEnd end = settle(guard, token.stop_requested(), timedOut);
    // Aborting here, after resuming, keeps the reply's synchronous finished() off the stop caller's stack.
    if (end != ReplyEnd::Finished)
        abortUnfinished(guard);
    switch (end) {
    case ReplyEnd::Cancelled:
        throw CancelledError();
    case ReplyEnd::TimedOut:
        throw TimedOutError();
    case ReplyEnd::Finished:
        break;
    }
}

} // namespace brevaro
