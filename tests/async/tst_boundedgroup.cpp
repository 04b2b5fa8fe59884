/*
 * Tests runBoundedGroup by giving it scripted operations that sleep on a ManualClock, so each test
 * moves time by hand and then checks which operations started, which were stopped and how many ran
 * at once. Script builds the operations and logs into its lists and counters, which all operations
 * of a group share. advance steps the clock and spins the event loop so woken coroutines can go
 * on. Each test starts a group, advances the clock, then awaits the task and checks whether it
 * ended normally or with OperationFailed, TimedOutError or CancelledError.
 */
#include "async/BoundedGroup.h"
#include "async/Clock.h"
#include "async/Errors.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <optional>

namespace brevaro::test {

namespace {

// Carries the operation's index so a test can tell whose failure the group reported.
class OperationFailed : public std::runtime_error {
public:
    explicit OperationFailed(int index)
        : std::runtime_error("operation failed")
        , index(index)
    {
    }
    int index;
};

// Scripted operations on a manual clock that log what the group does with them.
struct Script {
    struct Step {
        std::chrono::milliseconds duration;
        bool fails = false;
    };

    ManualClock clock;
    QList<int> started;
    QList<int> stopped;
    // inFlight counts operations between start and end; maxInFlight is the highest value it
    // reached, which the bound test compares.
    int inFlight = 0;
    int maxInFlight = 0;

    std::vector<GroupOperation> operations(const QList<Step> &steps)
    {
        std::vector<GroupOperation> list;
        for (int index = 0; index < steps.size(); ++index) {
            // The step is copied into the lambda, but this is captured, so the Script must outlive
            // the group.
            list.push_back([this, index, step = steps[index]](std::stop_token token) -> QCoro::Task<void> {
                started << index;
                maxInFlight = std::max(maxInFlight, ++inFlight);
                // The guard decrements on every exit, including the cancellation rethrow and the
                // OperationFailed throw, so inFlight is back to 0 once a stopped group ends.
                const auto leave = qScopeGuard([this] { --inFlight; });
                try {
                    co_await clock.sleepFor(step.duration, token);
                } catch (const CancelledError &) {
                    // Only a cancellation is logged as stopped; it is rethrown so the group still
                    // sees that operation end as cancelled.
                    stopped << index;
                    throw;
                }
                if (step.fails)
                    throw OperationFailed(index);
            });
        }
        return list;
    }

    QCoro::Task<void> run(const QList<Step> &steps, int maxConcurrent, std::chrono::milliseconds timeout,
                          std::stop_token caller = {})
    {
        return runBoundedGroup(operations(steps), maxConcurrent, timeout, caller, clock);
    }

