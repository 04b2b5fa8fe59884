/*
 * Drives HealthKitSyncEngine through a SyncFixture that joins a health store, a scripted bridge
 * server and per-user sync settings, and checks what each run sends and which progress it keeps. A
 * run triggered with syncOnce(true) first uploads a recent window; a history pass then reads one
 * window for each of twelve streams chosen round robin and stores a cursor per stream.
 * Continuation runs with syncOnce() go on with history only. Faults injected per request show that
 * cursors and the recent date move only after the server accepts an upload, and the queue and
 * deletion tests cover writes from the server into the health store.
 */
#include "support/SyncFixture.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/WriterError.h"
#include "platform/healthstore/HealthSeeder.h"
#include "api/NetworkError.h"
#include "async/Errors.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneAppError.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QTest>

#include <sqlite3.h>

#include <ctime>

namespace brevaro::test {

namespace {

using Batches = std::vector<HealthKitUploadBatchCounts>;

} // namespace

} // namespace brevaro::test

// Registers Batches with the meta-type system so that batches_data can use it as a column type;
// the macro stands outside any namespace, as Qt requires.
Q_DECLARE_METATYPE(brevaro::test::Batches)

namespace brevaro::test {

class HealthKitSyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void batches_data();
    void batches();
    void firstRunUploadsRecentThenOneWindowPerStream();
    void laterRunsOverlapTheRecentWindowByOneDay();
    void failedUploadKeepsCursorAndRecentDate();
    void failedWindowKeepsItsStreamsCursor();
    void resetDuringThePassDropsItsProgress();
    void lastWindowCompletesTheImport();
    void denseWindowGoesUpPageByPage();
    void migrationFromTheLegacyDate();
    void lateArrivalsAreUploaded();
    void lateArrivalsOfSeveralPages();
    void queueIsWrittenAndAcknowledged();
    void queueWrittenAgainAfterAFailedAcknowledgementKeepsOneSample();
    void deletionOnABusyStoreStaysQueued();
    void seededPercentReachesTheServerAsPercent();
    void lockedDeviceEndsBeforeReading();
    void demoAndUnavailable();
    void sessionChangeDropsTheRun();
    void userFacingTexts_data();
    void userFacingTexts();
};

