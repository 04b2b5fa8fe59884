#include "support/SyncFixture.h"

#include "async/Errors.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "platform/healthstore/HealthSeeder.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ctime>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace brevaro::test {

namespace {

// One import request the client sent: its run, its ids, whether the server took it and whether
// the client could not know that (the connection dropped or stalled after the server took it).
struct SentImport
{
    int run = 0;
    std::vector<QString> ids;
    bool taken = true;
    bool outcomeUnknown = false;
};

// What the runs did to the server, by the ids of each import request they sent.
struct ImportLog
{
    std::vector<SentImport> requests;
};

// Every key of the settings with its value.
std::vector<std::pair<QString, QVariant>> snapshotOf(const QSettings &settings)
{
    std::vector<std::pair<QString, QVariant>> values;
    for (const auto &key : settings.allKeys())
        values.emplace_back(key, settings.value(key));
    return values;
}

// The user's stream progress (kept apart from the settings file): cursors, complete marks, the
// rotation offset and the migration mark.
struct StreamProgress
{
    std::vector<std::pair<QString, Timestamp>> cursors;
    QStringList complete;
    int offset = 0;
    bool migrated = false;
};

StreamProgress progressOf(const HealthKitSyncSettings &settings)
{
    StreamProgress progress;
    for (const QString &stream : healthKitSyncStreamIDs()) {
        if (const auto cursor = settings.cursor(stream))
            progress.cursors.emplace_back(stream, *cursor);
        if (settings.isComplete(stream))
            progress.complete << stream;
    }
    progress.offset = settings.roundRobin();
    progress.migrated = settings.migrated();
    return progress;
}

void restoreProgress(HealthKitSyncSettings settings, const StreamProgress &progress)
{
    settings.removeStreamState();
    for (const auto &[stream, cursor] : progress.cursors)
        settings.setCursor(stream, cursor);
    for (const QString &stream : progress.complete)
        settings.setComplete(stream);
    settings.setRoundRobin(progress.offset);
    if (progress.migrated)
        settings.setMigrated();
}

// The store's own samples: what the app wrote carries its sync identifier.
bool isAppsOwn(const HealthSample &sample)
{
    static const QString key = QString::fromLatin1(HealthMetadataKey::syncIdentifier);
    const auto id = sample.metadataString(key);
    return id && id->startsWith(QLatin1String("brevaro:"));
}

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
        f.bridgeServer.queue.push_back(queuedAt(i, f.now - std::chrono::hours(i)));
    HealthKitDeletion order;
    order.id = QStringLiteral("d1");
    order.source = QStringLiteral("garmin");
    f.bridgeServer.deletions.push_back(order);

