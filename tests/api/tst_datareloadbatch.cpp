// The reload batch: a bound on how many run at once, list order, the first failure after all
// have ended, and one deadline for the whole list on the injected clock.

#include "Started.h"

#include "api/DataReloadBatch.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

#include <numeric>
#include <stdexcept>

namespace brevaro::test {

namespace {

// Reloads the test ends one by one, recording which started and which were stopped.
struct Reloads
{
    // One reload's state, held by shared_ptr so a running coroutine keeps its own pointer to the
    // slot.
    struct Entry
    {
        OneShotEvent finish;
        bool started = false;
        // Set only when the reload woke with a stop requested, whether by the deadline or by the
        // caller.
        bool stopped = false;
        bool fail = false;
    };
    std::vector<std::shared_ptr<Entry>> entries;
    // List indices in the order the batch entered each reload.
    std::vector<int> startOrder;

    explicit Reloads(int count)
    {
        for (int i = 0; i < count; ++i)
            entries.push_back(std::make_shared<Entry>());
    }

    // Each reload captures this and its index, so the Reloads object must outlive the batch.
    std::vector<DataReloadBatch::Reload> operations()
    {
        std::vector<DataReloadBatch::Reload> list;
        for (int i = 0; i < int(entries.size()); ++i)
            list.push_back([this, i](std::stop_token stop) { return run(this, i, std::move(stop)); });
        return list;
    }

    static QCoro::Task<void> run(Reloads *self, int index, std::stop_token stop)
    {
        // The slot pointer is copied into the coroutine frame; index picks the entry matching the
        // reload's list position.
        auto slot = self->entries[std::size_t(index)];
        slot->started = true;
        self->startOrder.push_back(index);
        OneShotEvent finish = slot->finish;
        // A stop wakes the wait by setting finish, so stopped reloads end at once.
        std::stop_callback onStop(stop, [finish]() mutable { finish.set(); });
        co_await finish;
        // Stop is checked before fail, so a stopped reload throws CancelledError and never its own
        // failure.
        if (stop.stop_requested()) {
            slot->stopped = true;
            throw CancelledError();
        }
        if (slot->fail)
            throw std::runtime_error("Ladefehler " + std::to_string(index));
    }

    // A reload counts as running from its start until its finish event is set, including a set
    // done by a stop, even before its coroutine has resumed.
    int running() const
    {
        int count = 0;
        for (const auto &slot : entries)
            count += slot->started && !slot->finish.isSet();
        return count;
    }

    // fail is set before the event so the woken run sees it. The 5 ms wait lets the event loop
    // resume the run and lets the batch start the next one.
    void finish(int index, bool fail = false)
    {
        entries[std::size_t(index)]->fail = fail;
        entries[std::size_t(index)]->finish.set();
        QTest::qWait(5);
    }
};

} // namespace

class ReloadBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsABoundedNumberInListOrder_data();
    void runsABoundedNumberInListOrder();
    void reportsTheFirstFailureOnlyAfterAllEnded();
    void theDeadlineStopsTheRunAndTheRest_data();
    void theDeadlineStopsTheRunAndTheRest();
    void emptyListsAndCancelledCallers();
};

void ReloadBatch::runsABoundedNumberInListOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxConcurrent");
    QTest::addColumn<int>("bound");

    QTest::newRow("18 by 6") << 18 << 6 << 6;
    // Rows with 0 or a negative maxConcurrent expect one reload at a time; a bound larger than the
    // list is capped at the list's length.
    QTest::newRow("0 counts as 1") << 4 << 0 << 1;
    QTest::newRow("negative counts as 1") << 3 << -5 << 1;
    QTest::newRow("more than the list") << 3 << 10 << 3;
}

void ReloadBatch::runsABoundedNumberInListOrder()
{
    QFETCH(int, count);
    QFETCH(int, maxConcurrent);
    QFETCH(int, bound);

    ManualClock clock;
    Reloads reloads(count);
    // The 30 s deadline is never reached because this test does not advance the clock; the stop
    // token is empty.
    Started<void> batch(DataReloadBatch::run(30s, maxConcurrent, reloads.operations(), {}, clock));
    QTRY_COMPARE(reloads.running(), bound);
    // Finishing the oldest starts exactly the next in list order.
    for (int i = 0; i < count; ++i) {
        reloads.finish(i);
        // After finishing index i, i+1 reloads have ended and count-i-1 remain. For 18 by 6: after
        // i=0, 17 remain and 6 run; after i=13, 4 remain and 4 run.
        QTRY_COMPARE(reloads.running(), std::min(bound, count - i - 1));
    }
    QVERIFY(batch.waitDone());
    QVERIFY(!batch.error());
    std::vector<int> expected(static_cast<std::size_t>(count));
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(reloads.startOrder, expected);
    // No sleeper left on the clock means the deadline wait ended together with the batch.
    QCOMPARE(clock.sleeperCount(), 0);
}

