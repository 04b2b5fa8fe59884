#include "SyncFixture.h"

#include "async/Errors.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "platform/healthstore/HealthSeeder.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <set>
#include <unordered_map>
#include <unordered_set>

using namespace brevaro;
using namespace brevaro::test;
using namespace std::chrono_literals;

namespace {

qint64 seconds(Timestamp at)
{
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

ExportSample queued(int n, Timestamp at)
{
    ExportSample e;
    e.queueId = QStringLiteral("q%1").arg(n);
    e.measurementId = QStringLiteral("m%1").arg(n);
    e.metric = QStringLiteral("weight");
    e.value = 70 + n % 10;
    e.unit = QStringLiteral("kg");
    e.startAt = at;
    e.endAt = at;
    e.source = QStringLiteral("withings");
    e.healthkitIdentifier = QStringLiteral("HKQuantityTypeIdentifierBodyMass");
    e.healthkitUnit = QStringLiteral("kg");
    e.healthkitKind = QStringLiteral("quantity");
    return e;
}

// What the run did to the server, by the ids of each import request it sent.
struct ImportLog
{
    std::vector<std::pair<int, std::vector<QString>>> requests; // run, ids
};

} // namespace

class HealthKitExactlyOnceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exactlyOnceUnderFaults();
};

void HealthKitExactlyOnceTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The store and settings in memory where there is room: the disk's syncs of two years of history
    // took seconds and are not what this test is about.
    const QStorageInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isValid() && memory.isReady() && !memory.isReadOnly() && memory.bytesAvailable() > (qint64(2) << 30))
        qputenv("TMPDIR", memory.rootPath().toLocal8Bit());
}

