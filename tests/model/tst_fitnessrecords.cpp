/*
 * Tests reading the fitness overview from JSON and the identity of its rows. A helper builds each
 * body from the current user's snapshot, a lists fragment and a fixed tail, so each row varies one
 * part at a time. The rows cover optional snapshot fields, null versus absent keys, alternative
 * key spellings and the required lists. Error texts trace the failing field by its member path.
 */
#include "RecordTables.h"

#include "model/FitnessRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// The current user's full snapshot, including one score component and both weight-loss figures.
const QByteArray mine =
    R"({"rank":4,"alias":"C","is_current_user":true,"fitness_score":71,"fitness_age":34,"vo2max":47.3,
        "vo2max_source":"estimated_running_performance","vo2max_estimated":true,"vo2max_band":"blue",
        "data_coverage":86,"data_provisional":false,"data_status":"complete","workout_count30_days":12,
        "weight_loss90_days_kg":1.5,"weight_loss90_days_percent":2.1,
        "components":[{"key":"vo2max","label":"VO2max","score":80,"weight":0.4,"available":true}]})";
// Leaves out fitness_age, vo2max and the later optional keys but keeps vo2max_source, which the
// rows below show is required.
const QByteArray bareSnapshot =
    R"({"rank":1,"alias":"A","is_current_user":false,"fitness_score":90,"vo2max_source":"Garmin",
        "vo2max_estimated":false,"data_coverage":100,"data_provisional":true,"workout_count30_days":20})";
const QByteArray leaderboard =
    R"({"key":"steps","title":"Schritte","period_days":7,"entries":[{"rank":1,"alias":"A",
        "is_current_user":false,"value":81234,"unit":"Schritte","secondary":"Ø 11605"}]})";
const QByteArray tail =
    R"(,"leaderboard_participates":true,"formula_version":"2","explanation":"e","disclaimer":"d","scope":"global")";

// The lists fragment sits between mine and the tail and must start with a comma. The tail ends in
// global scope unless a row replaces it.
QByteArray fitnessOverview(const QByteArray &snapshot, const QByteArray &lists)
{
    return R"({"mine":)" + snapshot + lists + tail + "}";
}

const QByteArray lists = R"(,"fitness_leaderboard":[)" + mine + "," + bareSnapshot + R"(],"additional_leaderboards":[)" + leaderboard + "]";

} // namespace

class TestFitnessRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void rowIdentity();
};

void TestFitnessRecords::decode_data()
{
    addReadColumns();
    const RecordReader reader = readerOf<FitnessOverview>();

    QTest::newRow("full overview")
        << reader << QByteArray(fitnessOverview(mine, lists)).replace(R"("scope":"global")", R"("scope":"group","group_id":"g1","group_name":"Lauftreff")")
        << QByteArray() << "";
    QTest::newRow("without group and optional snapshot fields")
        << reader << fitnessOverview(bareSnapshot, R"(,"fitness_leaderboard":[],"additional_leaderboards":[])") << QByteArray() << "";
    QTest::newRow("fitness_age null")
        << reader << fitnessOverview(QByteArray(bareSnapshot).replace(R"("fitness_score":90,)", R"("fitness_score":90,"fitness_age":null,)"),
                              R"(,"fitness_leaderboard":[],"additional_leaderboards":[])")
        << fitnessOverview(bareSnapshot, R"(,"fitness_leaderboard":[],"additional_leaderboards":[])") << "";
    QTest::newRow("digits as a word of their own")
        << reader << fitnessOverview(QByteArray(mine).replace("workout_count30_days", "workout_count_30_days")
                                  .replace("weight_loss90_days_kg", "weight_loss_90_days_kg"), lists)
        << fitnessOverview(mine, lists) << "";
    // Both leaderboard lists are required, and the errors use member names such as
    // additionalLeaderboards rather than JSON keys.
    QTest::newRow("without additional_leaderboards")
        << reader << fitnessOverview(mine, R"(,"fitness_leaderboard":[])") << QByteArray() << "Feld additionalLeaderboards fehlt";
    QTest::newRow("without fitness_leaderboard")
        << reader << fitnessOverview(mine, R"(,"additional_leaderboards":[])") << QByteArray() << "Feld fitnessLeaderboard fehlt";
    // vo2max_source is required even when vo2max itself is absent.
    QTest::newRow("vo2max_source missing while vo2max is absent")
        << reader << fitnessOverview(QByteArray(bareSnapshot).replace(R"("vo2max_source":"Garmin",)", ""), lists)
        << QByteArray() << "Feld mine.vo2maxSource fehlt";
    // The error path walks from additionalLeaderboards through its first board and that board's
    // first entry down to value.
    QTest::newRow("leaderboard row without value")
        << reader << fitnessOverview(mine, QByteArray(lists).replace(R"("value":81234,)", "")) << QByteArray()
        << "Feld additionalLeaderboards.Index 0.entries.Index 0.value fehlt";
}

void TestFitnessRecords::rowIdentity()
{
    FitnessSnapshot snapshot;
    snapshot.rank = 4;
    snapshot.alias = "C";
    // Snapshot identity joins rank and alias with a colon, so rank 4 and alias C give "4:C".
    QCOMPARE(snapshot.identity(), "4:C");
    // Positional fields are rank, alias, current-user flag, value, unit and secondary text.
    // identity ignores everything past rank and alias.
    const LeaderboardEntry first{2, "B", false, 10, "km", {}};
    const LeaderboardEntry second{2, "B", true, 12, "km", "zweite Zeile"};
    QCOMPARE(first.identity(), second.identity());
}

BREVARO_TEST_APPLESS_MAIN(TestFitnessRecords)

} // namespace brevaro::test

#include "tst_fitnessrecords.moc"
