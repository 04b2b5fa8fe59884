#include "platform/healthstore/ScreenLockWatcher.h"

#include "platform/healthstore/HealthStore.h"

#include <QDBusConnection>

#include <utility>

namespace brevaro {

ScreenLockWatcher::ScreenLockWatcher(HealthStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

void ScreenLockWatcher::start()
{
    if (m_watching)
        return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // KDE and most desktops signal on the freedesktop name; GNOME Shell only on its own.
    for (const auto &[path, interface] : {std::pair(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                    QStringLiteral("org.freedesktop.ScreenSaver")),
                                          std::pair(QStringLiteral("/org/gnome/ScreenSaver"),
                                                    QStringLiteral("org.gnome.ScreenSaver"))}) {
        if (bus.connect(QString(), path, interface, QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool))))
            m_watching = true;
    }
}

void ScreenLockWatcher::activeChanged(bool active)
{
    m_store.setProtectedDataAvailable(!active);
}

} // namespace brevaro
