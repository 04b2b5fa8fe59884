/*
 * Drives HealthKitWriter against a test health store and checks both what it reports and what it
 * leaves behind. Each test builds ExportSample queue entries with entry and workoutEntry and
 * passes them to writeQueuedSamples through awaitTask. It then compares the queue IDs sorted into
 * written, failed and waitingForUnlock, checks lastError, and queries the store for the objects
 * left there. WriterFixture connects the store, an INI-backed QSettings in the fixture directory
 * and the writer, so the workout ledger the writer persists can be read back directly. Other tests
 * cover deletion by source, the access state over all share types, background delivery reports and
 * observer queries.
 */
#include "support/HealthStoreFixture.h"
#include "support/AwaitTask.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitWriter.h"
#include "support/TestMain.h"

#include <QSemaphore>
#include <QSettings>
#include <QTest>

#include <cmath>

namespace brevaro::test {

namespace {

// Builds one queue entry. measurementId is "m-" plus the queue ID, so "q1" yields "m-q1", which
// later shows up as the sync identifier "brevaro:m-q1". The end is at(start + 60), and source is
// always "garmin", which the deletion test relies on when it deletes by that source.
ExportSample entry(const char *queueID, const char *metric, const char *identifier, double value, qint64 start,
                   const char *unit = nullptr, const char *kind = "quantity")
{
    ExportSample sample;
    sample.queueId = QString::fromLatin1(queueID);
    sample.measurementId = QStringLiteral("m-") + sample.queueId;
    sample.metric = QString::fromLatin1(metric);
    sample.healthkitIdentifier = QString::fromLatin1(identifier);
    sample.value = value;
    sample.startAt = at(start);
    sample.endAt = at(start + 60);
    sample.source = QStringLiteral("garmin");
    sample.healthkitKind = QString::fromLatin1(kind);
    // A null unit leaves healthkitUnit at its default, so entries such as q5 make the writer
    // choose its own unit for the value.
    if (unit)
        sample.healthkitUnit = QString::fromUtf8(unit);
    return sample;
}

// Builds a workout entry running from start to end, with metadata for energy, distance, name and a
// four-point gps_track. The first three points have both coordinates, and only the first has
// altitude 0. The route test expects exactly three stored locations, so the writer has to drop the
// fourth point.
ExportSample workoutEntry(const char *queueID, qint64 start, qint64 end)
{
    auto sample = entry(queueID, "workout", "HKWorkoutTypeIdentifier", 0, start, nullptr, "workout");
    sample.endAt = at(end);
    sample.textValue = QStringLiteral("Trail-Running");
    JSONArray track;
    // Four slots: the three generated points plus the point without a latitude that is appended
    // after the loop.
    track.reserve(4);
    for (int i = 0; i < 3; ++i) {
        JSONObject point;
        point[QStringLiteral("latitude")] = 48.0 + i * 0.001;
        point[QStringLiteral("longitude")] = 7.8;
        point[QStringLiteral("altitude_meters")] = i == 0 ? 0.0 : 300.0;
        track.emplace_back(std::move(point));
    }
    // This point has a longitude but no latitude. workoutIsWrittenOnceWithPartsAndRoute expects it
    // to be left out of the saved route.
    JSONObject withoutLatitude;
    withoutLatitude[QStringLiteral("longitude")] = 7.8;
    track.emplace_back(std::move(withoutLatitude));
    JSONObject metadata;
    metadata[QStringLiteral("active_energy_kcal")] = 420.0;
    metadata[QStringLiteral("distance_meters")] = 8000.0;
    metadata[QStringLiteral("name")] = QStringLiteral("Morgenlauf");
    metadata[QStringLiteral("gps_track")] = JSONValue(std::move(track));
    sample.metadata = std::move(metadata);
    return sample;
}

// The missing list is forwarded to HealthStoreFixture. failedRouteLeavesNoBareWorkout passes the
// route type through it to get a store that cannot keep routes.
struct WriterFixture : HealthStoreFixture
{
    explicit WriterFixture(QStringList missing = {})
        : HealthStoreFixture(std::move(missing))
        , settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , writer(store, settings)
    {
    }

