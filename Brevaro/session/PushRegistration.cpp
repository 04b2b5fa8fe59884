/*
 * Decides whether this device may receive push messages and registers it. enablePushNotifications
 * checks demo state, consent and server support, asks the system for permission, then calls
 * refreshPushAuthorization. That call records the state and asks the device token source to
 * register while m_remoteNotificationRegistrationRequested is unset. The token later reaches
 * registerPushDevice, which sends it with the configured push environment.
 * m_pushRegistrationFeedbackRequested decides whether success shows a status, and the first
 * registration consumes it.
 */
#include "session/SessionServices.h"
#include "session/SessionGuard.h"
#include "store/TorvaneStore.h"

// Push messages for a signed-in user: only after the optional consent and when the server can send
// them; the device registers once per session, and the token goes to the server.
namespace brevaro {

namespace {

// Only granted and notDetermined map to their own states; denied and any other value map to
// denied.
PushAuthorizationState stateOf(NotificationPermission permission)
{
    switch (permission) {
    case NotificationPermission::granted:
        return PushAuthorizationState::authorized;
    case NotificationPermission::notDetermined:
        return PushAuthorizationState::notDetermined;
    case NotificationPermission::denied:
        break;
    }
    return PushAuthorizationState::denied;
}

} // namespace

bool SessionManager::pushConsentAccepted() const
{
    // The first consent of this kind decides and later duplicates are ignored; when none is found,
    // consent counts as not given.
    for (const ConsentStatus &consent : m_store.consents()) {
        if (consent.kind == u"push_notifications")
            return consent.decision == QStringLiteral("accepted");
    }
    return false;
}

bool SessionManager::pushAvailableOnServer() const
{
    const auto &config = m_store.authConfig();
    // All three are required: a loaded auth config, push enabled on the server, and APNs
    // configured.
    return config && config->pushNotificationsEnabled && config->apnsConfigured;
}

QCoro::Task<void> SessionManager::enablePushNotifications()
{
    if (m_store.isDemoSession())
        co_return;
    if (!pushConsentAccepted()) {
        m_store.setErrorMessage(QStringLiteral("Bitte stimme zuerst der Einwilligung für optionale iPhone-Mitteilungen zu."));
        co_return;
    }
    if (!pushAvailableOnServer()) {
        m_store.setErrorMessage(QStringLiteral("APNs ist auf dem Brevaro-Server noch nicht vollständig konfiguriert."));
        co_return;
    }
    NotificationPermissions *permissions = m_services->notificationPermissions.get();
    // Without a permission service the call ends silently, with no message.
    if (!permissions)
        co_return;
    QPointer<SessionManager> self(this);
    bool granted = false;
    std::exception_ptr failure;
    try {
        granted = co_await permissions->request();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.handleError(failure);
        co_return;
    }
    // The feedback flag is set only on a grant, so that the later token registration shows its
    // status.
    if (granted)
        m_pushRegistrationFeedbackRequested = true;
    // The grant result doubles as registerIfPossible: after a refusal the state is only recorded.
    co_await refreshPushAuthorization(granted);
}

QCoro::Task<void> SessionManager::refreshPushAuthorization(bool registerIfPossible)
{
    const NotificationPermissions *permissions = m_services->notificationPermissions.get();
    if (!permissions)
        co_return;
    const PushAuthorizationState state = stateOf(permissions->current());
    m_store.setPushAuthorization(state);
    // A registration already requested is not repeated, so repeated refreshes call the token
    // source only once.
    if (state != PushAuthorizationState::authorized || !registerIfPossible || m_remoteNotificationRegistrationRequested)
        co_return;
    if (!m_store.user() || m_store.isDemoSession() || !pushConsentAccepted() || !pushAvailableOnServer())
        co_return;
    if (DeviceTokenSource *tokens = m_services->deviceTokens.get()) {
        m_remoteNotificationRegistrationRequested = true;
        tokens->registerForRemoteNotifications();
    }
}

void SessionManager::requestRemoteNotificationRegistration()
{
    // Unlike refreshPushAuthorization, this neither checks for a signed-in user nor skips an
    // earlier request, and it always asks for feedback.
    if (m_store.pushAuthorization() != PushAuthorizationState::authorized || !pushConsentAccepted() || !pushAvailableOnServer()
        || m_store.isDemoSession())
        return;
    if (DeviceTokenSource *tokens = m_services->deviceTokens.get()) {
        m_pushRegistrationFeedbackRequested = true;
        m_remoteNotificationRegistrationRequested = true;
        tokens->registerForRemoteNotifications();
    }
}

QCoro::Task<void> SessionManager::registerPushDevice(QString token)
{
    if (!m_store.user() || m_store.isDemoSession())
        co_return;
    QPointer<SessionManager> self(this);
    const QUuid generation = m_store.sessionGeneration();
    // std::exchange reads and clears the flag in one step, so only this registration can announce
    // success.
    const bool announce = std::exchange(m_pushRegistrationFeedbackRequested, false);
    const QString environment = m_services->pushEnvironment;
    std::exception_ptr failure;
    try {
        const APIClient client = m_store.apiClient();
        co_await client.registerPushDevice(token, environment);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer for an ended session has no visible effect.
    if (!self || m_store.sessionGeneration() != generation)
        co_return;
    // A server failure is reported and success shows a status only when feedback was requested;
    // otherwise it stays quiet.
    if (failure)
        m_store.handleError(failure);
    else if (announce)
        m_store.setStatus(QStringLiteral("Push-Mitteilungen sind eingerichtet"));
}

void SessionManager::openNotificationSettings()
{
    // The settings callback is optional; without one nothing happens.
    if (m_services->openNotificationSettings)
        m_services->openNotificationSettings();
}

} // namespace brevaro
