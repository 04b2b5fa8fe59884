#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace brevaro::test {

class TaskDidNotFinish : public std::runtime_error {
public:
    TaskDidNotFinish()
        : std::runtime_error("the awaited task did not finish in time")
    {
    }
};

namespace detail {

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

// Catches what the task throws: QCoro 0.8's own waitFor never returns from a throwing task.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace detail

// Runs the event loop until the task has finished, then returns its value or rethrows its
// exception. Throws TaskDidNotFinish when the task is still running after `limit`.
template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::capture(std::move(task), outcome);
    if (!outcome->done && !QTest::qWaitFor([&] { return outcome->done; }, int(limit.count())))
        throw TaskDidNotFinish();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// The what() text of a stored failure, for comparing error messages in tests.
inline std::string errorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

} // namespace brevaro::test
