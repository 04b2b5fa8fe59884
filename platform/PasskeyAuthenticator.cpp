/*
 * The Linux backend: both requests throw passkeysUnavailable, and the unreachable co_return makes
 * each body a coroutine, so the error reaches the caller through the task when it is awaited.
 */
#include "platform/PasskeyAuthenticator.h"

#include "platform/PlatformServiceError.h"

namespace brevaro {

QCoro::Task<PasskeyAssertion> UnavailablePasskeyAuthenticator::requestAssertion(PasskeyAssertionRequest)
{
    throw PlatformServiceError(PlatformServiceError::Kind::passkeysUnavailable);
    co_return {};
}

QCoro::Task<PasskeyRegistration> UnavailablePasskeyAuthenticator::requestRegistration(PasskeyRegistrationRequest)
{
    throw PlatformServiceError(PlatformServiceError::Kind::passkeysUnavailable);
    co_return {};
}

} // namespace brevaro
