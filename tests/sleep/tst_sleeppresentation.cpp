// What the sleep page makes of nights and series: night keys, night conversion, stage bars,
// early-warning texts, acoustic points and recording labels.
#include "model/Iso8601.h"
#include "sleep/SleepPresentation.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Local date and time in March 2026, converted with fromQDateTime.
Timestamp at(int day, int hour, int minute = 0)
{
    return fromQDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute)));
}

Measurement value(Timestamp start, double v = 1, const QString &metric = QStringLiteral("sleep_sound_snoring"))
{
    Measurement m;
    // The id is the start time's tick count, so two measurements with the same start share an id.
    m.id = QString::number(start.time_since_epoch().count());
    m.metric = metric;
    m.value = v;
    m.startAt = start;
    // A point measurement; stage() widens it by setting its own end.
    m.endAt = start;
    return m;
}

Measurement stage(const QString &text, Timestamp start, Timestamp end, const QString &source = QStringLiteral("Uhr"))
{
    // Starts from value() with metric sleep_stage and value 0, then sets stage text, end and
    // source.
    Measurement m = value(start, 0, QStringLiteral("sleep_stage"));
    m.textValue = text;
    m.endAt = end;
    m.source = source;
    return m;
}

SleepNight night(const QString &date, Timestamp start, Timestamp end)
{
    SleepNight n;
    n.date = date;
    n.startAt = start;
    n.endAt = end;
    return n;
}

} // namespace

class TestSleepPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nightKey_data();
    void nightKey();
    void nightConversion_data();
    void nightConversion();
    void richerSourceIsDrawn();
    void eventColoursAndLabels_data();
    void eventColoursAndLabels();
    void earlyWarning_data();
    void earlyWarning();
    void signalLabels();
    void latestOfEqualTimesIsTheFirst();
    void acousticPoints();
    void recordingLabels();
};

void TestSleepPresentation::nightKey_data()
{
    QTest::addColumn<Timestamp>("start");
    QTest::addColumn<QDate>("key");
    // Nights: "2026-03-11" from 10th 23:00 to 11th 07:00; a nap "2026-03-12" on the 11th 10:00-11:00.
    QTest::newRow("inside") << at(11, 3) << QDate(2026, 3, 11);
    // The two-hour margins are inclusive: 21:00 is exactly two hours before the 23:00 start, 09:00
    // exactly two hours after the 07:00 end.
    QTest::newRow("exactly 2 h before start") << at(10, 21) << QDate(2026, 3, 11);
    QTest::newRow("exactly 2 h after end") << at(11, 9) << QDate(2026, 3, 11);
    // 08:30 lies in the first night's margin (until 09:00) and in the nap's (from 08:00); the
    // earlier night wins.
    QTest::newRow("overlap goes to the first night") << at(11, 8, 30) << QDate(2026, 3, 11);
    QTest::newRow("second night") << at(11, 12, 30) << QDate(2026, 3, 12);
    // No night within reach: a start before 12:00 keys the previous day, a start from 12:00 its
    // own day.
    QTest::newRow("no night, 11:00 keys the previous day") << at(14, 11) << QDate(2026, 3, 13);
    QTest::newRow("no night, 12:00 keys its own day") << at(14, 12) << QDate(2026, 3, 14);
}

void TestSleepPresentation::nightKey()
{
    QFETCH(Timestamp, start);
    QFETCH(QDate, key);
    const std::vector<SleepNight> nights{night(QStringLiteral("2026-03-11"), at(10, 23), at(11, 7)),
                                         night(QStringLiteral("2026-03-12"), at(11, 10), at(11, 11))};
    // The key is compared as the start of that date.
    QCOMPARE(sleepNightDate(value(start), nights), key.startOfDay());
}

void TestSleepPresentation::nightConversion_data()
{
    QTest::addColumn<double>("slept");
    QTest::addColumn<std::optional<double>>("reported");
    QTest::addColumn<double>("total");
    // The total is the larger of slept and reported minutes: 430 beats 400, 380 does not.
    QTest::newRow("no report") << 400.0 << std::optional<double>() << 400.0;
    QTest::newRow("longer report") << 400.0 << std::optional<double>(430) << 430.0;
    QTest::newRow("shorter report") << 400.0 << std::optional<double>(380) << 400.0;
}

