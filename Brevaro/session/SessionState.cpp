#include "api/KeychainAccounts.h"
#include "session/SessionGuard.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"

// Moving a session into the store and keeping its per-user keychain items in step.
namespace brevaro {

QString SessionManager::bridgeTokenKey(const QString &userID) const
{
    QString origin;
    try {
        origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
    } catch (const InvalidServerURLError &) {
        origin = m_store.builtInServerAddress();
    }
    return keychainAccount::bridgeToken(origin, userID, m_store.healthKitDeviceID());
}

QCoro::Task<void> SessionManager::currentHealthKitDeviceID()
{
    if (!m_store.healthKitDeviceID().isEmpty())
        co_return;
    // Without the HealthKit bridge in this program there is no identifier to load.
    HealthKitHooks *healthKit = m_healthKit;
    if (!healthKit)
        co_return;
    QPointer<SessionManager> self(this);
    const QString deviceID = co_await healthKit->loadHealthKitDeviceID();
    ensureAlive(self);
    m_store.setHealthKitDeviceID(deviceID);
}

QCoro::Task<void> SessionManager::applySession(MobileExchangeResponse response)
{
    QPointer<SessionManager> self(this);
    const QString origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
    co_await m_store.settleLocalSignOut();
    ensureAlive(self);

    const std::optional<QString> previousUser = m_store.currentUserID();
    if (previousUser && !m_store.isDemoSession() && *previousUser != response.user.id) {
        // The previous user's device credential must not stay behind for the next one.
        const QString previousAccount = bridgeTokenKey(*previousUser);
        co_await m_store.keychain().deleteItem(previousAccount, false);
        ensureAlive(self);
    }

    m_store.resetSessionState();

    const QString tokenAccount = keychainAccount::sessionToken(origin);
    co_await m_store.keychain().save(response.accessToken, tokenAccount, false, true);
    ensureAlive(self);

    m_store.setAccessToken(response.accessToken, origin);
    m_store.setUser(response.user);
    m_store.setIsDemoSession(false);

    const QString userID = response.user.id;
    co_await persistSessionUser(userID);
    ensureAlive(self);
    co_await restoreBridgeToken(userID);
    ensureAlive(self);
    m_store.setSourceRefreshAfterLogin(true);
    Q_EMIT signedIn();
}

QCoro::Task<void> SessionManager::persistSessionUser(QString userID)
{
    QPointer<SessionManager> self(this);
    const QString account
        = keychainAccount::sessionUser(MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL()));
    co_await m_store.keychain().save(userID, account, false, true);
    ensureAlive(self);
    m_store.setSessionUserID(userID);
}

QCoro::Task<void> SessionManager::restoreBridgeToken(QString userID)
{
    QPointer<SessionManager> self(this);
    co_await currentHealthKitDeviceID();
    ensureAlive(self);

    const QString account = bridgeTokenKey(userID);
    const std::optional<QString> stored = co_await m_store.keychain().read(account, false);
    ensureAlive(self);
    const QString token = stored.value_or(QString());
    if (!token.isEmpty()) {
        // Rewritten so the item carries the current availability class.
        co_await m_store.keychain().save(token, account, false, true);
        ensureAlive(self);
    }

    const QString legacyAccounts[] = {keychainAccount::legacyUserBridgeToken(userID),
                                      keychainAccount::legacyBridgeToken()};
    const KeychainStore keychain = m_store.keychain();
    for (const QString &legacy : legacyAccounts) {
        co_await keychain.deleteItem(legacy, true);
        ensureAlive(self);
        co_await keychain.deleteItem(legacy, false);
        ensureAlive(self);
    }
    m_store.settings().remove(QStringLiteral("bridgeToken"));
    setBridgeToken(token);
}

} // namespace brevaro
