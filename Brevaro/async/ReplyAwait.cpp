#include "async/ReplyAwait.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QNetworkReply>
#include <QPointer>

namespace brevaro {

namespace {

// Our own record of why a transfer ended.
enum class TransferEnd { Finished, Cancelled, TimedOut };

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

QCoro::Task<void> awaitTransfer(TransferWatch watch, std::stop_token token,
                                std::optional<std::chrono::milliseconds> transferTimeout, Clock &clock)
{
    QPointer<QObject> guard(watch.transfer);
    const auto abortUnfinished = [&] {
        if (guard && !watch.isFinished())
            watch.abort();
    };
    if (token.stop_requested()) {
        abortUnfinished();
        throw CancelledError();
    }

    bool timedOut = false;
    if (!watch.isFinished()) {
        // Requested when the transfer ends or the caller stops: ends the wait below.
        std::stop_source ended;
        auto endWait = [ended]() mutable { ended.request_stop(); };
        // When the transfer has stalled for the whole timeout, unless bytes move before.
        Clock::TimePoint stallDue = transferTimeout ? clock.now() + *transferTimeout : Clock::TimePoint::max();
        // Progress only notes the time, no timer is touched. Once due, a stall stays a stall, whatever
        // arrives before the wait has woken up, as with a timer that fired.
        const auto progressed = [&clock, &stallDue, transferTimeout] {
            if (!transferTimeout)
                return;
            const auto now = clock.now();
            if (now < stallDue)
                stallDue = now + *transferTimeout;
        };
        // Context object for every connection below: they all end with this block.
        QObject scope;
        QObject::connect(watch.transfer, &QObject::destroyed, &scope, endWait);
        watch.connect(&scope, endWait, progressed);
        std::stop_callback onStop(token, endWait);
        if (transferTimeout)
            timedOut = co_await reaches(clock, stallDue, ended.get_token());
        else
            co_await untilRequested(ended.get_token());
    }

    // A stop wins over a timeout that fired in the same turn: the caller no longer wants the result.
    TransferEnd end = TransferEnd::Finished;
    if (token.stop_requested())
        end = TransferEnd::Cancelled;
    else if (timedOut)
        end = TransferEnd::TimedOut;
    else if (!guard || (watch.abortedByOthers && watch.abortedByOthers()))
        end = TransferEnd::Cancelled;
    // Aborting here, after resuming, keeps the transfer's synchronous end off the stop caller's stack.
    if (end != TransferEnd::Finished)
        abortUnfinished();
    switch (end) {
    case TransferEnd::Cancelled:
        throw CancelledError();
    case TransferEnd::TimedOut:
        throw TimedOutError();
    case TransferEnd::Finished:
        break;
    }
}

QCoro::Task<void> awaitReply(QNetworkReply *reply, std::stop_token token,
                             std::optional<std::chrono::milliseconds> transferTimeout, Clock &clock)
{
    TransferWatch watch;
    watch.transfer = reply;
    watch.isFinished = [reply] { return reply->isFinished(); };
    watch.abort = [reply] { reply->abort(); };
    watch.abortedByOthers = [reply] { return reply->error() == QNetworkReply::OperationCanceledError; };
    watch.connect = [reply](QObject *scope, std::function<void()> ended, std::function<void()> progressed) {
        QObject::connect(reply, &QNetworkReply::finished, scope, ended);
        // Qt sends no progress signal for bytes that arrive within 150 ms of the start or of the last
        // signal, nor later for them; readyRead comes with every piece of the answer.
        QObject::connect(reply, &QNetworkReply::readyRead, scope, progressed);
        QObject::connect(reply, &QNetworkReply::downloadProgress, scope, progressed);
        QObject::connect(reply, &QNetworkReply::uploadProgress, scope, progressed);
    };
    return awaitTransfer(std::move(watch), std::move(token), transferTimeout, clock);
}

} // namespace brevaro
