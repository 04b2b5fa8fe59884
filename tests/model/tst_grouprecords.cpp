/*
 * Tests reading the group envelope and group detail bodies, and the custom-kind check. The
 * envelope tolerates missing or null keys and writes defaults back, but it rejects wrong types and
 * any group without member_count. The detail needs both group and members.
 */
#include "RecordTables.h"

#include "model/GroupRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// A full group with join code and link. bareGroup below has neither, showing that both are
// optional.
const QByteArray group =
    R"({"id":"g1","name":"Lauftreff","kind":"custom","role":"owner","member_count":2,
        "created_at":"2024-05-01T06:30:00Z","join_code":"ABC123","join_url":"https://example.org/j/ABC123"})";
const QByteArray bareGroup =
    R"({"id":"g2","name":"Region Nord","kind":"regional","role":"member","member_count":40,
        "created_at":"2024-05-01T06:30:00Z"})";
const QByteArray member =
    R"({"id":"m1","display_name":"Anna","role":"owner","is_current_user":true,"shows_leaderboard_name":false})";
// Expected body for an empty or all-null envelope: no groups, with enabled and allow_creation
// false.
const QByteArray noGroups = R"({"groups":[],"enabled":false,"allow_creation":false})";

} // namespace

class TestGroupRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void groupKind_data();
    void groupKind();
};

void TestGroupRecords::decode_data()
{
    addReadColumns();
    const RecordReader envelope = readerOf<GroupsEnvelope>();
    const RecordReader detail = readerOf<HealthGroupDetail>();

    // Every envelope key is optional.
    QTest::newRow("empty envelope") << envelope << "{}"_ba << noGroups << "";
    QTest::newRow("envelope of nulls") << envelope << R"({"groups":null,"enabled":null,"allow_creation":null})"_ba
                                       << noGroups << "";
    QTest::newRow("envelope with groups")
        << envelope << R"({"groups":[)" + group + "," + bareGroup + R"(],"enabled":true,"allow_creation":true})"
        << QByteArray() << "";
    // A quoted "true" is not taken as a boolean.
    QTest::newRow("enabled as text") << envelope << R"({"enabled":"true"})"_ba << QByteArray()
                                     << "Falscher Datentyp bei enabled";
    QTest::newRow("groups as object") << envelope << R"({"groups":{}})"_ba << QByteArray()
                                      << "Falscher Datentyp bei groups";
    QTest::newRow("group without member_count fails the envelope")
        << envelope << R"({"groups":[)" + bareGroup + "," + QByteArray(group).replace(R"("member_count":2,)", "") + "]}"
        << QByteArray() << "Feld groups.Index 1.memberCount fehlt";

    QTest::newRow("detail") << detail << R"({"group":)" + group + R"(,"members":[)" + member + "]}" << QByteArray() << "";
    QTest::newRow("detail without members") << detail << R"({"group":)" + bareGroup + R"(,"members":[]})"
                                            << QByteArray() << "";
    // members is required in the detail, even though an empty list is accepted.
    QTest::newRow("detail, members missing") << detail << R"({"group":)" + group + "}" << QByteArray()
                                             << "Feld members fehlt";
    QTest::newRow("detail, group without member_count")
        << detail << R"({"group":)" + QByteArray(bareGroup).replace(R"("member_count":40,)", "") + R"(,"members":[]})"
        << QByteArray() << "Feld group.memberCount fehlt";
}

void TestGroupRecords::groupKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("custom");

    QTest::newRow("custom") << "custom" << true;
    // isCustom compares case-sensitively and is false for kinds formed by the server, such as
    // age_group.
    QTest::newRow("other case") << "Custom" << false;
    QTest::newRow("formed by the server") << "age_group" << false;
}

void TestGroupRecords::groupKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, custom);
    HealthGroup value;
    value.kind = kind;
    QCOMPARE(value.isCustom(), custom);
}

BREVARO_TEST_APPLESS_MAIN(TestGroupRecords)

} // namespace brevaro::test

#include "tst_grouprecords.moc"
