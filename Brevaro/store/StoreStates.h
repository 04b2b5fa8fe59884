#pragma once

#include <boost/describe/enum.hpp>

// State enumerations the store publishes for features that build on it; the case names are the
// texts QML sees, and the first case is the start value.
namespace brevaro {

enum class PushAuthorizationState { checking, notDetermined, denied, authorized };
BOOST_DESCRIBE_ENUM(PushAuthorizationState, checking, notDetermined, denied, authorized)

enum class HealthKitAccessState { checking, unavailable, notDetermined, authorized, partiallyAuthorized, denied };
BOOST_DESCRIBE_ENUM(HealthKitAccessState, checking, unavailable, notDetermined, authorized, partiallyAuthorized,
                    denied)

// Whether the platform would still show its permission dialog.
enum class HealthKitAuthorizationRequestState { checking, shouldRequest, unnecessary, unknown };
BOOST_DESCRIBE_ENUM(HealthKitAuthorizationRequestState, checking, shouldRequest, unnecessary, unknown)

} // namespace brevaro
