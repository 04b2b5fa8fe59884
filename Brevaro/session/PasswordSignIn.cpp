/*
 * Signs in through the server's password, registration and demo endpoints with a sign-in client
 * built for the configured server URL. changePassword instead uses the store's session client.
 * Password sign-in and registration hand the returned session to applySession and then refresh the
 * data, while the demo path writes token, user and flags into the store itself. Each await is
 * followed by ensureAlive, so no step continues on a destroyed manager.
 */
#include "api/KeychainAccounts.h"
#include "session/SignInClient.h"
#include "session/SessionGuard.h"
#include "store/TorvaneStore.h"

// Sign-ins without a browser: password, registration and the read-only demo; and the password change.
namespace brevaro {

QCoro::Task<void> SessionManager::signInWithPassword(QString email, QString password)
{
    QPointer<SessionManager> self(this);
    const APIClient client = signInClient(m_store.configuredServerURL());
    MobileExchangeResponse session;
    try {
        session = co_await client.loginWithPassword(email, password);
    } catch (...) {
        // The sign-in client carries no session, so its 401 refuses the credentials.
        rethrowForStatus(std::current_exception(), 401, QStringLiteral("E-Mail-Adresse oder Passwort ist falsch."));
    }
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::registerWithPassword(QString email, QString password, QString displayName)
{
    QPointer<SessionManager> self(this);
    const APIClient client = signInClient(m_store.configuredServerURL());
    // The platform field is always sent as the fixed value "ios".
    const PasswordRegistration registration{email, password, displayName, QStringLiteral("ios")};
    const QString path = QStringLiteral("auth/password/register");
    MobileExchangeResponse session = co_await postForSession(client, path, registration);
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::signInWithDemo()
{
    QPointer<SessionManager> self(this);
    const APIClient client = signInClient(m_store.configuredServerURL());
    const MobileExchangeResponse session = co_await client.startDemoSession();
    ensureAlive(self);
    const QString origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
    // Any local sign-out is settled first. The stored session user is then deleted before the demo
    // token is saved, so no earlier personal user ID stays linked to the demo token.
    co_await m_store.settleLocalSignOut();
    ensureAlive(self);

    m_store.resetSessionState();
    const QString userAccount = keychainAccount::sessionUser(origin);
    co_await m_store.keychain().deleteItem(userAccount, false);
    ensureAlive(self);
    // Readable only while the device is unlocked, unlike a personal session.
    const QString tokenAccount = keychainAccount::sessionToken(origin);
    co_await m_store.keychain().save(session.accessToken, tokenAccount, false, false);
    ensureAlive(self);

    // The store takes the token only after the keychain save succeeded. The bridge token is
    // cleared because a demo session keeps none.
    m_store.setAccessToken(session.accessToken, origin);
    m_store.setUser(session.user);
    m_store.setIsDemoSession(true);
    m_store.setDemoModeAvailable(true);
    setBridgeToken({});
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::changePassword(QString password)
{
    QPointer<SessionManager> self(this);
    // Uses the signed-in session client; a failure propagates to the caller and no status is set.
    const APIClient client = m_store.apiClient();
    co_await client.updatePassword(password);
    ensureAlive(self);
    m_store.setStatus(QStringLiteral("Passwort aktualisiert"));
}

} // namespace brevaro
