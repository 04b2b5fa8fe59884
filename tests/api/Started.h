#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace brevaro::test {

// A task started now and watched from the test, for tests that must act while it runs (advance a
// manual clock, cancel it, start a second caller).
template <typename T>
class Started
{
public:
    explicit Started(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { watch(std::move(task), m_state); }

    bool done() const { return m_state->done; }
    // Spins the event loop until the task ended; false when it is still running after `ms`.
    bool waitDone(int ms = 5000) const { return m_state->done || QTest::qWaitFor([this] { return m_state->done; }, ms); }
    std::exception_ptr error() const { return m_state->error; }
    template <typename U = T>
    const std::enable_if_t<!std::is_void_v<U>, U> &value() const { return *m_state->value; }

    // The stored error rethrown, so a test can catch it by type.
    void rethrow() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
    }

private:
    struct State
    {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };

    static QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace(true);
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace brevaro::test
