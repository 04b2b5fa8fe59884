#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// What list screens share: the one detail they have opened, and the pull-to-refresh run.
namespace brevaro {

// The detail view-model a screen has opened, one at a time. `changed` is the screen's
// notification of it.
template <class T>
class OpenedDetail
{
public:
    explicit OpenedDetail(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

    T *get() const { return m_model; }

    // Closes the open one, then makes `T(args..., parent)`.
    template <class... Args>
    T *open(QObject *parent, Args &&...args)
    {
        close();
        return show(new T(std::forward<Args>(args)..., parent));
    }

    // Closes the open one and takes `model` (made elsewhere) in its place.
    T *show(T *model)
    {
        close();
        m_model = model;
        m_changed();
        return model;
    }

    void close()
    {
        if (!m_model)
            return;
        // The screen lets go of its view first; the view-model goes after it.
        QObject *closed = m_model.data();
        m_model = nullptr;
        m_changed();
        closed->deleteLater();
    }

private:
    std::function<void()> m_changed;
    QPointer<T> m_model;
};

// A pull-to-refresh: one run at a time, `isRunning` while it is on its way however it ends.
// Failures are the work's to report (through the store's error path); the run only ends.
class RefreshRun
{
public:
    // `owner` holds this object; `changed` is its notification of the running state.
    RefreshRun(QObject &owner, std::function<void()> changed);

    bool isRunning() const { return m_running; }
    // Starts `work` unless a run is on its way.
    void start(std::function<QCoro::Task<void>()> work);

private:
    static QCoro::Task<void> drive(QPointer<QObject> owner, RefreshRun *self, std::function<QCoro::Task<void>()> work);
    void setRunning(bool running);

    QObject &m_owner;
    std::function<void()> m_changed;
    bool m_running = false;
};

} // namespace brevaro
