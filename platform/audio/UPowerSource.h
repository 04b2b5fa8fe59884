#pragma once

#include "platform/audio/PowerSource.h"

#include <QDBusMessage>

namespace brevaro {

// The charging state from UPower on the system bus (org.freedesktop.UPower, property OnBattery).
// Without UPower or without a battery the machine runs on mains: charging.
class UPowerSource final : public PowerSource
{
    Q_OBJECT

public:
    explicit UPowerSource(QObject *parent = nullptr);
    // Reads the state and follows its changes (blocking calls on the system bus); until then the
    // machine counts as charging. Once.
    void start();
    bool isChargingOrFull() const override { return !m_onBattery; }

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage &message);

private:
    void readOnBattery();

    bool m_onBattery = false;
    bool m_started = false;
};

} // namespace brevaro
