#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <QUrl>
#include <boost/describe.hpp>

namespace brevaro {

// A web or magic-link sign-in that this device began and that only it can finish: the verifier
// stays here, the server only ever sees its challenge.
struct MobileLoginTransaction
{
    QString state;
    QString codeVerifier;
    QString origin;
    QString callbackMode;
    Timestamp expiresAt{};

    // PKCE "S256": base64url (no padding) of the SHA-256 of the verifier's UTF-8 bytes.
    QString codeChallenge() const;

    // "scheme://host[:port]", scheme and host lower-cased, the scheme's default port left out;
    // empty when the URL has no scheme or no host. This text scopes the session token and the
    // keychain accounts.
    static QString normalizedOrigin(const QUrl &url);

    // 32 bytes from the system's secure random source as 43 characters of base64url.
    static QString randomURLSafeToken();

    friend bool operator==(const MobileLoginTransaction &, const MobileLoginTransaction &) = default;
};
BOOST_DESCRIBE_STRUCT(MobileLoginTransaction, (), (state, codeVerifier, origin, callbackMode, expiresAt))

} // namespace brevaro
