#include "session/SessionServices.h"
#include "session/StoreGuard.h"
#include "store/TorvaneStore.h"

// Push messages for a signed-in user: only after the optional consent and when the server can send
// them; the device registers once per session, and the token goes to the server.
namespace brevaro {

namespace {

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

bool TorvaneStore::pushConsentAccepted() const
{
    for (const ConsentStatus &consent : consents()) {
        if (consent.kind == u"push_notifications")
            return consent.decision == QStringLiteral("accepted");
    }
    return false;
}

bool TorvaneStore::pushAvailableOnServer() const
{
    const auto &config = authConfig();
    return config && config->pushNotificationsEnabled && config->apnsConfigured;
}

QCoro::Task<void> TorvaneStore::enablePushNotifications()
{
    if (isDemoSession())
        co_return;
    if (!pushConsentAccepted()) {
        setErrorMessage(QStringLiteral("Bitte stimme zuerst der Einwilligung für optionale iPhone-Mitteilungen zu."));
        co_return;
    }
    if (!pushAvailableOnServer()) {
        setErrorMessage(QStringLiteral("APNs ist auf dem Brevaro-Server noch nicht vollständig konfiguriert."));
        co_return;
    }
    NotificationPermissions *permissions = sessionServices->notificationPermissions.get();
    if (!permissions)
        co_return;
    QPointer<TorvaneStore> self(this);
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
        handleError(failure);
        co_return;
    }
    if (granted)
        pushRegistrationFeedbackRequested = true;
    co_await refreshPushAuthorization(granted);
}

QCoro::Task<void> TorvaneStore::refreshPushAuthorization(bool registerIfPossible)
{
    const NotificationPermissions *permissions = sessionServices->notificationPermissions.get();
    if (!permissions)
        co_return;
    const PushAuthorizationState state = stateOf(permissions->current());
    setPushAuthorization(state);
    if (state != PushAuthorizationState::authorized || !registerIfPossible || remoteNotificationRegistrationRequested)
        co_return;
    if (!user() || isDemoSession() || !pushConsentAccepted() || !pushAvailableOnServer())
        co_return;
    if (DeviceTokenSource *tokens = sessionServices->deviceTokens.get()) {
        remoteNotificationRegistrationRequested = true;
        tokens->registerForRemoteNotifications();
    }
}

void TorvaneStore::requestRemoteNotificationRegistration()
{
    if (pushAuthorization() != PushAuthorizationState::authorized || !pushConsentAccepted() || !pushAvailableOnServer()
        || isDemoSession())
        return;
    if (DeviceTokenSource *tokens = sessionServices->deviceTokens.get()) {
        pushRegistrationFeedbackRequested = true;
        remoteNotificationRegistrationRequested = true;
        tokens->registerForRemoteNotifications();
    }
}

QCoro::Task<void> TorvaneStore::registerPushDevice(QString token)
{
    if (!user() || isDemoSession())
        co_return;
    QPointer<TorvaneStore> self(this);
    const QUuid generation = sessionGeneration;
    const bool announce = std::exchange(pushRegistrationFeedbackRequested, false);
    const QString environment = sessionServices->pushEnvironment;
    std::exception_ptr failure;
    try {
        const APIClient client = apiClient();
        co_await client.registerPushDevice(token, environment);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer for an ended session has no visible effect.
    if (!self || sessionGeneration != generation)
        co_return;
    if (failure)
        handleError(failure);
    else if (announce)
        setStatus(QStringLiteral("Push-Mitteilungen sind eingerichtet"));
}

void TorvaneStore::openNotificationSettings()
{
    if (sessionServices->openNotificationSettings)
        sessionServices->openNotificationSettings();
}

} // namespace brevaro
