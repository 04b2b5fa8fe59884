/*
 * Runs one detached coroutine at a time. start() stops the previous run, numbers the new one and
 * hands the work to drive(). drive() awaits the work, catches any failure and reports back through
 * runEnded() only if the handle still exists and the run is still the latest.
 */
#include "async/TaskHandle.h"

#include "async/Errors.h"

#include <QDebug>

namespace brevaro {

TaskHandle::TaskHandle(QObject *parent)
    : QObject(parent)
{
}

TaskHandle::~TaskHandle()
{
    m_stop.request_stop();
}

void TaskHandle::start(Work work)
{
    m_stop.request_stop();
    m_stop = std::stop_source();
    // Example: a second start() makes m_run 2, so when run 1 ends late it fails the check in
    // runEnded and changes nothing.
    const quint64 run = ++m_run;
    m_running = true;
    m_lastError = nullptr;
    // The dropped task detaches; `work` lives in drive()'s frame, so a capturing lambda stays valid.
    drive(QPointer<TaskHandle>(this), run, std::move(work), m_stop.get_token());
}

void TaskHandle::cancel()
{
    m_stop.request_stop();
}

bool TaskHandle::isRunning() const
{
    return m_running;
}

std::exception_ptr TaskHandle::lastError() const
{
    return m_lastError;
}

QCoro::Task<void> TaskHandle::drive(QPointer<TaskHandle> self, quint64 run, Work work, std::stop_token token)
{
    std::exception_ptr error;
    try {
        co_await work(token);
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        self->runEnded(run, error);
    else if (error && !isCancellation(error))
        qWarning() << "Work of a destroyed task handle failed";
}

void TaskHandle::runEnded(quint64 run, std::exception_ptr error)
{
    if (run != m_run)
        return;
    m_running = false;
    m_lastError = error;
    Q_EMIT finished();
}

} // namespace brevaro
