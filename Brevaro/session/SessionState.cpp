#include "session/KeychainAccounts.h"
#include "session/StoreGuard.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"

// Moving a session into the store and keeping its per-user keychain items in step.
namespace brevaro {

QUrl TorvaneStore::configuredServerURL() const
{
    return validatedServerURL(serverURL());
}

QString TorvaneStore::bridgeTokenKey(const QString &userID) const
{
    QString origin;
    try {
        origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
    } catch (const InvalidServerURLError &) {
        origin = builtInServerAddress();
    }
    return keychainAccount::bridgeToken(origin, userID, healthKitDeviceID());
}

QCoro::Task<void> TorvaneStore::currentHealthKitDeviceID()
{
    if (!healthKitDeviceID().isEmpty())
        co_return;
    // Without the HealthKit bridge in this program there is no identifier to load.
    const auto load = attachments().healthKit.loadHealthKitDeviceID;
    if (!load)
        co_return;
    QPointer<TorvaneStore> self(this);
    const QString deviceID = co_await load();
    ensureAlive(self);
    setHealthKitDeviceID(deviceID);
}

QCoro::Task<void> TorvaneStore::applySession(MobileExchangeResponse response)
{
    QPointer<TorvaneStore> self(this);
    const QString origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
    co_await settleLocalSignOut();
    ensureAlive(self);

    const std::optional<QString> previousUser = currentUserID();
    if (previousUser && !isDemoSession() && *previousUser != response.user.id) {
        // The previous user's device credential must not stay behind for the next one.
        const QString previousAccount = bridgeTokenKey(*previousUser);
        co_await keychain.deleteItem(previousAccount, false);
        ensureAlive(self);
    }

    resetSessionState();

    const QString tokenAccount = keychainAccount::sessionToken(origin);
    co_await keychain.save(response.accessToken, tokenAccount, false, true);
    ensureAlive(self);

    setAccessToken(response.accessToken);
    accessTokenOrigin = origin;
    setUser(response.user);
    setIsDemoSession(false);

    const QString userID = response.user.id;
    co_await persistSessionUser(userID);
    ensureAlive(self);
    co_await restoreBridgeToken(userID);
    ensureAlive(self);
    sourceRefreshAfterLogin = true;
}

QCoro::Task<void> TorvaneStore::persistSessionUser(QString userID)
{
    QPointer<TorvaneStore> self(this);
    const QString account
        = keychainAccount::sessionUser(MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL())));
    co_await keychain.save(userID, account, false, true);
    ensureAlive(self);
    sessionUserID = userID;
}

QCoro::Task<void> TorvaneStore::restoreBridgeToken(QString userID)
{
    QPointer<TorvaneStore> self(this);
    co_await currentHealthKitDeviceID();
    ensureAlive(self);

    const QString account = bridgeTokenKey(userID);
    const std::optional<QString> stored = co_await keychain.read(account, false);
    ensureAlive(self);
    const QString token = stored.value_or(QString());
    if (!token.isEmpty()) {
        // Rewritten so the item carries the current availability class.
        co_await keychain.save(token, account, false, true);
        ensureAlive(self);
    }

    const QString legacyAccounts[] = {keychainAccount::legacyUserBridgeToken(userID),
                                      keychainAccount::legacyBridgeToken()};
    for (const QString &legacy : legacyAccounts) {
        co_await keychain.deleteItem(legacy, true);
        co_await keychain.deleteItem(legacy, false);
    }
    ensureAlive(self);
    settings().remove(QStringLiteral("bridgeToken"));
    setBridgeToken(token);
}

} // namespace brevaro
