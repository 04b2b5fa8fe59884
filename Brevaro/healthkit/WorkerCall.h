#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace brevaro {

namespace detail {

template <class T>
struct WorkerOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct WorkerOutcome<void>
{
    std::exception_ptr error;
};

} // namespace detail

// Runs blocking health-store work on the shared worker pool and resumes the awaiting coroutine
// on its own thread; what the work throws is thrown to the awaiting coroutine.
template <class Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto future = QtConcurrent::run([work = std::move(work)]() mutable {
        detail::WorkerOutcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    detail::WorkerOutcome<Result> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

} // namespace brevaro
