#include "platform/healthstore/ScreenLockWatcher.h"

#include "platform/healthstore/HealthStore.h"

#include <QDBusConnection>

namespace brevaro {

ScreenLockWatcher::ScreenLockWatcher(HealthStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_watching = bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                             SLOT(activeChanged(bool)));
}

void ScreenLockWatcher::activeChanged(bool active)
{
    m_store.setProtectedDataAvailable(!active);
}

} // namespace brevaro
