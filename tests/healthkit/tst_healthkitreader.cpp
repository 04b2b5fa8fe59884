/*
 * Checks how a HealthKitReader turns samples saved in a HealthStoreFixture into upload records:
 * quantities with converted units and source metadata, sleep stages, workouts with their distance,
 * heart rate, route and variables, and nutrition totals per day and source. Each test saves
 * samples through the fixture's store and builds a reader over that store. It then either waits on
 * readSamples through awaitTask or calls readNutrition directly, and compares the records field by
 * field. Samples whose sync identifier carries the app's own prefix are expected to be skipped in
 * every kind of record. The free helpers mergedTrack and addSwimmingVariables are tested on
 * hand-built inputs without a store.
 */
#include "support/HealthStoreFixture.h"
#include "support/AwaitTask.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitReader.h"
#include "model/Iso8601.h"
#include "platform/healthstore/HealthBuilders.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

#include <ctime>

namespace brevaro::test {

namespace {

// Metadata key under which samples carry a sync identifier; in these tests a text value starting
// with "brevaro:" marks a sample as the app's own.
const auto syncKey = QStringLiteral("HKMetadataKeySyncIdentifier");

// Builds a measurement for the merge and swimming helpers. A negative end, the default, makes it
// an instant at its start, so measured(18, 500, 560) spans 60 s while measured(20, 300) lasts zero
// seconds.
HealthKitMeasurement measured(double value, qint64 start, qint64 end = -1)
{
    HealthKitMeasurement m;
    m.value = value;
    m.startAt = at(start);
    m.endAt = at(end < 0 ? start : end);
    return m;
}

// Builds a GPS track point at the given time with fixed coordinates, so the merged-track test can
// tell points with a position from sensor-only points, which have no latitude.
HealthKitWorkoutTrackPoint point(qint64 time)
{
    HealthKitWorkoutTrackPoint p;
    p.recordedAt = at(time);
    p.latitude = 48.0;
    p.longitude = 7.8;
    return p;
}

} // namespace

class HealthKitReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quantitiesBecomeUploadRecords_data();
    void quantitiesBecomeUploadRecords();
    void ownSamplesAreNeverRead_data();
    void ownSamplesAreNeverRead();
    void sleepValuesAndStreamSelection();
    void lockedDeviceEndsTheRead();
    void typeTheStoreLacksEndsItsPart();
    void strokeStyleTravelsWithTheMeasurement();
    void cyclingWorkoutTakesDetailsFromItsTime();
    void mergedTrackUsesNearestWithinReach();
    void swimmingVariablesOnlyForSwimsOrSensorData();
    void nutritionTotalsPerDayAndSource();
    void nutritionWindowStartingMidDayReadsTheWholeDay();
    void nutritionDaysEndAtLocalMidnightInHalfHourZones();
};

// Each row gives a quantity identifier, the value and unit it is saved with, and the metric, value
// and unit text the reader must produce. Traced: 0.97 becomes 97 %; 1.5 count/s × 60 = 90 rpm; (77
// − 32) × 5/9 = 25 °C; 100 lb × 0.45359237 = 45.359237 kg; 0.05 s = 50 ms; 1 km = 1000 m.
void HealthKitReaderTest::quantitiesBecomeUploadRecords_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<double>("uploaded");
    QTest::addColumn<QString>("unitText");
    QTest::newRow("spo2 in percent") << "HKQuantityTypeIdentifierOxygenSaturation" << 0.97 << "%" << "spo2" << 97.0 << "%";
    QTest::newRow("body fat in percent") << "HKQuantityTypeIdentifierBodyFatPercentage" << 0.215 << "%" << "body_fat_percentage" << 21.5 << "%";
    QTest::newRow("cadence as rpm") << "HKQuantityTypeIdentifierCyclingCadence" << 1.5 << "count/s" << "cycling_cadence" << 90.0 << "rpm";
    QTest::newRow("water in celsius") << "HKQuantityTypeIdentifierWaterTemperature" << 77.0 << "degF" << "water_temperature" << 25.0 << "°C";
    QTest::newRow("vo2max") << "HKQuantityTypeIdentifierVO2Max" << 44.0 << "ml/kg*min" << "vo2max" << 44.0 << "mL/kg/min";
    QTest::newRow("body mass from pounds") << "HKQuantityTypeIdentifierBodyMass" << 100.0 << "lb" << "body_mass" << 45.359237 << "kg";
    QTest::newRow("hrv in ms") << "HKQuantityTypeIdentifierHeartRateVariabilitySDNN" << 0.05 << "s" << "hrv_sdnn" << 50.0 << "ms";
    QTest::newRow("swim distance") << "HKQuantityTypeIdentifierDistanceSwimming" << 1.0 << "km" << "distance" << 1000.0 << "m";
}

