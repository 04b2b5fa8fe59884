/*
 * Tests SingleFlight: while a run is in progress, later run calls join it instead of calling their
 * own operation, and every caller gets the same value or the same exception. Once the run ends, or
 * after reset, the next call starts a new run. A OneShotEvent holds the operation suspended so the
 * test can queue callers before it finishes.
 */
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "async/SingleFlight.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

// One run at a time, one outcome for everyone who waited on it.
class SingleFlightTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waitersShareOneRunAndItsValue();
    void waitersShareTheSameFailure();
    void nextCallAfterTheEndStartsANewRun();
    void resetStopsTheRunAndTheNextCallStartsAfresh();
};

void SingleFlightTest::waitersShareOneRunAndItsValue()
{
    SingleFlight<QString> flight;
    OneShotEvent release;
    int runs = 0;
    int laterOperationCalls = 0;
    const auto operation = [&](std::stop_token) -> QCoro::Task<QString> {
        ++runs;
        co_await release;
        // The value carries the run count, so every caller getting "token-1" shows there was a
        // single run.
        co_return QStringLiteral("token-%1").arg(runs);
    };
    auto first = flight.run(operation);
    // A different operation passed during a run is never called; this caller gets the running
    // operation's result.
    auto second = flight.run([&](std::stop_token) -> QCoro::Task<QString> {
        ++laterOperationCalls;
        co_return QString();
    });
    auto third = flight.run(operation);
    QVERIFY(flight.isRunning());

    release.set();
    // Awaited out of call order, all three still get the same value.
    QCOMPARE(awaitTask(std::move(second)), QStringLiteral("token-1"));
    QCOMPARE(awaitTask(std::move(first)), QStringLiteral("token-1"));
    QCOMPARE(awaitTask(std::move(third)), QStringLiteral("token-1"));
    QCOMPARE(runs, 1);
    QCOMPARE(laterOperationCalls, 0);
    QVERIFY(!flight.isRunning());
}

void SingleFlightTest::waitersShareTheSameFailure()
{
    SingleFlight<> flight;
    OneShotEvent release;
    int runs = 0;
    const auto failing = [&](std::stop_token) -> QCoro::Task<void> {
        ++runs;
        co_await release;
        // Thrown only after release, so both callers are already waiting and receive this one
        // exception.
        throw std::runtime_error("Gerätelimit erreicht");
    };
    auto first = flight.run(failing);
    auto second = flight.run(failing);
    release.set();

    const auto messageOf = [](QCoro::Task<void> task) -> QString {
        try {
            awaitTask(std::move(task));
        } catch (const std::runtime_error &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    };
    QCOMPARE(messageOf(std::move(first)), QStringLiteral("Gerätelimit erreicht"));
    QCOMPARE(messageOf(std::move(second)), QStringLiteral("Gerätelimit erreicht"));
    QCOMPARE(runs, 1);
}

void SingleFlightTest::nextCallAfterTheEndStartsANewRun()
{
    SingleFlight<int> flight;
    int runs = 0;
    const auto count = [&](std::stop_token) -> QCoro::Task<int> { co_return ++runs; };
    // The first run has ended, so the second call runs the operation again and gets 2.
    QCOMPARE(awaitTask(flight.run(count)), 1);
    QCOMPARE(awaitTask(flight.run(count)), 2);
}

void SingleFlightTest::resetStopsTheRunAndTheNextCallStartsAfresh()
{
    SingleFlight<int> flight;
    // Blocks until a stop is requested: the stop callback sets the event, then throwIfStopped
    // turns the wake into CancelledError.
    const auto blocked = [](std::stop_token token) -> QCoro::Task<int> {
        OneShotEvent woken;
        std::stop_callback onStop(token, [woken]() mutable { woken.set(); });
        co_await woken;
        throwIfStopped(token);
        co_return 1;
    };
    auto old = flight.run(blocked);
    // reset leaves no run in progress at once, so the next call starts its own operation instead
    // of joining the old one.
    flight.reset();
    QVERIFY(!flight.isRunning());

    auto fresh = flight.run([](std::stop_token) -> QCoro::Task<int> { co_return 2; });
    QCOMPARE(awaitTask(std::move(fresh)), 2);
    // The old caller still ends, with the old run's CancelledError.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(old)));
    QVERIFY(!flight.isRunning());
}

BREVARO_TEST_GUILESS_MAIN(SingleFlightTest)

} // namespace brevaro::test

#include "tst_singleflight.moc"
