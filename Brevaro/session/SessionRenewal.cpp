#include "session/KeychainAccounts.h"
#include "session/StoreGuard.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QSysInfo>

// A new session token obtained with this device's bridge token, in place of an expired one.
namespace brevaro {

QCoro::Task<QString> TorvaneStore::renewAccessToken()
{
    QPointer<TorvaneStore> self(this);
    const QUuid generation = sessionGeneration;
    const auto unavailable = [] { return TorvaneAppError(TorvaneAppError::Kind::sessionRenewalUnavailable); };
    if (isDemoSession())
        throw unavailable();
    const QString userID = currentUserID().value_or(sessionUserID);
    if (userID.isEmpty() || healthKitDeviceID().isEmpty())
        throw unavailable();
    if (bridgeToken().isEmpty()) {
        co_await restoreBridgeToken(userID);
        ensureAlive(self);
        if (bridgeToken().isEmpty())
            throw unavailable();
    }

    // A 401 of the renewal itself is final: this client carries no renewal of its own.
    APIClient client;
    client.baseURL = validatedServerURL(serverURL());
    client.token = bridgeToken();
    client.deviceID = healthKitDeviceID();
    client.deviceName = QSysInfo::machineHostName();
    const MobileExchangeResponse renewed = co_await client.refreshAppleSession();
    ensureAlive(self);
    if (sessionGeneration != generation)
        throw CancelledError();
    if (renewed.user.id != userID)
        throw TorvaneAppError(TorvaneAppError::Kind::sessionIdentityMismatch);

    const QString origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
    const QString account = keychainAccount::sessionToken(origin);
    co_await keychain.save(renewed.accessToken, account, false, true);
    ensureAlive(self);
    if (sessionGeneration != generation)
        throw CancelledError();
    const QString renewedUserID = renewed.user.id;
    co_await persistSessionUser(renewedUserID);
    ensureAlive(self);

    setAccessToken(renewed.accessToken);
    accessTokenOrigin = origin;
    setUser(renewed.user);
    co_return QString(renewed.accessToken);
}

} // namespace brevaro
