#pragma once

#include "model/AccountRecords.h"
#include "platform/AppleIDAuthorization.h"

#include <QString>

namespace brevaro {

// Binds each Apple ID request to a fresh nonce: Apple sees only its SHA-256, the server gets the
// raw nonce with the identity token and compares the two. Main thread only.
class AppleSignInCoordinator
{
public:
    // The raw nonce of the most recent prepared request; empty until the first.
    QString nonce;

    // A new nonce for `request`, with the scopes full name and e-mail.
    void prepare(AppleIDRequest &request);
    // `length` characters of the nonce alphabet from the system's secure random source.
    static QString randomNonce(int length);
    // Lower-case hexadecimal SHA-256 of the UTF-8 bytes.
    static QString sha256Hex(const QString &text);
    // The login for the server; throws AppleSignInError when a part is missing or not UTF-8,
    // or when no request was prepared.
    AppleNativeLogin nativeLogin(const AppleIDCredential &credential) const;
};

} // namespace brevaro