void HealthKitReaderTest::quantitiesBecomeUploadRecords()
{
    QFETCH(QString, identifier);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, metric);
    QFETCH(double, uploaded);
    QFETCH(QString, unitText);
    HealthStoreFixture f;
    f.grantAll();
    // The sample runs from 100 to 160, and the read window from 0 to 1000 holds it whole; the
    // device is set so that its name, manufacturer and software version reach the metadata.
    auto sample = f.quantity(identifier.toLatin1().constData(), value, unit.toUtf8().constData(), 100, 160);
    sample.device = std::make_shared<const HealthDevice>(HealthDevice{QStringLiteral("Apple Watch"), QStringLiteral("Apple Inc."), {}, {}, {}, QStringLiteral("10.1")});
    f.store->saveNow({sample});
    HealthKitReader reader(f.store);
    const auto result = awaitTask(reader.readSamples(std::nullopt, at(0), at(1000)));
    QCOMPARE(result.measurements.size(), size_t(1));
    const auto &m = result.measurements.front();
    QCOMPARE(m.metric, metric);
    // Compared with a tolerance because the unit conversions are floating-point arithmetic, such
    // as the pound factor.
    QVERIFY2(std::abs(m.value - uploaded) < 1e-9, qPrintable(QString::number(m.value)));
    QCOMPARE(m.unit, unitText);
    QCOMPARE(m.textValue, QString());
    // The source ID is the sample's UUID in upper case without braces.
    QCOMPARE(m.sourceID, sample.uuid.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(m.startAt, at(100));
    QCOMPARE(m.endAt, at(160));
    // The metadata must hold exactly these keys: source name, bundle identifier and version come
    // from the fixture's default source, and the device fields left empty add no entries.
    const std::map<QString, QString> expected{{"healthkit_type", identifier}, {"source_name", "Uhr"},
                                              {"source_bundle_identifier", "com.example.watch"}, {"source_version", "1.0"},
                                              {"device_name", "Apple Watch"}, {"device_manufacturer", "Apple Inc."},
                                              {"device_software_version", "10.1"}};
    QCOMPARE(m.metadata, expected);
}

// Only a text beginning with "brevaro:" marks a sample as the app's own; the bare word without a
// colon and another app's prefix do not.
void HealthKitReaderTest::ownSamplesAreNeverRead_data()
{
    QTest::addColumn<QString>("syncIdentifier");
    QTest::addColumn<bool>("read");
    QTest::newRow("own") << "brevaro:m-1" << false;
    QTest::newRow("own part") << "brevaro:m-1:energy" << false;
    QTest::newRow("no colon") << "brevaro" << true;
    QTest::newRow("other app") << "garmin:1" << true;
}

