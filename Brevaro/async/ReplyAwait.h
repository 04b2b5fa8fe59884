#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

class QNetworkReply;
class QObject;

namespace brevaro {

// A transfer as a wait sees it: something that ends, moves bytes meanwhile, and can be aborted.
struct TransferWatch
{
    // Its destruction ends the wait as cancelled.
    QObject *transfer = nullptr;
    std::function<bool()> isFinished;
    // Ends the transfer; called only while it is unfinished.
    std::function<void()> abort;
    // Ended by an abort that was not the wait's own; null when nobody else can abort it.
    std::function<bool()> abortedByOthers;
    // Connects `ended` to the transfer's end and `progressed` to every piece moved, both with
    // `scope` as their context.
    std::function<void(QObject *scope, std::function<void()> ended, std::function<void()> progressed)> connect;
};

// awaitReply's wait for any transfer.
QCoro::Task<void> awaitTransfer(TransferWatch watch, std::stop_token token,
                                std::optional<std::chrono::milliseconds> transferTimeout, Clock &clock);

// Waits until the reply has finished. The caller keeps ownership of the reply.
// Qt reports abort() and its own transfer timeout alike (OperationCanceledError), so this keeps its
// own record of why the reply ended; do not set Qt's transfer timeout on requests awaited here.
// - stop requested (before or during the wait): the reply is aborted -> CancelledError;
// - no bytes moved for `transferTimeout` by `clock`: the reply is aborted -> TimedOutError;
// - aborted or destroyed by someone else -> CancelledError.
// Otherwise returns normally; HTTP and transport errors are left on the reply for the caller.
// `clock` must outlive the wait.
QCoro::Task<void> awaitReply(QNetworkReply *reply, std::stop_token token,
                             std::optional<std::chrono::milliseconds> transferTimeout = std::nullopt,
                             Clock &clock = systemClock());

} // namespace brevaro
