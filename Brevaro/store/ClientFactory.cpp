/*
 * Resolves the server address from settings, falling back to the built-in address, and builds an
 * API client for it; when renewal is possible the client gets a callback that reaches back into
 * the store's session hooks through a weak pointer.
 */
#include "async/Errors.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"

#include <QSysInfo>

namespace brevaro {

namespace {

// Holds the store weakly: a client may outlive it.
QCoro::Task<QString> renewThrough(QPointer<const TorvaneStore> self)
{
    // A released store or a store without session hooks ends renewal as a cancellation, not with
    // an empty token.
    if (!self)
        throw CancelledError();
    SessionHooks *session = self->sessionHooks();
    if (!session)
        throw CancelledError();
    QString token = co_await session->renewAccessToken();
    co_return token;
}

} // namespace

QString TorvaneStore::serverURL() const
{
    return m_settings->value(QLatin1String(serverURLKey), m_builtInServerAddress).toString();
}

void TorvaneStore::setServerURL(const QString &address)
{
    m_settings->setValue(QLatin1String(serverURLKey), address);
    Q_EMIT serverURLChanged();
}

QUrl TorvaneStore::validatedServerURL(const QString &text) const
{
    return validateServerURL(text, m_builtInServerAddress);
}

QUrl TorvaneStore::configuredServerURL() const
{
    return validatedServerURL(serverURL());
}

APIClient TorvaneStore::apiClient() const
{
    QUrl url;
    try {
        url = validatedServerURL(serverURL());
    } catch (const InvalidServerURLError &) {
        // An invalid stored address falls back to the built-in one rather than failing the caller.
        url = QUrl(m_builtInServerAddress);
    }

    APIClient client;
    client.baseURL = url;
    // A token issued for another origin is never sent.
    client.token = MobileLoginTransaction::normalizedOrigin(url) == m_accessTokenOrigin ? m_accessToken : QString();
    // Renewal needs a non-demo session user, session hooks holding a bridge token and a HealthKit
    // device ID.
    const bool canRenew = !isDemoSession() && !m_sessionUserID.isEmpty() && m_session
                          && m_session->hasBridgeToken() && !healthKitDeviceID().isEmpty();
    if (canRenew) {
        QPointer<const TorvaneStore> self(this);
        client.refreshAccessToken = [self] { return renewThrough(self); };
    }
    client.deviceID = healthKitDeviceID();
    client.deviceName = QSysInfo::machineHostName();
    return client;
}

} // namespace brevaro
