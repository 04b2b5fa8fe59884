/*
 * Tests awaitReply and TaskHandle against FakeServer. fetch sends a GET through the test's
 * QNetworkAccessManager, awaits it with a stop token and an optional timeout, and records the
 * reply's final Qt error in m_lastReplyError. The reply tests check that a stop or a stall aborts
 * the request at the server and which exception the awaiter throws: CancelledError for stops and
 * outside aborts, TimedOutError for stalls. The handle tests check the finished signal, lastError,
 * that a restart stops the previous run and that destroying a handle stops its work.
 */
#include "async/Clock.h"
#include "async/Errors.h"
#include "async/ReplyAwait.h"
#include "async/Sleep.h"
#include "async/TaskHandle.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace brevaro::test {

namespace {

// How the operation in the handle test ends; Cancel makes the test cancel it.
enum class Ending { Success, Failure, Cancel };

} // namespace

// Task handles and awaiting replies: cancellation reaches the server, timeouts stay timeouts.
class TaskHandleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void finishedReplyIsReturned();
    void cancelledTaskAbortsItsRequest();
    void stalledReplyTimesOutAndIsNoCancellation();
    void bytesThatMovePutTheStallOff();
    void stopBeforeAwaitAbortsTheReply();
    void replyAbortedElsewhereIsACancellation();

    void handleReportsHowItsWorkEnded_data();
    void handleReportsHowItsWorkEnded();
    void restartCancelsThePreviousRun();
    void destroyedHandleStopsItsWork();

private:
    QCoro::Task<QByteArray> fetch(QUrl url, std::stop_token token,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt)
    {
        // The reply is owned here and deleted when fetch's frame ends, whatever the outcome.
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(url)));
        // Reset on each request so a value left by an earlier test cannot pass a later check.
        m_lastReplyError = QNetworkReply::NoError;
        // The guard runs as the frame unwinds, also when the await throws, and because it is
        // declared after reply it runs before reply is deleted.
        const auto recordError = qScopeGuard([&] { m_lastReplyError = reply->error(); });
        co_await awaitReply(reply.get(), token, timeout);
        co_return reply->readAll();
    }

    QNetworkAccessManager m_network;
    QNetworkReply::NetworkError m_lastReplyError = QNetworkReply::NoError;
};

void TaskHandleTest::finishedReplyIsReturned()
{
    FakeServer server;
    server.on("GET", "data", FakeAnswer::json(200, "[1,2]"));
    QCOMPARE(awaitTask(fetch(server.url("data"), {}, 5s)), QByteArray("[1,2]"));
}

void TaskHandleTest::cancelledTaskAbortsItsRequest()
{
    FakeServer server;
    // The answer is held back 30 seconds, so the request is still open when it is cancelled.
    server.on("GET", "slow", FakeAnswer::json(200, "{}").after(30s));
    TaskHandle handle;
    QSignalSpy finished(&handle, &TaskHandle::finished);
    bool resultUsed = false;
    handle.start([&](std::stop_token token) -> QCoro::Task<void> {
        co_await fetch(server.url("slow"), token);
        resultUsed = true;
    });
    // Waiting until the server has the request means cancel aborts a live request.
    QVERIFY(server.waitForRequests(1));
    QVERIFY(handle.isRunning());

    handle.cancel();
    QVERIFY(finished.wait(5000));
    QVERIFY(!handle.isRunning());
    QVERIFY(isCancellation(handle.lastError()));
    QVERIFY(!resultUsed);
    QCOMPARE(m_lastReplyError, QNetworkReply::OperationCanceledError);
    // With no extra wait, the server must already have seen the abort when finished was emitted.
    QVERIFY(server.waitForAborted(0));
}

void TaskHandleTest::stalledReplyTimesOutAndIsNoCancellation()
{
    FakeServer server;
    server.on("GET", "stalled", FakeAnswer::json(200, "{}").after(30s));
    try {
        // A 50 ms timeout against an answer held back 30 s.
        awaitTask(fetch(server.url("stalled"), {}, 50ms));
        QFAIL("a stalled reply must time out");
    } catch (const TimedOutError &error) {
        QVERIFY(!isCancellation(error));
    }
    // Qt reports our abort as a cancellation; the error thrown still says timeout.
    QCOMPARE(m_lastReplyError, QNetworkReply::OperationCanceledError);
    QVERIFY(server.waitForAborted(0));
}

