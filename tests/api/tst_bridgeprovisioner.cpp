// The bridge token provisioner: one run at a time shared by all callers, a failure remembered for
// 60 seconds of the injected clock, and a reset that forgets everything.

#include "Started.h"

#include "api/APIClient.h"
#include "api/IOSBridgeProvisioner.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

#include <stdexcept>

namespace brevaro::test {

namespace {

// A provisioning the test finishes by hand, counting how often it ran.
struct ScriptedRun
{
    // Counts how often the provisioner actually invoked this operation; a caller that joined
    // another run leaves it at 0, as the sharing test checks.
    int runs = 0;
    // The run waits on this event. Setting it before provision makes the run end as soon as it
    // starts; setting it later lets the test hold the run open.
    OneShotEvent release;
    // Read only after the release, so the failure is thrown when the run ends rather than when it
    // starts.
    bool fail = false;

    // The operation captures this, so the ScriptedRun must outlive every run started from it.
    IOSBridgeProvisioner::Operation operation()
    {
        return [this](std::stop_token stop) { return run(this, std::move(stop)); };
    }

    // The lambda in operation is not itself a coroutine: it passes self and the token on to this
    // static coroutine, whose parameters are kept in its own frame across the co_await.
    static QCoro::Task<void> run(ScriptedRun *self, std::stop_token stop)
    {
        // Counted on entry, before any wait, so a run that is later cancelled still counts.
        ++self->runs;
        OneShotEvent release = self->release;
        // A stop request sets the event, so a run stopped by reset wakes from the await instead of
        // waiting for a release that never comes.
        std::stop_callback onStop(stop, [release]() mutable { release.set(); });
        co_await release;
        // The stop check comes before fail: the reset test expects a cancellation even though its
        // run has fail set.
        throwIfStopped(stop);
        if (self->fail)
            throw std::runtime_error("Netzwerk weg");
    }
};

} // namespace

class BridgeProvisioner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrentCallersShareOneRun_data();
    void concurrentCallersShareOneRun();
    void aFailureIsRememberedForSixtySeconds();
    void resetCancelsTheRunAndForgetsItsLateFailure();
    void theManualRetryRunsAtOnce();
    void theDeviceLimitReachesEveryCallerFromTheServer();
};

void BridgeProvisioner::concurrentCallersShareOneRun_data()
{
    QTest::addColumn<bool>("fail");
    QTest::newRow("success") << false;
    QTest::newRow("failure") << true;
}

void BridgeProvisioner::concurrentCallersShareOneRun()
{
    QFETCH(bool, fail);
    ManualClock clock;
    IOSBridgeProvisioner provisioner(clock);
    ScriptedRun first;
    ScriptedRun second;
    first.fail = fail;

    // The second provision arrives while the first run is still blocked on its release, so it must
    // join that run instead of starting its own.
    Started<void> a(provisioner.provision(first.operation()));
    Started<void> b(provisioner.provision(second.operation()));
    QVERIFY(provisioner.isRunning());
    first.release.set();
    // Releasing only the first run must end both callers, since the second has nothing of its own
    // to wait on.
    QVERIFY(a.waitDone() && b.waitDone());

    QCOMPARE(first.runs, 1);
    QCOMPARE(second.runs, 0);
    // Both callers see the one outcome: no error on success, and on failure the same message from
    // the shared run.
    QCOMPARE(bool(a.error()), fail);
    QCOMPARE(bool(b.error()), fail);
    if (fail)
        QCOMPARE(test::errorMessage(b.error()), std::string("Netzwerk weg"));
    QVERIFY(!provisioner.isRunning());
}

void BridgeProvisioner::aFailureIsRememberedForSixtySeconds()
{
    ManualClock clock;
    IOSBridgeProvisioner provisioner(clock);
    ScriptedRun failing;
    failing.fail = true;
    failing.release.set();
    Started<void> first(provisioner.provision(failing.operation()));
    QVERIFY(first.waitDone() && first.error());

    ScriptedRun next;
    next.release.set();
    // 59,999 ms after the failure is 1 ms short of the 60 s memory, so provision answers with the
    // stored error without running next.
    clock.advance(59'999ms);
    Started<void> cooling(provisioner.provision(next.operation()));
    QVERIFY(cooling.waitDone());
    QCOMPARE(test::errorMessage(cooling.error()), std::string("Netzwerk weg"));
    QCOMPARE(next.runs, 0);

    // At exactly 60,000 ms the memory has expired; next runs, and its success leaves no stored
    // failure.
    clock.advance(1ms);
    Started<void> after(provisioner.provision(next.operation()));
    QVERIFY(after.waitDone());
    QVERIFY(!after.error());
    QCOMPARE(next.runs, 1);
    QVERIFY(!provisioner.failure());
}

void BridgeProvisioner::resetCancelsTheRunAndForgetsItsLateFailure()
{
    ManualClock clock;
    IOSBridgeProvisioner provisioner(clock);
    ScriptedRun old;
    old.fail = true;
    // The old run is never released; only the stop that reset requests can wake it.
    Started<void> waiting(provisioner.provision(old.operation()));
    provisioner.reset();
    QVERIFY(waiting.waitDone());
    QVERIFY(isCancellation(waiting.error()));
    // The late failure that the stopped run would have produced is not stored.
    QVERIFY(!provisioner.failure());

    ScriptedRun fresh;
    fresh.release.set();
    Started<void> again(provisioner.provision(fresh.operation()));
    QVERIFY(again.waitDone());
    QVERIFY(!again.error());
    QCOMPARE(fresh.runs, 1);
}

void BridgeProvisioner::theManualRetryRunsAtOnce()
{
    ManualClock clock;
    IOSBridgeProvisioner provisioner(clock);
    ScriptedRun failing;
    failing.fail = true;
    failing.release.set();
    Started<void> first(provisioner.provision(failing.operation()));
    QVERIFY(first.waitDone());

    // Clears the stored failure with the clock unmoved, so the retry runs although it is well
    // inside the 60 s.
    provisioner.forgetFailure();
    ScriptedRun retry;
    retry.release.set();
    Started<void> second(provisioner.provision(retry.operation()));
    QVERIFY(second.waitDone());
    QCOMPARE(retry.runs, 1);
}

void BridgeProvisioner::theDeviceLimitReachesEveryCallerFromTheServer()
{
    FakeServer server;
    server.on("POST", QStringLiteral("/api/v1/device-tokens/ios"), FakeAnswer::json(409, "{}"));
    ManualClock clock;
    IOSBridgeProvisioner provisioner(clock);
    APIClient client;
    client.baseURL = server.baseUrl();
    // Ignores the stop token; each call sends one request to the fake server's token endpoint.
    const auto provisioning = [client](std::stop_token) -> QCoro::Task<void> { co_await client.issueIOSBridgeToken(); };

    for (int call = 0; call < 3; ++call) {
        Started<void> caller(provisioner.provision(provisioning));
        QVERIFY(caller.waitDone());
        QVERIFY_THROWS_EXCEPTION(IOSBridgeProvisioningError, caller.rethrow());
        // The calls land at 0, 10 and 20 s, all within 60 s of the first failure. Only the first
        // reaches the server; the other two receive the stored error, which keeps its
        // IOSBridgeProvisioningError type.
        clock.advance(10s);
    }
    QCOMPARE(server.requests().size(), std::size_t(1));
}

BREVARO_TEST_GUILESS_MAIN(BridgeProvisioner)

} // namespace brevaro::test

#include "tst_bridgeprovisioner.moc"
