/*
 * Checks, as a Qt data-driven test, the catalog helpers that the HealthKit sync builds on: each
 * `_data` slot fills a table of rows, and its partner slot fetches one row at a time and compares
 * the helper's result with the expected column. The cases cover a rotating window over a list,
 * workout activity numbers to slugs and names and back, stroke and sleep names, the stream list
 * and the share and read type sets, unit texts, and grouping blood pressure samples by whole
 * second.
 */
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitWriter.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro {

class HealthKitCatalogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rotatingWindow_data();
    void rotatingWindow();
    void activityNames_data();
    void activityNames();
    void strokeAndSleepNames();
    void streamsAndTypeSets();
    void slugsToActivityTypes_data();
    void slugsToActivityTypes();
    void unitTexts_data();
    void unitTexts();
    void bloodPressureGroupsByWholeSecond();
};

void HealthKitCatalogTest::rotatingWindow_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");
    const QStringList abc{"A", "B", "C"};
    // Offset 2 in A, B, C starts at C, and the second element wraps round to A.
    QTest::newRow("wraps") << abc << 2 << 2 << QStringList{"C", "A"};
    // Offset -1 lands on the last element, C, and a count of 5 is held to the list's size of 3, so
    // each element appears once.
    QTest::newRow("negative offset, count beyond size") << abc << -1 << 5 << QStringList{"C", "A", "B"};
    // Offset 7 wraps to 7 mod 3 = 1, which is B.
    QTest::newRow("offset beyond size") << abc << 7 << 1 << QStringList{"B"};
    // An empty list, a zero count or a negative count all give an empty window.
    QTest::newRow("empty list") << QStringList() << 0 << 3 << QStringList();
    QTest::newRow("count zero") << abc << 0 << 0 << QStringList();
    QTest::newRow("negative count") << abc << 0 << -3 << QStringList();
}

void HealthKitCatalogTest::rotatingWindow()
{
    QFETCH(QStringList, elements);
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    QCOMPARE(brevaro::rotatingWindow(elements, offset, count), expected);
}

void HealthKitCatalogTest::activityNames_data()
{
    QTest::addColumn<unsigned>("raw");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("name");
    QTest::newRow("other") << 3000u << "other" << "Sonstiges Training";
    // A raw value with no entry, such as 5, falls back to the same slug and name as 3000.
    QTest::newRow("baseball is not listed") << 5u << "other" << "Sonstiges Training";
    // Two raw values, 20 and 50, share one slug and name, so the mapping is many to one.
    QTest::newRow("functional strength") << 20u << "strength_training" << "Krafttraining";
    QTest::newRow("traditional strength") << 50u << "strength_training" << "Krafttraining";
    QTest::newRow("soccer") << 41u << "football" << "Fußball";
    QTest::newRow("downhill") << 61u << "downhill_skiing" << "Ski Alpin";
    QTest::newRow("triathlon") << 82u << "triathlon" << "Triathlon";
}

void HealthKitCatalogTest::activityNames()
{
    QFETCH(unsigned, raw);
    QFETCH(QString, slug);
    QFETCH(QString, name);
    QCOMPARE(workoutActivity(raw), (WorkoutActivityName{slug, name}));
}

void HealthKitCatalogTest::strokeAndSleepNames()
{
    // Index 7, past the named strokes, maps to "unknown", as does -1 for the sleep values.
    const QStringList strokes{"unknown", "mixed", "freestyle", "backstroke", "breaststroke", "butterfly", "kickboard", "unknown"};
    for (int raw = 0; raw < strokes.size(); ++raw)
        QCOMPARE(swimmingStrokeStyleName(raw), strokes[raw]);
    const QStringList sleep{"inbed", "asleep", "awake", "core", "deep", "rem", "unknown"};
    for (int raw = 0; raw < sleep.size(); ++raw)
        QCOMPARE(sleepValueName(raw), sleep[raw]);
    QCOMPARE(sleepValueName(-1), QStringLiteral("unknown"));
}

