#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>

#include <functional>

namespace brevaro {

enum class NotificationPermission { notDetermined, granted, denied };

// Whether the user lets the app show notifications. A desktop has no per-app permission of its
// own, so the answer is kept in the app's settings; the app's settings page stands in for the
// system's and may change it with set().
class NotificationPermissions : public QObject
{
    Q_OBJECT

public:
    // Asks the user once; true means granted.
    using Prompt = std::function<QCoro::Task<bool>()>;

    static inline const QString settingsKey = QStringLiteral("brevaro.platform.notification-permission");

    NotificationPermissions(QSettings &settings, Prompt prompt, QObject *parent = nullptr);

    NotificationPermission current() const;
    // Asks only while nothing is decided; afterwards it answers with the decision, like the
    // system does. Returns whether notifications are granted.
    QCoro::Task<bool> request();
    void set(NotificationPermission permission);

Q_SIGNALS:
    void changed(brevaro::NotificationPermission permission);

private:
    QSettings &m_settings;
    Prompt m_prompt;
};

} // namespace brevaro
