/*
 * Runs a list of coroutine operations, at most a bounded number at a time, under one deadline.
 * Each child (every started operation, plus one deadline sleeper) posts exactly one Report into a
 * shared GroupRun. The collecting loop takes reports one at a time through nextReport and starts
 * the next operation as each one ends. Once it stops, it requests stop on all children and drains
 * their remaining reports, so no child is still running when it returns.
 */
#include "async/BoundedGroup.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace brevaro {

namespace {

struct Report {
    enum class Kind { OperationEnded, DeadlinePassed, DeadlineStopped };
    Kind kind;
    std::exception_ptr error;
};

// Shared by the collecting loop and its children, which may report after the loop stopped listening.
struct GroupRun {
    std::stop_source stop;
    std::deque<Report> reports;
    OneShotEvent arrived;

    void post(Report report)
    {
        reports.push_back(std::move(report));
        arrived.set();
    }
};

QCoro::Task<Report> nextReport(std::shared_ptr<GroupRun> run)
{
    while (run->reports.empty()) {
        // A fresh event before each wait, because a OneShotEvent stays set: reusing one that was
        // already set would return at once and spin on the empty queue.
        run->arrived = OneShotEvent();
        co_await run->arrived;
    }
    Report report = std::move(run->reports.front());
    run->reports.pop_front();
    co_return report;
}

QCoro::Task<void> runOperation(std::shared_ptr<GroupRun> run, GroupOperation operation)
{
    const auto token = run->stop.get_token();
    Report report{Report::Kind::OperationEnded, nullptr};
    try {
        // A stop requested before this child begins ends it with CancelledError without calling
        // the operation. That error still arrives as a report.
        throwIfStopped(token);
        co_await operation(token);
    } catch (...) {
        report.error = std::current_exception();
    }
    // Every path posts exactly one report, which the childrenAlive count relies on.
    run->post(std::move(report));
}

QCoro::Task<void> runDeadline(std::shared_ptr<GroupRun> run, Clock &clock, std::chrono::milliseconds timeout)
{
    Report report{Report::Kind::DeadlinePassed, nullptr};
    try {
        co_await clock.sleepFor(timeout, run->stop.get_token());
    } catch (...) {
        // A sleep ended by the group's own stop reports DeadlineStopped, which only lowers the
        // alive count.
        report.kind = Report::Kind::DeadlineStopped;
    }
    run->post(std::move(report));
}

} // namespace

QCoro::Task<void> runBoundedGroup(std::vector<GroupOperation> operations, int maxConcurrent,
                                  std::chrono::milliseconds timeout, std::stop_token caller, Clock &clock)
{
    throwIfStopped(caller);
    if (operations.empty())
        co_return;

    const auto run = std::make_shared<GroupRun>();
    // Forwards a caller stop into the group's own source, so children see it through their tokens.
    std::stop_callback followCaller(caller, [stop = run->stop]() mutable { stop.request_stop(); });

    // Example: 5 operations with maxConcurrent 0 gives min(5, max(0,1)) = 1; 3 operations with
    // maxConcurrent 8 gives 3.
    const std::size_t bound = std::min(operations.size(), std::size_t(std::max(maxConcurrent, 1)));
    std::size_t nextToStart = 0;
    std::size_t childrenAlive = 0;
    const auto startNext = [&] {
        ++childrenAlive;
        runOperation(run, std::move(operations[nextToStart++]));
    };

    while (nextToStart < bound)
        startNext();
    // The deadline sleeper is counted as a child too, so the drain below also waits for it.
    ++childrenAlive;
    runDeadline(run, clock, timeout);

    std::size_t unfinished = operations.size();
    std::exception_ptr firstError;
    bool deadlinePassed = false;
    while (!caller.stop_requested()) {
        const Report report = co_await nextReport(run);
        --childrenAlive;
        // A report can arrive in the same turn as a caller stop; the stop wins.
        if (caller.stop_requested())
            break;
        if (report.kind == Report::Kind::DeadlinePassed) {
            deadlinePassed = true;
            break;
        }
        if (report.kind != Report::Kind::OperationEnded)
            continue;
        // Only the first error in completion order is kept; the other operations keep running.
        if (!firstError)
            firstError = report.error;
        // Counts all operations, not only the started ones, so the loop ends after the last one in
        // the list.
        if (--unfinished == 0)
            break;
        if (nextToStart < operations.size())
            startNext();
    }

    run->stop.request_stop();
    while (childrenAlive > 0) {
        co_await nextReport(run);
        --childrenAlive;
    }

    // The outcome order is cancellation, then operation error, then deadline.
    throwIfStopped(caller);
    if (firstError)
        std::rethrow_exception(firstError);
    if (deadlinePassed)
        throw TimedOutError();
}

} // namespace brevaro
