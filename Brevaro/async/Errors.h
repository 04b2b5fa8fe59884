#pragma once

#include <exception>
#include <stdexcept>
#include <stop_token>

namespace brevaro {

// The one error that means "the work was cancelled". Every cancellation-like failure in the app is
// thrown as this type (or a subclass), so that isCancellation() can recognise it.
class CancelledError : public std::runtime_error {
public:
    CancelledError();
};

// A wait that ran out of time: a transfer that stalled, or a group past its deadline.
// Deliberately not a cancellation: callers retry it or show it.
class TimedOutError : public std::runtime_error {
public:
    TimedOutError();
};

bool isCancellation(const std::exception &error);
bool isCancellation(const std::exception_ptr &error);

// Ends the current work with CancelledError when a stop has been requested.
void throwIfStopped(const std::stop_token &token);

} // namespace brevaro
