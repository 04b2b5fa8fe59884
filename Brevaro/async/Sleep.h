#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

namespace brevaro {

// Waits for the given time on ContinuousClock, time suspended included, from the event loop; a stop
// request wakes it at once and ends it with CancelledError.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token);

} // namespace brevaro