void HealthKitCatalogTest::streamsAndTypeSets()
{
    const auto &streams = healthKitSyncStreamIDs();
    // The list holds 28 ids, starting with step count and ending with sleep, workouts and
    // nutrition; just three contain "Distance", and wheelchair distance is not among them.
    QCOMPARE(streams.size(), 28);
    QCOMPARE(streams.first(), QStringLiteral("quantity:HKQuantityTypeIdentifierStepCount"));
    QCOMPARE(streams.mid(25), QStringList({"category:HKCategoryTypeIdentifierSleepAnalysis", "workouts:v1", "nutrition:v1"}));
    QCOMPARE(streams.filter(QStringLiteral("Distance")).size(), 3);
    QVERIFY(!streams.contains(QStringLiteral("quantity:HKQuantityTypeIdentifierDistanceWheelchair")));
    QCOMPARE(quantityCatalog()[12].unitText, QString::fromUtf8("\u00b0C"));

    const HealthTypes all;
    const auto share = healthKitShareTypes(all);
    // With every type present the share set has 34 entries and the read set 55.
    QCOMPARE(share.size(), 32 + 2);
    const auto read = healthKitReadTypes(all);
    QCOMPARE(read.size(), 26 + 1 + 26 + 2);
    // A system without a listed type simply leaves it out.
    const HealthTypes older({QStringLiteral("HKQuantityTypeIdentifierDistanceWheelchair"),
                             QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis")});
    // Leaving wheelchair distance and sleep out of the system's types drops each set by exactly
    // two: 34 to 32 and 55 to 53.
    QCOMPARE(healthKitShareTypes(older).size(), 32);
    QCOMPARE(healthKitReadTypes(older).size(), 53);
}

void HealthKitCatalogTest::slugsToActivityTypes_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<unsigned>("type");
    // Matching ignores case and separators: "Trail-Running" and "wheelchair_run" both reach 37,
    // "ski" alone gives 61 while "cross country ski" gives 60, and an empty slug falls back to
    // 3000.
    QTest::newRow("trail running") << "Trail-Running" << 37u;
    QTest::newRow("e-bike") << "e-bike" << 13u;
    QTest::newRow("wheelchair run") << "wheelchair_run" << 37u;
    QTest::newRow("cross country ski") << "cross country ski" << 60u;
    QTest::newRow("alpine ski") << "ski" << 61u;
    QTest::newRow("crossfit") << "CrossFit" << 20u;
    QTest::newRow("dance") << "Zumba Dance" << 77u;
    QTest::newRow("empty") << "" << 3000u;
}

void HealthKitCatalogTest::slugsToActivityTypes()
{
    QFETCH(QString, slug);
    QFETCH(unsigned, type);
    QCOMPARE(workoutActivityType(slug), type);
}

void HealthKitCatalogTest::unitTexts_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("same");
    QTest::addColumn<bool>("valid");
    // An absent text defaults to the unit "count", and "mL/kg/min" must equal the unit parsed from
    // "ml/kg*min".
    QTest::newRow("absent") << std::optional<QString>() << "count" << true;
    QTest::newRow("vo2max") << std::optional<QString>(QStringLiteral("mL/kg/min")) << "ml/kg*min" << true;
    QTest::newRow("ms") << std::optional<QString>(QStringLiteral("ms")) << "ms" << true;
    QTest::newRow("other text") << std::optional<QString>(QStringLiteral("km")) << "km" << true;
    // An unknown text gives no unit, so the "same" column is never parsed for this row.
    QTest::newRow("nonsense") << std::optional<QString>(QStringLiteral("furlongs")) << "" << false;
}

void HealthKitCatalogTest::unitTexts()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, same);
    QFETCH(bool, valid);
    const auto unit = healthKitUnit(text);
    QCOMPARE(unit.has_value(), valid);
    if (valid)
        QVERIFY(*unit == *HealthUnit::fromString(same));
}

void HealthKitCatalogTest::bloodPressureGroupsByWholeSecond()
{
    // Each entry sets only the queue id and the start time, which is all the grouping reads.
    auto entry = [](const char *id, qint64 micros) {
        ExportSample sample;
        sample.queueId = QString::fromLatin1(id);
        sample.startAt = Timestamp(std::chrono::microseconds(micros));
        return sample;
    };
    // Keys are start times in whole seconds: 28'800'100'000 and 28'800'900'000 µs both fall in
    // 28'800, 28'801'100'000 falls in 28'801, and -500'000 falls in 0, giving three groups.
    const auto groups = groupBloodPressureSamples(
        {entry("a", 28'800'100'000), entry("b", 28'800'900'000), entry("c", 28'801'100'000), entry("d", -500'000)});
    QCOMPARE(groups.size(), size_t(3));
    QCOMPARE(groups.at(28'800).size(), size_t(2));
    QCOMPARE(groups.at(28'801).front().queueId, QStringLiteral("c"));
    // Cut towards zero: half a second before 1970 belongs to second 0.
    QCOMPARE(groups.at(0).front().queueId, QStringLiteral("d"));
}

BREVARO_TEST_GUILESS_MAIN(HealthKitCatalogTest)

} // namespace brevaro

#include "tst_healthkitcatalog.moc"
