#include "api/APIClientError.h"
#include "async/Errors.h"
#include "store/ErrorDescription.h"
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
    if (!error || isCancellation(error))
        return;
    const QString message = describeError(error);
    setErrorMessage(message);
    setStatus(message);
    // The signed-out state is published at once; the keychain deletions follow, and a failure
    // of theirs replaces the message.
    if (isExpiredSession(error))
        startLocalSignOut();
}

} // namespace brevaro