    // Moves the clock in one-second steps, letting woken operations report in between.
    void advance(std::chrono::seconds by)
    {
        for (auto step = 0s; step < by; step += 1s) {
            clock.advance(1s);
            // Two passes of the event loop give a woken sleeper, and what it resumes in turn, a
            // chance to run before the clock moves again.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
};

QList<Script::Step> succeeding(int count, std::chrono::milliseconds each)
{
    // Each step gets only a duration, so fails stays false.
    return QList<Script::Step>(count, Script::Step{each});
}

// Stop callbacks run in no specified order.
QList<int> sorted(QList<int> indices)
{
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Gives the index carried by OperationFailed, or nullopt if the task ended normally; any other
// exception passes out to the test.
std::optional<int> failedIndex(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const OperationFailed &error) {
        return error.index;
    }
    return std::nullopt;
}

} // namespace

// Bounded concurrency, deadline and error reporting of the operation group.
class BoundedGroupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neverExceedsItsBound_data();
    void neverExceedsItsBound();
    void emptyListReturnsAtOnceUnlessCancelled();
    void firstErrorInCompletionOrderIsReportedAfterAllEnded();
    void deadlineStopsTheRestAndTimesOut();
    void errorBeforeTheDeadlineWinsOverTheTimeout();
    void successCancelsTheDeadline();
    void cancelledCallerGetsACancellation();
};

void BoundedGroupTest::neverExceedsItsBound_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxConcurrent");
    QTest::addColumn<int>("expectedMax");
    QTest::newRow("18 by 6") << 18 << 6 << 6;
    // A bound of zero or below is expected to behave like a bound of one.
    QTest::newRow("bound 0 runs one at a time") << 4 << 0 << 1;
    QTest::newRow("negative bound runs one at a time") << 4 << -3 << 1;
    QTest::newRow("bound above the list starts all") << 3 << 10 << 3;
}

void BoundedGroupTest::neverExceedsItsBound()
{
    QFETCH(int, count);
    QFETCH(int, maxConcurrent);
    QFETCH(int, expectedMax);

    Script script;
    QList<Script::Step> steps;
    for (int i = 0; i < count; ++i)
        steps << Script::Step{std::chrono::seconds(1 + (i * 7) % 3)};
    auto group = script.run(steps, maxConcurrent, 10min);
    // Right after the call, before any time passes, exactly the bound's worth of operations has
    // started.
    QCOMPARE(script.started.size(), expectedMax);

    script.advance(60s);
    awaitTask(std::move(group));
    QCOMPARE(script.maxInFlight, expectedMax);
    QList<int> inListOrder(count);
    std::iota(inListOrder.begin(), inListOrder.end(), 0);
    // Starts stay in list order even though ends do not.
    QCOMPARE(script.started, inListOrder);
    QVERIFY(script.stopped.isEmpty());
}

void BoundedGroupTest::emptyListReturnsAtOnceUnlessCancelled()
{
    Script script;
    // With no operations and a zero timeout the task is ready at once and the clock holds no
    // sleeper, so no deadline is left waiting.
    auto empty = script.run({}, 6, 0ms);
    QVERIFY(empty.isReady());
    awaitTask(std::move(empty));
    QCOMPARE(script.clock.sleeperCount(), 0);

    std::stop_source caller;
    caller.request_stop();
    // A caller already stopped gets CancelledError even with nothing to run.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(script.run({}, 6, 30s, caller.get_token())));
}

void BoundedGroupTest::firstErrorInCompletionOrderIsReportedAfterAllEnded()
{
    Script script;
    // Operation 2 ends at 1 s, 1 fails at 2 s, 0 fails at 5 s, 3 ends at 10 s; at 9 s the group is
    // still waiting on 3, and then it reports index 1, the first failure by time, not 0, the first
    // in the list. No sibling is stopped by a failure.
    auto group = script.run({{5s, true}, {2s, true}, {1s}, {10s}}, 6, 30s);
    script.advance(9s);
    QVERIFY(!group.isReady());
    script.advance(1s);
    QCOMPARE(failedIndex(std::move(group)), std::optional<int>(1));
    QVERIFY(script.stopped.isEmpty());
}

void BoundedGroupTest::deadlineStopsTheRestAndTimesOut()
{
    Script script;
    // Five 60 s operations two at a time against a 30 s deadline: at 30 s only 0 and 1 have
    // started, both are stopped, the other three never start.
    auto group = script.run(succeeding(5, 60s), 2, 30s);
    script.advance(30s);
    QVERIFY_THROWS_EXCEPTION(TimedOutError, awaitTask(std::move(group)));
    QCOMPARE(script.started, (QList<int>{0, 1}));
    QCOMPARE(sorted(script.stopped), (QList<int>{0, 1}));
    QCOMPARE(script.inFlight, 0);
}

void BoundedGroupTest::errorBeforeTheDeadlineWinsOverTheTimeout()
{
    Script script;
    // Operation 1 fails at 5 s; the deadline at 30 s still stops 0 and 2, but the earlier failure
    // is what the group throws.
    auto group = script.run({{60s}, {5s, true}, {60s}}, 6, 30s);
    script.advance(30s);
    QCOMPARE(failedIndex(std::move(group)), std::optional<int>(1));
    QCOMPARE(sorted(script.stopped), (QList<int>{0, 2}));
}

void BoundedGroupTest::successCancelsTheDeadline()
{
    Script script;
    // All three end at 1 s; no sleeper left means the group's deadline wait was removed when it
    // finished.
    auto group = script.run(succeeding(3, 1s), 6, 30s);
    script.advance(1s);
    awaitTask(std::move(group));
    QCOMPARE(script.clock.sleeperCount(), 0);
}

void BoundedGroupTest::cancelledCallerGetsACancellation()
{
    Script script;
    std::stop_source caller;
    // Operation 1 has already failed at 1 s when the caller stops; the group throws the caller's
    // cancellation rather than that failure, and stops 0 and 2.
    auto group = script.run({{60s}, {1s, true}, {60s}}, 6, 30s, caller.get_token());
    script.advance(1s);
    caller.request_stop();
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(group)));
    QCOMPARE(sorted(script.stopped), (QList<int>{0, 2}));
    QCOMPARE(script.inFlight, 0);
}

BREVARO_TEST_GUILESS_MAIN(BoundedGroupTest)

} // namespace brevaro::test

#include "tst_boundedgroup.moc"