void HealthKitReaderTest::ownSamplesAreNeverRead()
{
    QFETCH(QString, syncIdentifier);
    QFETCH(bool, read);
    HealthStoreFixture f;
    f.grantAll();
    const HealthMetadata marked{{syncKey, syncIdentifier}};
    auto sleep = HealthSample::makeCategory(f.type("HKCategoryTypeIdentifierSleepAnalysis"), 4, at(10), at(20), marked);
    // A workout built with the same mark, so the check covers workouts as well as quantities,
    // categories and nutrition.
    HealthWorkoutBuilder builder(*f.store, {37, false});
    builder.beginCollection(at(10));
    builder.addMetadata(marked);
    builder.endCollection(at(50));
    builder.finishNow();
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 5, "count", 10, 20, marked), sleep,
                      f.quantity("HKQuantityTypeIdentifierDietaryProtein", 5, "g", 10, 20, marked)});
    HealthKitReader reader(f.store);
    const auto result = awaitTask(reader.readSamples(std::nullopt, at(0), at(100)));
    const size_t expected = read ? 1 : 0;
    // Step count and sleep are both measurements, so an unmarked row expects two of them; the
    // protein sample counts as nutrition, not as a measurement.
    QCOMPARE(result.measurements.size(), 2 * expected);
    QCOMPARE(result.workouts.size(), expected);
    QCOMPARE(result.nutrition.size(), expected);
    // A number under the key does not make a sample the app's own.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierFlightsClimbed", 1, "count", 30, 30, {{syncKey, 7.0}})});
    // Only the flights stream is read here, so the result counts this one sample and nothing saved
    // above.
    QCOMPARE(awaitTask(reader.readSamples(QSet<QString>{quantityStreamID("HKQuantityTypeIdentifierFlightsClimbed")}, at(0), at(100)))
                 .measurements.size(),
             size_t(1));
}

void HealthKitReaderTest::sleepValuesAndStreamSelection()
{
    HealthStoreFixture f;
    f.grantAll();
    const auto sleepType = f.type("HKCategoryTypeIdentifierSleepAnalysis");
    // Two sleep samples with values 4 and 7, plus a cycling distance and a step count that the
    // stream filter must keep out.
    f.store->saveNow({HealthSample::makeCategory(sleepType, 4, at(10), at(20)), HealthSample::makeCategory(sleepType, 7, at(20), at(30)),
                      f.quantity("HKQuantityTypeIdentifierDistanceCycling", 5, "km", 10, 20),
                      f.quantity("HKQuantityTypeIdentifierStepCount", 5, "count", 10, 20)});
    HealthKitReader reader(f.store);
    const auto sleep = awaitTask(reader.readSamples(QSet<QString>{sleepStreamID}, at(0), at(100))).measurements;
    QCOMPARE(sleep.size(), size_t(2));
    QCOMPARE(sleep[0].metric, QStringLiteral("sleep_stage"));
    QCOMPARE(sleep[0].value, 4.0);
    // The test expects value 4 as the text "deep" and value 7 as "unknown", while the number stays
    // in value and the unit is "category".
    QCOMPARE(sleep[0].textValue, QStringLiteral("deep"));
    QCOMPARE(sleep[0].unit, QStringLiteral("category"));
    QCOMPARE(sleep[1].textValue, QStringLiteral("unknown"));
    QCOMPARE(sleep[0].metadata.at(QStringLiteral("healthkit_type")), QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis"));

    // An empty set selects no stream at all, unlike std::nullopt, which reads every stream.
    const auto none = awaitTask(reader.readSamples(QSet<QString>{}, at(0), at(100)));
    QVERIFY(none.measurements.empty() && none.workouts.empty() && none.nutrition.empty());
    const auto cycling = awaitTask(
        reader.readSamples(QSet<QString>{quantityStreamID("HKQuantityTypeIdentifierDistanceCycling")}, at(0), at(100)));
    QCOMPARE(cycling.measurements.size(), size_t(1));
    QCOMPARE(cycling.measurements[0].metric, QStringLiteral("distance"));
    // 5 km becomes 5000 m under the metric distance.
    QCOMPARE(cycling.measurements[0].value, 5000.0);
    QVERIFY(cycling.workouts.empty());
    const auto workoutsOnly = awaitTask(reader.readSamples(QSet<QString>{workoutStreamID}, at(0), at(100)));
    // The workout stream yields no measurements, although steps and distance lie in the window.
    QVERIFY(workoutsOnly.measurements.empty());
}

void HealthKitReaderTest::lockedDeviceEndsTheRead()
{
    HealthStoreFixture f;
    f.grantAll();
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 5, "count", 10, 20)});
    // With protected data unavailable, the read must throw HealthStoreError with
    // databaseInaccessible instead of returning an empty result.
    f.store->setProtectedDataAvailable(false);
    HealthKitReader reader(f.store);
    try {
        awaitTask(reader.readSamples(std::nullopt, at(0), at(100)));
        // Reached only if readSamples returned without throwing.
        QFAIL("a locked store must end the read");
    } catch (const HealthStoreError &error) {
        QCOMPARE(error.code(), int(HealthStoreError::databaseInaccessible));
    }
}

