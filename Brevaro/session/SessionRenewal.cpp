#include "api/KeychainAccounts.h"
#include "session/SessionGuard.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QSysInfo>

// A new session token obtained with this device's bridge token, in place of an expired one.
namespace brevaro {

QCoro::Task<QString> SessionManager::renewAccessToken()
{
    QPointer<SessionManager> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const auto unavailable = [] { return TorvaneAppError(TorvaneAppError::Kind::sessionRenewalUnavailable); };
    if (m_store.isDemoSession())
        throw unavailable();
    const QString userID = m_store.currentUserID().value_or(m_store.sessionUserID());
    if (userID.isEmpty() || m_store.healthKitDeviceID().isEmpty())
        throw unavailable();
    if (m_bridgeToken.isEmpty()) {
        co_await restoreBridgeToken(userID);
        ensureAlive(self);
        if (m_bridgeToken.isEmpty())
            throw unavailable();
    }

    // A 401 of the renewal itself is final: this client carries no renewal of its own.
    APIClient client;
    client.baseURL = m_store.configuredServerURL();
    client.token = m_bridgeToken;
    client.deviceID = m_store.healthKitDeviceID();
    client.deviceName = QSysInfo::machineHostName();
    const MobileExchangeResponse renewed = co_await client.refreshAppleSession();
    ensureAlive(self);
    if (m_store.sessionGeneration() != generation)
        throw CancelledError();
    if (renewed.user.id != userID)
        throw TorvaneAppError(TorvaneAppError::Kind::sessionIdentityMismatch);

    const QString origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
    const QString account = keychainAccount::sessionToken(origin);
    co_await m_store.keychain().save(renewed.accessToken, account, false, true);
    ensureAlive(self);
    if (m_store.sessionGeneration() != generation)
        throw CancelledError();
    const QString renewedUserID = renewed.user.id;
    co_await persistSessionUser(renewedUserID);
    ensureAlive(self);

    m_store.setAccessToken(renewed.accessToken, origin);
    m_store.setUser(renewed.user);
    co_return QString(renewed.accessToken);
}

} // namespace brevaro
