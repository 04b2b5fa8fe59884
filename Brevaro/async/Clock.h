#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stop_token>

namespace brevaro {

// A monotonic clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME), unlike
// steady_clock: a deadline set before a suspend has passed after a long one.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

// A monotonic time source that can also wait. Deadlines and remembered failures read it, so tests
// can move time by hand instead of sleeping.
class Clock {
public:
    using TimePoint = ContinuousClock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Cancellable like brevaro::sleepFor: a stop request ends it with CancelledError.
    virtual QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token) = 0;
};

// The real clock: ContinuousClock and its waits (brevaro::sleepFor). Lives for the whole program.
Clock &systemClock();

// A clock that only moves when told to. Sleepers wake, in the order of their due times, when
// advance() reaches them.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint(std::chrono::hours(1)));
    ~ManualClock() override;

    TimePoint now() const override;
    QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token token) override;

    void advance(std::chrono::milliseconds step);
    int sleeperCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace brevaro
