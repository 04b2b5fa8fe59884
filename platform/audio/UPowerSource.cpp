/*
 * Tracks whether the machine runs on battery by reading UPower's OnBattery property over the
 * system bus. start() subscribes to the daemon's PropertiesChanged signal and then reads once.
 * Each change signal triggers a fresh blocking read, and stateChanged is emitted only when the
 * value flips.
 */
#include "platform/audio/UPowerSource.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <utility>

namespace brevaro {

namespace {
const QString service = QStringLiteral("org.freedesktop.UPower");
const QString path = QStringLiteral("/org/freedesktop/UPower");
} // namespace

UPowerSource::UPowerSource(QObject *parent)
    : PowerSource(parent)
{
}

void UPowerSource::start()
{
    // A second call returns here, so the signal is never subscribed twice.
    if (std::exchange(m_started, true))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                this, SLOT(propertiesChanged(QDBusMessage)));
    readOnBattery();
}

void UPowerSource::readOnBattery()
{
    QDBusInterface properties(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QDBusConnection::systemBus());
    const QDBusReply<QDBusVariant> reply =
        properties.call(QStringLiteral("Get"), service, QStringLiteral("OnBattery"));
    // A failed call, such as no UPower on the bus, reads as false, which means mains.
    const bool onBattery = reply.isValid() && reply.value().variant().toBool();
    if (std::exchange(m_onBattery, onBattery) != onBattery)
        Q_EMIT stateChanged();
}

void UPowerSource::propertiesChanged(const QDBusMessage &message)
{
    // The message is not parsed; any property change leads to a full re-read.
    Q_UNUSED(message)
    readOnBattery();
}

} // namespace brevaro