void HealthKitSyncTest::initTestCase()
{
    // Berlin local time for the whole test class, so SyncFixture::localTime and the day windows
    // resolve in one zone.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void HealthKitSyncTest::batches_data()
{
    // Rows give the measurements, workouts and nutrition entries to split, whether the last batch
    // carries the import completion, and the expected batches. The rows imply limits of 5000
    // measurements, 500 workouts and 1000 nutrition entries per batch.
    QTest::addColumn<qint64>("m");
    QTest::addColumn<qint64>("w");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<Batches>("expected");
    // Nothing to send and no completion: no batch at all.
    QTest::newRow("empty") << qint64(0) << qint64(0) << qint64(0) << false << Batches{};
    // A completion with nothing to send still gets one empty batch to carry it.
    QTest::newRow("empty with the completion") << qint64(0) << qint64(0) << qint64(0) << true << Batches{{0, 0, 0, true}};
    // 12,000 becomes 5000 + 5000 + 2000, and only the last batch carries the completion.
    QTest::newRow("12,000 measurements") << qint64(12'000) << qint64(0) << qint64(0) << true
                                         << Batches{{5000, 0, 0, false}, {5000, 0, 0, false}, {2000, 0, 0, true}};
    // 501 workouts become 500 + 1, and the 10 measurements ride in the first batch.
    QTest::newRow("10 measurements, 501 workouts") << qint64(10) << qint64(501) << qint64(0) << false
                                                   << Batches{{10, 500, 0, false}, {0, 1, 0, false}};
    QTest::newRow("nutrition sets the count") << qint64(1) << qint64(0) << qint64(2500) << false
                                              << Batches{{1, 0, 1000, false}, {0, 0, 1000, false}, {0, 0, 500, false}};
}

void HealthKitSyncTest::batches()
{
    QFETCH(qint64, m);
    QFETCH(qint64, w);
    QFETCH(qint64, n);
    QFETCH(bool, flag);
    QFETCH(Batches, expected);
    QVERIFY(healthKitUploadBatches(m, w, n, flag) == expected);
}

void HealthKitSyncTest::firstRunUploadsRecentThenOneWindowPerStream()
{
    SyncFixture f;
    const QString recent = f.saveSteps(f.now - 48h);
    const QString older = f.saveSteps(f.now - 20 * 24h);
    const QString oldest = f.saveSteps(f.now - 60 * 24h);
    int scheduled = 0;
    // Counts the requests for background history work.
    QObject::connect(&f.bridge->triggers(), &HealthKitSyncTriggers::historyWorkRequested, [&] { ++scheduled; });
    int released = 0;
    // The hook is replaced by a counter to see when the engine gives freed memory back.
    f.bridge->engine().releaseFreedMemory = [&released] { ++released; };

    QVERIFY(f.syncOnce(true));
    QVERIFY(scheduled >= 1);
    // The next run of the walk takes up what this one freed.
    QCOMPARE(released, 0);
    QCOMPARE(f.bridgeServer.timesSent(recent), 1);
    const QStringList &streams = healthKitSyncStreamIDs();
    const QString steps = quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    // Twelve streams per pass: whether the 20-day-old sample goes up depends on whether steps is
    // among the first twelve stream IDs.
    const bool stepsChosen = streams.indexOf(steps) < 12;
    QCOMPARE(f.bridgeServer.timesSent(older), stepsChosen ? 1 : 0);
    QCOMPARE(f.bridgeServer.timesSent(oldest), 0);
    const auto settings = f.syncSettings();
    // 744 h is 31 days: each of the first twelve streams has read one 31-day window below this
    // time, which the test expects to hold the 20-day-old sample but not the 60-day-old one.
    const Timestamp recentStart = SyncFixture::localTime(2025, 3, 3, 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(settings.cursor(streams[i]), std::optional<Timestamp>(recentStart - 744h));
    // The thirteenth stream is untouched, and the round-robin offset points at it.
    QVERIFY(!settings.cursor(streams[12]));
    QCOMPARE(settings.roundRobin(), 12);
    // The full re-import stays pending while streams remain.
    QVERIFY(settings.fullResyncPending());
    QCOMPARE(settings.recentPriority(), std::optional<Timestamp>(f.now));
    QVERIFY(f.bridge->engine().recentPriorityCompleted);
    // The count holds the uploaded records: the recent sample, plus the older one when steps was
    // chosen.
    QCOMPARE(f.bridge->state().lastHealthKitCount(), stepsChosen ? 2 : 1);
    // Nothing was empty-uploaded: only windows with samples sent a request.
    QCOMPARE(f.bridgeServer.imports, stepsChosen ? 2 : 1);
}

void HealthKitSyncTest::laterRunsOverlapTheRecentWindowByOneDay()
{
    SyncFixture f;
    QVERIFY(f.syncOnce(true));
    f.now += 10h;
    // After 10 h the last recent upload lies 10 h back; one day of overlap reaches 34 h back, so
    // the sample 30 h old falls inside and the one 40 h old outside.
    const QString withinOverlap = f.saveSteps(f.now - 30h);
    const QString beforeOverlap = f.saveSteps(f.now - 40h);
    // A continuation run goes straight to history.
    QVERIFY(f.syncOnce());
    QCOMPARE(f.bridgeServer.timesSent(withinOverlap), 0);
    // A new trigger reads from one day before the last recent upload.
    QVERIFY(f.syncOnce(true));
    QCOMPARE(f.bridgeServer.timesSent(withinOverlap), 1);
    // Older than the window, but added to the store after its days were read: taken as well.
    QCOMPARE(f.bridgeServer.timesSent(beforeOverlap), 1);
}

void HealthKitSyncTest::failedUploadKeepsCursorAndRecentDate()
{
    SyncFixture f;
    const QString recent = f.saveSteps(f.now - 48h);
    // Every import request fails with a server error, while other requests pass.
    f.bridgeServer.fault = [](const RecordedRequest &r) {
        return r.path.endsWith(u"/import") ? BridgeFault::serverError : BridgeFault::none;
    };
    QVERIFY_THROWS_EXCEPTION(APIClientError, f.syncOnce(true));
    // Neither the flag nor the stored recent date is set after the failure, so the next trigger
    // reads the recent window again.
    QVERIFY(!f.bridge->engine().recentPriorityCompleted);
    QVERIFY(!f.syncSettings().recentPriority());
    // The history pass never started; the pending import was recorded before the bridge client.
    QVERIFY(!f.syncSettings().cursor(healthKitSyncStreamIDs().first()));
    QVERIFY(f.syncSettings().fullResyncPending());

    // Accepted once the server takes it; the cursor moves only then.
    f.bridgeServer.fault = {};
    QVERIFY(f.syncOnce(true));
    // Counted once in all: the failed attempt was never taken by the server.
    QCOMPARE(f.bridgeServer.timesSent(recent), 1);
}

void HealthKitSyncTest::failedWindowKeepsItsStreamsCursor()
{
    SyncFixture f;
    const QStringList &streams = healthKitSyncStreamIDs();
    const QString steps = quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    const int count = int(streams.size());
    const int index = int(streams.indexOf(steps));
    // Maps any index, negative ones included, onto the stream list by wrapping with count.
    const auto at = [&](int i) { return streams[(i + count) % count]; };
    const QString older = f.saveSteps(f.now - 20 * 24h);
    // Starts the round robin two streams before steps, so the pass handles two streams and then
    // the steps window holding the 20-day-old sample.
    f.syncSettings().setRoundRobin(index - 2);
    // Marks the recent upload done, so this continuation run goes straight to history.
    f.bridge->engine().recentPriorityCompleted = true;
    // Drops the request holding that sample before it reaches the server, which the run reports as
    // NetworkError.
    f.bridgeServer.fault = [&](const RecordedRequest &r) {
        return r.body.contains(older.toUtf8()) ? BridgeFault::dropBefore : BridgeFault::none;
    };
    QVERIFY_THROWS_EXCEPTION(NetworkError, f.syncOnce());
    const Timestamp windowStart = SyncFixture::localTime(2025, 3, 3, 12) - 744h;
    const auto settings = f.syncSettings();
    // The two streams before steps finished their windows and keep windowStart as their cursor,
    // while steps and the stream after it have none.
    QCOMPARE(settings.cursor(at(index - 2)), std::optional<Timestamp>(windowStart));
    QCOMPARE(settings.cursor(at(index - 1)), std::optional<Timestamp>(windowStart));
    QVERIFY(!settings.cursor(steps));
    QVERIFY(!settings.cursor(at(index + 1)));
    // The offset moved on although the pass failed.
    QCOMPARE(settings.roundRobin(), (index - 2 + 12 + count) % count);
    QCOMPARE(f.bridgeServer.timesSent(older), 0);
}

void HealthKitSyncTest::resetDuringThePassDropsItsProgress()
{
    SyncFixture f;
    const QStringList &streams = healthKitSyncStreamIDs();
    const QString steps = quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    const int count = int(streams.size());
    const int index = int(streams.indexOf(steps));
    const QString older = f.saveSteps(f.now - 20 * 24h);
    f.syncSettings().setRoundRobin(index - 2);
    f.bridge->engine().recentPriorityCompleted = true;
    // The server asks for a full re-import while the pass uploads its third stream.
    f.bridgeServer.fault = [&](const RecordedRequest &r) {
        if (r.body.contains(older.toUtf8()))
            f.bridge->triggers().resetHealthKitSyncState(QStringLiteral("resync-1"));
        return BridgeFault::none;
    };
    // The run's result is not checked, only the progress it stores.
    f.syncOnce();
    const auto settings = f.syncSettings();
    // None of the twelve streams of the pass keeps a cursor, not even the two finished before the
    // reset.
    for (int i = index - 2; i < index + 10; ++i)
        QVERIFY2(!settings.cursor(streams[(i + count) % count]), qPrintable(streams[(i + count) % count]));
    // The sample itself went up once before the reset dropped the progress.
    QCOMPARE(f.bridgeServer.timesSent(older), 1);
}

void HealthKitSyncTest::lastWindowCompletesTheImport()
{
    SyncFixture f;
    const QStringList &streams = healthKitSyncStreamIDs();
    auto settings = f.syncSettings();
    // Marks the settings migrated and every stream complete, then reopens only the last stream
    // with an early cursor, so one window remains.
    settings.setMigrated();
    for (const auto &stream : streams)
        settings.setComplete(stream);
    const QString last = streams.last();
    settings.removeStream(last);
    settings.setCursor(last, SyncFixture::localTime(2014, 10, 1));
    f.bridge->engine().recentPriorityCompleted = true;
    int released = 0;
    f.bridge->engine().releaseFreedMemory = [&released] { ++released; };

    // false: no work is left after this run.
    QVERIFY(!f.syncOnce());
    // The walk is over: what it freed goes back to the system.
    QCOMPARE(released, 1);
    QVERIFY(f.syncSettings().isComplete(last));
    // The cursor moves down to the history floor, the end of the walk.
    QCOMPARE(f.syncSettings().cursor(last), std::optional<Timestamp>(syncwindows::historyFloor()));
    QVERIFY(!f.syncSettings().fullResyncPending());
    // The completion reaches the server although the window was empty.
    QCOMPARE(f.bridgeServer.fullResyncCompletions, 1);
    // One import request, and it carries the completion.
    QCOMPARE(f.bridgeServer.imports, 1);
}

void HealthKitSyncTest::denseWindowGoesUpPageByPage()
{
    SyncFixture f;
    const QStringList &streams = healthKitSyncStreamIDs();
    const QString steps = quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    auto settings = f.syncSettings();
    settings.setMigrated();
    for (const auto &stream : streams)
        if (stream != steps)
            settings.setComplete(stream);
    // Only steps stays incomplete, with its cursor at an early point; the samples below lie under
    // it.
    settings.setCursor(steps, SyncFixture::localTime(2014, 10, 1));
    f.bridge->engine().recentPriorityCompleted = true;
    // Three samples per second, so pages end between samples of one instant, and the app's own
    // samples among them, which are read but never sent.
    std::vector<HealthSample> samples;
    std::set<QString> foreign;
    const qint64 first = seconds(SyncFixture::localTime(2014, 9, 20));
    for (int i = 0; i < 10'001 + 300; ++i) {
        // Every 35th sample, starting at index 7, is the app's own, marked with a "brevaro:" sync
        // identifier.
        const bool own = i % 35 == 7 && i < 10'500;
        const HealthMetadata marked{{QString::fromLatin1(HealthMetadataKey::syncIdentifier), QStringLiteral("brevaro:m%1").arg(i)}};
        // i / 3 puts three samples on each second, each lasting 1 s.
        samples.push_back(f.health.quantity("HKQuantityTypeIdentifierStepCount", i, "count", first + i / 3, first + i / 3 + 1,
                                            own ? marked : HealthMetadata{}));
        if (!own)
            foreign.insert(uuidText(samples.back().uuid));
    }
    // Trims from the end until exactly 10,001 foreign samples remain, one more than two full
    // batches.
    while (foreign.size() > 10'001) {
        foreign.erase(uuidText(samples.back().uuid));
        samples.pop_back();
    }
    f.health.store->saveNow(samples);
    // The second batch fails: the window's cursor stays, and the next run reads it again.
    int imports = 0;
    f.bridgeServer.fault = [&](const RecordedRequest &r) {
        // Fails only the second import request; ++imports runs only when the path matches, so it
        // counts import requests alone.
        return r.path.endsWith(u"/import") && ++imports == 2 ? BridgeFault::serverError : BridgeFault::none;
    };
    QVERIFY_THROWS_EXCEPTION(APIClientError, f.syncOnce());
    // The window's cursor is unchanged after the failure.
    QCOMPARE(f.syncSettings().cursor(steps), std::optional<Timestamp>(SyncFixture::localTime(2014, 10, 1)));
    f.bridgeServer.fault = {};
    // Requests before this point belong to the failed run and are skipped when the batches are
    // compared.
    const qsizetype before = f.server.requestsTo("POST", QStringLiteral("/api/v1/bridge/import")).size();
    QVERIFY(!f.syncOnce());
    QVERIFY(f.syncSettings().isComplete(steps));
    // The batches of the whole window: 5,000, 5,000 and 1, only the last completing the import
    // (the client sends a batch of 5,000 in runs of 750).
    std::vector<std::pair<size_t, bool>> expected;
    // Each full batch is 5000 = 6 × 750 + 500.
    for (int batch = 0; batch < 2; ++batch) {
        expected.insert(expected.end(), 6, {750, false});
        expected.emplace_back(500, false);
    }
    expected.emplace_back(1, true);
    std::vector<std::pair<size_t, bool>> sent;
    std::set<QString> ids;
    for (const auto &request : f.server.requestsTo("POST", QStringLiteral("/api/v1/bridge/import")).mid(before)) {
        const auto body = BridgeServer::parseImport(request.body);
        sent.emplace_back(body.measurements.size(), body.fullResyncComplete);
        ids.insert(body.measurements.begin(), body.measurements.end());
    }
    QCOMPARE(sent, expected);
    // 2 × 5000 + 1 = 10,001 measurements went up and their IDs equal the foreign set, so each
    // foreign sample went up once and no own sample went up.
    QCOMPARE(ids, foreign);
}

void HealthKitSyncTest::lateArrivalsAreUploaded()
{
    SyncFixture f;
    const QString steps = quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierStepCount"));
    const Timestamp earlyAt = f.now - 20 * 24h;
    const QString early = f.saveSteps(earlyAt);
    QVERIFY(f.syncOnce(true));
    // At most three continuation runs, until the history pass has reached steps and set its
    // cursor.
    for (int i = 0; i < 3 && !f.syncSettings().cursor(steps); ++i)
        QVERIFY(f.syncOnce());
    QVERIFY(f.syncSettings().cursor(steps));
    QCOMPARE(f.bridgeServer.timesSent(early), 1);

    // A watch syncs three days late: its samples start before the next recent window, inside the
    // part of the history already read.
    f.now += 72h;
    const QString late = f.saveSteps(f.now - 5 * 24h, 7);
    const QString lateOld = f.saveSteps(f.now - 25 * 24h, 8);
    // Below the cursor: the history pass reads it later, once.
    const QString belowCursor = f.saveSteps(f.now - 60 * 24h, 9);
    // At the very instant of a sample sent before.
    const QString besideEarly = f.saveSteps(earlyAt, 10);
    // One triggered run must pick up the late samples, including those older than the recent
    // window, since they were added to the store after their days were read.
    QVERIFY(f.syncOnce(true));
    QCOMPARE(f.bridgeServer.timesSent(late), 1);
    QCOMPARE(f.bridgeServer.timesSent(lateOld), 1);
    QCOMPARE(f.bridgeServer.timesSent(besideEarly), 1);
    // Nothing already sent is sent again, not even beside a late sample.
    QCOMPARE(f.bridgeServer.timesSent(early), 1);
    QVERIFY(f.bridgeServer.timesSent(belowCursor) <= 1);
    // The next trigger does not take them again.
    QVERIFY(f.syncOnce(true));
    QCOMPARE(f.bridgeServer.timesSent(late), 1);
    QCOMPARE(f.bridgeServer.timesSent(lateOld), 1);
}

// A watch delivers a backlog after the recent window was read: three instants of more samples
// each than a page holds, the latest instant stored first. The pages go by start, so that each
// one begins where the last ended and every page boundary falls among samples of one instant:
// none is passed over while the anchor moves on, none goes up twice.
void HealthKitSyncTest::lateArrivalsOfSeveralPages()
{
    SyncFixture f;
    auto settings = f.syncSettings();
    // All streams complete, so the triggered runs do only the recent window and the late arrivals.
    settings.setMigrated();
    for (const auto &stream : healthKitSyncStreamIDs())
        settings.setComplete(stream);
    // false: no history work remains.
    QVERIFY(!f.syncOnce(true));
    std::vector<HealthSample> samples;
    std::set<QString> late;
    const qint64 first = seconds(f.now - 20 * 24h);
    // Instants 2, 1 and 0, stored in that order: 6,000 samples each, a minute apart and a minute
    // long, 18,000 in all.
    for (int instant = 2; instant >= 0; --instant)
        for (int i = 0; i < 6'000; ++i) {
            samples.push_back(f.health.quantity("HKQuantityTypeIdentifierStepCount", i, "count", first + instant * 60,
                                                first + instant * 60 + 60));
            late.insert(uuidText(samples.back().uuid));
        }
    f.health.store->saveNow(samples);
    QVERIFY(!f.syncOnce(true));
    int notSent = 0;
    int sentAgain = 0;
    for (const QString &id : late) {
        const int times = f.bridgeServer.timesSent(id);
        notSent += times == 0 ? 1 : 0;
        sentAgain += times > 1 ? 1 : 0;
    }
    // Each late sample must have gone up exactly once.
    QCOMPARE(notSent, 0);
    QCOMPARE(sentAgain, 0);
}

void HealthKitSyncTest::migrationFromTheLegacyDate()
{
    {
        SyncFixture f;
        // A legacy last-import date under user-1's key; set to the current time, it lets the first
        // run treat every stream as complete.
        f.settings->setValue(HealthKitSyncSettings::legacyLastImportKey(QStringLiteral("user-1")),
                             QDateTime::currentDateTimeUtc());
        QVERIFY(!f.syncOnce(true));
        for (const auto &stream : healthKitSyncStreamIDs())
            QVERIFY(f.syncSettings().isComplete(stream));
    }
    {
        SyncFixture f;
        // An old legacy date, with a re-import pending and the recent upload marked done.
        f.settings->setValue(HealthKitSyncSettings::legacyLastImportKey(QStringLiteral("user-1")),
                             QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC));
        f.syncSettings().setFullResyncPending(true);
        f.bridge->engine().recentPriorityCompleted = true;
        // Every cursor starts at the floor: the pass marks the chosen streams complete without reading.
        QVERIFY(f.syncOnce());
        // Of 28 streams, the pass completes its 12, so 16 stay incomplete; no import and no
        // completion are sent.
        QCOMPARE(f.syncSettings().incomplete(healthKitSyncStreamIDs()).size(), 28 - 12);
        QCOMPARE(f.bridgeServer.imports, 0);
        QCOMPARE(f.bridgeServer.fullResyncCompletions, 0);
    }
}

void HealthKitSyncTest::queueIsWrittenAndAcknowledged()
{
    SyncFixture f;
    // 120 queued exports from the server, to be written into the health store.
    for (int i = 0; i < 120; ++i)
        f.bridgeServer.queue.push_back(queued(i));
    f.syncOnce(true);
    QVERIFY(f.bridgeServer.queue.empty());
    // Each written sample is acknowledged, and the run's count is the 120 writes.
    QCOMPARE(f.bridgeServer.acknowledged.size(), size_t(120));
    QCOMPARE(f.bridge->state().lastHealthKitCount(), 120);
    // Nothing the app wrote comes back.
    QCOMPARE(f.bridgeServer.measurements.size(), size_t(0));
}

void HealthKitSyncTest::queueWrittenAgainAfterAFailedAcknowledgementKeepsOneSample()
{
    SyncFixture f;
    for (int i = 0; i < 3; ++i)
        f.bridgeServer.queue.push_back(queued(i));
    // A sleep stage lasting 30 min, written as a category sample.
    ExportSample stage = queued(3);
    stage.metric = QStringLiteral("sleep_stage");
    stage.textValue = QStringLiteral("deep");
    stage.healthkitIdentifier = QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis");
    stage.healthkitKind = QStringLiteral("category");
    stage.endAt = stage.startAt + 30min;
    f.bridgeServer.queue.push_back(stage);
    // Systolic and diastolic readings at one instant, which the test expects stored as one
    // blood-pressure correlation plus one sample of each.
    for (const auto &[n, metric] : {std::pair{4, "blood_pressure_systolic"}, std::pair{5, "blood_pressure_diastolic"}}) {
        ExportSample reading = queued(n);
        reading.metric = QString::fromLatin1(metric);
        reading.startAt = reading.endAt = Timestamp(std::chrono::seconds(1'740'100'000));
        reading.healthkitIdentifier = metric == std::string_view("blood_pressure_systolic")
                                          ? QStringLiteral("HKQuantityTypeIdentifierBloodPressureSystolic")
                                          : QStringLiteral("HKQuantityTypeIdentifierBloodPressureDiastolic");
        reading.healthkitUnit = QStringLiteral("mmHg");
        f.bridgeServer.queue.push_back(reading);
    }
    // Everything is written, but the server never hears of it: the queue comes again.
    bool failOnce = true;
    f.bridgeServer.fault = [&](const RecordedRequest &r) {
        // std::exchange makes only the first acknowledgement fail; later ones pass.
        if (!r.path.endsWith(u"/bridge/ack") || !std::exchange(failOnce, false))
            return BridgeFault::none;
        return BridgeFault::serverError;
    };
    QVERIFY_THROWS_EXCEPTION(APIClientError, f.syncOnce(true));
    // All six stay queued because the acknowledgement failed.
    QCOMPARE(f.bridgeServer.queue.size(), size_t(6));
    f.syncOnce(true);
    QVERIFY(f.bridgeServer.queue.empty());
    // One object per sync identifier: the second write replaced the first.
    for (const auto &[type, count] : {std::pair{"HKQuantityTypeIdentifierBodyMass", 3}, std::pair{"HKCategoryTypeIdentifierSleepAnalysis", 1},
                                      std::pair{"HKCorrelationTypeIdentifierBloodPressure", 1},
                                      std::pair{"HKQuantityTypeIdentifierBloodPressureSystolic", 1},
                                      std::pair{"HKQuantityTypeIdentifierBloodPressureDiastolic", 1}}) {
        HealthSampleQuery query;
        query.type = f.health.type(type);
        QSet<QString> syncIDs;
        const auto samples = f.health.store->samples(query);
        QVERIFY2(int(samples.size()) == count, type);
        for (const auto &sample : samples)
            syncIDs.insert(sample.metadataString(QString::fromLatin1(HealthMetadataKey::syncIdentifier)).value_or(sample.uuidText));
        // As many distinct IDs as samples: the second write replaced each object instead of adding
        // another.
        QVERIFY2(int(syncIDs.size()) == count, type);
    }
}

void HealthKitSyncTest::deletionOnABusyStoreStaysQueued()
{
    SyncFixture f;
    // The first run writes one queued body-mass sample for the deletion to remove.
    f.bridgeServer.queue.push_back(queued(1));
    f.syncOnce(true);
    // The same app over a store whose writes give up quickly.
    HealthStoreOptions options;
    options.path = f.health.store->path();
    options.busyTimeout = 100ms;
    // The bridge is dropped first; the store is then reopened at the same path with a 100 ms busy
    // timeout, and a new bridge is built over it with the fixture's clock and master role.
    f.bridge.reset();
    f.health.store = std::make_shared<HealthStore>(options);
    f.bridge = scriptedBridge(*f.store, *f.features, f.health.store);
    f.bridge->engine().wallClock = WallClock([&f] { return f.now; });
    f.markBridgeAsMaster();
    HealthKitDeletion order;
    order.id = QStringLiteral("d1");
    order.source = QStringLiteral("withings");
    f.bridgeServer.deletions.push_back(order);
    // Another program holds the write lock: the order is neither done nor failed.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(options.path.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on the store's file from a second connection.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        f.syncOnce();
        QFAIL("the deletion went through a held write lock");
    } catch (const HealthStoreError &error) {
        // The busy store surfaces as a transient HealthStoreError.
        QVERIFY(error.isTransient());
    }
    // The rollback releases the lock for the next run.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(f.bridgeServer.deletionsAcknowledged.empty());
    // A busy store is not a locked device, so the run does not wait for unlock.
    QVERIFY(!f.bridge->state().healthKitWaitingForUnlock());
    // The next run deletes it.
    f.syncOnce();
    QCOMPARE(f.bridgeServer.deletionsAcknowledged, std::vector<QString>{QStringLiteral("d1")});
    HealthSampleQuery query;
    query.type = f.health.type("HKQuantityTypeIdentifierBodyMass");
    QCOMPARE(f.health.store->samples(query).size(), size_t(0));
}

void HealthKitSyncTest::seededPercentReachesTheServerAsPercent()
{
    SyncFixture f;
    HealthSeedOptions options;
    options.days = 7;
    options.lastDay = QDate(2025, 3, 10);
    options.workouts = false;
    options.nutrition = false;
    // Seven seeded days of measurements only.
    seedHealthStore(*f.health.store, options);
    // What a user enters as 96 % is kept as the fraction 0.96.
    f.health.store->saveNow({f.health.quantity("HKQuantityTypeIdentifierOxygenSaturation", 0.96, "%", seconds(f.now - 3h))});
    f.syncOnce(true);
    std::map<QString, std::vector<double>> values;
    for (const auto &request : f.server.requestsTo("POST", QStringLiteral("/api/v1/bridge/import")))
        for (const auto &item : QJsonDocument::fromJson(request.body).object().value(QStringLiteral("measurements")).toArray()) {
            const QJsonObject measurement = item.toObject();
            const QString metric = measurement.value(QStringLiteral("metric")).toString();
            if (metric == u"spo2" || metric == u"body_fat_percentage") {
                QCOMPARE(measurement.value(QStringLiteral("unit")).toString(), QStringLiteral("%"));
                values[metric].push_back(measurement.value(QStringLiteral("value")).toDouble());
            }
        }
    QVERIFY(values[QStringLiteral("spo2")].size() > 3);
    QVERIFY(!values[QStringLiteral("body_fat_percentage")].empty());
    // The entered 0.96 must arrive as 96.
    QVERIFY(std::count(values[QStringLiteral("spo2")].begin(), values[QStringLiteral("spo2")].end(), 96.0) >= 1);
    // Every seeded percent must arrive on the percent scale, not as a fraction.
    for (const double spo2 : values[QStringLiteral("spo2")])
        QVERIFY2(spo2 >= 85 && spo2 <= 100, qPrintable(QString::number(spo2)));
    for (const double fat : values[QStringLiteral("body_fat_percentage")])
        QVERIFY2(fat >= 15 && fat <= 30, qPrintable(QString::number(fat)));
}

void HealthKitSyncTest::lockedDeviceEndsBeforeReading()
{
    SyncFixture f;
    f.saveSteps(f.now - 48h);
    f.health.store->setProtectedDataAvailable(false);
    // The engine finds the store locked and the waiting flag already set.
    f.bridge->state().setHealthKitWaitingForUnlock(true);
    // true: the run ends with work left, having sent nothing.
    QVERIFY(f.syncOnce(true));
    QCOMPARE(f.bridgeServer.imports, 0);
    QVERIFY(!f.bridge->engine().recentPriorityCompleted);
}

void HealthKitSyncTest::demoAndUnavailable()
{
    SyncFixture f;
    f.store->setIsDemoSession(true);
    // A demo session throws TorvaneAppError before any request is made.
    QVERIFY_THROWS_EXCEPTION(TorvaneAppError, f.syncOnce(true));
    QCOMPARE(f.server.requests().size(), size_t(0));
}

void HealthKitSyncTest::sessionChangeDropsTheRun()
{
    SyncFixture f;
    f.saveSteps(f.now - 48h);
    bool more = false;
    // The task is created under user-1's session generation and runs only after the session reset
    // and the sign-in as user-2.
    auto task = f.bridge->engine().performHealthKitSync(f.store->sessionGeneration(), more);
    f.store->resetSessionState();
    f.signInOnMaster(QStringLiteral("user-2"));
    // The stale generation cancels the run, and neither user gets a recent date.
    QVERIFY_THROWS_EXCEPTION(CancelledError, f.run(std::move(task)));
    QVERIFY(!f.syncSettings(QStringLiteral("user-2")).recentPriority());
    QVERIFY(!f.syncSettings(QStringLiteral("user-1")).recentPriority());
}

void HealthKitSyncTest::userFacingTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("bridgeToken");
    QTest::addColumn<QString>("text");
    const QString demo = QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
    const QString noToken = QStringLiteral("Bitte zuerst im Profil ein persönliches iOS-Bridge-Token erzeugen.");
    const QString noSleep = QStringLiteral("Apple Health hat keine lesbaren Schlafphasen der letzten 31 Tage geliefert. "
                                           "Prüfe den Lesezugriff für Schlaf auf diesem Gerät.");
    QTest::newRow("sync in a demo session") << "sync" << true << true << demo;
    QTest::newRow("sync without a bridge token") << "sync" << false << false << noToken;
    QTest::newRow("sleep import without a bridge token") << "sleep" << false << false << noToken;
    QTest::newRow("sleep import without sleep") << "sleep" << false << true << noSleep;
}

// The run's error as the store describes it, or what the sleep import shows.
void HealthKitSyncTest::userFacingTexts()
{
    QFETCH(QString, path);
    QFETCH(bool, demo);
    QFETCH(bool, bridgeToken);
    QFETCH(QString, text);
    SyncFixture f;
    f.store->setIsDemoSession(demo);
    if (!bridgeToken)
        f.sessionHooks().bridgeToken = QString();
    QString shown;
    if (path == u"sync") {
        try {
            f.syncOnce(true);
        } catch (...) {
            // Whatever the run throws is turned into text by describeError.
            shown = describeError(std::current_exception());
        }
    } else {
        // The sleep import reports through the store's connection error, and the test expects it
        // not to throw.
        f.run(f.bridge->sleepImport().syncSleep(false));
        shown = f.store->healthKitConnectionError().value_or(QString());
    }
    QCOMPARE(shown, text);
}

BREVARO_TEST_GUILESS_MAIN(HealthKitSyncTest)

} // namespace brevaro::test

#include "tst_healthkitsync.moc"
