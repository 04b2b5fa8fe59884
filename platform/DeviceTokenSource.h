#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

namespace brevaro {

// This installation's push device token: 32 random bytes as 64 lower-case hex digits, the form
// of an APNs token. Drawn once from the system's secure random source and kept in the settings,
// so it stays the same across starts until reset().
class DeviceTokenSource : public QObject
{
    Q_OBJECT

public:
    static inline const QString settingsKey = QStringLiteral("brevaro.platform.push-device-token");

    explicit DeviceTokenSource(QSettings &settings, QObject *parent = nullptr);

    QString deviceToken();
    // Forgets the token; the next one is fresh.
    void reset();

    // Delivers the token through deviceTokenReceived from the event loop, as a system
    // registration for remote notifications answers later.
    void registerForRemoteNotifications();

Q_SIGNALS:
    void deviceTokenReceived(const QString &token);

private:
    QSettings &m_settings;
};

} // namespace brevaro
