#pragma once

#include "async/OneShotEvent.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>

namespace brevaro {

// At most one run of an operation at a time: the first caller starts it, callers arriving while it
// runs await the same outcome (the same value, or the same exception), and the next call after it
// ended starts a new run. Main thread only. T must be copyable: every waiter gets its own copy.
template <typename T = void>
class SingleFlight {
public:
    using Operation = std::function<QCoro::Task<T>(std::stop_token)>;

    SingleFlight()
        : m_slot(std::make_shared<Slot>())
    {
    }

    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    // While a run is in progress, `operation` is not called.
    QCoro::Task<T> run(Operation operation)
    {
        auto flight = m_slot->current;
        if (!flight) {
            flight = std::make_shared<Flight>();
            m_slot->current = flight;
            fly(m_slot, flight, std::move(operation));
        }
        co_await flight->done;
        if (flight->error)
            std::rethrow_exception(flight->error);
        // A copy on purpose: QCoro 0.8 moves from an lvalue handed to co_return, which would rob
        // the waiters resumed after this one.
        if constexpr (!std::is_void_v<T>)
            co_return T(*flight->value);
    }

    bool isRunning() const { return m_slot->current != nullptr; }

    // Requests stop on the run in progress and forgets it, so the next call starts afresh.
    // The forgotten run's own waiters still receive its outcome.
    void reset()
    {
        if (auto flight = std::exchange(m_slot->current, nullptr))
            flight->stop.request_stop();
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Flight {
        std::stop_source stop;
        OneShotEvent done;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

    struct Slot {
        std::shared_ptr<Flight> current;
    };

    // Holds the slot weakly: the SingleFlight may be gone before the run ends.
    static QCoro::Task<void> fly(std::weak_ptr<Slot> slot, std::shared_ptr<Flight> flight, Operation operation)
    {
        try {
            // The token and the task in named locals: GCC 12 mishandles temporaries made inside a
            // co_await expression, and an await inside a call's arguments.
            const std::stop_token token = flight->stop.get_token();
            QCoro::Task<T> task = operation(token);
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                flight->value.emplace();
            } else {
                Stored value = co_await std::move(task);
                flight->value.emplace(std::move(value));
            }
        } catch (...) {
            flight->error = std::current_exception();
        }
        if (const auto alive = slot.lock(); alive && alive->current == flight)
            alive->current = nullptr;
        flight->done.set();
    }

    std::shared_ptr<Slot> m_slot;
};

} // namespace brevaro