void TestSleepPresentation::nightConversion()
{
    QFETCH(double, slept);
    QFETCH(std::optional<double>, reported);
    QFETCH(double, total);
    SleepNight n = night(QStringLiteral("2026-03-11"), at(10, 23), at(11, 7));
    // A night without sessions gives no measurement.
    QVERIFY(!sleepDurationMeasurement(n));
    SleepSession first;
    first.id = QStringLiteral("a");
    first.sourceName = QStringLiteral("Ring");
    first.endAt = at(11, 6);
    SleepSession main = first;
    main.id = QStringLiteral("b");
    main.sourceName = QStringLiteral("Uhr");
    main.preferred = true;
    main.sleepMinutes = slept;
    main.reportedDurationMinutes = reported;
    main.endAt = at(11, 7);
    // Three entries, "first" twice; session_count counts all three, the duplicate included.
    n.sessions = {first, main, first};
    const std::optional<Measurement> m = sleepDurationMeasurement(n);
    QVERIFY(m);
    QCOMPARE(m->value, total);
    QCOMPARE(m->source, QStringLiteral("Uhr"));
    // The id is "sleep-night-" plus the night's date string.
    QCOMPARE(m->id, QStringLiteral("sleep-night-2026-03-11"));
    QCOMPARE(m->startAt, m->endAt);
    // 07:00 on the 11th is both the night's end and the preferred session's end.
    QCOMPARE(m->startAt, at(11, 7));
    QCOMPARE(m->metadata->at(QStringLiteral("session_count")).toNumber(), 3.0);
    // Without a preferred session the first one counts.
    n.sessions[1].preferred = false;
    // With no session preferred, the first entry, "Ring", supplies the source.
    QCOMPARE(sleepDurationMeasurement(n)->source, QStringLiteral("Ring"));
}

void TestSleepPresentation::richerSourceIsDrawn()
{
    std::vector<Measurement> stages;
    for (int i = 0; i < 12; ++i)
        stages.push_back(stage(QStringLiteral("core"), at(11, 1, i), at(11, 1, i + 1), QStringLiteral("A")));
    for (int i = 0; i < 30; ++i)
        stages.push_back(stage(QStringLiteral("deep"), at(11, 2, 30 - i), at(11, 2, 31 - i), QStringLiteral("B")));
    stages.push_back(stage(QStringLiteral("In_Bed"), at(11, 0), at(11, 8), QStringLiteral("A")));
    const std::vector<Measurement> shown = displayedSleepStages(stages);
    // B's 30 stages beat A's 12 plus its in-bed span, so only B is drawn.
    QCOMPARE(shown.size(), 30u);
    QCOMPARE(shown.front().source, QStringLiteral("B"));
    QVERIFY(std::is_sorted(shown.begin(), shown.end(),
                           [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; }));
    // Only "inbed"/"unknown" texts: nothing to draw.
    QVERIFY(displayedSleepStages({stage(QStringLiteral("UNKNOWN"), at(11, 0), at(11, 1)),
                                  stage(QStringLiteral("inbed"), at(11, 1), at(11, 2))})
                .empty());
    // Kind names come out lower-case, and "light" maps to "core".
    QCOMPARE(sleepStageKind(stage(QStringLiteral("REM"), at(11, 0), at(11, 1))), QStringLiteral("rem"));
    QCOMPARE(sleepStageKind(stage(QStringLiteral("light"), at(11, 0), at(11, 1))), QStringLiteral("core"));
}

void TestSleepPresentation::eventColoursAndLabels_data()
{
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("colour");
    // A breathing_pause metric must be matched as a pause, not as breathing, although its name
    // contains "breathing".
    QTest::newRow("pause before breathing") << "sleep_sound_breathing_pause" << "Atempause-Kandidat" << "#ff3b30";
    QTest::newRow("snoring") << "sleep_sound_snoring" << "Schnarchen" << "#ff9500";
    QTest::newRow("breathing") << "sleep_sound_breathing" << "Atemgeräusch" << "#32ade6";
    QTest::newRow("cough") << "sleep_sound_cough" << "Husten" << "#8a8a8e";
    // An unknown metric falls back to the generic label and the same grey as cough.
    QTest::newRow("other") << "sleep_sound_door" << "Schlafgeräusch" << "#8a8a8e";
}

void TestSleepPresentation::eventColoursAndLabels()
{
    QFETCH(QString, metric);
    QFETCH(QString, label);
    QFETCH(QString, colour);
    const Measurement event = value(at(11, 2), 1, metric);
    QCOMPARE(sleepAudioEventLabel(event), label);
    QCOMPARE(sleepAudioEventColor(event).name(), colour);
}

void TestSleepPresentation::earlyWarning_data()
{
    QTest::addColumn<std::optional<double>>("score");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("gauge");
    // No measurement gives its own text and no gauge value.
    QTest::newRow("none") << std::optional<double>() << "Noch kein Trend" << "— / 100" << std::optional<double>();
    // The text rounds to the nearest whole number (24.6 shows 25) while the band uses the raw
    // score, so 24.6 stays in the lowest band.
    QTest::newRow("24.6") << std::optional<double>(24.6) << "Niedriger Frühwarntrend" << "25 / 100"
                          << std::optional<double>(24.6);
    QTest::newRow("25") << std::optional<double>(25) << "Leichter Frühwarntrend" << "25 / 100" << std::optional<double>(25);
    // 74.99 shows 75 yet stays below the top band, which starts at exactly 75.
    QTest::newRow("74.99") << std::optional<double>(74.99) << "Erhöhter Frühwarntrend" << "75 / 100"
                           << std::optional<double>(74.99);
    QTest::newRow("75") << std::optional<double>(75) << "Deutlich erhöhter Frühwarntrend" << "75 / 100"
                        << std::optional<double>(75);
    // Text and gauge are clamped to 0..100: 112 shows 100 and -3 shows 0, each keeping the band of
    // its side.
    QTest::newRow("112") << std::optional<double>(112) << "Deutlich erhöhter Frühwarntrend" << "100 / 100"
                         << std::optional<double>(100);
    QTest::newRow("-3") << std::optional<double>(-3) << "Niedriger Frühwarntrend" << "0 / 100" << std::optional<double>(0);
}