    int faultsLeft = faultBudget;
    int run = 0;
    std::set<int> failedRuns;
    ImportLog log;
    enum class Extra { none, expireSession, lock, restart, crash };
    Extra pendingExtra = Extra::none;
    // A request the server let stall that has not timed out yet; how many stalled in all.
    bool stallPending = false;
    int stalls = 0;
    int crashes = 0;
    // The settings as they were when the request being answered arrived: a crash loses what the
    // app wrote since (a cursor written after its window's last batch was accepted).
    std::vector<std::pair<QString, QVariant>> settingsAtRequest;
    StreamProgress progressAtRequest;
    const auto decide = [&] {
        settingsAtRequest = snapshotOf(*f.settings);
        progressAtRequest = progressOf(f.syncSettings());
        if (const auto &body = f.bridgeServer.currentImport) {
            std::vector<QString> ids = body->measurements;
            ids.insert(ids.end(), body->workouts.begin(), body->workouts.end());
            ids.insert(ids.end(), body->nutrition.begin(), body->nutrition.end());
            SentImport sent;
            sent.run = run;
            sent.ids = std::move(ids);
            log.requests.push_back(std::move(sent));
        }
        if (faultsLeft <= 0 || random.bounded(100) >= 12)
            return BridgeFault::none;
        --faultsLeft;
        const auto stalled = [&](BridgeFault fault) {
            stallPending = true;
            ++stalls;
            return fault;
        };
        switch (random.bounded(11)) {
        case 0:
            return BridgeFault::serverError;
        case 1:
            return BridgeFault::unavailable;
        case 2:
            return BridgeFault::dropBefore;
        case 3:
            return BridgeFault::dropAfter;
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
            return stalled(BridgeFault::stallAfter);
        case 9:
            pendingExtra = Extra::crash;
            return BridgeFault::none;
        default:
            return BridgeFault::unauthorized;
        }
    };
    f.bridgeServer.fault = [&](const RecordedRequest &) {
        const BridgeFault fault = decide();
        if (f.bridgeServer.currentImport && !log.requests.empty()) {
            SentImport &sent = log.requests.back();
            sent.outcomeUnknown = fault == BridgeFault::dropAfter || fault == BridgeFault::stallAfter;
            sent.taken = fault == BridgeFault::none || sent.outcomeUnknown;
        }
        return fault;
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
                case Extra::crash: {
                    // The process dies before the settings reach the disk: what it wrote since
                    // this request arrived is gone when it starts again.
                    ++crashes;
                    const auto kept = settingsAtRequest;
                    const StreamProgress keptProgress = progressAtRequest;
                    f.restartApp();
                    f.settings->clear();
                    for (const auto &[key, value] : kept)
                        f.settings->setValue(key, value);
                    restoreProgress(f.syncSettings(), keptProgress);
                    stopped = true;
                    break;
                }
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

    // The server holds exactly the store's samples, nothing the app wrote: read from the store's
    // rows, not through the reader, whose conversion could drop a sample on both sides. By id, in
    // hash tables: two years hold close to half a million samples.
    std::unordered_map<QString, Timestamp> startOf;
    const auto rawSamples = [&](const HealthType &type, const std::function<void(const HealthSample &)> &visit) {
        HealthSampleQuery all;
        all.type = type;
        all.sortByStart = false;
        f.health.store->visitSamples(all, [&](const HealthSample &sample) {
            if (!isAppsOwn(sample) && sample.startDate < f.now + 1s)
                visit(sample);
        });
    };
    const auto keep = [&](const HealthSample &sample) { startOf[uuidText(sample.uuid)] = sample.startDate; };
    for (const auto &row : quantityCatalog())
        if (const auto type = f.health.store->types().quantityType(row.identifier))
            rawSamples(*type, keep);
    rawSamples(f.health.type(HealthTypeID::sleepAnalysis), keep);
    rawSamples(f.health.store->types().workoutType(), keep);
    // Nutrition goes up as one total per local day and source: the ids and every nutrient's sum
    // (the last copy the server took is the one it keeps).
    std::unordered_map<QString, std::map<QString, double>> nutritionDays;
    for (const auto &row : nutritionCatalog())
        if (const auto type = f.health.store->types().quantityType(row.identifier))
            rawSamples(*type, [&](const HealthSample &sample) {
                const QDateTime local = QDateTime::fromMSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::milliseconds>(sample.startDate.time_since_epoch()).count());
                const qint64 day = local.date().startOfDay().toSecsSinceEpoch();
                const QString source = sample.source ? sample.source->name : QString();
                const QString id = QStringLiteral("apple-health-nutrition-%1-%2").arg(day).arg(source.toLower().replace(u' ', u'-'));
                nutritionDays[id][row.nutrientKey] += sample.quantityIn(row.unit).value_or(0);
            });
    QVERIFY(!nutritionDays.empty());
    for (const auto &[day, totals] : nutritionDays) {
        const auto taken = f.bridgeServer.nutritionTotals.find(day);
        QVERIFY2(taken != f.bridgeServer.nutritionTotals.end(), qPrintable(day));
        for (const auto &row : nutritionCatalog()) {
            const auto raw = totals.find(row.nutrientKey);
            const auto sent = taken->second.find(row.nutrientKey);
            const double expected = raw == totals.end() ? 0 : raw->second;
            const double actual = sent == taken->second.end() ? 0 : sent->second;
            QVERIFY2(std::abs(actual - expected) <= 1e-9 * std::max(1.0, std::abs(expected)),
                     qPrintable(QStringLiteral("%1 %2: %3 sent, %4 stored").arg(day, row.nutrientKey).arg(actual).arg(expected)));
        }
    }
    for (const auto &[day, times] : f.bridgeServer.nutrition)
        QVERIFY2(nutritionDays.contains(day), qPrintable(day));
    for (const auto &[day, totals] : nutritionDays)
        startOf.emplace(day, Timestamp(std::chrono::seconds(day.section(u'-', 3, 3).toLongLong())));
    const auto &server = f.bridgeServer;
    const auto wasReceived = [&](const QString &id) {
        return server.measurements.contains(id) || server.workouts.contains(id) || server.nutrition.contains(id);
    };
    const auto timesTaken = [&](const QString &id) {
        const auto n = server.nutrition.find(id);
        return n != server.nutrition.end() ? n->second : server.timesSent(id);
    };
    // Each id the server took, once.
    const auto forEachReceived = [&](const auto &visit) {
        for (const auto &[id, times] : server.measurements)
            visit(id);
        for (const auto &[id, times] : server.workouts)
            if (!server.measurements.contains(id))
                visit(id);
        for (const auto &[id, times] : server.nutrition)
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

    // Every copy past the first is explained on its own: its window is one the sync reads again by
    // design (the recent days' overlap, or a day's nutrition total whose day was read again), or
    // the copy before it went up in a request whose outcome the client could not know (the
    // connection dropped or stalled after the server took it, or its run failed or crashed before
    // the cursor was written).
    const Timestamp overlapFrom = syncwindows::recentStart(f.now) - 72h - 24h * 8;
    std::unordered_map<QString, std::vector<size_t>> copiesOf;
    forEachReceived([&](const QString &id) {
        if (timesTaken(id) > 1)
            copiesOf[id];
    });
    for (size_t index = 0; index < log.requests.size(); ++index)
        if (log.requests[index].taken)
            for (const auto &id : log.requests[index].ids)
                if (const auto found = copiesOf.find(id); found != copiesOf.end())
                    found->second.push_back(index);
    int resent = 0;
    int byOverlap = 0;
    int byUnknownOutcome = 0;
    std::vector<QString> unexplained;
    for (const auto &[id, copies] : copiesOf) {
        QCOMPARE(int(copies.size()), timesTaken(id));
        const bool overlap = startOf.at(id) >= overlapFrom || id.startsWith(QLatin1String("apple-health-nutrition-"));
        for (size_t copy = 1; copy < copies.size(); ++copy) {
            ++resent;
            const SentImport &before = log.requests[copies[copy - 1]];
            if (before.outcomeUnknown || failedRuns.contains(before.run)) {
                ++byUnknownOutcome;
            } else if (overlap) {
                ++byOverlap;
            } else {
                unexplained.push_back(QStringLiteral("%1 copy %2 in run %3 after run %4").arg(id).arg(copy + 1)
                                          .arg(log.requests[copies[copy]].run).arg(before.run));
            }
        }
    }
    std::sort(unexplained.begin(), unexplained.end());
    QVERIFY2(unexplained.empty(), qPrintable(QStringLiteral("%1 copies unexplained, e.g. %2, %3 days before now")
                                                 .arg(unexplained.size())
                                                 .arg(unexplained.empty() ? QString() : unexplained.front())
                                                 .arg(unexplained.empty() ? 0.0
                                                      : std::chrono::duration_cast<std::chrono::hours>(
                                                            f.now - startOf.at(unexplained.front().section(u' ', 0, 0))).count() / 24.0)));
    qInfo() << "copies by overlap" << byOverlap << "after an unknown outcome" << byUnknownOutcome << "crashes" << crashes;
    qInfo() << "runs" << run << "failed" << failedRuns.size() << "samples" << startOf.size() << "resent" << resent
            << "timed out" << stalls;
    // A budget this size always draws stalls, so the timeouts were part of the run.
    if (faultBudget >= 100) {
        QVERIFY(stalls > 0);
        QVERIFY(crashes > 0);
    }

    // Every stream's cursor is complete; the queue is written and the deletion carried out.
    for (const auto &stream : healthKitSyncStreamIDs())
        QVERIFY2(f.syncSettings().isComplete(stream), qPrintable(stream));
    QVERIFY(!f.syncSettings().fullResyncPending());
    QVERIFY(f.bridgeServer.queue.empty());
    QVERIFY(f.bridgeServer.deletions.empty());
    QCOMPARE(f.bridgeServer.fullResyncCompletions >= 1, true);
}

BREVARO_TEST_GUILESS_MAIN(HealthKitExactlyOnceTest)

} // namespace brevaro::test

#include "tst_healthkitexactlyonce.moc"
