#pragma once

#include <QObject>

namespace brevaro {

// Whether the machine charges (or is full). A machine without a battery runs on mains and counts
// as charging.
class PowerSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isChargingOrFull() const = 0;

Q_SIGNALS:
    void stateChanged();
};

// A fixed answer, changed by hand (tests, machines without UPower).
class FixedPowerSource final : public PowerSource
{
    Q_OBJECT

public:
    explicit FixedPowerSource(bool charging, QObject *parent = nullptr)
        : PowerSource(parent)
        , m_charging(charging)
    {
    }
    bool isChargingOrFull() const override { return m_charging; }
    void setCharging(bool charging)
    {
        if (std::exchange(m_charging, charging) != charging)
            Q_EMIT stateChanged();
    }

private:
    bool m_charging;
};

} // namespace brevaro
