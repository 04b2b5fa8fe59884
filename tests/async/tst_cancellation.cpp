/*
 * Checks that isCancellation accepts CancelledError and its subclasses and nothing else, both from
 * an exception_ptr and from a caught exception, that sleepFor waits its time and ends with
 * CancelledError when stopped, that systemClock reads and waits on CLOCK_BOOTTIME, and that
 * ManualClock wakes sleepers by due time and drops stopped ones. The boot-time test is
 * Linux-specific: it inspects /proc to learn which clock a newly created timer descriptor uses.
 * The tests share no state.
 */
#include "async/Clock.h"
#include "async/Errors.h"
#include "async/Sleep.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <time.h>

namespace brevaro::test {

namespace {

// A subclass, so the check covers inheritance and not only the exact type.
class SessionCancelled : public CancelledError {};

template <typename Error>
std::exception_ptr errorOf()
{
    return std::make_exception_ptr(Error());
}

} // namespace

// The one cancellation test, cancellable sleeps and the manual clock.
class CancellationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isCancellation_data();
    void isCancellation();

    void sleepEndsAfterItsTime();
    void timeKeepsCountingWhileSuspended();
    void sleepWakesAtOnceOnStop();
    void sleepOnStoppedTokenThrowsAtOnce();

    void manualClockWakesSleepersInDueOrder();
    void manualClockSleeperHonoursStop();
};

void CancellationTest::isCancellation_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("expected");
    QTest::newRow("cancelled") << errorOf<CancelledError>() << true;
    QTest::newRow("subclass of cancelled") << errorOf<SessionCancelled>() << true;
    QTest::newRow("timed out") << errorOf<TimedOutError>() << false;
    QTest::newRow("other error") << std::make_exception_ptr(std::runtime_error("kaputt")) << false;
    QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << false;
    // A null exception_ptr is not a cancellation.
    QTest::newRow("no error") << std::exception_ptr() << false;
}

void CancellationTest::isCancellation()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, expected);
    QCOMPARE(brevaro::isCancellation(error), expected);
    try {
        // The second check runs only for errors derived from std::exception; the int and null rows
        // go through catch (...) or skip the rethrow.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        QCOMPARE(brevaro::isCancellation(e), expected);
    } catch (...) {
    }
}

void CancellationTest::sleepEndsAfterItsTime()
{
    const auto started = ContinuousClock::now();
    awaitTask(sleepFor(20ms, {}));
    // Only a lower bound: the sleep may end late but never early.
    QVERIFY(ContinuousClock::now() - started >= 20ms);
}

namespace {

// The clocks of the timer descriptors this process holds open (from /proc/self/fdinfo).
QList<int> timerClocks()
{
    QList<int> clocks;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!QFileInfo(descriptors.filePath(name)).symLinkTarget().contains(u"timerfd"))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + name);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            // A timer descriptor's fdinfo has a clockid line; mid(8) drops the 8 characters of
            // "clockid:".
            if (line.startsWith("clockid:"))
                clocks << line.mid(8).trimmed().toInt();
        }
    }
    return clocks;
}

} // namespace

void CancellationTest::timeKeepsCountingWhileSuspended()
{
    // Time read: the boot-time clock, which runs ahead of steady_clock by the time spent suspended.
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const auto bootTime = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const auto read = systemClock().now().time_since_epoch();
    // The read must fall at or after the boot-time read just taken and within a second of it, so
    // it follows CLOCK_BOOTTIME.
    QVERIFY(read >= bootTime);
    QVERIFY(read - bootTime < 1s);

    // Waits: a timer on that clock, not an event-loop timer on the one that stops while suspended.
    const QList<int> before = timerClocks();
    std::stop_source stop;
    auto sleeping = systemClock().sleepFor(1h, stop.get_token());
    QList<int> during = timerClocks();
    for (int clock : before)
        during.removeOne(clock);
    QCOMPARE(during, QList<int>{CLOCK_BOOTTIME});
    stop.request_stop();
    // Stopping ends the hour-long sleep at once with CancelledError.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(sleeping)));
}

void CancellationTest::sleepWakesAtOnceOnStop()
{
    std::stop_source stop;
    auto sleeping = sleepFor(1h, stop.get_token());
    // Not ready before the stop, so the CancelledError below comes from the stop and not from
    // elapsed time.
    QVERIFY(!sleeping.isReady());
    stop.request_stop();
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(sleeping)));
}

void CancellationTest::sleepOnStoppedTokenThrowsAtOnce()
{
    std::stop_source stop;
    stop.request_stop();
    auto sleeping = sleepFor(1h, stop.get_token());
    // With the token already stopped the task is ready at once, without waiting at all.
    QVERIFY(sleeping.isReady());
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(sleeping)));
}

void CancellationTest::manualClockWakesSleepersInDueOrder()
{
    ManualClock clock;
    const auto start = clock.now();
    QList<int> woken;
    const auto sleeper = [&](int id, std::chrono::milliseconds wait) -> QCoro::Task<void> {
        co_await clock.sleepFor(wait, {});
        woken << id;
    };
    // Created out of due order; advancing 2 s wakes 1 and then 2 by due time, and 3 needs one
    // second more.
    auto late = sleeper(3, 3s);
    auto early = sleeper(1, 1s);
    auto middle = sleeper(2, 2s);
    QCOMPARE(clock.sleeperCount(), 3);

    clock.advance(2s);
    QCOMPARE(clock.now() - start, 2s);
    awaitTask(std::move(middle));
    awaitTask(std::move(early));
    QCOMPARE(woken, (QList<int>{1, 2}));
    QVERIFY(!late.isReady());

    clock.advance(1s);
    awaitTask(std::move(late));
    QCOMPARE(woken, (QList<int>{1, 2, 3}));
    QCOMPARE(clock.sleeperCount(), 0);
}

void CancellationTest::manualClockSleeperHonoursStop()
{
    ManualClock clock;
    std::stop_source stop;
    auto sleeping = clock.sleepFor(1s, stop.get_token());
    stop.request_stop();
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(sleeping)));
    // A stopped sleeper leaves the clock, so nothing remains to wake later.
    QCOMPARE(clock.sleeperCount(), 0);
}

BREVARO_TEST_GUILESS_MAIN(CancellationTest)

} // namespace brevaro::test

#include "tst_cancellation.moc"