void TaskHandleTest::bytesThatMovePutTheStallOff()
{
    FakeServer server;
    // The server sends 10 of the 100 bytes and then stops sending.
    server.on("GET", "trickle", FakeAnswer::json(200, QByteArray(100, 'x')).stallsAfter(10));
    ManualClock clock;
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(server.url("trickle"))));
    const auto outcome = std::make_shared<detail::Outcome<void>>();
    // capture runs the await into outcome, so the test can poll done without blocking; the stall
    // timer runs on the manual clock.
    detail::capture(awaitReply(reply.get(), {}, 400ms, clock), outcome);
    // The first bytes arrive 300 ms into the wait: the stall is due at 700 ms.
    clock.advance(300ms);
    // Waits in real time for the 10 bytes, which moves the stall deadline to 300 + 400 = 700 ms.
    QVERIFY(QTest::qWaitFor([&] { return reply->bytesAvailable() == 10; }, 5000));
    clock.advance(399ms);
    // At 699 ms the event loop gets time to run, so an early timeout would show here.
    QTest::qWait(20);
    QVERIFY(!outcome->done);
    // The last millisecond reaches 700 ms and the stall ends the wait.
    clock.advance(1ms);
    QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    QCOMPARE(QString::fromStdString(errorMessage(outcome->error)), QStringLiteral("Zeitüberschreitung bei der Anforderung."));
    QVERIFY(!isCancellation(outcome->error));
    // The server never answers; it forgets the request once the client gave up.
    QVERIFY(server.waitForAborted(0));
}

void TaskHandleTest::stopBeforeAwaitAbortsTheReply()
{
    FakeServer server;
    server.on("GET", "data", FakeAnswer::json(200, "{}"));
    std::stop_source stop;
    stop.request_stop();
    // The token is stopped before the await starts: the request already sent is aborted and the
    // await throws CancelledError.
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(fetch(server.url("data"), stop.get_token())));
    QCOMPARE(m_lastReplyError, QNetworkReply::OperationCanceledError);
}

void TaskHandleTest::replyAbortedElsewhereIsACancellation()
{
    FakeServer server;
    server.on("GET", "slow", FakeAnswer::json(200, "{}").after(30s));
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(server.url("slow"))));
    auto waiting = awaitReply(reply.get(), {}, 5s);
    QVERIFY(server.waitForRequests(1));
    // Aborted by someone other than the awaiter, with neither stop nor timeout: still reported as
    // a cancellation.
    reply->abort();
    QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(waiting)));
}

void TaskHandleTest::handleReportsHowItsWorkEnded_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("success") << Ending::Success << false << false;
    QTest::newRow("failure") << Ending::Failure << true << false;
    // Only the cancel row sleeps for an hour, so nothing but the cancel can end it in time.
    QTest::newRow("cancelled while sleeping") << Ending::Cancel << true << true;
}

void TaskHandleTest::handleReportsHowItsWorkEnded()
{
    QFETCH(Ending, ending);
    QFETCH(bool, failed);
    QFETCH(bool, cancelled);

    TaskHandle handle;
    QSignalSpy finished(&handle, &TaskHandle::finished);
    handle.start([ending](std::stop_token token) -> QCoro::Task<void> {
        co_await sleepFor(ending == Ending::Cancel ? 1h : 1ms, token);
        if (ending == Ending::Failure)
            throw std::runtime_error("kaputt");
    });
    QVERIFY(handle.isRunning());
    if (ending == Ending::Cancel)
        handle.cancel();
    QVERIFY(finished.wait(5000));
    // Exactly one finished signal per run.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!handle.isRunning());
    QCOMPARE(bool(handle.lastError()), failed);
    QCOMPARE(isCancellation(handle.lastError()), cancelled);
}

void TaskHandleTest::restartCancelsThePreviousRun()
{
    TaskHandle handle;
    QSignalSpy finished(&handle, &TaskHandle::finished);
    bool firstStopped = false;
    int runsEnded = 0;
    // The first run catches its cancellation and then ends normally, so stopping it leaves no
    // error behind.
    handle.start([&](std::stop_token token) -> QCoro::Task<void> {
        try {
            co_await sleepFor(1h, token);
        } catch (const CancelledError &) {
            firstStopped = true;
        }
        ++runsEnded;
    });
    handle.start([&](std::stop_token token) -> QCoro::Task<void> {
        co_await sleepFor(1ms, token);
        ++runsEnded;
    });
    QVERIFY(QTest::qWaitFor([&] { return runsEnded == 2; }, 5000));
    QVERIFY(firstStopped);
    // The replaced run's end does not raise a second finished signal, and lastError stays empty.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!handle.isRunning());
    QVERIFY(!handle.lastError());
}

void TaskHandleTest::destroyedHandleStopsItsWork()
{
    bool stopped = false;
    {
        // The handle is destroyed with its work still sleeping; the test allows up to 5 s for the
        // stop to reach the sleep.
        TaskHandle handle;
        handle.start([&stopped](std::stop_token token) -> QCoro::Task<void> {
            try {
                co_await sleepFor(1h, token);
            } catch (const CancelledError &) {
                stopped = true;
            }
        });
    }
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 5000));
}

BREVARO_TEST_GUILESS_MAIN(TaskHandleTest)

} // namespace brevaro::test

#include "tst_taskhandle.moc"
