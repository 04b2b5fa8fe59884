#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stop_token>

class QNetworkReply;

namespace brevaro {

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
