#include "session/StoreGuard.h"
#include "store/TorvaneStore.h"

// The personal bridge token of this device: restored when the keychain has it, else issued once.
namespace brevaro {

QCoro::Task<void> TorvaneStore::provisionBridgeTokenIfNeeded()
{
    if (!bridgeToken().isEmpty() || isDemoSession() || !user())
        co_return;
    QPointer<TorvaneStore> self(this);
    const TorvaneUser signedIn = *user();
    co_await restoreBridgeToken(signedIn.id);
    ensureAlive(self);
    if (!bridgeToken().isEmpty())
        co_return;

    const QUuid generation = sessionGeneration;
    const IOSBridgeProvisioner::Operation issue = [self, generation, signedIn](std::stop_token stop) {
        ensureAlive(self);
        return self->issueBridgeToken(generation, signedIn, std::move(stop));
    };
    co_await bridgeProvisioner.provision(issue);
}

QCoro::Task<void> TorvaneStore::issueBridgeToken(QUuid generation, TorvaneUser user, std::stop_token stop)
{
    QPointer<TorvaneStore> self(this);
    const auto stillCurrent = [&] {
        ensureAlive(self);
        if (stop.stop_requested() || sessionGeneration != generation || currentUserID() != user.id)
            throw CancelledError();
    };

    APIClient client = apiClient();
    client.stopToken = stop;
    const IOSBridgeTokenResponse issued = co_await client.issueIOSBridgeToken();
    stillCurrent();

    const QString account = bridgeTokenKey(user.id);
    co_await keychain.save(issued.iosBridgeToken, account, false, true);
    ensureAlive(self);
    if (sessionGeneration != generation || currentUserID() != user.id) {
        // A sign-out during the save may have deleted before it landed: take it back out.
        const KeychainStore keys = keychain;
        co_await keys.deleteItem(account, false);
        throw CancelledError();
    }
    setBridgeToken(issued.iosBridgeToken);
    setHealthKitConnectionError(std::nullopt);
}

} // namespace brevaro
