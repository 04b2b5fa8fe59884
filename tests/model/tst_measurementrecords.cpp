/*
 * Checks the measurement model types in two ways. DailyTotalPoint::measurement turns a daily total
 * into a Measurement placed at local noon in a given time zone, or into none when the date text is
 * unusable. The decode rows cover Measurement, MeasurementSeries, DailyTotals, HealthSummary,
 * MetricDefinition and DataRoute through the shared row helpers addReadColumns, readerOf and
 * checkReadRow. Each decode row names a reader, the JSON to read, an optional second JSON that the
 * row expects to decode to the same value, and the expected error text, which is empty when
 * reading must succeed. A last slot shows that map keys survive decoding unchanged at any depth.
 */
#include "RecordTables.h"

#include "model/Iso8601.h"
#include "model/MeasurementRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTimeZone>
#include <QtTest>

namespace brevaro::test {

class MeasurementRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void dailyTotalAsMeasurement_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expectedStart"); // empty: no measurement
        QTest::addColumn<QString>("expectedSource");

        // In March the zone is on UTC+1, so local noon is 11:00 UTC.
        QTest::newRow("noon local, 11:00 UTC in winter")
            << "2024-03-05" << "steps" << QByteArray("Europe/Berlin") << "2024-03-05T11:00:00Z" << "Tagessumme";
        // In July this zone is on UTC-4, so local noon is 16:00 UTC.
        QTest::newRow("summer time in another zone")
            << "2024-07-01" << "steps" << QByteArray("America/New_York") << "2024-07-01T16:00:00Z" << "Tagessumme";
        // Month and day without leading zeros are accepted.
        QTest::newRow("single digits") << "2024-3-5" << "steps" << QByteArray("Europe/Berlin")
                                       << "2024-03-05T11:00:00Z" << "Tagessumme";
        // Splitting on '-' gives an empty field between the two dashes; it is dropped, which
        // leaves three numbers.
        QTest::newRow("empty field dropped") << "2024--03-05" << "steps" << QByteArray("Europe/Berlin")
                                             << "2024-03-05T11:00:00Z" << "Tagessumme";
        // "x" is dropped as a non-number before the three fields are counted, so the date still
        // reads as 2024-03-05.
        QTest::newRow("non-number dropped before counting")
            << "2024-03-x-05" << "steps" << QByteArray("Europe/Berlin") << "2024-03-05T11:00:00Z" << "Tagessumme";
        // Only the exact metric "nutrition_energy" gets the source "Ernährung"; the next row shows
        // that another letter case falls back to "Tagessumme".
        QTest::newRow("nutrition energy") << "2024-03-05" << "nutrition_energy" << QByteArray("UTC")
                                          << "2024-03-05T12:00:00Z" << "Ernährung";
        QTest::newRow("nutrition energy, other case") << "2024-03-05" << "Nutrition_Energy" << QByteArray("UTC")
                                                      << "2024-03-05T12:00:00Z" << "Tagessumme";
        // Exactly three numbers are needed: two or four give no measurement.
        QTest::newRow("two numbers") << "2024-03" << "steps" << QByteArray("UTC") << "" << "";
        QTest::newRow("four numbers") << "2024-03-05-07" << "steps" << QByteArray("UTC") << "" << "";
        // A field with a space makes the date fail, unlike the "x" field above, which is dropped.
        QTest::newRow("padded with spaces") << "2024- 03-05" << "steps" << QByteArray("UTC") << "" << "";
        // 30 February does not exist and is not rolled over into March.
        QTest::newRow("no such day") << "2024-02-30" << "steps" << QByteArray("UTC") << "" << "";
        QTest::newRow("month beyond range") << "2024-13-01" << "steps" << QByteArray("UTC") << "" << "";
        QTest::newRow("empty") << "" << "steps" << QByteArray("UTC") << "" << "";
    }

    void dailyTotalAsMeasurement()
    {
        QFETCH(QString, date);
        QFETCH(QString, metric);
        QFETCH(QByteArray, zone);
        QFETCH(QString, expectedStart);
        QFETCH(QString, expectedSource);

        // The fields are date text, metric, value, unit and the sample count 37, which reappears
        // in the metadata.
        const DailyTotalPoint total{date, metric, 8421.5, QStringLiteral("count"), 37};
        const std::optional<Measurement> measurement = total.measurement(QTimeZone(zone));
        if (expectedStart.isEmpty()) {
            QVERIFY(!measurement);
            return;
        }
        QVERIFY(measurement);
        QCOMPARE(formatIso8601(measurement->startAt), expectedStart);

        // Start and end are the same instant, local noon. The id and source id use the date text
        // exactly as given, so "2024-3-5" gives "daily-steps-2024-3-5".
        Measurement expected;
        expected.id = expected.sourceId = "daily-" + metric + "-" + date; // the date text as received
        expected.metric = metric;
        expected.value = 8421.5;
        expected.unit = QStringLiteral("count");
        expected.startAt = expected.endAt = *parseIso8601(expectedStart);
        expected.source = expectedSource;
        // The sample count is stored as the JSON number 37.0 next to the unconverted date text.
        expected.metadata = JSONObject{{"daily_sample_count", JSONValue(37.0)}, {"calendar_date", JSONValue(date)}};
        QVERIFY(*measurement == expected);
    }

    void decode_data()
    {
        // Adds the four columns: reader, input JSON, JSON expected to decode to the same value
        // (empty for none), and error text.
        addReadColumns();
        const QByteArray measurement = R"({"id":"m1","user_id":"u1","metric":"sleep_duration","value":7.5,
            "text_value":"deep","unit":"h","start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T07:00:00Z",
            "source":"withings","source_id":"w-1","metadata":{"series_min":1,"nested":{"innerKey":[true,null,"x"]}}})";
        // Holds only the required fields and serves as the expected equivalent of the rows below.
        const QByteArray bare = R"({"id":"m1","metric":"steps","value":3,"unit":"count",
            "start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:30:00Z","source":"s","source_id":"s1"})";

        QTest::newRow("measurement, every field") << readerOf<Measurement>() << measurement << QByteArray() << "";
        // Explicit nulls for user_id, text_value and metadata are expected to read the same as
        // leaving those keys out.
        QTest::newRow("measurement, optionals null")
            << readerOf<Measurement>()
            << R"({"id":"m1","user_id":null,"metric":"steps","value":3,"text_value":null,"unit":"count",
                 "start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:30:00Z","source":"s","source_id":"s1",
                 "metadata":null})"_ba
            << bare << "";
        // 08:30:00.750+02:00 is 06:30:00.750Z, the same second as the start in bare; the row
        // expects this to match bare.
        QTest::newRow("measurement, fractional seconds and an offset")
            << readerOf<Measurement>()
            << R"({"id":"m1","metric":"steps","value":3,"unit":"count","start_at":"2024-05-01T08:30:00.750+02:00",
                 "end_at":"2024-05-01T06:30:00.123Z","source":"s","source_id":"s1"})"_ba
            << bare << "";
        // The error names the field by its declared name sourceId, not by the JSON key source_id.
        QTest::newRow("measurement without source_id")
            << readerOf<Measurement>()
            << R"({"id":"m1","metric":"steps","value":3,"unit":"count","start_at":"2024-05-01T06:30:00Z",
                 "end_at":"2024-05-01T06:30:00Z","source":"s"})"_ba
            << QByteArray() << "Feld sourceId fehlt";
        // A date without time and zone is rejected, and the parser's message follows the field
        // name in the error.
        QTest::newRow("measurement with a date only")
            << readerOf<Measurement>()
            << R"({"id":"m1","metric":"steps","value":3,"unit":"count","start_at":"2024-05-01",
                 "end_at":"2024-05-01T06:30:00Z","source":"s","source_id":"s1"})"_ba
            << QByteArray() << "Ungültige Daten bei startAt: Ungültiges ISO-8601-Datum: 2024-05-01";

        // 5000000000 exceeds the 32-bit unsigned maximum of 4294967295, and the row still expects
        // success.
        const QByteArray series = R"({"points":[)" + bare + R"(],"recent":[],"total_count":5000000000,"aggregated":true})";
        QTest::newRow("series") << readerOf<MeasurementSeries>() << series << QByteArray() << "";
        // A null list is an error here, reported in its own message form rather than as a missing
        // field.
        QTest::newRow("series, recent null")
            << readerOf<MeasurementSeries>() << R"({"points":[],"recent":null,"total_count":0,"aggregated":false})"_ba
            << QByteArray() << "Wert recent fehlt";
        // A count with a fraction is rejected.
        QTest::newRow("series, count with a fraction")
            << readerOf<MeasurementSeries>() << R"({"points":[],"recent":[],"total_count":2.5,"aggregated":false})"_ba
            << QByteArray() << "*";
        // The second point is bare with its metric removed. The error path gives the list, then
        // "Index 1" for that element, then the field.
        QTest::newRow("series, a point without its metric")
            << readerOf<MeasurementSeries>()
            << R"({"points":[)" + bare + "," + QByteArray(bare).replace(R"("metric":"steps",)", "")
                   + R"(],"recent":[],"total_count":2,"aggregated":false})"
            << QByteArray() << "Feld points.Index 1.metric fehlt";

        QTest::newRow("daily totals")
            << readerOf<DailyTotals>()
            << R"({"timezone":"Europe/Berlin","points":[{"date":"2024-03-05","metric":"steps","value":8000,
                 "unit":"count","sample_count":12}]})"_ba
            << QByteArray() << "";

        const QByteArray summary = R"({"measurement_count":12,"pending_exports":0,"pending_personal_garmin":1,
            "database":"postgres","last_ingest_at":"2024-05-01T06:30:00Z","latest":{"sleep_duration":)" + bare + "}}";
        QTest::newRow("summary") << readerOf<HealthSummary>() << summary << QByteArray() << "";
        // last_ingest_at may be left out.
        QTest::newRow("summary without last_ingest_at")
            << readerOf<HealthSummary>() << QByteArray(summary).replace(R"("last_ingest_at":"2024-05-01T06:30:00Z",)", "")
            << QByteArray() << "";
        // latest is required; without it decoding fails.
        QTest::newRow("summary without latest")
            << readerOf<HealthSummary>()
            << R"({"measurement_count":12,"pending_exports":0,"pending_personal_garmin":1,"database":"postgres"})"_ba
            << QByteArray() << "Feld latest fehlt";

        // A null note field is expected to read the same as leaving the key out.
        QTest::newRow("metric definition, notes absent")
            << readerOf<MetricDefinition>()
            << R"({"key":"steps","label":"Schritte","unit":"count","category":"activity",
                 "healthkit_identifier":"HKQuantityTypeIdentifierStepCount","apple_supported":true,
                 "withings_writable":false,"garmin_personal_writable":false,"apple_note":null})"_ba
            << R"({"key":"steps","label":"Schritte","unit":"count","category":"activity",
                 "healthkit_identifier":"HKQuantityTypeIdentifierStepCount","apple_supported":true,
                 "withings_writable":false,"garmin_personal_writable":false})"_ba
            << "";
        QTest::newRow("route") << readerOf<DataRoute>()
                               << R"({"metric":"weight","apple_enabled":true,"withings_enabled":false,
                                    "garmin_personal_enabled":true})"_ba
                               << QByteArray() << "";
    }

    void decode() { checkReadRow(); }

    // Keys of maps are neither converted on reading nor on writing, at any depth.
    void mapKeysStayAsTheyStand()
    {
        const auto summary = json::decode<HealthSummary>(R"({"measurement_count":1,"pending_exports":0,
            "pending_personal_garmin":0,"database":"d","latest":{"sleep_duration":{"id":"m1","metric":"sleep_duration",
            "value":7,"unit":"h","start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:30:00Z","source":"s",
            "source_id":"s1","metadata":{"series_min":1,"outer_key":{"inner_key":2}}}}})");
        QVERIFY(summary.latest.contains(QStringLiteral("sleep_duration")));
        // metadata is optional and is present in this input, so dereferencing it is valid here.
        const JSONObject &metadata = *summary.latest.at(QStringLiteral("sleep_duration")).metadata;
        QVERIFY(metadata.contains(QStringLiteral("series_min")));
        // The nested object is reached with JSONValue's string index; the inner count 2 is read as
        // 2.0.
        QCOMPARE(metadata.at(QStringLiteral("outer_key"))[QStringLiteral("inner_key")], JSONValue(2.0));
    }
};

BREVARO_TEST_GUILESS_MAIN(MeasurementRecordsTest)

} // namespace brevaro::test

#include "tst_measurementrecords.moc"
