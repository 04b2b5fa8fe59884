#include "session/SessionInstaller.h"

#include "async/Errors.h"
#include "session/SessionSecrets.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

namespace {

// A hook that runs `operation` on the store while the store exists; afterwards it is cancelled.
template <class Operation>
auto onStore(QPointer<TorvaneStore> store, Operation operation)
{
    return [store, operation] {
        if (!store)
            throw CancelledError();
        return operation(*store);
    };
}

QCoro::Task<void> joinIgnoringResult(TorvaneStore &store)
{
    co_await store.joinPendingGroupInvitation();
}

} // namespace

void installSession(TorvaneStore &store, std::shared_ptr<SessionServices> services)
{
    store.sessionServices = std::move(services);
    QPointer<TorvaneStore> self(&store);
    SessionAttachment &hooks = store.attachments().session;

    hooks.deleteSessionSecrets = [self](QString origin, std::optional<QString> userID) -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return deleteSessionSecrets(self->keychain, std::move(origin), std::move(userID), self->healthKitDeviceID());
    };
    // A client that outlives the store fails its renewal as an invalid answer.
    hooks.renewAccessToken = [self]() -> QCoro::Task<QString> {
        if (!self)
            throw APIClientError::invalidResponse();
        return self->renewAccessToken();
    };
    hooks.joinPendingGroupInvitation = onStore(self, joinIgnoringResult);
    hooks.provisionBridgeTokenIfNeeded = onStore(self, [](TorvaneStore &s) { return s.provisionBridgeTokenIfNeeded(); });
    hooks.refreshPushAuthorization = onStore(self, [](TorvaneStore &s) { return s.refreshPushAuthorization(true); });
    hooks.enablePushNotifications = onStore(self, [](TorvaneStore &s) { return s.enablePushNotifications(); });
    hooks.restoreSessionForBackground = onStore(self, [](TorvaneStore &s) { return s.restoreSessionForBackground(); });

    // The system's answer to a registration: the token goes to the server for this session.
    if (DeviceTokenSource *tokens = store.sessionServices->deviceTokens.get()) {
        QObject::connect(tokens, &DeviceTokenSource::deviceTokenReceived, &store, [self](const QString &token) {
            if (self)
                self->registerPushDevice(token);
        });
    }
}

} // namespace brevaro