    // Fetches every stored sample of one type, with no other query limits, so a test can count
    // exactly what the writer left behind.
    std::vector<HealthSample> all(const char *identifier) const
    {
        HealthSampleQuery query;
        query.type = type(identifier);
        return store->samples(query);
    }

    // Members are initialised in declaration order, so settings must be declared before writer;
    // otherwise writer would receive a settings object that is not yet constructed.
    QSettings settings;
    HealthKitWriter writer;
};

} // namespace

class HealthKitWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queuePageWritesEveryKind();
    void bloodPressureMembersAreMarkedAndExtrasFail();
    void lockedStoreDefersWithoutMessage();
    void valuesNoUnitCanHoldFailOnlyTheirEntry();
    void sharingMustBeGranted_data();
    void sharingMustBeGranted();
    void workoutIsWrittenOnceWithPartsAndRoute();
    void overlappingWorkoutIsOnlyRecorded();
    void failedRouteLeavesNoBareWorkout();
    void ledgerDropsTheFirstTextPastTheLimit();
    void deletionRemovesTheSourcesObjectsAndEmptiesTheLedger();
    void accessStates_data();
    void accessStates();
    void backgroundDeliveryReportsAllOrNothing();
    void observerNoticeWaitsForTheStore();
};

// Mixes quantity and category entries in one call. The sleep entries carry the identifier
// "whatever" and an empty identifier, yet both are written as sleep analysis. q3 (unknown type)
// and q4 (unit "furlongs") fail. lastError carries the text naming steps, which belongs to q4, the
// later of the two failures.
void HealthKitWriterTest::queuePageWritesEveryKind()
{
    WriterFixture f;
    f.grantAll();
    auto rem = entry("s1", "sleep_stage", "whatever", 0, 500, nullptr, "category");
    rem.textValue = QStringLiteral("REM");
    auto nap = entry("s2", "sleep_stage", "", 0, 700, nullptr, "category");
    nap.textValue = QStringLiteral("nap");
    const auto result = awaitTask(f.writer.writeQueuedSamples(
        {entry("q1", "spo2", "HKQuantityTypeIdentifierOxygenSaturation", 97, 100, "%"),
         entry("q2", "vo2max", "HKQuantityTypeIdentifierVO2Max", 44, 200, "mL/kg/min"),
         entry("q3", "mystery", "HKQuantityTypeIdentifierMystery", 1, 300),
         entry("q4", "steps", "HKQuantityTypeIdentifierStepCount", 10, 400, "furlongs"), rem, nap,
         entry("q5", "steps", "HKQuantityTypeIdentifierStepCount", 12, 800)}));
    // written keeps the input order across kinds: q1, q2, then the two sleep entries, then q5.
    QCOMPARE(result.written, (std::vector<QString>{"q1", "q2", "s1", "s2", "q5"}));
    QCOMPARE(result.failed, (std::vector<QString>{"q3", "q4"}));
    QVERIFY(result.waitingForUnlock.empty());
    QCOMPARE(result.lastError, QStringLiteral("Kein HealthKit-Typ für steps."));

    const auto spo2 = f.all("HKQuantityTypeIdentifierOxygenSaturation");
    QCOMPARE(spo2.size(), size_t(1));
    // The entry's value 97 with unit "%" reads back as 0.97 in the percent unit.
    QCOMPARE(spo2[0].quantityIn(HealthUnit::percent()).value(), 0.97);
    // The sync identifier is "brevaro:" followed by measurementId, and the sync version is 1.
    // Source and metric travel as their own metadata keys.
    QCOMPARE(spo2[0].metadataString(QStringLiteral("HKMetadataKeySyncIdentifier")).value(), QStringLiteral("brevaro:m-q1"));
    QCOMPARE(spo2[0].metadataNumber(QStringLiteral("HKMetadataKeySyncVersion")).value(), 1.0);
    QCOMPARE(spo2[0].metadataString(QStringLiteral("BrevaroSource")).value(), QStringLiteral("garmin"));
    QCOMPARE(spo2[0].metadataString(QStringLiteral("BrevaroMetric")).value(), QStringLiteral("spo2"));
    const auto sleep = f.all("HKCategoryTypeIdentifierSleepAnalysis");
    QCOMPARE(sleep.size(), size_t(2));
    // The two category values are in queue order, REM first and nap second.
    QCOMPARE(sleep[0].categoryValue, 5);
    QCOMPARE(sleep[1].categoryValue, 1);
    // What the app wrote is never read back for the upload.
    HealthKitReader reader(f.store);
    QVERIFY(awaitTask(reader.readSamples(std::nullopt, at(0), at(10'000))).measurements.empty());
}

// Pairs a systolic and a diastolic reading into one correlation. A second systolic reading at the
// same moment (b3) and a lone systolic at 5000 (b4) both fail. b4 has kind "category", yet it is
// still treated as blood pressure.
void HealthKitWriterTest::bloodPressureMembersAreMarkedAndExtrasFail()
{
    WriterFixture f;
    f.grantAll();
    auto systolic = entry("b1", "blood_pressure_systolic", "HKQuantityTypeIdentifierBloodPressureSystolic", 121, 1000);
    auto diastolic = entry("b2", "blood_pressure_diastolic", "HKQuantityTypeIdentifierBloodPressureDiastolic", 79, 1000);
    // The diastolic reading starts 900 ms after the systolic one and is still paired with it, so
    // pairing accepts at least that gap.
    diastolic.startAt += std::chrono::milliseconds(900);
    auto extra = entry("b3", "blood_pressure_systolic", "HKQuantityTypeIdentifierBloodPressureSystolic", 150, 1000);
    // Handled as blood pressure whatever its kind says.
    auto alone = entry("b4", "blood_pressure_systolic", "HKQuantityTypeIdentifierBloodPressureSystolic", 130, 5000, nullptr, "category");
    const auto result = awaitTask(f.writer.writeQueuedSamples({systolic, diastolic, extra, alone}));
    QCOMPARE(result.written, (std::vector<QString>{"b1", "b2"}));
    QCOMPARE(result.failed, (std::vector<QString>{"b3", "b4"}));
    // b4 fails last, so its text about the missing partner is the one kept in lastError.
    QCOMPARE(result.lastError, QStringLiteral("Systolischer und diastolischer Wert müssen gemeinsam vorliegen."));
    QCOMPARE(f.all("HKCorrelationTypeIdentifierBloodPressure").size(), size_t(1));
    const auto members = f.all("HKQuantityTypeIdentifierBloodPressureDiastolic");
    QCOMPARE(members.size(), size_t(1));
    QCOMPARE(members[0].metadataString(QStringLiteral("HKMetadataKeySyncIdentifier")).value(), QStringLiteral("brevaro:m-b2"));
    HealthKitReader reader(f.store);
    QVERIFY(awaitTask(reader.readSamples(std::nullopt, at(0), at(10'000))).measurements.empty());

    // The extra reading alone in its group is reported with its own text.
    const auto second = awaitTask(f.writer.writeQueuedSamples({systolic, diastolic, extra}));
    // Without b4, the extra reading b3 is the only failure, so lastError carries b3's own message.
    QCOMPARE(second.failed, std::vector<QString>{"b3"});
    QVERIFY(second.lastError.startsWith(QStringLiteral("Weiterer Blutdruckwert")));
}

// With protected data unavailable, both a quantity entry and a workout are deferred. Neither
// counts as failed and lastError stays empty.
void HealthKitWriterTest::lockedStoreDefersWithoutMessage()
{
    WriterFixture f;
    f.grantAll();
    f.store->setProtectedDataAvailable(false);
    const auto locked = awaitTask(f.writer.writeQueuedSamples(
        {entry("q1", "steps", "HKQuantityTypeIdentifierStepCount", 1, 100), workoutEntry("w1", 1000, 2000)}));
    QCOMPARE(locked.waitingForUnlock, (std::vector<QString>{"q1", "w1"}));
    QVERIFY(locked.failed.empty());
    QVERIFY(locked.lastError.isEmpty());
    // A failure before a locked save keeps its text.
    const auto mixed = awaitTask(f.writer.writeQueuedSamples(
        {entry("q2", "x", "HKQuantityTypeIdentifierNothing", 1, 100), entry("q3", "steps", "HKQuantityTypeIdentifierStepCount", 1, 100)}));
    // q2 fails for its unknown type before q3 is deferred. The deferral does not clear q2's
    // message from lastError.
    QCOMPARE(mixed.failed, std::vector<QString>{"q2"});
    QCOMPARE(mixed.waitingForUnlock, std::vector<QString>{"q3"});
    QCOMPARE(mixed.lastError, QStringLiteral("Kein HealthKit-Typ für x."));
}

// A NaN value and a body-mass entry with the unit "mmHg" each fail alone, and n3 in the same call
// is still written. The error text names the unit that was refused.
void HealthKitWriterTest::valuesNoUnitCanHoldFailOnlyTheirEntry()
{
    WriterFixture f;
    f.grantAll();
    const auto result = awaitTask(f.writer.writeQueuedSamples(
        {entry("n1", "steps", "HKQuantityTypeIdentifierStepCount", std::nan(""), 100),
         entry("n2", "body_mass", "HKQuantityTypeIdentifierBodyMass", 70, 100, "mmHg"),
         entry("n3", "steps", "HKQuantityTypeIdentifierStepCount", 5, 100)}));
    QCOMPARE(result.failed, (std::vector<QString>{"n1", "n2"}));
    QCOMPARE(result.written, std::vector<QString>{"n3"});
    QVERIFY(result.lastError.contains(QStringLiteral("mmHg")));
}

// Each row puts a different first status on the step-count type while the second stays
// sharingAuthorized. The row's text is the expected lastError.
void HealthKitWriterTest::sharingMustBeGranted_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("undecided") << int(HealthAuthorizationStatus::notDetermined) << "HealthKit-Freigabe wurde noch nicht erteilt.";
    QTest::newRow("denied") << int(HealthAuthorizationStatus::sharingDenied) << "HealthKit-Schreibzugriff wurde abgelehnt.";
}

void HealthKitWriterTest::sharingMustBeGranted()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    WriterFixture f;
    // Only this type gets an authorisation status, and grantAll is not called in this test.
    f.store->setAuthorization(QStringLiteral("HKQuantityTypeIdentifierStepCount"), HealthAuthorizationStatus(status),
                              HealthAuthorizationStatus::sharingAuthorized);
    const auto result = awaitTask(f.writer.writeQueuedSamples({entry("q1", "steps", "HKQuantityTypeIdentifierStepCount", 1, 100)}));
    QCOMPARE(result.failed, std::vector<QString>{"q1"});
    QCOMPARE(result.lastError, text);
}

// The workout is saved once. Its totals come from the active_energy_kcal and distance_meters
// metadata, its brand name from "name" and its external UUID from measurementId. Energy and
// distance are also saved as separate samples with suffixed sync identifiers, such as
// "brevaro:m-w1:energy".
void HealthKitWriterTest::workoutIsWrittenOnceWithPartsAndRoute()
{
    WriterFixture f;
    f.grantAll();
    const auto run = workoutEntry("w1", 1000, 4000);
    QCOMPARE(awaitTask(f.writer.writeQueuedSamples({run})).written, std::vector<QString>{"w1"});
    const auto workouts = f.all("HKWorkoutTypeIdentifier");
    QCOMPARE(workouts.size(), size_t(1));
    // The activity type stored for the textValue "Trail-Running".
    QCOMPARE(workouts[0].workout->activityType, 37u);
    QCOMPARE(workouts[0].workout->totalEnergyKcal.value(), 420.0);
    QCOMPARE(workouts[0].workout->totalDistanceMeters.value(), 8000.0);
    QCOMPARE(workouts[0].metadataString(QStringLiteral("HKMetadataKeyWorkoutBrandName")).value(), QStringLiteral("Morgenlauf"));
    QCOMPARE(workouts[0].metadataString(QStringLiteral("HKMetadataKeyExternalUUID")).value(), QStringLiteral("m-w1"));
    QCOMPARE(workouts[0].metadataNumber(QStringLiteral("HKMetadataKeyIndoorWorkout")).value(), 0.0);
    const auto energy = f.all("HKQuantityTypeIdentifierActiveEnergyBurned");
    QCOMPARE(energy.at(0).metadataString(QStringLiteral("HKMetadataKeySyncIdentifier")).value(), QStringLiteral("brevaro:m-w1:energy"));
    QCOMPARE(f.all("HKQuantityTypeIdentifierDistanceWalkingRunning").size(), size_t(1));
    const auto routes = f.all("HKWorkoutRouteTypeIdentifier");
    QCOMPARE(routes.size(), size_t(1));
    QCOMPARE(routes[0].metadataString(QStringLiteral("HKMetadataKeySyncIdentifier")).value(), QStringLiteral("brevaro:m-w1:route"));
    // The route holds three locations: the point without a latitude was dropped.
    const auto points = f.store->routeLocations(routes[0].uuid);
    QCOMPARE(points.size(), size_t(3));
    QCOMPARE(points[0].verticalAccuracy, -1.0);
    // The first location carries the workout's start time at(1000). Vertical accuracy and speed
    // are stored as -1.
    QCOMPARE(points[0].timestamp, at(1000));
    QCOMPARE(points[1].speed, -1.0);
    QVERIFY(f.writer.importedWorkoutIDs().contains(QStringLiteral("brevaro:m-w1")));
    // The ledger is persisted in settings under workoutLedgerKey as a string list of sync
    // identifiers.
    QCOMPARE(f.settings.value(QString::fromLatin1(HealthKitWriter::workoutLedgerKey)).toStringList(), QStringList{"brevaro:m-w1"});

    // Once in the ledger it counts as written, even without workout access any more.
    f.store->setAuthorization(QStringLiteral("HKWorkoutTypeIdentifier"), HealthAuthorizationStatus::sharingDenied,
                              HealthAuthorizationStatus::sharingAuthorized);
    // The ledger hit reports w1 as written, but the store still holds just the first workout.
    QCOMPARE(awaitTask(f.writer.writeQueuedSamples({run})).written, std::vector<QString>{"w1"});
    QCOMPARE(f.all("HKWorkoutTypeIdentifier").size(), size_t(1));
}

// Another source's workout from 500 to 1001 overlaps the zero-length entry at 1000. The entry is
// reported written and recorded in the ledger, but no second workout is stored.
void HealthKitWriterTest::overlappingWorkoutIsOnlyRecorded()
{
    WriterFixture f;
    f.grantAll();
    HealthSample other;
    other.uuid = QUuid::createUuid();
    other.type = f.store->types().workoutType();
    other.startDate = at(500);
    other.endDate = at(1001);
    other.workout = HealthWorkoutData{};
    other.source = std::make_shared<const HealthSource>(HealthSource{QStringLiteral("Strava"), QStringLiteral("com.strava"), {}, {}});
    f.store->saveNow({other});
    auto zeroLength = workoutEntry("w2", 1000, 1000);
    QCOMPARE(awaitTask(f.writer.writeQueuedSamples({zeroLength})).written, std::vector<QString>{"w2"});
    QCOMPARE(f.all("HKWorkoutTypeIdentifier").size(), size_t(1));
    QVERIFY(f.writer.importedWorkoutIDs().contains(QStringLiteral("brevaro:m-w2")));
}

void HealthKitWriterTest::failedRouteLeavesNoBareWorkout()
{
    // A store that cannot keep routes: the route save fails after the workout was saved.
    WriterFixture f({QStringLiteral("HKWorkoutRouteTypeIdentifier")});
    f.grantAll();
    f.store->setAuthorization(QStringLiteral("HKWorkoutRouteTypeIdentifier"), HealthAuthorizationStatus::sharingAuthorized,
                              HealthAuthorizationStatus::sharingAuthorized);
    const auto result = awaitTask(f.writer.writeQueuedSamples({workoutEntry("w1", 1000, 4000)}));
    // The test expects w1 to fail with no workout, no energy sample and no ledger entry left
    // behind.
    QCOMPARE(result.failed, std::vector<QString>{"w1"});
    QVERIFY(f.all("HKWorkoutTypeIdentifier").empty());
    QVERIFY(f.all("HKQuantityTypeIdentifierActiveEnergyBurned").empty());
    QVERIFY(f.writer.importedWorkoutIDs().empty());
}

// The ledger is loaded from 20,000 distinct IDs plus a repeat of the first. The duplicate
// collapses, so 20,000 are loaded. Remembering one more ID evicts "brevaro:100000", the first
// stored, and the count stays at 20,000 both in memory and in settings.
void HealthKitWriterTest::ledgerDropsTheFirstTextPastTheLimit()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    QStringList ids;
    for (int i = 0; i < 20'000; ++i)
        ids << QStringLiteral("brevaro:%1").arg(i + 100'000);
    // The repeated first ID makes the stored list 20,001 entries long.
    ids << ids.first();
    settings.setValue(QString::fromLatin1(HealthKitWriter::workoutLedgerKey), ids);
    HealthStoreOptions options;
    options.path = dir.filePath(QStringLiteral("h.sqlite"));
    // A writer built on its own store file, without the fixture, so only the ledger loaded from
    // settings matters here.
    HealthKitWriter writer(std::make_shared<HealthStore>(options), settings);
    QCOMPARE(writer.importedWorkoutIDs().size(), size_t(20'000));
    writer.rememberWorkout(QStringLiteral("brevaro:z"));
    QCOMPARE(writer.importedWorkoutIDs().size(), size_t(20'000));
    QVERIFY(!writer.importedWorkoutIDs().contains(QStringLiteral("brevaro:100000")));
    QVERIFY(writer.importedWorkoutIDs().contains(QStringLiteral("brevaro:z")));
    QCOMPARE(settings.value(QString::fromLatin1(HealthKitWriter::workoutLedgerKey)).toStringList().size(), 20'000);
}

// Writes garmin entries (a blood pressure pair, a workout and a step sample), a withings step
// sample and one more step sample saved straight to the store. It then deletes everything with
// source "garmin".
void HealthKitWriterTest::deletionRemovesTheSourcesObjectsAndEmptiesTheLedger()
{
    WriterFixture f;
    f.grantAll();
    auto systolic = entry("b1", "blood_pressure_systolic", "HKQuantityTypeIdentifierBloodPressureSystolic", 121, 1000);
    auto diastolic = entry("b2", "blood_pressure_diastolic", "HKQuantityTypeIdentifierBloodPressureDiastolic", 79, 1000);
    auto kept = entry("k1", "steps", "HKQuantityTypeIdentifierStepCount", 5, 100);
    kept.source = QStringLiteral("withings");
    awaitTask(f.writer.writeQueuedSamples({systolic, diastolic, workoutEntry("w1", 2000, 3000), kept,
                                           entry("q1", "steps", "HKQuantityTypeIdentifierStepCount", 7, 200)}));
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 9, "count", 300)});
    const int deleted = awaitTask(f.writer.deleteOwnSamples(QStringLiteral("garmin")));
    // Both members, workout, energy, distance, one step sample and the correlation.
    QCOMPARE(deleted, 7);
    // The step samples left are the withings entry and the one saved directly to the store.
    QCOMPARE(f.all("HKQuantityTypeIdentifierStepCount").size(), size_t(2));
    QVERIFY(f.all("HKQuantityTypeIdentifierBloodPressureSystolic").empty());
    // The route is not among the seven counted, yet no route remains afterwards.
    QVERIFY(f.all("HKWorkoutRouteTypeIdentifier").empty());
    QVERIFY(f.all("HKCorrelationTypeIdentifierBloodPressure").empty());
    QVERIFY(f.writer.importedWorkoutIDs().empty());
    // The ledger key is removed from settings entirely, not just emptied.
    QVERIFY(!f.settings.contains(QString::fromLatin1(HealthKitWriter::workoutLedgerKey)));
    // A second deletion finds nothing and returns 0.
    QCOMPARE(awaitTask(f.writer.deleteOwnSamples(QStringLiteral("garmin"))), 0);
}

// Each row gives how many share types are set to authorised and how many to undetermined; the rest
// are denied. Any authorised type with denials gives partiallyAuthorized. No authorised type but
// at least one undetermined gives notDetermined.
void HealthKitWriterTest::accessStates_data()
{
    QTest::addColumn<int>("authorized");
    QTest::addColumn<int>("undetermined");
    QTest::addColumn<HealthKitAccessState>("state");
    QTest::newRow("all allowed") << 34 << 0 << HealthKitAccessState::authorized;
    QTest::newRow("one allowed, rest denied") << 1 << 0 << HealthKitAccessState::partiallyAuthorized;
    QTest::newRow("one undecided, rest denied") << 0 << 1 << HealthKitAccessState::notDetermined;
    QTest::newRow("all undecided") << 0 << 34 << HealthKitAccessState::notDetermined;
    QTest::newRow("all denied") << 0 << 0 << HealthKitAccessState::denied;
}

void HealthKitWriterTest::accessStates()
{
    QFETCH(int, authorized);
    QFETCH(int, undetermined);
    QFETCH(HealthKitAccessState, state);
    WriterFixture f;
    const auto share = healthKitShareTypes(f.store->types());
    // The rows are written for exactly 34 share types.
    QCOMPARE(share.size(), 34);
    for (int i = 0; i < share.size(); ++i) {
        // The first `authorized` types are granted, the next `undetermined` ones are left
        // undecided and the remaining ones are denied. For the row "one undecided, rest denied",
        // index 0 is notDetermined and indices 1 to 33 are denied.
        const auto status = i < authorized                  ? HealthAuthorizationStatus::sharingAuthorized
                          : i < authorized + undetermined ? HealthAuthorizationStatus::notDetermined
                                                            : HealthAuthorizationStatus::sharingDenied;
        f.store->setAuthorization(share[i].identifier, status, status);
    }
    QCOMPARE(f.writer.accessState(), state);
}

void HealthKitWriterTest::backgroundDeliveryReportsAllOrNothing()
{
    WriterFixture f;
    std::vector<bool> reports;
    // Records every reported result, so the test can check both how many reports arrived and their
    // order.
    f.writer.backgroundDeliveryStatusChanged = [&](bool all) { reports.push_back(all); };
    f.writer.enableBackgroundDelivery();
    // A second call while a run is going starts nothing.
    f.writer.enableBackgroundDelivery();
    QTRY_VERIFY(!f.writer.backgroundDeliveryTask.isRunning());
    // Two calls produced a single report, true, because every type succeeded.
    QCOMPARE(reports, std::vector<bool>{true});
    // One failing type turns the next report into false.
    f.store->setBackgroundDeliveryFailures({QStringLiteral("HKQuantityTypeIdentifierHeartRate")});
    f.writer.enableBackgroundDelivery();
    QTRY_VERIFY(!f.writer.backgroundDeliveryTask.isRunning());
    QCOMPARE(reports, (std::vector<bool>{true, false}));
    // Cancelled before the end: no report. The store's workers are held so the run cannot end first.
    QSemaphore gate;
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierStepCount");
    for (int worker = 0; worker < 2; ++worker)
        f.store->executeQuery(query, [&gate](std::vector<HealthSample>, std::optional<HealthStoreError>) { gate.acquire(); });
    f.writer.enableBackgroundDelivery();
    // The run is still going because the store's workers are busy, so cancel happens before it can
    // finish.
    QVERIFY(f.writer.backgroundDeliveryTask.isRunning());
    f.writer.backgroundDeliveryTask.cancel();
    // Both blocked workers are released only after the cancel, so the run ends in its cancelled
    // state.
    gate.release(2);
    QTRY_VERIFY(!f.writer.backgroundDeliveryTask.isRunning());
    // Gives any late report time to arrive before the count is checked; it must still be two.
    QTest::qWait(50);
    QCOMPARE(reports.size(), size_t(2));
}

// Starts observing with a callback that counts notices, then saves a step sample straight to the
// store. The callback is expected to run once.
void HealthKitWriterTest::observerNoticeWaitsForTheStore()
{
    WriterFixture f;
    f.grantAll();
    int updates = 0;
    f.writer.startObserving([&]() -> QCoro::Task<void> {
        ++updates;
        co_return;
    });
    // One observer query per read type, minus one.
    QCOMPARE(f.writer.observerQueries().size(), size_t(healthKitReadTypes(f.store->types()).size() - 1));
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 5, "count", 100)});
    QTRY_COMPARE(updates, 1);
}

BREVARO_TEST_GUILESS_MAIN(HealthKitWriterTest)

} // namespace brevaro::test

#include "tst_healthkitwriter.moc"
