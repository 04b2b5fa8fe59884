/*
 * Tests the HealthKit upload bodies: measurements, workouts with track points and daily nutrition,
 * written to JSON and read back. Builder functions make the fixtures, and write_data feeds rows of
 * writer and expected body to the shared checker. Further slots check that repeated metadata maps
 * read back as shared trees, and that a non-finite number anywhere makes writing throw instead of
 * yielding a body.
 */
#include "RecordTables.h"

#include "model/HealthKitUploadRecords.h"
#include "model/Iso8601.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QtTest>

#include <limits>

namespace brevaro::test {

namespace {

// A start of .250Z is written as 06:30:00Z. An end of 08:31:00.999+02:00 is 06:31:00.999 in UTC
// and is written as 06:31:00Z, so fractions are cut off, not rounded. The empty third member is
// the text value, written as an empty string.
HealthKitMeasurement quantity()
{
    return {"heart_rate", 61, {}, "count/min", at("2024-05-01T06:30:00.250Z"), at("2024-05-01T08:31:00.999+02:00"),
            "8E2F-UUID", {{"HKDeviceName", "Apple Watch"}, {"source_bundle", "com.apple.health"}}};
}

// Only identity, names, times, elapsed seconds, indoor and variables are set. Every unset numeric
// field is written as 0 and device_name as an empty string, as workoutHead shows.
HealthKitWorkout workout(std::vector<HealthKitWorkoutTrackPoint> track)
{
    HealthKitWorkout workout;
    workout.sourceID = "W-UUID";
    workout.name = "Schwimmen";
    workout.activityType = "swimming";
    workout.sportType = "pool";
    workout.startAt = at("2024-05-01T06:00:00Z");
    workout.endAt = at("2024-05-01T06:45:00Z");
    workout.elapsedSeconds = 2700;
    workout.indoor = true;
    workout.variables = {{"swimming_pool_length_m", "25"}, {"HKWeatherTemperature", "20 degC"}};
    workout.track = std::move(track);
    return workout;
}

// The argument order follows the body: measurements, workouts, nutrition, then the full-resync
// flag.
HealthKitImport importOf(std::vector<HealthKitMeasurement> measurements, std::vector<HealthKitWorkout> workouts,
                         std::vector<HealthKitNutrition> nutrition, bool complete)
{
    return {std::move(measurements), std::move(workouts), std::move(nutrition), complete};
}

// Ends in a comma so each row can append its own track array and closing brace.
const QByteArray workoutHead = R"({"source_id":"W-UUID","name":"Schwimmen","activity_type":"swimming",
    "sport_type":"pool","start_at":"2024-05-01T06:00:00Z","end_at":"2024-05-01T06:45:00Z","elapsed_seconds":2700,
    "active_energy_kcal":0,"distance_meters":0,"elevation_gain_meters":0,"average_heart_rate_bpm":0,
    "max_heart_rate_bpm":0,"average_speed_mps":0,"max_speed_mps":0,"average_cadence_rpm":0,"average_power_watts":0,
    "max_power_watts":0,"indoor":true,"device_name":"",
    "variables":{"swimming_pool_length_m":"25","HKWeatherTemperature":"20 degC"},)";

} // namespace

class HealthKitUploadRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void write_data()
    {
        addWriteColumns();
        // An empty import still writes all four keys, with the lists empty and the flag false.
        QTest::newRow("nothing to send") << writerOf(HealthKitImport{})
                                         << R"({"measurements":[],"workouts":[],"nutrition":[],
                                              "full_resync_complete":false})"_ba;
        // Whole seconds in UTC; an empty text value is still sent; metadata keys as stored.
        QTest::newRow("quantity sample")
            << writerOf(importOf({quantity()}, {}, {}, true))
            << R"({"measurements":[{"metric":"heart_rate","value":61,"text_value":"","unit":"count/min",
                 "start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"Apple Watch","source_bundle":"com.apple.health"}}],"workouts":[],
                 "nutrition":[],"full_resync_complete":true})"_ba;

        // A point with only a time writes recorded_at and an empty variables object, and the
        // optional members left empty are omitted. The standing point's speed of 0.0 is set, so it
        // is written.
        HealthKitWorkoutTrackPoint timeOnly{at("2024-05-01T06:00:00Z")};
        HealthKitWorkoutTrackPoint standing{at("2024-05-01T06:00:01Z"), 52.5, 13.4, {}, 0.0, 88, {}, {{"depth_m", "1.5"}}};
        QTest::newRow("workout with track")
            << writerOf(workout({timeOnly, standing}))
            << workoutHead + R"("track":[{"recorded_at":"2024-05-01T06:00:00Z","variables":{}},
                 {"recorded_at":"2024-05-01T06:00:01Z","latitude":52.5,"longitude":13.4,"speed_mps":0,
                 "heart_rate_bpm":88,"variables":{"depth_m":"1.5"}}]})";

        // A quantity_g of 0 is still written, and micronutrient values keep their fractions.
        HealthKitNutrition day{"apple:2024-05-01", at("2024-05-01T12:00:00Z"), "daily", "Tagessumme", 0, 2100.5, 90,
                               250, 70, 30, {{"sodium_mg", 1500}, {"vitaminB12_ug", 2.4}}, "apple_health"};
        QTest::newRow("nutrition")
            << writerOf(day)
            << R"({"id":"apple:2024-05-01","logged_at":"2024-05-01T12:00:00Z","meal":"daily","food_name":"Tagessumme",
                 "quantity_g":0,"calories_kcal":2100.5,"protein_g":90,"carbs_g":250,"fat_g":70,"fiber_g":30,
                 "micronutrients":{"sodium_mg":1500,"vitaminB12_ug":2.4},"source":"apple_health"})"_ba;

        // Records that share one metadata map write the same entries; a record whose copy changed
        // writes its own, also when the map written just before is the one that changed.
        QTest::newRow("shared metadata") << RecordWriter{[] {
            // second is a copy of first, so they share one map. The insert_or_assign on third must
            // leave the other two on Apple Watch.
            HealthKitMeasurement first = quantity();
            HealthKitMeasurement second = first;
            HealthKitMeasurement third = first;
            third.metadata.insert_or_assign("HKDeviceName", "iPhone");
            const QByteArray together = json::encode(std::vector{first, second, third});
            // This change to third comes after third's map was the last one written, and it must
            // still show up in the next body.
            third.metadata.insert_or_assign("source_bundle", "com.example");
            const QByteArray changed = json::encode(third);
            return "[" + together + "," + changed + "]";
        }} << R"([[{"metric":"heart_rate","value":61,"text_value":"","unit":"count/min","start_at":"2024-05-01T06:30:00Z",
                 "end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"Apple Watch","source_bundle":"com.apple.health"}},
                {"metric":"heart_rate","value":61,"text_value":"","unit":"count/min","start_at":"2024-05-01T06:30:00Z",
                 "end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"Apple Watch","source_bundle":"com.apple.health"}},
                {"metric":"heart_rate","value":61,"text_value":"","unit":"count/min","start_at":"2024-05-01T06:30:00Z",
                 "end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"iPhone","source_bundle":"com.apple.health"}}],
                {"metric":"heart_rate","value":61,"text_value":"","unit":"count/min","start_at":"2024-05-01T06:30:00Z",
                 "end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"iPhone","source_bundle":"com.example"}}])"_ba;

        // What is written reads back whole, source ids included (the server reads these bodies).
        const HealthKitImport sent = importOf({quantity()}, {workout({standing})}, {}, false);
        // Encoding, decoding and encoding again must give the sent body back, source ids included.
        QTest::newRow("read back")
            << RecordWriter{[sent] { return json::encode(json::decode<HealthKitImport>(json::encode(sent))); }}
            << R"({"measurements":[{"metric":"heart_rate","value":61,"text_value":"","unit":"count/min",
                 "start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:31:00Z","source_id":"8E2F-UUID",
                 "metadata":{"HKDeviceName":"Apple Watch","source_bundle":"com.apple.health"}}],"workouts":[)"
                   + workoutHead + R"("track":[{"recorded_at":"2024-05-01T06:00:01Z","latitude":52.5,"longitude":13.4,
                 "speed_mps":0,"heart_rate_bpm":88,"variables":{"depth_m":"1.5"}}]}],"nutrition":[],
                 "full_resync_complete":false})";
    }

    void write() { checkWriteRow(); }

    // The server reads thousands of samples a request: those of one device keep one metadata tree.
    void repeatedMetadataReadAsOneTree()
    {
        // Two Apple Watch samples are followed by two samples that both carry the iPhone map.
        HealthKitMeasurement phone = quantity();
        phone.metadata = {{"HKDeviceName", "iPhone"}};
        const auto upload = json::decode<HealthKitImport>(json::encode(importOf({quantity(), quantity(), phone, phone}, {}, {}, false)));
        const std::vector<HealthKitMeasurement> &read = upload.measurements;
        QCOMPARE(read.size(), std::size_t(4));
        // After reading, identical maps next to each other share storage, and a change of map
        // starts a new tree. The shared maps still compare equal to the originals.
        QVERIFY(read[0].metadata.sharesWith(read[1].metadata));
        QVERIFY(!read[1].metadata.sharesWith(read[2].metadata));
        QVERIFY(read[2].metadata.sharesWith(read[3].metadata));
        QCOMPARE(read[0].metadata, quantity().metadata);
        QCOMPARE(read[3].metadata, phone.metadata);
    }

    // A number that JSON cannot hold fails the whole body; nothing half-written escapes.
    void nonFiniteNumbersFail_data()
    {
        QTest::addColumn<RecordWriter>("writer");
        // Each row hides one non-finite value in a different part of the import: a NaN after a
        // valid measurement, an infinite track speed, and a negative infinite micronutrient.
        HealthKitMeasurement nan = quantity();
        nan.value = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("measurement value") << writerOf(importOf({quantity(), nan}, {}, {}, false));
        HealthKitWorkoutTrackPoint point{at("2024-05-01T06:00:00Z")};
        point.speedMps = std::numeric_limits<double>::infinity();
        QTest::newRow("track point speed") << writerOf(importOf({}, {workout({point})}, {}, false));
        HealthKitNutrition day;
        day.micronutrients = {{"iron_mg", -std::numeric_limits<double>::infinity()}};
        QTest::newRow("micronutrient") << writerOf(importOf({}, {}, {day}, false));
    }

    void nonFiniteNumbersFail()
    {
        QFETCH(RecordWriter, writer);
        // write must throw EncodingError rather than return any body.
        QVERIFY_THROWS_EXCEPTION(json::EncodingError, writer.write());
    }
};

BREVARO_TEST_GUILESS_MAIN(HealthKitUploadRecordsTest)

} // namespace brevaro::test

#include "tst_healthkituploadrecords.moc"
