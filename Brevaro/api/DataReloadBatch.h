#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stop_token>
#include <vector>

namespace brevaro {

// Runs a caller's reloads side by side, at most `maxConcurrent` at a time (below 1 counts as 1),
// starting them in list order, against one deadline for the whole list. Fails with exactly one
// error: CancelledError when the caller was stopped; else the first reload failure in order of
// completion, reported once all have ended or the deadline passed; else TimedOutError when the
// deadline passed first. Returns only after every reload it started has ended; at the deadline
// the running ones are stopped and the rest never start. Main thread only.
namespace DataReloadBatch {

using Reload = std::function<QCoro::Task<void>(std::stop_token)>;

QCoro::Task<void> run(std::chrono::milliseconds timeout, int maxConcurrent, std::vector<Reload> operations,
                      std::stop_token caller = {}, Clock &clock = systemClock());

} // namespace DataReloadBatch

} // namespace brevaro
