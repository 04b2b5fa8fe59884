#include "async/ReplyAwait.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace brevaro {

namespace {

// Our own record of why a reply ended.
enum class ReplyEnd { Finished, Cancelled, TimedOut };

void abortUnfinished(QNetworkReply *reply)
{
    if (reply && !reply->isFinished())
        reply->abort();
}

ReplyEnd settle(QNetworkReply *reply, bool stopRequested, bool timerFired)
{
    // A stop wins over a timeout that fired in the same turn: the caller no longer wants the result.
    if (stopRequested)
        return ReplyEnd::Cancelled;
    if (timerFired)
        return ReplyEnd::TimedOut;
    if (!reply || reply->error() == QNetworkReply::OperationCanceledError)
        return ReplyEnd::Cancelled;
    return ReplyEnd::Finished;
}

} // namespace

QCoro::Task<void> awaitReply(QNetworkReply *reply, std::stop_token token,
                             std::optional<std::chrono::milliseconds> transferTimeout)
{
    QPointer<QNetworkReply> guard(reply);
    if (token.stop_requested()) {
        abortUnfinished(guard);
        throw CancelledError();
    }

    OneShotEvent wake;
    bool timerFired = false;
    // Context object for every connection below: they all end with this frame.
    QObject scope;
    QTimer stallTimer;
    if (!reply->isFinished()) {
        QObject::connect(reply, &QNetworkReply::finished, &scope, [wake]() mutable { wake.set(); });
        QObject::connect(reply, &QObject::destroyed, &scope, [wake]() mutable { wake.set(); });
        if (transferTimeout) {
            stallTimer.setSingleShot(true);
            // A coarse timer may fire up to 5 % early; a timeout must never cut a transfer short.
            stallTimer.setTimerType(Qt::PreciseTimer);
            stallTimer.setInterval(*transferTimeout);
            QObject::connect(&stallTimer, &QTimer::timeout, &scope, [wake, &timerFired]() mutable {
                timerFired = true;
                wake.set();
            });
            const auto restart = [&stallTimer] { stallTimer.start(); };
            QObject::connect(reply, &QNetworkReply::downloadProgress, &scope, restart);
            QObject::connect(reply, &QNetworkReply::uploadProgress, &scope, restart);
            stallTimer.start();
        }
        std::stop_callback onStop(token, [wake]() mutable { wake.set(); });
        co_await wake;
    }

    const ReplyEnd end = settle(guard, token.stop_requested(), timerFired);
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
