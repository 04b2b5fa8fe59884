#include "session/KeychainAccounts.h"
#include "session/SignInClient.h"
#include "session/StoreGuard.h"
#include "store/TorvaneStore.h"

// Sign-ins without a browser: password, registration and the read-only demo; and the password change.
namespace brevaro {

QCoro::Task<void> TorvaneStore::signInWithPassword(QString email, QString password)
{
    QPointer<TorvaneStore> self(this);
    const APIClient client = signInClient(configuredServerURL());
    MobileExchangeResponse session = co_await client.loginWithPassword(email, password);
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await refreshData();
}

QCoro::Task<void> TorvaneStore::registerWithPassword(QString email, QString password, QString displayName)
{
    QPointer<TorvaneStore> self(this);
    const APIClient client = signInClient(configuredServerURL());
    const PasswordRegistration registration{email, password, displayName, QStringLiteral("ios")};
    const QString path = QStringLiteral("auth/password/register");
    MobileExchangeResponse session = co_await postForSession(client, path, registration);
    ensureAlive(self);
    co_await applySession(std::move(session));
    ensureAlive(self);
    co_await refreshData();
}

QCoro::Task<void> TorvaneStore::signInWithDemo()
{
    QPointer<TorvaneStore> self(this);
    const APIClient client = signInClient(configuredServerURL());
    const MobileExchangeResponse session = co_await client.startDemoSession();
    ensureAlive(self);
    const QString origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
    co_await settleLocalSignOut();
    ensureAlive(self);

    resetSessionState();
    const QString userAccount = keychainAccount::sessionUser(origin);
    co_await keychain.deleteItem(userAccount, false);
    ensureAlive(self);
    // Readable only while the device is unlocked, unlike a personal session.
    const QString tokenAccount = keychainAccount::sessionToken(origin);
    co_await keychain.save(session.accessToken, tokenAccount, false, false);
    ensureAlive(self);

    setAccessToken(session.accessToken);
    accessTokenOrigin = origin;
    setUser(session.user);
    setIsDemoSession(true);
    setDemoModeAvailable(true);
    setBridgeToken({});
    co_await refreshData();
}

QCoro::Task<void> TorvaneStore::changePassword(QString password)
{
    QPointer<TorvaneStore> self(this);
    const APIClient client = apiClient();
    co_await client.updatePassword(password);
    ensureAlive(self);
    setStatus(QStringLiteral("Passwort aktualisiert"));
}

} // namespace brevaro
