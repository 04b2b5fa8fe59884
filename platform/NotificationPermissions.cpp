/*
 * Keeps the user's notification decision as text under one settings key and asks through the
 * injected prompt only while no decision is stored. current() reads the key back, request() awaits
 * the prompt and records the answer through set(), and set() writes or removes the key and emits
 * changed only when the value really differs.
 */
#include "platform/NotificationPermissions.h"

#include <QPointer>

namespace brevaro {

namespace {

// notDetermined has no stored text; set() removes the key for it instead of writing one.
QString stored(NotificationPermission permission)
{
    switch (permission) {
    case NotificationPermission::granted:
        return QStringLiteral("granted");
    case NotificationPermission::denied:
        return QStringLiteral("denied");
    case NotificationPermission::notDetermined:
        break;
    }
    return {};
}

} // namespace

NotificationPermissions::NotificationPermissions(QSettings &settings, Prompt prompt, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_prompt(std::move(prompt))
{
}

NotificationPermission NotificationPermissions::current() const
{
    // Any other text, a missing key included, reads as notDetermined.
    const QString value = m_settings.value(settingsKey).toString();
    if (value == u"granted")
        return NotificationPermission::granted;
    if (value == u"denied")
        return NotificationPermission::denied;
    return NotificationPermission::notDetermined;
}

QCoro::Task<bool> NotificationPermissions::request()
{
    if (current() == NotificationPermission::notDetermined) {
        // The prompt may outlive this object; the guard lets the coroutine return the user's
        // answer without touching settings that may be gone.
        QPointer<NotificationPermissions> self(this);
        const bool granted = co_await m_prompt();
        if (!self)
            co_return granted;
        // A decision made meanwhile (a second request, the settings page) stands.
        if (current() == NotificationPermission::notDetermined)
            set(granted ? NotificationPermission::granted : NotificationPermission::denied);
    }
    co_return current() == NotificationPermission::granted;
}

void NotificationPermissions::set(NotificationPermission permission)
{
    if (permission == current())
        return;
    if (permission == NotificationPermission::notDetermined)
        m_settings.remove(settingsKey);
    else
        m_settings.setValue(settingsKey, stored(permission));
    Q_EMIT changed(permission);
}

} // namespace brevaro
