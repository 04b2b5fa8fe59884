#include "session/SessionGuard.h"
#include "store/TorvaneStore.h"

// The personal bridge token of this device: restored when the keychain has it, else issued once.
namespace brevaro {

// Answers copies: QCoro moves from an lvalue handed to co_return, which would empty the member.
QCoro::Task<QString> SessionManager::provisionBridgeTokenIfNeeded()
{
    if (!m_bridgeToken.isEmpty() || m_store.isDemoSession() || !m_store.user())
        co_return QString(m_bridgeToken);
    QPointer<SessionManager> self(this);
    const TorvaneUser signedIn = *m_store.user();
    co_await restoreBridgeToken(signedIn.id);
    ensureAlive(self);
    if (!m_bridgeToken.isEmpty())
        co_return QString(m_bridgeToken);

    const QUuid generation = m_store.sessionGeneration();
    const IOSBridgeProvisioner::Operation issue = [self, generation, signedIn](std::stop_token stop) {
        ensureAlive(self);
        return self->issueBridgeToken(generation, signedIn, std::move(stop));
    };
    co_await m_bridgeProvisioner.provision(issue);
    ensureAlive(self);
    co_return QString(m_bridgeToken);
}

QCoro::Task<void> SessionManager::forgetBridgeToken()
{
    setBridgeToken({});
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        co_return;
    // The same account that the token was stored under (with the built-in origin as fall-back).
    const QString account = bridgeTokenKey(*userID);
    const KeychainStore keys = m_store.keychain();
    co_await keys.deleteItem(account, false);
}

QCoro::Task<void> SessionManager::issueBridgeToken(QUuid generation, TorvaneUser user, std::stop_token stop)
{
    QPointer<SessionManager> self(this);
    const auto stillCurrent = [&] {
        ensureAlive(self);
        if (stop.stop_requested() || m_store.sessionGeneration() != generation || m_store.currentUserID() != user.id)
            throw CancelledError();
    };

    APIClient client = m_store.apiClient();
    client.stopToken = stop;
    const IOSBridgeTokenResponse issued = co_await client.issueIOSBridgeToken();
    stillCurrent();

    const QString account = bridgeTokenKey(user.id);
    co_await m_store.keychain().save(issued.iosBridgeToken, account, false, true);
    ensureAlive(self);
    if (m_store.sessionGeneration() != generation || m_store.currentUserID() != user.id) {
        // A sign-out during the save may have deleted before it landed: take it back out.
        const KeychainStore keys = m_store.keychain();
        co_await keys.deleteItem(account, false);
        throw CancelledError();
    }
    setBridgeToken(issued.iosBridgeToken);
    m_store.setHealthKitConnectionError(std::nullopt);
    Q_EMIT bridgeTokenIssued();
}

} // namespace brevaro
