#pragma once

#include <QObject>

namespace brevaro {

class HealthStore;

// Closes the health store while the desktop's screen is locked, as the phone does while locked.
// Without a screen saver on the session bus the store simply stays open.
class ScreenLockWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ScreenLockWatcher(HealthStore &store, QObject *parent = nullptr);
    // Subscribes to the screen savers' signals (blocking calls on the session bus). Once.
    void start();
    bool isWatching() const { return m_watching; }

private Q_SLOTS:
    void activeChanged(bool active);

private:
    HealthStore &m_store;
    bool m_watching = false;
};

} // namespace brevaro
