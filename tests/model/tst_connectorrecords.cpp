/*
 * Tests how connector statuses, consent statuses and consent decisions read from and write to
 * JSON, plus two values derived from them. decode_data feeds rows of reader, body, expected body
 * and error text to the shared row checker, and writeDecision checks the two decision bodies
 * directly. displayState and consentIsOpen build records in code, set only the fields under test
 * and compare the derived result for each row.
 */
#include "RecordTables.h"

#include "model/ConnectorRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// An object_count of nine billion exceeds both the signed and the unsigned 32-bit range, so the
// field must read it as a wider integer.
const QByteArray connector =
    R"({"action_url":"example.org/connect","name":"apple_health","state":"needs_resync",
        "detail":"vollständiger Neuimport angefordert","resync_id":"rs-1","last_sync_at":"2024-05-01T06:30:00Z",
        "object_count":9000000000,"measurement_count":120,"workout_count":3,"nutrition_count":0,
        "sync_check":"running","sync_check_detail":"läuft","history_complete":false,"checked_object_count":118})";
// Only name, state and detail, the keys that the next rows show a connector cannot do without.
const QByteArray bareConnector = R"({"name":"garmin","state":"ready","detail":"Bereit"})";
const QByteArray consent =
    R"({"kind":"push_notifications","title":"Mitteilungen","detail":"d","decision":"accepted",
        "decided_at":"2024-05-01T06:30:00Z","required":false})";

} // namespace

class TestConnectorRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void writeDecision();
    void displayState_data();
    void displayState();
    void consentIsOpen_data();
    void consentIsOpen();
};

void TestConnectorRecords::decode_data()
{
    addReadColumns();
    const RecordReader connectors = readerOf<std::vector<ConnectorStatus>>();

    // Full and bare connectors are read in one list.
    QTest::newRow("connector list") << connectors << "[" + connector + "," + bareConnector + "]" << QByteArray() << "";
    // The first element is valid and the second lacks detail, so the whole list fails and the path
    // points at Index 1.
    QTest::newRow("connector without detail fails the list")
        << connectors << "[" + connector + R"(,{"name":"garmin","state":"ready"}])" << QByteArray()
        << "Feld Index 1.detail fehlt";
    // Every optional key set to null reads as absent, so the value re-encodes exactly as the bare
    // connector.
    QTest::newRow("optional keys null")
        << connectors
        << R"([{"name":"garmin","state":"ready","detail":"Bereit","resync_id":null,"last_sync_at":null,
              "object_count":null,"sync_check":null,"history_complete":null}])"_ba
        << "[" + bareConnector + "]" << "";
    QTest::newRow("consent") << readerOf<ConsentStatus>() << consent << QByteArray() << "";
    // Without decision or decided_at the consent still reads; required, by contrast, must be
    // present.
    QTest::newRow("open consent")
        << readerOf<ConsentStatus>() << R"({"kind":"k","title":"t","detail":"d","required":true})"_ba << QByteArray() << "";
    QTest::newRow("consent without required")
        << readerOf<ConsentStatus>() << R"({"kind":"k","title":"t","detail":"d"})"_ba << QByteArray()
        << "Feld required fehlt";
}

void TestConnectorRecords::writeDecision()
{
    // Each factory writes a body that holds the decision key alone.
    checkWrite(writerOf(ConsentDecision::accepted()), R"({"decision":"accepted"})"_ba);
    checkWrite(writerOf(ConsentDecision::declined()), R"({"decision":"declined"})"_ba);
}

void TestConnectorRecords::displayState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<std::optional<QString>>("syncCheck");
    QTest::addColumn<QString>("shown");

    // A resync whose sync check is running is shown as initial_sync. No check, or a check that
    // reports ok, leaves needs_resync, and a running check does not change connected.
    QTest::newRow("resync while the check runs") << "needs_resync" << std::optional<QString>{"running"}
                                                 << "initial_sync";
    QTest::newRow("resync without check") << "needs_resync" << std::optional<QString>{}
                                          << "needs_resync";
    QTest::newRow("resync with check ok") << "needs_resync" << std::optional<QString>{"ok"}
                                          << "needs_resync";
    QTest::newRow("connected while the check runs") << "connected" << std::optional<QString>{"running"}
                                                    << "connected";
}

void TestConnectorRecords::displayState()
{
    QFETCH(QString, state);
    QFETCH(std::optional<QString>, syncCheck);
    QFETCH(QString, shown);

    ConnectorStatus connector;
    connector.name = "garmin";
    connector.state = state;
    connector.syncCheck = syncCheck;
    QCOMPARE(connector.displayState(), shown);
}

void TestConnectorRecords::consentIsOpen_data()
{
    QTest::addColumn<std::optional<QString>>("decision");
    QTest::addColumn<bool>("open");

    QTest::newRow("undecided") << std::optional<QString>{} << true;
    // An empty decision counts as open just like a missing one, while accepted and declined close
    // the consent.
    QTest::newRow("empty decision") << std::optional<QString>{""} << true;
    QTest::newRow("accepted") << std::optional<QString>{"accepted"} << false;
    QTest::newRow("declined") << std::optional<QString>{"declined"} << false;
}

void TestConnectorRecords::consentIsOpen()
{
    QFETCH(std::optional<QString>, decision);
    QFETCH(bool, open);

    // Only kind and decision are set, so isOpen is shown to depend on the decision.
    ConsentStatus consent;
    consent.kind = "push_notifications";
    consent.decision = decision;
    QCOMPARE(consent.isOpen(), open);
}

BREVARO_TEST_APPLESS_MAIN(TestConnectorRecords)

} // namespace brevaro::test

#include "tst_connectorrecords.moc"
