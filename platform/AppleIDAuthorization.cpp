#include "platform/AppleIDAuthorization.h"

#include "platform/PlatformServiceError.h"

#include <QStringList>

namespace brevaro {

QString PersonName::formatted() const
{
    QStringList parts;
    for (const QString &part : {givenName, middleName, familyName}) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    return parts.join(u' ');
}

QCoro::Task<AppleIDCredential> UnavailableAppleIDAuthorization::authorize(AppleIDRequest)
{
    throw PlatformServiceError(PlatformServiceError::Kind::appleSignInUnavailable);
    co_return {};
}

} // namespace brevaro