// A store that does not know a type (an older system) has nothing of it: a read page by page goes
// on with the next type and ends, for a window and for the samples added after an anchor alike.
void HealthKitReaderTest::typeTheStoreLacksEndsItsPart()
{
    // The fixture is given the step-count identifier as the type its store lacks; flights climbed
    // stays known and holds three samples.
    HealthStoreFixture f({QStringLiteral("HKQuantityTypeIdentifierStepCount")});
    f.grantAll();
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierFlightsClimbed", 1, "count", 10),
                      f.quantity("HKQuantityTypeIdentifierFlightsClimbed", 2, "count", 20),
                      f.quantity("HKQuantityTypeIdentifierFlightsClimbed", 3, "count", 30)});
    const QString steps = quantityStreamID("HKQuantityTypeIdentifierStepCount");
    const QString flights = quantityStreamID("HKQuantityTypeIdentifierFlightsClimbed");
    // Calls readMeasurementsNow with a page size of 2 until it returns false, collecting every
    // page; three flights samples need two pages, and the lacking steps stream must not end the
    // loop before them.
    const auto readInPagesOfTwo = [](HealthKitWindowPages &pages) {
        std::vector<HealthKitMeasurement> read;
        while (pages.readMeasurementsNow(read, 2)) {
        }
        return read.size();
    };
    // Window form: a set of streams read between two times.
    HealthKitWindowPages window(f.store, QSet<QString>{steps, flights}, at(0), at(100));
    QCOMPARE(readInPagesOfTwo(window), size_t(3));
    // Anchored form: each stream paired with the time it reads from, here at(0) for both.
    HealthKitWindowPages added(f.store, {{steps, at(0)}, {flights, at(0)}}, 0, at(100));
    QCOMPARE(readInPagesOfTwo(added), size_t(3));
}

void HealthKitReaderTest::strokeStyleTravelsWithTheMeasurement()
{
    HealthStoreFixture f;
    f.grantAll();
    // Lengths before and after without a style: records of one source share their metadata,
    // and the style must stay with its own record.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierSwimmingStrokeCount", 20, "count", 5, 8),
                      f.quantity("HKQuantityTypeIdentifierSwimmingStrokeCount", 22, "count", 10, 70,
                                 {{QStringLiteral("HKMetadataKeySwimmingStrokeStyle"), 2.0}}),
                      f.quantity("HKQuantityTypeIdentifierSwimmingStrokeCount", 24, "count", 80, 90)});
    HealthKitReader reader(f.store);
    // Three records from one source; only the middle one, saved with the style number 2, carries
    // the style.
    const auto read = awaitTask(reader.readSamples(std::nullopt, at(0), at(100))).measurements;
    QCOMPARE(read.size(), size_t(3));
    const auto &m = read.at(1);
    QCOMPARE(m.metadata.at(QStringLiteral("swimming_stroke_style")), QStringLiteral("freestyle"));
    // The style is stored twice: as the name the test expects, "freestyle", and as the raw number
    // in text.
    QCOMPARE(m.metadata.at(QStringLiteral("swimming_stroke_style_raw")), QStringLiteral("2"));
    for (const auto &plain : {read.at(0), read.at(2)}) {
        QVERIFY(!plain.metadata.contains(QStringLiteral("swimming_stroke_style")));
        // The plain records have exactly two keys fewer, so the shared source metadata neither
        // adds nor loses any other key.
        QCOMPARE(plain.metadata.size(), m.metadata.size() - 2);
    }
}

