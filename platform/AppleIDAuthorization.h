#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace brevaro {

// The parts of a person's name that Apple shares on the first sign-in.
struct PersonName
{
    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;

    // The name as shown to people: given, middle and family name, separated by single spaces.
    QString formatted() const;
};

struct AppleIDRequest
{
    bool requestFullName = true;
    bool requestEmail = true;
    // Lower-case hexadecimal SHA-256 of the raw nonce that the app keeps.
    QString nonceDigest;
};

// What the Apple ID sheet returns. Each part may be missing; the sign-in decides what it needs.
struct AppleIDCredential
{
    std::optional<QByteArray> authorizationCode;
    std::optional<QByteArray> identityToken;
    std::optional<PersonName> fullName;
};

// The system's "Sign in with Apple" sheet. Fails with the sheet's own error (CancelledError when
// the user cancels) or PlatformServiceError::appleSignInUnavailable where there is no such sheet.
class AppleIDAuthorization
{
public:
    virtual ~AppleIDAuthorization() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<AppleIDCredential> authorize(AppleIDRequest request) = 0;
};

// Linux has no Apple ID service: every request fails as unavailable.
class UnavailableAppleIDAuthorization final : public AppleIDAuthorization
{
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<AppleIDCredential> authorize(AppleIDRequest request) override;
};

} // namespace brevaro
