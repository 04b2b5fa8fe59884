#include "api/APIClientError.h"
#include "async/Errors.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

namespace brevaro {

QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler.");
    }
}

namespace {

bool isRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClientError &failure) {
        return failure.kind() == APIClientError::Kind::server && failure.status() == 403;
    } catch (...) {
        return false;
    }
}

} // namespace

bool isExpiredSession(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClientError &failure) {
        return failure.kind() == APIClientError::Kind::authenticationExpired;
    } catch (...) {
        return false;
    }
}

void TorvaneStore::handleError(std::exception_ptr error)
{
    if (!error || isCancellation(error) || m_userSignOuts > 0)
        return;
    // The demo session may read only: a write the server refused there says so, instead of the
    // general "no permission".
    const QString message = isDemoSession() && isRefusal(error)
                                ? TorvaneAppError(TorvaneAppError::Kind::demoReadOnly).description()
                                : describeError(error);
    setErrorMessage(message);
    setStatus(message);
    // The signed-out state is published at once; the keychain deletions follow, and a failure
    // of theirs replaces the message.
    if (isExpiredSession(error))
        startLocalSignOut();
}

} // namespace brevaro