void HealthKitReaderTest::cyclingWorkoutTakesDetailsFromItsTime()
{
    HealthStoreFixture f;
    f.grantAll();
    auto ride = f.store->types().workoutType();
    HealthSample workout;
    workout.uuid = QUuid::createUuid();
    workout.type = ride;
    workout.startDate = at(1000);
    workout.endDate = at(2000);
    // Activity type 13 with a duration of 1000 s, matching the 1000 to 2000 span; the test expects
    // sport e_biking and activity cycling from it.
    workout.workout = HealthWorkoutData{13, 1000, std::nullopt, std::nullopt};
    workout.source = std::make_shared<const HealthSource>(HealthSource{QStringLiteral("Flow"), QStringLiteral("com.bosch.ebike.flow"), {}, {}});
    // Metadata of several value kinds, a text, a number, a quantity, a time and an empty text; the
    // checks below show which of them become workout variables.
    workout.metadata = std::make_shared<const HealthMetadata>(HealthMetadata{
        {QStringLiteral("HKMetadataKeyWorkoutBrandName"), QStringLiteral("Feierabendrunde")},
        {QStringLiteral("HKMetadataKeyIndoorWorkout"), 0.0},
        {QStringLiteral("HKMetadataKeyElevationAscended"), HealthQuantity{120, *HealthUnit::fromString(QStringLiteral("m"))}},
        {QStringLiteral("started"), HealthTime(std::chrono::seconds(1714545000))},
        {QStringLiteral("empty"), QString()}});
    // A route linked to the workout through parent; its two locations are passed to saveNow in the
    // map keyed by the route's UUID.
    HealthSample route;
    route.uuid = QUuid::createUuid();
    route.type = f.store->types().workoutRouteType();
    route.startDate = at(1000);
    route.endDate = at(2000);
    route.parent = workout.uuid;
    std::vector<HealthLocation> points(2);
    points[0].timestamp = at(1000);
    // A negative vertical accuracy, checked below as a point without altitude.
    points[0].verticalAccuracy = -1;
    points[1].timestamp = at(1100);
    points[1].speed = 6.5;
    // The second 4 km sample starts at 2000, the workout's end, and counts; the 9 km one starts at
    // 2001 and is left out. Heart rates fall at 1000 and 1130.
    f.store->saveNow({workout, route,
                      f.quantity("HKQuantityTypeIdentifierDistanceCycling", 4, "km", 1000, 1500),
                      f.quantity("HKQuantityTypeIdentifierDistanceCycling", 4, "km", 2000, 2100),
                      f.quantity("HKQuantityTypeIdentifierDistanceCycling", 9, "km", 2001, 2100),
                      f.quantity("HKQuantityTypeIdentifierDistanceWalkingRunning", 1, "km", 1200, 1300),
                      f.quantity("HKQuantityTypeIdentifierHeartRate", 120, "count/min", 1000),
                      f.quantity("HKQuantityTypeIdentifierHeartRate", 150, "count/min", 1130)},
                     {{route.uuid, points}});
    HealthKitReader reader(f.store);
    const auto result = awaitTask(reader.readSamples(QSet<QString>{workoutStreamID}, at(0), at(5000)));
    QCOMPARE(result.workouts.size(), size_t(1));
    const auto &w = result.workouts[0];
    QCOMPARE(w.name, QStringLiteral("Feierabendrunde"));
    QCOMPARE(w.sportType, QStringLiteral("e_biking"));
    QCOMPARE(w.activityType, QStringLiteral("cycling"));
    // Inside the workout (end inclusive): 4 km + 4 km; the walking distance does not count.
    QCOMPARE(w.distanceMeters, 8000.0);
    // 8000 m over the 1000 s from start to end gives 8 m/s.
    QCOMPARE(w.averageSpeedMps, 8.0);
    // Taken from the elevation metadata quantity of 120 m.
    QCOMPARE(w.elevationGainMeters, 120.0);
    // (120 + 150) / 2 = 135 bpm on average, with a maximum of 150.
    QCOMPARE(w.averageHeartRateBpm, 135.0);
    QCOMPARE(w.maxHeartRateBpm, 150.0);
    QCOMPARE(w.deviceName, QStringLiteral("Flow"));
    QCOMPARE(w.variables.at(QStringLiteral("healthkit_activity_type")), QStringLiteral("13"));
    // A metadata number is written as text without a fraction, so 0.0 becomes "0".
    QCOMPARE(w.variables.at(QStringLiteral("healthkit_metadata_HKMetadataKeyIndoorWorkout")), QStringLiteral("0"));
    // A time value becomes an ISO 8601 text in UTC.
    QCOMPARE(w.variables.at(QStringLiteral("healthkit_metadata_started")), QStringLiteral("2024-05-01T06:30:00Z"));
    // Empty texts and quantities are left out of the variables; the elevation quantity feeds
    // elevationGainMeters instead.
    QVERIFY(!w.variables.contains(QStringLiteral("healthkit_metadata_empty")));
    QVERIFY(!w.variables.contains(QStringLiteral("healthkit_metadata_HKMetadataKeyElevationAscended")));
    QCOMPARE(w.track.size(), size_t(2));
    QVERIFY(!w.track[0].altitudeMeters);
    // Heart rates land on the nearest track point: 120 at 1000 on the first point, and 150 at
    // 1130, which is 30 s after the second point at 1100.
    QCOMPARE(w.track[0].heartRateBpm.value(), 120.0);
    QCOMPARE(w.track[1].speedMps.value(), 6.5);
    QCOMPARE(w.track[1].heartRateBpm.value(), 150.0);

    // A window that ends while the workout lasts still gives it all of its details.
    const auto cut = awaitTask(reader.readSamples(QSet<QString>{workoutStreamID}, at(0), at(1600)));
    QCOMPARE(cut.workouts.size(), size_t(1));
    // The second 4 km sample starts at 2000, past the window's end at 1600, and still counts, as
    // does the speed over the whole workout.
    QCOMPARE(cut.workouts[0].distanceMeters, 8000.0);
    QCOMPARE(cut.workouts[0].averageSpeedMps, 8.0);
}

