#pragma once

#include "async/PendingAnswers.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

#include <malloc.h>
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

// Health-store work runs on threads of its own that never expire: each thread keeps its
// store connection and that connection's page cache from one call to the next.
struct WorkerPool : QThreadPool
{
    WorkerPool()
    {
        setMaxThreadCount(4);
        setExpiryTimeout(-1);
    }
};

inline QThreadPool &workerPool()
{
    static WorkerPool pool;
    return pool;
}

} // namespace detail

// Waits until the health-store work on the worker threads has ended. The program calls it before
// the objects and statics that work uses go: the pool is a static itself, and its own destructor
// waits only in the exit handlers, after other statics are gone.
inline void waitForWorkers()
{
    detail::workerPool().waitForDone();
}

// Hands the memory that health-store work freed back to the system. Each worker thread allocates
// from an arena of its own, and what it read is freed into that arena on the main thread; the
// C library gives an arena's memory back only from its top, so after an upload of a long history
// the arenas kept most of the freed memory resident (half the process's memory after the README's
// first upload, a gigabyte after a restart with a large backlog).
inline void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Runs blocking health-store work on the shared worker pool and resumes the awaiting coroutine
// on its own thread; what the work throws is thrown to the awaiting coroutine.
template <class Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    using Result = std::invoke_result_t<Work>;
    const PendingAnswer pending;
    // The future hands out copies of its result: it carries a pointer, and the value is moved out.
    auto future = QtConcurrent::run(&detail::workerPool(), [work = std::move(work)]() mutable {
        auto outcome = std::make_shared<detail::WorkerOutcome<Result>>();
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    });
    const std::shared_ptr<detail::WorkerOutcome<Result>> outcome = co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace brevaro