void HealthKitExactlyOnceTest::exactlyOnceUnderFaults()
{
    // Two years of history and 300 faults (server errors, drops, stalls, session ends, a locked store,
    // restarts) with a fixed seed. Other runs: BREVARO_SYNC_FAULT_SEED=random (or a number),
    // BREVARO_SYNC_FAULTS, BREVARO_SYNC_FAULT_DAYS (the sanitizer build sets fewer days).
    const QByteArray seedSetting = qgetenv("BREVARO_SYNC_FAULT_SEED");
    const quint32 seed = seedSetting == "random" ? QRandomGenerator::system()->generate()
                         : seedSetting.isEmpty() ? 20260917u
                                                 : seedSetting.toUInt();
    const int faultBudget = qEnvironmentVariableIsSet("BREVARO_SYNC_FAULTS") ? qEnvironmentVariableIntValue("BREVARO_SYNC_FAULTS") : 300;
    qInfo() << "seed" << seed << "faults" << faultBudget;
    QRandomGenerator random(seed);

    SyncFixture f;
    // The bridge's side keeps what it took, keyed by id; the bodies themselves are not kept.
    f.server.recordRequests = false;
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(
                              std::chrono::duration_cast<std::chrono::milliseconds>(f.now.time_since_epoch()).count())
                              .date()
                              .addDays(-3);
    HealthSeedOptions options;
    options.days = qEnvironmentVariableIsSet("BREVARO_SYNC_FAULT_DAYS") ? qEnvironmentVariableIntValue("BREVARO_SYNC_FAULT_DAYS") : 730;
    options.seed = seed;
    options.lastDay = lastDay;
    const auto seeded = seedHealthStore(*f.health.store, options);
    qint64 seededTotal = 0;
    for (const auto &[type, count] : seeded)
        seededTotal += count;
    qInfo() << "seeded" << seededTotal;
    for (int i = 0; i < 40; ++i)
        f.bridgeServer.queue.push_back(queued(i, f.now - std::chrono::hours(i)));
    HealthKitDeletion order;
    order.id = QStringLiteral("d1");
    order.source = QStringLiteral("garmin");
    f.bridgeServer.deletions.push_back(order);

    int faultsLeft = faultBudget;
    int run = 0;
    std::set<int> failedRuns;
    ImportLog log;
    std::unordered_set<QString> takenUnseen;
    enum class Extra { none, expireSession, lock, restart };
    Extra pendingExtra = Extra::none;
    // A request the server let stall that has not timed out yet; how many stalled in all.
    bool stallPending = false;
    int stalls = 0;
    f.bridgeServer.fault = [&](const RecordedRequest &request) {
        if (const auto &body = f.bridgeServer.currentImport) {
            std::vector<QString> ids = body->measurements;
            ids.insert(ids.end(), body->workouts.begin(), body->workouts.end());
            log.requests.emplace_back(run, std::move(ids));
        }
        if (faultsLeft <= 0 || random.bounded(100) >= 12)
            return BridgeFault::none;
        --faultsLeft;
        // Taken, but the client cannot know: it may send these again.
        const auto takenButUnseen = [&](BridgeFault fault) {
            if (!log.requests.empty() && request.path.endsWith(u"/import"))
                takenUnseen.insert(log.requests.back().second.begin(), log.requests.back().second.end());
            return fault;
        };
        const auto stalled = [&](BridgeFault fault) {
            stallPending = true;
            ++stalls;
            return fault;
        };
        switch (random.bounded(10)) {
        case 0:
            return BridgeFault::serverError;
        case 1:
            return BridgeFault::unavailable;
        case 2:
            return BridgeFault::dropBefore;
        case 3:
            return takenButUnseen(BridgeFault::dropAfter);
        case 4:
            pendingExtra = Extra::expireSession;
            return BridgeFault::none;
        case 5:
            pendingExtra = Extra::lock;
            return BridgeFault::none;
        case 6:
            pendingExtra = Extra::restart;
            return BridgeFault::none;
        case 7:
            return stalled(BridgeFault::stallBefore);
        case 8:
            return stalled(takenButUnseen(BridgeFault::stallAfter));
        default:
            return BridgeFault::unauthorized;
        }
    };

    bool more = true;
    bool lateAdded = false;
    std::vector<QString> lateIDs;
    int cleanRunsAfterFaults = 0;
    while (run < 5000) {
        ++run;
        if (run % 50 == 0)
            qInfo() << "run" << run << "faults left" << faultsLeft << "more" << more;
        // Every few runs a new trigger: the recent days first.
        if (run % 7 == 1)
            f.bridge->engine().recentPriorityCompleted = false;
        // A watch syncs three days late, after its days were read.
        if (!lateAdded && run == 40) {
            std::vector<HealthSample> late;
            for (int i = 0; i < 150; ++i) {
                const Timestamp at = f.now - 4 * 24h - std::chrono::minutes(7 * i);
                late.push_back(f.health.quantity("HKQuantityTypeIdentifierHeartRate", 60 + i % 30, "count/min",
                                                 seconds(at), seconds(at)));
                lateIDs.push_back(uuidText(late.back().uuid));
            }
            f.health.store->saveNow(std::move(late));
            lateAdded = true;
        }
        f.now += 10s;
        bool runMore = false;
        QUuid generation = f.store->sessionGeneration();
        auto task = f.bridge->engine().performHealthKitSync(generation, runMore);
        // The extras strike while the run is under way.
        std::exception_ptr failure;
        try {
            const auto outcome = std::make_shared<brevaro::test::detail::Outcome<void>>();
            brevaro::test::detail::capture(std::move(task), outcome);
            // Sleeps on the store's clock wake no event: a short tick lets the loop pass them.
            QTimer tick;
            tick.start(1);
            // The app stopped under this run: it failed, whatever its old task still does. The loop
            // waits for that task too, so a request it had on the way is answered within this run
            // and counts as one whose outcome was unknown.
            bool stopped = false;
            const QDeadlineTimer limit(std::chrono::minutes(2));
            while (!outcome->done) {
                QVERIFY2(!limit.hasExpired(), qPrintable(QStringLiteral("run %1 does not end").arg(run)));
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (f.clock.sleeperCount() > 0)
                    f.clock.advance(1s);
                // A request stalls: its transfer clock passes every bridge request's timeout, so the
                // client gives up at once.
                if (std::exchange(stallPending, false))
                    f.transferClock.advance(1min);
                switch (std::exchange(pendingExtra, Extra::none)) {
                case Extra::expireSession:
                    f.store->resetSessionState();
                    f.signInOnMaster();
                    break;
                case Extra::lock:
                    f.health.store->setProtectedDataAvailable(false);
                    break;
                case Extra::restart:
                    f.restartApp();
                    stopped = true;
                    break;
                case Extra::none:
                    break;
                }
            }
            failure = stopped ? std::make_exception_ptr(CancelledError()) : outcome->error;
        } catch (...) {
            failure = std::current_exception();
        }
        // The device is unlocked again and the bridge signed in again before the next run, as the
        // app's resume and provisioning would.
        f.health.store->setProtectedDataAvailable(true);
        if (f.sessionHooks().bridgeToken.isEmpty())
            f.sessionHooks().bridgeToken = bridgeTokenValue;
        if (failure) {
            failedRuns.insert(run);
            cleanRunsAfterFaults = 0;
            continue;
        }
        more = runMore;
        if (faultsLeft <= 0 && !more && lateAdded && f.bridgeServer.queue.empty()) {
            // One last trigger, so the late samples are taken with the recent days.
            if (++cleanRunsAfterFaults == 1)
                f.bridge->engine().recentPriorityCompleted = false;
            else
                break;
        }
    }
    QVERIFY2(!more, "history incomplete");
    QCOMPARE(faultsLeft, 0);

    // The server holds exactly the store's samples, nothing the app wrote.
    const HealthKitReader reader(f.health.store);
    const HealthKitImport everything = reader.readSamplesNow(std::nullopt, syncwindows::historyFloor(), f.now + 1s);
    // By id, kept in hash tables: two years hold close to half a million samples.
    std::unordered_map<QString, Timestamp> startOf;
    startOf.reserve(everything.measurements.size() + everything.workouts.size());
    for (const auto &m : everything.measurements)
        startOf[m.sourceID] = m.startAt;
    for (const auto &w : everything.workouts)
        startOf[w.sourceID] = w.startAt;
    const auto &server = f.bridgeServer;
    const auto wasReceived = [&](const QString &id) { return server.measurements.contains(id) || server.workouts.contains(id); };
    // Each id the server took, once.
    const auto forEachReceived = [&](const auto &visit) {
        for (const auto &[id, times] : server.measurements)
            visit(id);
        for (const auto &[id, times] : server.workouts)
            if (!server.measurements.contains(id))
                visit(id);
    };
    std::vector<QString> missing;
    for (const auto &[id, start] : startOf)
        if (!wasReceived(id))
            missing.push_back(id);
    std::vector<QString> extra;
    forEachReceived([&](const QString &id) {
        if (!startOf.contains(id))
            extra.push_back(id);
    });
    std::sort(missing.begin(), missing.end());
    QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1 missing, e.g. %2").arg(missing.size()).arg(missing.empty() ? QString() : missing.front())));
    QVERIFY2(extra.empty(), qPrintable(QStringLiteral("%1 not in the store").arg(extra.size())));
    for (const auto &id : lateIDs)
        QVERIFY(wasReceived(id));

    // A second copy only where the windows overlap by design or after a request whose outcome was
    // unknown: one taken before its connection dropped, or one of a run that failed.
    const Timestamp overlapFrom = syncwindows::recentStart(f.now) - 72h - 24h * 8;
    int duplicates = 0;
    std::unordered_set<QString> unexplained;
    forEachReceived([&](const QString &id) {
        if (server.timesSent(id) <= 1)
            return;
        ++duplicates;
        if (startOf.at(id) < overlapFrom && !takenUnseen.contains(id))
            unexplained.insert(id);
    });
    for (const auto &[requestRun, ids] : log.requests)
        if (failedRuns.contains(requestRun))
            for (const auto &id : ids)
                unexplained.erase(id);
    if (!unexplained.empty()) {
        const QString id = *std::min_element(unexplained.begin(), unexplained.end());
        QString runs;
        for (const auto &[requestRun, ids] : log.requests)
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                runs += QString::number(requestRun) + (failedRuns.contains(requestRun) ? QStringLiteral("! ") : QStringLiteral(" "));
        QVERIFY2(false,
                 qPrintable(QStringLiteral("%1 sent %2 times, in runs %3, %4 days before now (%5 such ids)")
                                .arg(id)
                                .arg(server.timesSent(id))
                                .arg(runs)
                                .arg(std::chrono::duration_cast<std::chrono::hours>(f.now - startOf.at(id)).count() / 24.0)
                                .arg(unexplained.size())));
    }
    qInfo() << "runs" << run << "failed" << failedRuns.size() << "samples" << startOf.size() << "resent" << duplicates
            << "timed out" << stalls;
    // A budget this size always draws stalls, so the timeouts were part of the run.
    if (faultBudget >= 100)
        QVERIFY(stalls > 0);

    // Every stream's cursor is complete; the queue is written and the deletion carried out.
    for (const auto &stream : healthKitSyncStreamIDs())
        QVERIFY2(f.syncSettings().isComplete(stream), qPrintable(stream));
    QVERIFY(!f.syncSettings().fullResyncPending());
    QVERIFY(f.bridgeServer.queue.empty());
    QVERIFY(f.bridgeServer.deletions.empty());
    QCOMPARE(f.bridgeServer.fullResyncCompletions >= 1, true);
}

QTEST_GUILESS_MAIN(HealthKitExactlyOnceTest)
#include "tst_healthkitexactlyonce.moc"
