/*
 * Tests the sleep and workout records in three ways: which night counts as the latest, how a
 * night's date is shown, and how nights and workouts decode from JSON through the shared read
 * table. nightsFrom turns short text entries into nights and stores each night's list position in
 * preferredSessionId, which latestNight reads back to name the chosen night. The decode rows show
 * which lists must be present and which may be null. They also show that failures name the field
 * by its declared name behind a path such as "nights.Index 0.audioEvents".
 */
#include "RecordTables.h"

#include "model/SleepWorkoutRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QtTest>

namespace brevaro::test {

namespace {

// "2024-03-04" is a night with a session, "(2024-03-05)" one without; the night's position in the
// list is kept in preferredSessionId so equal dates can be told apart.
std::vector<SleepNight> nightsFrom(const QStringList &entries)
{
    std::vector<SleepNight> nights;
    for (QString entry : entries) {
        SleepNight night;
        // A parenthesised entry marks a night with no session, and mid(1, size - 2) strips both
        // brackets: "(2024-03-05)" has 12 characters, so mid(1, 10) gives "2024-03-05".
        const bool empty = entry.startsWith(u'(');
        night.date = empty ? entry.mid(1, entry.size() - 2) : entry;
        // The position is read before push_back, so the first night gets "0", the second "1", and
        // so on.
        night.preferredSessionId = QString::number(qsizetype(nights.size()));
        if (!empty)
            night.sessions.push_back(SleepSession{});
        nights.push_back(night);
    }
    return nights;
}

} // namespace

class SleepWorkoutRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void latestNight_data()
    {
        QTest::addColumn<QStringList>("nights");
        QTest::addColumn<int>("expected"); // position in the list, -1 for none

        QTest::newRow("no nights") << QStringList{} << -1;
        QTest::newRow("no night with sleep") << QStringList{"(2024-03-04)", "(2024-03-05)"} << -1;
        // The later night has no session and is passed over, so the earlier night at position 0
        // wins.
        QTest::newRow("later night without sleep") << QStringList{"2024-03-04", "(2024-03-05)"} << 0;
        // List order does not decide; the latest date wins, here the middle entry.
        QTest::newRow("oldest first") << QStringList{"2024-03-03", "2024-03-05", "2024-03-04"} << 1;
        QTest::newRow("newest first") << QStringList{"2024-03-05", "2024-03-04", "2024-03-03"} << 0;
        // Positions 1 and 2 share the latest date, and expecting 1 pins the tie to the earlier one
        // in the list.
        QTest::newRow("same date: first wins") << QStringList{"2024-03-01", "2024-03-05", "2024-03-05"} << 1;
        // The year changes between the two dates, so the later date must win even though it is the
        // next year's first day.
        QTest::newRow("across a year") << QStringList{"2024-12-31", "2025-01-01"} << 1;
    }

    void latestNight()
    {
        QFETCH(QStringList, nights);
        QFETCH(int, expected);
        const std::optional<SleepNight> latest = SleepNight::latest(nightsFrom(nights));
        // A negative expectation means no night may be chosen, and the early return keeps the
        // dereference below from running on an empty optional.
        if (expected < 0) {
            QVERIFY(!latest);
            return;
        }
        QVERIFY(latest);
        QCOMPARE(latest->preferredSessionId, QString::number(expected));
    }

