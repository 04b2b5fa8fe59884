/*
 * Signs in with Apple or with a passkey, and registers a new passkey for a signed-in user. Apple
 * sign-in prepares a request, waits for the system credential, turns it into a native login and
 * exchanges that at the server. Passkey sign-in fetches options from the server, has
 * PasskeyCoordinator produce an assertion, and returns it under the server's transaction ID. Both
 * sign-ins end with applySession and a data refresh; registration only posts the credential and
 * sets a status.
 */
#include "session/SessionServices.h"
#include "api/APIClientRun.h"
#include "session/SignInClient.h"
#include "session/SignInErrors.h"
#include "session/SessionGuard.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QSysInfo>

// Sign-ins through the system's own sheets: Sign in with Apple and passkeys.
namespace brevaro {

namespace {

// Both the challenge and the user ID arrive as base64url text; any text that does not decode is
// reported as invalidChallenge.
QByteArray decodedChallenge(const QString &text)
{
    const std::optional<QByteArray> challenge = base64URLDecoded(text);
    if (!challenge)
        throw PasskeyError(PasskeyError::Kind::invalidChallenge);
    return *challenge;
}

} // namespace

QCoro::Task<void> SessionManager::signInWithApple()
{
    QPointer<SessionManager> self(this);
    SessionServices &services = *m_services;
    AppleIDRequest request;
    // The same appleSignIn object prepares the request before authorize and turns the credential
    // into the native login afterwards.
    services.appleSignIn.prepare(request);
    const AppleIDCredential credential = co_await services.appleID->authorize(request);
    ensureAlive(self);
    const AppleNativeLogin login = services.appleSignIn.nativeLogin(credential);

    const APIClient client = signInClient(m_store.configuredServerURL());
    MobileExchangeResponse session = co_await client.loginWithApple(login);
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::signInWithPasskey()
{
    QPointer<SessionManager> self(this);
    // There is no session yet, so the sign-in client is used; registerPasskey uses the store's
    // client because it needs the signed-in session.
    const APIClient client = signInClient(m_store.configuredServerURL());
    const PasskeyBeginEnvelope envelope = co_await client.beginPasskeyLogin();
    ensureAlive(self);
    const PasskeyPublicKey &options = envelope.options.publicKey;
    // A sign-in names its relying party in rpId; rp.id is the fallback.
    const std::optional<QString> relyingParty = options.rpId ? options.rpId : options.rp ? std::optional(options.rp->id)
                                                                                          : std::nullopt;
    if (!relyingParty)
        throw PasskeyError(PasskeyError::Kind::missingRelyingParty);
    const QByteArray challenge = decodedChallenge(options.challenge);

    // When another passkey request is running, PasskeyError busy is thrown here and propagates out
    // of the sign-in.
    const PasskeyCredentialPayload credential = co_await m_services->passkeys.assertion(*relyingParty, challenge);
    ensureAlive(self);
    // The transaction ID from the begin call ties this assertion to the challenge the server
    // issued.
    MobileExchangeResponse session = co_await client.finishPasskeyLogin(envelope.transactionId, credential);
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::registerPasskey()
{
    // Demo sessions fail before any request is sent.
    if (m_store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    QPointer<SessionManager> self(this);
    // The device host name is sent as the label of the new passkey.
    const QString label = QSysInfo::machineHostName();
    const APIClient beginClient = m_store.apiClient();
    const PasskeyBeginEnvelope envelope = co_await beginClient.beginPasskeyRegistration(label);
    ensureAlive(self);
    const PasskeyPublicKey &options = envelope.options.publicKey;
    // A registration names its relying party in rp; rpId is the fallback.
    const std::optional<QString> relyingParty = options.rp ? std::optional(options.rp->id) : options.rpId;
    if (!relyingParty)
        throw PasskeyError(PasskeyError::Kind::missingRelyingParty);
    const QByteArray challenge = decodedChallenge(options.challenge);
    // A registration without a user block is reported with the same invalidChallenge kind as an
    // undecodable challenge.
    if (!options.user)
        throw PasskeyError(PasskeyError::Kind::invalidChallenge);
    const QByteArray userID = decodedChallenge(options.user->id);

    const PasskeyCredentialPayload credential
        = co_await m_services->passkeys.registration(*relyingParty, challenge, options.user->name, userID);
    ensureAlive(self);
    // The transaction ID goes in the query string and the credential in the JSON body.
    const QueryItems query{{QStringLiteral("transaction_id"), envelope.transactionId}};
    const QString path = QStringLiteral("api/v1/passkeys/register/finish");
    const APIClient client = m_store.apiClient();
    co_await client.postJSON(path, query, credential);
    ensureAlive(self);
    m_store.setStatus(QStringLiteral("Passkey sicher hinterlegt"));
}

} // namespace brevaro
