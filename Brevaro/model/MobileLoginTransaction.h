#pragma once

#include "model/Timestamp.h"

#include <QString>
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

    friend bool operator==(const MobileLoginTransaction &, const MobileLoginTransaction &) = default;
};
BOOST_DESCRIBE_STRUCT(MobileLoginTransaction, (), (state, codeVerifier, origin, callbackMode, expiresAt))

} // namespace brevaro
