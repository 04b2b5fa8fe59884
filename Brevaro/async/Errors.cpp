/*
 * Builds the two error messages and the cancellation checks. isCancellation tests the dynamic
 * type; for an exception_ptr it rethrows and catches, since the stored type is only reachable that
 * way. A null pointer is not a cancellation.
 */
#include "async/Errors.h"

namespace brevaro {

CancelledError::CancelledError()
    : std::runtime_error("Der Vorgang wurde abgebrochen.")
{
}

TimedOutError::TimedOutError()
    : std::runtime_error("Zeitüberschreitung bei der Anforderung.")
{
}

bool isCancellation(const std::exception &error)
{
    return dynamic_cast<const CancelledError *>(&error) != nullptr;
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void throwIfStopped(const std::stop_token &token)
{
    if (token.stop_requested())
        throw CancelledError();
}

} // namespace brevaro
