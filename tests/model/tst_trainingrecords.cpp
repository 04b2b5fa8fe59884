/*
 * Tests the training records: decoding plans, check-ins, calendar busy status and calendar
 * subscriptions, and encoding check-ins, busy uploads and plan requests. It also maps calendar
 * access states to and from text and checks whether a plan counts as active. The plan fixture
 * nests day and bareDay in week and week in plan, so a change to an inner day reaches the plan
 * rows. Decode failures name declared field names behind a path, for example "weeks.Index
 * 0.workouts.Index 1.durationMin".
 */
#include "RecordTables.h"

#include "model/Iso8601.h"
#include "model/TrainingRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QTest>

namespace brevaro::test {

namespace {

const QByteArray day =
    R"({"day":2,"title":"Intervalle","type":"run","duration_min":45,"intensity":"hoch",
        "instructions":["Einlaufen","6 x 400 m"],"scheduled_start":"2024-05-02T17:00:00Z"})";
// Unlike day, bareDay has no scheduled_start and an empty instructions list.
const QByteArray bareDay =
    R"({"day":4,"title":"Locker","type":"run","duration_min":30,"intensity":"niedrig","instructions":[]})";
const QByteArray week = R"({"week":1,"focus":"Grundlage","workouts":[)" + day + "," + bareDay + R"(],"coach_note":"Ruhig angehen"})";
const QByteArray plan =
    R"({"id":"p1","user_id":"u1","title":"10 km","goal":"10 km unter 50 min","start_date":"2024-05-01",
        "weeks":[)" + week + R"(],"status":"active","created_at":"2024-04-30T10:00:00Z","updated_at":"2024-05-01T10:00:00Z"})";
const QByteArray checkin =
    R"({"id":"k1","user_id":"u1","plan_id":"p1","week":1,"day":2,"completed_at":"2024-05-02T18:00:00Z",
        "duration_min":47,"rpe":7,"notes":"schwere Beine"})";

} // namespace

class TestTrainingRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode() { checkReadRow(); }
    void encode_data();
    void encode() { checkWriteRow(); }
    void calendarAccessFromText_data();
    void calendarAccessFromText();
    void activePlan();
};

void TestTrainingRecords::decode_data()
{
    addReadColumns();
    const RecordReader plans = readerOf<std::vector<TrainingPlan>>();

    QTest::newRow("plan list") << plans << "[" + plan + "]" << QByteArray() << "";
    // Only bareDay has "duration_min":30, so the key goes missing from the second workout, and
    // that one day fails the whole plan list.
    QTest::newRow("day without duration_min fails the plan list")
        << plans << "[" + QByteArray(plan).replace(R"("duration_min":30,)", "") + "]" << QByteArray()
        << "Feld Index 0.weeks.Index 0.workouts.Index 1.durationMin fehlt";
    // A null coach_note is reported as a missing value ("Wert") rather than a missing field.
    QTest::newRow("coach_note null")
        << readerOf<TrainingPlan>() << QByteArray(plan).replace(R"("Ruhig angehen")", "null") << QByteArray()
        << "Wert weeks.Index 0.coachNote fehlt";
    QTest::newRow("check-in") << readerOf<TrainingCheckin>() << checkin << QByteArray() << "";
    // A status with only connected and interval_count decodes, so the time zone, range and sync
    // time may be left out.
    QTest::newRow("busy status, nothing stored")
        << readerOf<CalendarBusyStatus>() << R"({"connected":false,"interval_count":0})"_ba << QByteArray() << "";
    QTest::newRow("busy status")
        << readerOf<CalendarBusyStatus>()
        << R"({"connected":true,"timezone":"Europe/Berlin","range_start":"2024-04-30T22:00:00Z",
              "range_end":"2024-06-25T22:00:00Z","last_synced_at":"2024-05-01T06:30:00Z","interval_count":12})"_ba
        << QByteArray() << "";
    QTest::newRow("subscription")
        << readerOf<TrainingCalendarSubscription>()
        << R"({"name":"Brevaro Training","https_url":"https://example.org/c.ics","webcal_url":"webcal://example.org/c.ics",
              "kind":"plan","read_only":true,"description":"d"})"_ba
        << QByteArray() << "";
}

void TestTrainingRecords::encode_data()
{
    addWriteColumns();

    // A check-in made on the device has no id, user or notes set.
    TrainingCheckin first;
    first.planId = "p1";
    first.week = 1;
    first.day = 2;
    first.completedAt = at("2024-05-02T18:00:00Z");
    first.durationMin = 45;
    first.rpe = 6;
    // The expected body writes the unset id as "" but leaves out user_id and notes entirely.
    QTest::newRow("first check-in from the device")
        << writerOf(first)
        << R"({"id":"","plan_id":"p1","week":1,"day":2,"completed_at":"2024-05-02T18:00:00Z","duration_min":45,"rpe":6})"_ba;

    // An empty busy list is still written, as [].
    QTest::newRow("busy upload without busy periods")
        << writerOf(CalendarBusySyncRequest{"Europe/Berlin", at("2024-04-30T22:00:00Z"), at("2024-06-25T22:00:00Z"), {}})
        << R"({"timezone":"Europe/Berlin","range_start":"2024-04-30T22:00:00Z","range_end":"2024-06-25T22:00:00Z","busy":[]})"_ba;

    // The aggregate order matches the keys: goal, weeks, days per week, session minutes, start
    // date.
    QTest::newRow("plan request")
        << writerOf(TrainingPlanRequest{"Marathon", 1, 3, 45, "2024-05-01"})
        << R"({"goal":"Marathon","weeks":1,"days_per_week":3,"session_minutes":45,"start_date":"2024-05-01"})"_ba;
}

void TestTrainingRecords::calendarAccessFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<CalendarAccessState>>("state");

    QTest::newRow("authorized") << "authorized" << std::optional{CalendarAccessState::authorized};
    QTest::newRow("denied") << "denied" << std::optional{CalendarAccessState::denied};
    QTest::newRow("notDetermined") << "notDetermined" << std::optional{CalendarAccessState::notDetermined};
    // The match is case-sensitive, so a capitalised name gives no state.
    QTest::newRow("other case") << "Authorized" << std::optional<CalendarAccessState>{};
    QTest::newRow("empty") << "" << std::optional<CalendarAccessState>{};
    // The explicit length of 8 keeps the NUL and the "x" inside the string, so text that only
    // begins with "denied" must not match.
    QTest::newRow("name followed by NUL and more") << QString::fromUtf8("denied\0x", 8)
                                                  << std::optional<CalendarAccessState>{};
}

void TestTrainingRecords::calendarAccessFromText()
{
    QFETCH(QString, text);
    QFETCH(std::optional<CalendarAccessState>, state);

    QCOMPARE(calendarAccessStateFromText(text), state);
    // Each known state must also turn back into the exact text it came from.
    if (state)
        QCOMPARE(calendarAccessStateText(*state), text);
}

void TestTrainingRecords::activePlan()
{
    TrainingPlan value;
    value.status = "active";
    QVERIFY(value.isActive());
    value.status = "Active";
    // isActive compares the status case-sensitively, so "Active" does not count.
    QVERIFY(!value.isActive());
}

BREVARO_TEST_APPLESS_MAIN(TestTrainingRecords)

} // namespace brevaro::test

#include "tst_trainingrecords.moc"
