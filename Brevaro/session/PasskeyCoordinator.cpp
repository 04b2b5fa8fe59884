/*
 * Runs passkey assertion and registration requests through the held authenticator, one at a time,
 * and packs the returned bytes into a PasskeyCredentialPayload with base64url fields. A BusyScope
 * guards m_busy for the whole coroutine, including the wait on the authenticator, and clears it on
 * return or exception. Both paths reject a result whose credential ID or client data is empty
 * before building the payload.
 */
#include "session/PasskeyCoordinator.h"

#include "session/SignInErrors.h"

namespace brevaro {

namespace {

// Clears the busy flag however the request ends.
class BusyScope
{
public:
    explicit BusyScope(bool &busy)
        : m_busy(busy)
    {
        // The throw happens before construction completes, so no destructor runs and the flag of
        // the request already running stays set.
        if (m_busy)
            throw PasskeyError(PasskeyError::Kind::busy);
        m_busy = true;
    }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_busy;
};

// Only the parts shared by both ceremonies are filled here: id and rawId get the same base64url
// text of the credential ID, and the type is fixed.
PasskeyCredentialPayload payloadFor(const QByteArray &credentialID, const QByteArray &clientDataJSON)
{
    PasskeyCredentialPayload payload;
    payload.id = base64URLEncoded(credentialID);
    payload.rawId = payload.id;
    payload.type = QStringLiteral("public-key");
    payload.response.clientDataJSON = base64URLEncoded(clientDataJSON);
    return payload;
}

} // namespace

// A null authenticator is replaced at once, so m_authenticator is never null in the methods below.
PasskeyCoordinator::PasskeyCoordinator(std::unique_ptr<PasskeyAuthenticator> authenticator)
    : m_authenticator(authenticator ? std::move(authenticator) : std::make_unique<UnavailablePasskeyAuthenticator>())
{
}

QCoro::Task<PasskeyCredentialPayload> PasskeyCoordinator::assertion(QString relyingParty, QByteArray challenge)
{
    // The guard lives in the coroutine frame, so the flag clears when the coroutine finishes, not
    // when it first suspends.
    const BusyScope busy(m_busy);
    const PasskeyAssertionRequest request{relyingParty, challenge};
    const PasskeyAssertion answer = co_await m_authenticator->requestAssertion(request);
    if (answer.credentialID.isEmpty() || answer.clientDataJSON.isEmpty())
        throw PasskeyError(PasskeyError::Kind::invalidCredential);
    PasskeyCredentialPayload payload = payloadFor(answer.credentialID, answer.clientDataJSON);
    payload.response.authenticatorData = base64URLEncoded(answer.authenticatorData);
    payload.response.signature = base64URLEncoded(answer.signature);
    payload.response.userHandle = base64URLEncoded(answer.userID);
    co_return PasskeyCredentialPayload(payload);
}

QCoro::Task<PasskeyCredentialPayload> PasskeyCoordinator::registration(QString relyingParty, QByteArray challenge,
                                                                       QString userName, QByteArray userID)
{
    const BusyScope busy(m_busy);
    const PasskeyRegistrationRequest request{relyingParty, challenge, userName, userID};
    const PasskeyRegistration created = co_await m_authenticator->requestRegistration(request);
    if (created.credentialID.isEmpty() || created.clientDataJSON.isEmpty())
        throw PasskeyError(PasskeyError::Kind::invalidCredential);
    PasskeyCredentialPayload payload = payloadFor(created.credentialID, created.clientDataJSON);
    // attestationObject stays unset when the authenticator returned none.
    if (created.attestationObject)
        payload.response.attestationObject = base64URLEncoded(*created.attestationObject);
    co_return PasskeyCredentialPayload(payload);
}

} // namespace brevaro