void TestSleepPresentation::earlyWarning()
{
    QFETCH(std::optional<double>, score);
    QFETCH(QString, category);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, gauge);
    std::optional<Measurement> m;
    if (score)
        m = value(at(11, 7), *score, QStringLiteral("sleep_apnea_early_warning_score"));
    QCOMPARE(earlyWarningCategory(m), category);
    QCOMPARE(earlyWarningScoreText(m), text);
    QCOMPARE(earlyWarningGaugeValue(m), gauge);
}

void TestSleepPresentation::signalLabels()
{
    Measurement m = value(at(11, 7), 40, QStringLiteral("sleep_apnea_early_warning_score"));
    QVERIFY(earlyWarningSignalLabels(m).isEmpty());
    // Only string entries give labels: known names are translated, the number 3.0 is dropped and
    // an unknown name such as heart_rate passes through unchanged.
    m.metadata = JSONObject{{QStringLiteral("available_signals"),
                             JSONValue(JSONArray{JSONValue("acoustic_pause"), JSONValue("spo2"), JSONValue(3.0),
                                                 JSONValue("heart_rate")})}};
    QCOMPARE(earlyWarningSignalLabels(m), (QStringList{"Atempause-Kandidaten", "SpO₂", "heart_rate"}));
    // A single string instead of an array gives no labels.
    m.metadata = JSONObject{{QStringLiteral("available_signals"), JSONValue("snoring")}};
    QVERIFY(earlyWarningSignalLabels(m).isEmpty());
}

void TestSleepPresentation::latestOfEqualTimesIsTheFirst()
{
    const std::vector<Measurement> list{value(at(10, 7), 10), value(at(11, 7), 20), value(at(11, 7), 30)};
    // Two entries tie at the latest time; the first of them, value 20, is returned.
    QCOMPARE(latestMeasurement(list)->value, 20.0);
    // An empty list gives no measurement.
    QVERIFY(!latestMeasurement({}));
}

void TestSleepPresentation::acousticPoints()
{
    const std::vector<SleepNight> nights{night(QStringLiteral("2026-03-11"), at(10, 23), at(11, 7))};
    // Four snoring values: two inside the night of the 11th, one negative and one on the 9th
    // outside every night.
    const std::vector<Measurement> snoring{value(at(11, 2), 3), value(at(11, 4), 4), value(at(11, 5), -2),
                                           value(at(9, 2), 1)};
    const std::vector<Measurement> breathing{value(at(11, 3), 5, QStringLiteral("sleep_sound_breathing"))};
    const std::vector<SleepAudioNightPoint> points = acousticNightPoints(snoring, {}, breathing, nights);
    // Three points in order: snoring on the 8th, snoring on the 11th, breathing on the 11th.
    QCOMPARE(points.size(), 3u);
    QCOMPARE(points[0].label, QStringLiteral("Schnarchen"));
    // The 9th at 02:00 has no night and is before noon, so it keys the 8th, the same rule as in
    // nightKey.
    QCOMPARE(points[0].day, QDate(2026, 3, 8).startOfDay());
    // 3 + 4 = 7; the -2 value adds nothing to the count.
    QCOMPARE(points[1].count, 7.0);
    QCOMPARE(points[1].day, QDate(2026, 3, 11).startOfDay());
    QCOMPARE(points[2].label, QStringLiteral("Atemgeräusche"));
    const QString seconds = QString::number(QDate(2026, 3, 11).startOfDay().toSecsSinceEpoch());
    // The id joins the label and the day's seconds since the epoch, written with ".0".
    QCOMPARE(points[1].id(), QStringLiteral("Schnarchen|") + seconds + QStringLiteral(".0"));
}

void TestSleepPresentation::recordingLabels()
{
    QCOMPARE(sleepRecordingLabel(QStringLiteral("breathing_pause")), QStringLiteral("Atempause-Kandidat"));
    QCOMPARE(sleepRecordingLabel(QStringLiteral("environment")), QStringLiteral("Umgebungsgeräusch"));
    // Matching is case-sensitive: "Snoring" is not recognised and gets the unknown label.
    QCOMPARE(sleepRecordingLabel(QStringLiteral("Snoring")), QStringLiteral("Unbekanntes Geräusch"));
}

BREVARO_TEST_GUILESS_MAIN(TestSleepPresentation)

} // namespace brevaro::test

#include "tst_sleeppresentation.moc"
