#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace brevaro {

struct PasskeyAssertionRequest
{
    QString relyingParty;
    QByteArray challenge;
};

struct PasskeyRegistrationRequest
{
    QString relyingParty;
    QByteArray challenge;
    QString userName;
    QByteArray userID;
};

// The authenticator's signed answer to a sign-in challenge, as raw bytes.
struct PasskeyAssertion
{
    QByteArray credentialID;
    QByteArray clientDataJSON;
    QByteArray authenticatorData;
    QByteArray signature;
    QByteArray userID;
};

// A newly created passkey, as raw bytes.
struct PasskeyRegistration
{
    QByteArray credentialID;
    QByteArray clientDataJSON;
    std::optional<QByteArray> attestationObject;
};

// The system's passkey authenticator. Fails with its own error (CancelledError when the user
// cancels) or PlatformServiceError::passkeysUnavailable where the system keeps no passkeys.
// One request at a time is the caller's rule.
class PasskeyAuthenticator
{
public:
    virtual ~PasskeyAuthenticator() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<PasskeyAssertion> requestAssertion(PasskeyAssertionRequest request) = 0;
    virtual QCoro::Task<PasskeyRegistration> requestRegistration(PasskeyRegistrationRequest request) = 0;
};

// Linux has no system passkey store: every request fails as unavailable.
class UnavailablePasskeyAuthenticator final : public PasskeyAuthenticator
{
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<PasskeyAssertion> requestAssertion(PasskeyAssertionRequest request) override;
    QCoro::Task<PasskeyRegistration> requestRegistration(PasskeyRegistrationRequest request) override;
};

} // namespace brevaro