    void displayDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day") << "2024-03-05" << "05.03.2024";
        // Month and day without a leading zero are still read as a date and come out padded to two
        // digits.
        QTest::newRow("one-digit month and day") << "2024-3-5" << "05.03.2024";
        // Anything that is not a complete valid date comes back unchanged: plain words, an
        // impossible day like 30 February, a date with trailing text, and the empty string.
        QTest::newRow("not a date") << "gestern" << "gestern";
        QTest::newRow("no such day") << "2024-02-30" << "2024-02-30";
        QTest::newRow("trailing text") << "2024-03-05x" << "2024-03-05x";
        QTest::newRow("empty") << "" << "";
    }

    void displayDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, expected);
        SleepNight night;
        night.date = date;
        QCOMPARE(night.displayDate(), expected);
    }

    void decode_data()
    {
        addReadColumns();
        // One stage record serves both as a stage of the session and as an audio event.
        const QByteArray stage = R"({"id":"st1","metric":"sleep_stage","value":3,"text_value":"deep","unit":"category",
            "start_at":"2024-03-05T01:00:00Z","end_at":"2024-03-05T01:30:00Z","source":"apple_health","source_id":"x"})";
        const QByteArray session = R"({"id":"s1","source":"apple_health","source_name":"Apple Watch",
            "start_at":"2024-03-04T22:00:00Z","end_at":"2024-03-05T06:00:00Z","sleep_minutes":420,
            "time_in_bed_minutes":470.5,"reported_duration_minutes":430,"preferred":true,"stages":[)" + stage + "]}";
        // The lambda splices its argument straight after the sessions array, so passing "" leaves
        // audio_events out and the other rows choose an empty list, a filled list or null.
        const auto nights = [&](const QByteArray &audioEvents) {
            return R"({"timezone":"Europe/Berlin","nights":[{"date":"2024-03-05","start_at":"2024-03-04T20:00:00Z",
                "end_at":"2024-03-05T10:00:00Z","preferred_session_id":"s1","sessions":[)" + session + "]"
                   + audioEvents + "}]}";
        };
        QTest::newRow("nights") << readerOf<SleepNights>() << nights(R"(,"audio_events":[)" + stage + "]")
                                << QByteArray() << "";
        QTest::newRow("night, audio events empty")
            << readerOf<SleepNights>() << nights(R"(,"audio_events":[])") << QByteArray() << "";
        // A missing audio_events key fails, and the message path uses the declared field name
        // audioEvents, not the JSON key.
        QTest::newRow("night without audio_events")
            << readerOf<SleepNights>() << nights("") << QByteArray() << "Feld nights.Index 0.audioEvents fehlt";
        // A null list is rejected too, but with "Wert" in place of the "Feld" used for a missing
        // key.
        QTest::newRow("night, audio_events null")
            << readerOf<SleepNights>() << nights(R"(,"audio_events":null)") << QByteArray()
            << "Wert nights.Index 0.audioEvents fehlt";

        // The workout literal has no closing brace, so each row appends its own tail. Its steps
        // value is larger than a 32-bit int can hold, and variables mixes a number and a bool.
        const QByteArray workout = R"({"id":"w1","source":"apple_health","source_id":"hk-1","name":"Lauf",
            "activity_type":"running","start_at":"2024-03-05T06:00:00Z","end_at":"2024-03-05T07:00:00Z",
            "elapsed_seconds":3600,"steps":5000000000,"indoor":false,
            "variables":{"swimming_pool_length_m":25,"HKIndoorWorkout":false})";
        QTest::newRow("workout without track") << readerOf<Workout>() << workout + "}" << QByteArray() << "";
        // The third column holds the same workout without a track key, setting a null track
        // against an absent one.
        QTest::newRow("workout, track null")
            << readerOf<Workout>() << workout + R"(,"track":null})" << workout + "}" << "";
        // The second point carries an explicit null latitude, and the third column shows it with
        // only its sequence.
        QTest::newRow("workout with track")
            << readerOf<Workout>()
            << workout + R"(,"track":[{"sequence":0,"recorded_at":"2024-03-05T06:00:00Z","latitude":52.5,
                 "longitude":13.4,"temperature_c":-2.5,"moving":true,"variables":{"depth_m":1}},{"sequence":1,
                 "latitude":null}]})"
            << workout + R"(,"track":[{"sequence":0,"recorded_at":"2024-03-05T06:00:00Z","latitude":52.5,
                 "longitude":13.4,"temperature_c":-2.5,"moving":true,"variables":{"depth_m":1}},{"sequence":1}]})"
            << "";
        // The replace removes the indoor key together with its comma, and the decode must then
        // fail on that field.
        QTest::newRow("workout without indoor")
            << readerOf<Workout>() << QByteArray(workout).replace(R"("indoor":false,)", "") + "}" << QByteArray()
            << "Feld indoor fehlt";
        // A track point without sequence fails with the path to it inside the track list.
        QTest::newRow("track point without sequence")
            << readerOf<Workout>() << workout + R"(,"track":[{"latitude":1}]})" << QByteArray()
            << "Feld track.Index 0.sequence fehlt";
    }

    void decode() { checkReadRow(); }
};

BREVARO_TEST_GUILESS_MAIN(SleepWorkoutRecordsTest)

} // namespace brevaro::test

#include "tst_sleepworkoutrecords.moc"
