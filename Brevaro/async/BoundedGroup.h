#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stop_token>
#include <vector>

namespace brevaro {

using GroupOperation = std::function<QCoro::Task<void>(std::stop_token)>;

// Runs the operations side by side, at most `maxConcurrent` at a time (values below 1 count as 1),
// starting them in list order: whenever one ends, the next one starts. A failure does not stop the
// others. Ends when every operation has ended, or when `timeout` has passed; then whatever still
// runs is stopped, and the group returns only after everything it started has ended.
// Outcome, in this order: CancelledError when `caller` was stopped; the first operation error in
// order of completion; TimedOutError when the deadline passed first; else success.
// `clock` must outlive the call.
QCoro::Task<void> runBoundedGroup(std::vector<GroupOperation> operations, int maxConcurrent,
                                  std::chrono::milliseconds timeout, std::stop_token caller,
                                  Clock &clock = systemClock());

} // namespace brevaro
