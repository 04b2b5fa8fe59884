/*
 * Tests the bridge records: decode rows read export samples, deletions, the bridge token and the
 * device list, and two write rows encode acknowledgements. A full sample and a minimal one serve
 * as bases, and rows derive their variants by text replacement on copies of these. Null optionals
 * are expected to vanish on writing, while missing required keys or null required values must fail
 * with the German detail.
 */
#include "RecordTables.h"

#include "model/BridgeRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QtTest>

namespace brevaro::test {

class BridgeRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        addReadColumns();
        // The metadata holds free JSON with mixed types, nesting, a null and an empty object; the
        // empty expected column requires it to come back unchanged.
        const QByteArray sample = R"({"queue_id":"q1","measurement_id":"m1","metric":"weight","value":72.5,
            "text_value":"x","unit":"kg","start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:30:00Z",
            "source":"withings","healthkit_identifier":"HKQuantityTypeIdentifierBodyMass","healthkit_unit":"kg",
            "healthkit_kind":"quantity","metadata":{"daily_sample_count":3,"HKWasUserEntered":true,
            "nested":{"inner_key":[1,"1",null,{}]}}})";
        // Lacks text_value, healthkit_unit and metadata; healthkit_kind is still present and
        // required, as a later row shows.
        const QByteArray minimal = R"({"queue_id":"q1","measurement_id":"m1","metric":"weight","value":72.5,
            "unit":"kg","start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T06:30:00Z","source":"withings",
            "healthkit_identifier":"HKQuantityTypeIdentifierBodyMass","healthkit_kind":"quantity"})";

        QTest::newRow("export sample") << listReaderOf<ExportSample>() << "[" + sample + "]" << QByteArray() << "";
        QTest::newRow("export sample, optionals null or missing")
            << listReaderOf<ExportSample>()
            << "[" + QByteArray(minimal).replace(R"("unit":"kg",)", R"("unit":"kg","healthkit_unit":null,"metadata":null,)") + "]"
            << "[" + minimal + "]" << "";
        // A null answer reads as the empty list and is written back as an empty JSON array.
        QTest::newRow("export queue null") << listReaderOf<ExportSample>() << "null"_ba << "[]"_ba << "";
        QTest::newRow("export sample without healthkit_kind")
            << listReaderOf<ExportSample>()
            << "[" + QByteArray(minimal).replace(R"(,"healthkit_kind":"quantity")", "") + "]" << QByteArray()
            << "Feld Index 0.healthkitKind fehlt";
        // An object where the list belongs must fail rather than turn into an empty list as null
        // does.
        QTest::newRow("export queue not a list") << listReaderOf<ExportSample>() << "{}"_ba << QByteArray() << "*";

        QTest::newRow("deletions") << listReaderOf<HealthKitDeletion>() << R"([{"id":"d1","source":"garmin"}])"_ba
                                   << QByteArray() << "";
        QTest::newRow("bridge token") << readerOf<IOSBridgeTokenResponse>() << R"({"ios_bridge_token":"tok"})"_ba
                                      << QByteArray() << "";

        const QByteArray device = R"({"device_id":"dev-1","name":"iPhone","is_master":true,
            "last_seen_at":"2024-05-01T06:30:00Z"})";
        QTest::newRow("devices") << readerOf<HealthKitDevices>()
                                 << R"({"devices":[)" + device + R"(],"current_device_id":"dev-1"})"
                                 << QByteArray() << "";
        // current_device_id may be left out; devices may be neither missing nor null, as the next
        // two rows show.
        QTest::newRow("devices without current device")
            << readerOf<HealthKitDevices>() << R"({"devices":[)" + device + "]}" << QByteArray() << "";
        QTest::newRow("devices key missing")
            << readerOf<HealthKitDevices>() << R"({"current_device_id":"dev-1"})"_ba << QByteArray()
            << "Feld devices fehlt";
        QTest::newRow("devices null")
            << readerOf<HealthKitDevices>() << R"({"devices":null})"_ba << QByteArray() << "Wert devices fehlt";
    }

    void decode() { checkReadRow(); }

    void write_data()
    {
        addWriteColumns();
        // The error key is always sent, also empty.
        QTest::newRow("acknowledged") << writerOf(AckRequest{{"q1", "q2"}, true, {}})
                                      << R"({"ids":["q1","q2"],"success":true,"error":""})"_ba;
        // The non-ASCII error text passes through because both sides are parsed before they are
        // compared.
        QTest::newRow("failed") << writerOf(AckRequest{{"q1"}, false, "Gerät gesperrt"})
                                << R"({"ids":["q1"],"success":false,"error":"Gerät gesperrt"})"_ba;
    }

    void write() { checkWriteRow(); }
};

BREVARO_TEST_GUILESS_MAIN(BridgeRecordsTest)

} // namespace brevaro::test

#include "tst_bridgerecords.moc"
