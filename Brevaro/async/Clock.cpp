/*
 * Provides the boot-time clock and two Clock implementations. systemClock passes its waits to
 * brevaro::sleepFor. ManualClock keeps the current time and its registered sleepers in a State
 * that both the clock and its sleeping coroutines share. sleepFor registers a sleeper with its due
 * time and waits on its event; advance moves the time, wakes the sleepers that are due, and drops
 * them.
 */
#include "async/Clock.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "async/Sleep.h"

#include <algorithm>
#include <vector>

#include <time.h>

namespace brevaro {

ContinuousClock::time_point ContinuousClock::now() noexcept
{
    timespec reading{};
    clock_gettime(CLOCK_BOOTTIME, &reading);
    // Example: tv_sec 5 and tv_nsec 250000000 give 5.25 s.
    return time_point(std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec));
}

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return ContinuousClock::now(); }

    QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token) override
    {
        return brevaro::sleepFor(duration, std::move(token));
    }
};

} // namespace

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

struct ManualClock::State {
    struct Sleeper {
        TimePoint due;
        quint64 id;
        OneShotEvent wake;
    };

    TimePoint now;
    quint64 nextId = 0;
    std::vector<Sleeper> sleepers;

    void remove(quint64 id)
    {
        std::erase_if(sleepers, [id](const Sleeper &sleeper) { return sleeper.id == id; });
    }
};

ManualClock::ManualClock(TimePoint start)
    : m_state(std::make_shared<State>())
{
    m_state->now = start;
}

ManualClock::~ManualClock() = default;

Clock::TimePoint ManualClock::now() const
{
    return m_state->now;
}

QCoro::Task<void> ManualClock::sleepFor(std::chrono::milliseconds duration, std::stop_token token)
{
    throwIfStopped(token);
    // A zero or negative duration returns without registering, so sleeperCount does not change.
    if (duration <= std::chrono::milliseconds(0))
        co_return;
    // The state, not `this`, is kept across the wait: a sleeper may outlive the clock object.
    const auto state = m_state;
    const auto id = state->nextId++;
    OneShotEvent wake;
    // Example: now 1 h and duration 500 ms give a due time of 1 h + 0.5 s.
    state->sleepers.push_back({state->now + duration, id, wake});
    {
        // A stop sets the same event; the callback exists only for the wait.
        std::stop_callback onStop(token, [wake]() mutable { wake.set(); });
        co_await wake;
    }
    // Needed after a stop, when advance has not already erased the entry; otherwise it finds
    // nothing.
    state->remove(id);
    throwIfStopped(token);
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    m_state->now += step;
    auto &sleepers = m_state->sleepers;
    // Stable, so equal due times keep their registration order. Resumes are queued in this order.
    std::stable_sort(sleepers.begin(), sleepers.end(),
                     [](const auto &a, const auto &b) { return a.due < b.due; });
    for (auto &sleeper : sleepers) {
        if (sleeper.due <= m_state->now)
            sleeper.wake.set();
    }
    const auto now = m_state->now;
    // Example: now 1 h, sleepers due at +300 ms and +800 ms; advance(500ms) wakes and drops only
    // the first.
    std::erase_if(sleepers, [now](const auto &sleeper) { return sleeper.due <= now; });
}

int ManualClock::sleeperCount() const
{
    return int(m_state->sleepers.size());
}

} // namespace brevaro
