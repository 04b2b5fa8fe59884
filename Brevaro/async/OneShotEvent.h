#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace brevaro {

struct OneShotEventState;

// A flag that coroutines can co_await until it is set. Setting it resumes every waiter from the
// event loop, never from inside set(): set() is called from stop callbacks and signal handlers,
// where resuming a coroutine in place would run its cleanup on a foreign stack.
// Copies share one flag. Main thread only; needs a QCoreApplication.
class OneShotEvent {
public:
    OneShotEvent();

    void set();
    bool isSet() const;

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<OneShotEventState> state);
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<OneShotEventState> m_state;
    };

    Awaiter operator co_await() const;

private:
    std::shared_ptr<OneShotEventState> m_state;
};

} // namespace brevaro