void HealthKitReaderTest::mergedTrackUsesNearestWithinReach()
{
    const std::vector<TimedHeartRate> rates{{at(70), 100}, {at(130), 110}, {at(200), 120}};
    std::vector<HealthKitMeasurement> temperatures{measured(20, 300), measured(21, 300)};
    auto stroke = measured(18, 500, 560);
    stroke.metadata.emplace(QStringLiteral("swimming_stroke_style"), QStringLiteral("freestyle"));
    // Three GPS points, two water temperatures at 300 and a stroke measurement from 500 to 560
    // give six points, with the sensor-only entries placed by time among the GPS points.
    const auto track = mergedTrack({point(100), point(231), point(360)}, rates, {}, temperatures, {stroke});
    QCOMPARE(track.size(), size_t(6));
    // Equally near 70 and 130: the earlier entry wins.
    QCOMPARE(track[0].heartRateBpm.value(), 100.0);
    // 31 s from the nearest reading: none; 69 s from the temperature: none.
    QVERIFY(!track[1].heartRateBpm);
    QVERIFY(!track[1].temperatureC);
    // Sensor-only points keep their place and carry their own values.
    QCOMPARE(track[2].recordedAt, at(300));
    QCOMPARE(track[2].temperatureC.value(), 20.0);
    QVERIFY(!track[2].latitude);
    // The second sensor point at the same time takes the first of the equal readings.
    QCOMPARE(track[3].temperatureC.value(), 20.0);
    // 60 s away still counts for water temperature.
    QCOMPARE(track[4].temperatureC.value(), 20.0);
    // The stroke measurement becomes its own point, carrying the count 18 and the style from its
    // metadata as variables.
    QCOMPARE(track[5].variables.at(QStringLiteral("swimming_stroke_count")), QStringLiteral("18"));
    QCOMPARE(track[5].variables.at(QStringLiteral("swimming_stroke_style")), QStringLiteral("freestyle"));
    // No GPS points and no sensor measurements: the heart rates alone make no track.
    QVERIFY(mergedTrack({}, rates, {}, {}, {}).empty());
}

