#pragma once

#include "platform/DesktopNotifier.h"

#include <QDBusConnection>

namespace brevaro {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Without a bus or a service it shows nothing.
class FreedesktopNotifier final : public DesktopNotifier
{
public:
    static inline const QString defaultService = QStringLiteral("org.freedesktop.Notifications");

    explicit FreedesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                 QString service = defaultService);

    // Asks the bus whether the service is there (a short blocking call).
    bool isAvailable() const override;
    void show(const QString &title, const QString &body) override;

private:
    QDBusConnection m_connection;
    QString m_service;
};

} // namespace brevaro
