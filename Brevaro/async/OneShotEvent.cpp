/*
 * The shared state holds the flag and the suspended coroutine handles. An awaiter finishes at once
 * when the flag is set, otherwise it stores its handle. set() raises the flag once and queues one
 * resume per waiter on the application object.
 */
#include "async/OneShotEvent.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace brevaro {

struct OneShotEventState {
    bool isSet = false;
    std::vector<std::coroutine_handle<>> waiters;
};

OneShotEvent::OneShotEvent()
    : m_state(std::make_shared<OneShotEventState>())
{
}

void OneShotEvent::set()
{
    // A second set() does nothing. Awaits after the first one never suspend, because await_ready
    // is already true.
    if (m_state->isSet)
        return;
    m_state->isSet = true;
    // The list is emptied before posting, so the state keeps no handles that were already resumed.
    const auto waiters = std::exchange(m_state->waiters, {});
    for (const auto waiter : waiters) {
        // A suspended QCoro frame is never destroyed from outside, so the handle stays valid.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); },
                                  Qt::QueuedConnection);
    }
}

bool OneShotEvent::isSet() const
{
    return m_state->isSet;
}

OneShotEvent::Awaiter OneShotEvent::operator co_await() const
{
    return Awaiter(m_state);
}

OneShotEvent::Awaiter::Awaiter(std::shared_ptr<OneShotEventState> state)
    : m_state(std::move(state))
{
}

bool OneShotEvent::Awaiter::await_ready() const noexcept
{
    return m_state->isSet;
}

void OneShotEvent::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_state->waiters.push_back(waiter);
}

} // namespace brevaro