void HealthKitReaderTest::swimmingVariablesOnlyForSwimsOrSensorData()
{
    HealthSample run;
    run.workout = HealthWorkoutData{37, 600, {}, {}};
    run.metadata = std::make_shared<const HealthMetadata>(HealthMetadata{
        {QStringLiteral("HKMetadataKeyLapLength"), HealthQuantity{25, *HealthUnit::fromString(QStringLiteral("m"))}},
        {QStringLiteral("HKMetadataKeySwimmingLocationType"), 1.0}, {QStringLiteral("HKMetadataKeySWOLFScore"), 42.0}});
    StringMap variables;
    // Activity type 37 without sensor measurements adds nothing, although the metadata holds a lap
    // length, a location and a SWOLF score.
    addSwimmingVariables(run, {}, {}, {}, variables);
    QVERIFY(variables.empty());
    HealthSample swim = run;
    // Changing only the activity type to 46 lets the same metadata through.
    swim.workout->activityType = 46;
    // Depths of 1.5 for 10 s and 2.5 for 30 s, weighted by duration: (1.5·10 + 2.5·30) / 40 =
    // 2.25, with a maximum of 2.50. The map is reused and was still empty.
    addSwimmingVariables(swim, {}, {measured(1.5, 0, 10), measured(2.5, 10, 40)}, {}, variables);
    // Depths are written with two decimals, and the pool length and SWOLF score with one; location
    // 1 is expected as "pool", with the raw number kept beside it.
    const StringMap expected{{"swimming_average_depth_m", "2.25"}, {"swimming_max_depth_m", "2.50"},
                             {"swimming_pool_length_m", "25.0"}, {"swimming_swolf_score", "42.0"},
                             {"swimming_location", "pool"}, {"swimming_location_raw", "1"}};
    QCOMPARE(variables, expected);
    StringMap strokes;
    // Stroke counts 10 and 5 without a style on the type-37 sample still add their sum, 15, under
    // the unknown style.
    addSwimmingVariables(run, {measured(10, 0), measured(5, 1)}, {}, {}, strokes);
    QCOMPARE(strokes.at(QStringLiteral("swimming_strokes_unknown")), QStringLiteral("15"));
}

void HealthKitReaderTest::nutritionTotalsPerDayAndSource()
{
    HealthStoreFixture f;
    f.grantAll();
    const qint64 noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toSecsSinceEpoch();
    const qint64 dayStart = QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toSecsSinceEpoch();
    // Two energy entries from one source a minute apart, sodium from the same source, caffeine
    // from a second source, and protein marked as the app's own.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 500, "kcal", noon, noon, {}, QStringLiteral("My Diary")),
                      f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 250, "kcal", noon + 60, noon + 60, {}, QStringLiteral("My Diary")),
                      f.quantity("HKQuantityTypeIdentifierDietarySodium", 1, "g", noon, noon, {}, QStringLiteral("My Diary")),
                      f.quantity("HKQuantityTypeIdentifierDietaryCaffeine", 80, "mg", noon, noon, {}, QStringLiteral("Kaffee")),
                      f.quantity("HKQuantityTypeIdentifierDietaryProtein", 30, "g", noon, noon, {{syncKey, QStringLiteral("brevaro:n1")}})});
    HealthKitReader reader(f.store);
    // A window of one full local day, from its midnight to the next.
    auto totals = reader.readNutrition(at(dayStart), at(dayStart + 86400));
    // Sorted by id so that the checks can index the totals.
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    // Only two totals: the protein sample is the app's own and makes no total for its source.
    QCOMPARE(totals.size(), size_t(2));
    // The id joins the day's start in seconds with the source name in lower case, spaces turned
    // into hyphens, as in "my-diary".
    QCOMPARE(totals[0].id, QStringLiteral("apple-health-nutrition-%1-kaffee").arg(dayStart));
    // A source with only caffeine has zero calories, and its caffeine stays in milligrams.
    QCOMPARE(totals[0].caloriesKcal, 0.0);
    QCOMPARE(totals[0].micronutrients, (std::map<QString, double>{{QStringLiteral("caffeine_mg"), 80.0}}));
    QCOMPARE(totals[1].id, QStringLiteral("apple-health-nutrition-%1-my-diary").arg(dayStart));
    // 500 + 250 = 750 kcal; protein stays 0 because the marked sample is left out.
    QCOMPARE(totals[1].caloriesKcal, 750.0);
    QCOMPARE(totals[1].proteinG, 0.0);
    // 1 g of sodium is stored as 1000 mg.
    QCOMPARE(totals[1].micronutrients.at(QStringLiteral("sodium_mg")), 1000.0);
    // Each total is logged at local noon, 43200 s after the day's start.
    QCOMPARE(totals[1].loggedAt, at(dayStart + 43200));
    QCOMPARE(totals[1].meal, QStringLiteral("daily"));
    QCOMPARE(totals[1].foodName, QStringLiteral("My Diary · Apple Health Tagesbilanz"));
    QCOMPARE(totals[1].source, QStringLiteral("apple_health"));
}

