/*
 * Runs one refresh at a time: drive sets the running flag, awaits the work and logs any
 * std::exception it throws. It clears the flag only while the owner still exists, and each change
 * is reported through the changed callback.
 */
#include "ui/ScreenTasks.h"

#include <QDebug>

#include <exception>

namespace brevaro {

RefreshRun::RefreshRun(QObject &owner, std::function<void()> changed)
    : m_owner(owner)
    , m_changed(std::move(changed))
{
}

void RefreshRun::start(std::function<QCoro::Task<void>()> work)
{
    // A second pull during a run is dropped, not queued.
    if (m_running)
        return;
    auto run = drive(QPointer<QObject>(&m_owner), this, std::move(work));
    Q_UNUSED(run);
}

QCoro::Task<void> RefreshRun::drive(QPointer<QObject> owner, RefreshRun *self, std::function<QCoro::Task<void>()> work)
{
    self->setRunning(true);
    try {
        co_await work();
    } catch (const std::exception &error) {
        qWarning() << "refresh ended early:" << error.what();
    }
    // `self` lives inside its owner.
    if (owner)
        self->setRunning(false);
}

void RefreshRun::setRunning(bool running)
{
    m_running = running;
    m_changed();
}

} // namespace brevaro
