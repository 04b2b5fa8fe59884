#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <stop_token>

namespace brevaro {

// Owns a long-running detached coroutine and the stop source that travels with it.
// Cancelling (or destroying the handle) requests stop: the replies and sleeps the work awaits
// through this toolkit wake up and the work ends with CancelledError at its next await.
// The handle forgets work it no longer owns: a replaced or orphaned run reports nothing.
class TaskHandle : public QObject {
    Q_OBJECT

public:
    using Work = std::function<QCoro::Task<void>(std::stop_token)>;

    explicit TaskHandle(QObject *parent = nullptr);
    ~TaskHandle() override;

    // Starts the work at once; a run still in progress is cancelled and replaced.
    void start(Work work);
    void cancel();

    // True from start() until the current run has ended, also while a cancelled run winds down.
    bool isRunning() const;
    // How the last ended run failed (a CancelledError after cancel()); null after success.
    std::exception_ptr lastError() const;

Q_SIGNALS:
    void finished();

private:
    static QCoro::Task<void> drive(QPointer<TaskHandle> self, quint64 run, Work work, std::stop_token token);
    void runEnded(quint64 run, std::exception_ptr error);

    std::stop_source m_stop;
    quint64 m_run = 0;
    bool m_running = false;
    std::exception_ptr m_lastError;
};

} // namespace brevaro