void HealthKitReaderTest::nutritionWindowStartingMidDayReadsTheWholeDay()
{
    HealthStoreFixture f;
    f.grantAll();
    const qint64 dayStart = QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toSecsSinceEpoch();
    // 400 kcal at 08:00 and 600 kcal at 19:00 on the first day.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 400, "kcal", dayStart + 8 * 3600),
                      f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 600, "kcal", dayStart + 19 * 3600)});
    HealthKitReader reader(f.store);
    // A window from 14:00 to 14:00 the next day: the first day's total still holds breakfast.
    const auto totals = reader.readNutrition(at(dayStart + 14 * 3600), at(dayStart + 38 * 3600));
    // One total, since the window's second day has no entries; 400 + 600 = 1000 kcal shows that
    // the 08:00 entry, before the window's start, was read.
    QCOMPARE(totals.size(), size_t(1));
    QCOMPARE(totals[0].caloriesKcal, 1000.0);
}

void HealthKitReaderTest::nutritionDaysEndAtLocalMidnightInHalfHourZones()
{
    // Local midnight in India is 18:30 UTC: 23:50 and 00:10 fall into one hour of UTC but on two days.
    const QByteArray zone = qgetenv("TZ");
    // TZ is switched for this test only; the guard restores the previous value and calls tzset
    // again however the test ends.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });
    HealthStoreFixture f;
    f.grantAll();
    // Computed after the switch, so this is local midnight in the new zone.
    const qint64 midnight = QDateTime(QDate(2026, 3, 11), QTime(0, 0)).toSecsSinceEpoch();
    // Checks that the zone took effect: a half-hour offset puts midnight 1800 s past a whole UTC
    // hour.
    QCOMPARE(midnight % 3600, 1800);
    // 300 kcal ten minutes before midnight and 200 kcal ten minutes after it.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 300, "kcal", midnight - 600),
                      f.quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", 200, "kcal", midnight + 600)});
    HealthKitReader reader(f.store);
    auto totals = reader.readNutrition(at(midnight - 86400), at(midnight + 86400));
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.loggedAt < b.loggedAt; });
    QCOMPARE(totals.size(), size_t(2));
    // Each day's total is logged at its own local noon.
    QCOMPARE(totals[0].loggedAt, at(midnight - 86400 + 43200));
    QCOMPARE(totals[0].caloriesKcal, 300.0);
    QCOMPARE(totals[1].loggedAt, at(midnight + 43200));
    QCOMPARE(totals[1].caloriesKcal, 200.0);
}

BREVARO_TEST_GUILESS_MAIN(HealthKitReaderTest)

} // namespace brevaro::test

#include "tst_healthkitreader.moc"
