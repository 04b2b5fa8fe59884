#pragma once

#include <QString>

#include <exception>

namespace brevaro {

// The text a user sees for a failure. Every error type of this app carries its German message in
// what(); errors of the platform pass through with their own description.
QString describeError(const std::exception_ptr &error);

// True for the expired-session case of the API client.
bool isExpiredSession(const std::exception_ptr &error);

} // namespace brevaro
