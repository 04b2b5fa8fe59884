#include "session/SessionManager.h"

#include "async/Errors.h"
#include "session/SessionSecrets.h"
#include "store/TorvaneStore.h"

namespace brevaro {

// What the store asks of the session; forwards to the manager.
class SessionManager::StoreHooks final : public SessionHooks
{
public:
    explicit StoreHooks(SessionManager &manager)
        : m_manager(manager)
    {
    }

    QCoro::Task<void> deleteSessionSecrets(QString origin, std::optional<QString> userID) override
    {
        TorvaneStore &store = m_manager.store();
        return brevaro::deleteSessionSecrets(store.keychain(), std::move(origin), std::move(userID),
                                             store.healthKitDeviceID());
    }
    QCoro::Task<QString> renewAccessToken() override { return m_manager.renewAccessToken(); }
    bool hasBridgeToken() const override { return m_manager.hasBridgeToken(); }
    QCoro::Task<void> forgetBridgeToken() override { return m_manager.forgetBridgeToken(); }
    void forgetBridgeProvisioningFailure() override { m_manager.forgetBridgeProvisioningFailure(); }
    QCoro::Task<void> joinPendingGroupInvitation() override
    {
        const bool joined = co_await m_manager.joinPendingGroupInvitation();
        Q_UNUSED(joined)
    }
    QCoro::Task<void> refreshPushAuthorization() override { return m_manager.refreshPushAuthorization(true); }
    QCoro::Task<QString> provisionBridgeTokenIfNeeded() override { return m_manager.provisionBridgeTokenIfNeeded(); }
    QCoro::Task<void> enablePushNotifications() override { return m_manager.enablePushNotifications(); }
    QCoro::Task<bool> restoreSessionForBackground() override { return m_manager.restoreSessionForBackground(); }

private:
    SessionManager &m_manager;
};

SessionManager::SessionManager(TorvaneStore &store, std::unique_ptr<SessionServices> services, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_services(services ? std::move(services) : std::make_unique<SessionServices>())
    , m_hooks(std::make_unique<StoreHooks>(*this))
    , m_bridgeProvisioner(store.clock())
{
    // Services left out fall back to what this device has, so no sign-in meets a missing one.
    if (!m_services->appleID)
        m_services->appleID = std::make_unique<UnavailableAppleIDAuthorization>();

    m_store.attachSession(m_hooks.get());
    connect(&m_store, &TorvaneStore::sessionEnded, this, &SessionManager::forgetSessionState);

    // The system's answer to a registration: the token goes to the server for this session.
    if (DeviceTokenSource *tokens = m_services->deviceTokens.get()) {
        connect(tokens, &DeviceTokenSource::deviceTokenReceived, this,
                [this](const QString &token) { registerPushDevice(token); });
    }
}

SessionManager::~SessionManager()
{
    m_store.detachSession(m_hooks.get());
}

SessionHooks &SessionManager::hooks() const
{
    return *m_hooks;
}

void SessionManager::setBridgeToken(QString token)
{
    if (token == m_bridgeToken)
        return;
    m_bridgeToken = std::move(token);
    Q_EMIT bridgeTokenChanged();
}

void SessionManager::forgetSessionState()
{
    // A provisioning of the ended session stops, and its failure is not held against the next.
    m_bridgeProvisioner.reset();
    setBridgeToken({});
    m_remoteNotificationRegistrationRequested = false;
    m_pushRegistrationFeedbackRequested = false;
}

} // namespace brevaro
