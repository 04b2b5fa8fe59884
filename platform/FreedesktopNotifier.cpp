#include "platform/FreedesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace brevaro {

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QString service)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
{
}

bool FreedesktopNotifier::isAvailable() const
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return false;
    return m_connection.interface()->isServiceRegistered(m_service).value();
}

void FreedesktopNotifier::show(const QString &title, const QString &body)
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's)
    call << QStringLiteral("Brevaro") << quint32(0) << QString() << title << body << QStringList() << QVariantMap()
         << qint32(-1);
    // No reply is awaited: a missing or slow service must hold nothing up.
    m_connection.asyncCall(call);
}

} // namespace brevaro