void ReloadBatch::reportsTheFirstFailureOnlyAfterAllEnded()
{
    ManualClock clock;
    Reloads reloads(6);
    Started<void> batch(DataReloadBatch::run(30s, 6, reloads.operations(), {}, clock));
    reloads.finish(1, true);
    // Both failures land while the other four still run, and the batch keeps waiting for all of
    // them.
    reloads.finish(4, true);
    QVERIFY(!batch.done());
    for (int i : {0, 2, 3})
        reloads.finish(i);
    QVERIFY(!batch.done());
    reloads.finish(5);
    QVERIFY(batch.waitDone());
    // Index 1 failed before index 4, and only its message is reported.
    QCOMPARE(test::errorMessage(batch.error()), std::string("Ladefehler 1"));
}

void ReloadBatch::theDeadlineStopsTheRunAndTheRest_data()
{
    QTest::addColumn<bool>("failedBefore");
    QTest::newRow("no failure: timed out") << false;
    QTest::newRow("an earlier failure wins") << true;
}

void ReloadBatch::theDeadlineStopsTheRunAndTheRest()
{
    QFETCH(bool, failedBefore);
    ManualClock clock;
    Reloads reloads(8);
    Started<void> batch(DataReloadBatch::run(30s, 3, reloads.operations(), {}, clock));
    // With failedBefore, reload 0 fails at once and reload 3 takes its place, so reloads 1 to 3
    // are the running ones.
    if (failedBefore)
        reloads.finish(0, true);
    clock.advance(29'999ms);
    // Gives the batch a chance to react before checking that 29,999 ms is not yet the deadline.
    QTest::qWait(5);
    QVERIFY(!batch.done());
    clock.advance(1ms);
    QVERIFY(batch.waitDone());

    if (failedBefore) {
        QCOMPARE(test::errorMessage(batch.error()), std::string("Ladefehler 0"));
    } else {
        // Without a failure the batch reports a TimedOutError, which isCancellation does not count
        // as a cancellation.
        QVERIFY_THROWS_EXCEPTION(TimedOutError, std::rethrow_exception(batch.error()));
        QVERIFY(!isCancellation(batch.error()));
    }
    const int firstRunning = failedBefore ? 1 : 0;
    for (int i = firstRunning; i < firstRunning + 3; ++i)
        QVERIFY(reloads.entries[std::size_t(i)]->stopped);
    for (int i = firstRunning + 3; i < 8; ++i)
        QVERIFY(!reloads.entries[std::size_t(i)]->started);
}

void ReloadBatch::emptyListsAndCancelledCallers()
{
    ManualClock clock;
    // An empty list ends before Started returns, even with a 0 ms deadline.
    Started<void> empty(DataReloadBatch::run(0ms, 6, {}, {}, clock));
    QVERIFY(empty.done());
    QVERIFY(!empty.error());

    std::stop_source stopped;
    stopped.request_stop();
    // A caller already stopped gets a cancellation even with nothing to run.
    Started<void> cancelledEmpty(DataReloadBatch::run(30s, 6, {}, stopped.get_token(), clock));
    QVERIFY(cancelledEmpty.waitDone());
    QVERIFY(isCancellation(cancelledEmpty.error()));

    // A caller cancelled while reloads run: they are stopped and the batch reports the cancellation.
    std::stop_source caller;
    Reloads reloads(4);
    Started<void> running(DataReloadBatch::run(30s, 2, reloads.operations(), caller.get_token(), clock));
    // Reload 0 fails, so reload 2 starts; the stop then reaches reloads 1 and 2. Unlike a
    // deadline, the caller's cancellation wins over the earlier failure.
    reloads.finish(0, true);
    caller.request_stop();
    QVERIFY(running.waitDone());
    QVERIFY(isCancellation(running.error()));
    QVERIFY(reloads.entries[1]->stopped && reloads.entries[2]->stopped);
    QVERIFY(!reloads.entries[3]->started);
}

BREVARO_TEST_GUILESS_MAIN(ReloadBatch)

} // namespace brevaro::test

#include "tst_datareloadbatch.moc"
