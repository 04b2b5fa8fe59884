/*
 * Checks the pure presentation rules behind the nutrition screen by calling the free functions of
 * the nutrition namespace with hand-built summaries, entries and profiles. The two helpers in the
 * anonymous namespace make minimal records, so each case sets only the fields it checks. Every
 * expected text is a German, decimal-comma string, so the app locale must be active before any
 * case runs. Time-dependent rules get an explicit Berlin time zone instead of the machine's, so
 * the results do not depend on where the suite runs.
 */
#include "model/Iso8601.h"
#include "nutrition/NutritionPresentation.h"
#include "ui/AppLocale.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::nutrition {

namespace {

// Every day key and caption below is computed in this zone; the UTC case relies on Berlin being
// UTC+1 in early March.
const QTimeZone berlin("Europe/Berlin");

// Builds a summary with only its date key and calories set, which is all that summaryFor is
// checked against.
NutritionSummary day(const char *date, double kcal)
{
    NutritionSummary summary;
    summary.date = QString::fromLatin1(date);
    summary.caloriesKcal = kcal;
    return summary;
}

// Every entry is logged at 07:30 Berlin time on 12 December 2026, so all captions end in the same
// time stamp; only the id and food name vary with the index, and the source stays unset unless
// passed.
NutritionEntry entry(int index, const char *meal = "lunch", std::optional<QString> source = std::nullopt)
{
    NutritionEntry e;
    // Ids run "e0", "e1", …, which lets the row tests check that order and the cut-off are kept.
    e.id = QStringLiteral("e%1").arg(index);
    e.meal = QString::fromLatin1(meal);
    e.foodName = QStringLiteral("Essen %1").arg(index);
    e.loggedAt = fromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(7, 30), berlin));
    // 410.04 kcal and 24.5 g protein check the rounding of row texts: calories lose their
    // decimals, protein keeps one decimal with a comma.
    e.caloriesKcal = 410.04;
    e.proteinG = 24.5;
    e.source = std::move(source);
    return e;
}

} // namespace

// What the nutrition screen computes: today's lookup, the target lines, the micronutrient bars
// and the entry rows.
class TestNutritionRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all cases, so the locale-dependent labels and number formats below come out
    // in German.
    void initTestCase() { useAppLocale(); }
    void todayIsTheDeviceDay_data();
    void todayIsTheDeviceDay();
    void firstSummaryOfTodayCounts();
    void targetLines_data();
    void targetLines();
    void missingTodayCountsAsZero();
    void micronutrientLabels_data();
    void micronutrientLabels();
    void micronutrientBarsFollowTheKeys();
    void chartHeight_data();
    void chartHeight();
    void entryCaption_data();
    void entryCaption();
    void thirtyRowsTheLastWithoutDivider();
    void mealCodesOffered();
};

void TestNutritionRules::todayIsTheDeviceDay_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("key");
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 3, 7), QTime(15, 0), berlin) << "2026-03-07";
    // 23:30 UTC on 7 March is 00:30 on 8 March in Berlin (UTC+1), so the key must follow the given
    // zone rather than UTC.
    QTest::newRow("just after midnight in Berlin, still the day before in UTC")
        << QDateTime(QDate(2026, 3, 7), QTime(23, 30), QTimeZone::utc()) << "2026-03-08";
}

void TestNutritionRules::todayIsTheDeviceDay()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, key);
    QCOMPARE(todayKey(now, berlin), key);
}

void TestNutritionRules::firstSummaryOfTodayCounts()
{
    // Two summaries share the date 2026-03-07; the expected 900 shows that the first match in the
    // list wins and later duplicates are ignored.
    const std::vector<NutritionSummary> days{day("2026-03-06", 1800), day("2026-03-07", 900), day("2026-03-07", 2500)};
    QCOMPARE(summaryFor(days, QStringLiteral("2026-03-07"))->caloriesKcal, 900.0);
    // The key is compared as given, so the same day in another date format finds nothing, and an
    // empty list gives no summary either.
    QVERIFY(!summaryFor(days, QStringLiteral("07.03.2026")));
    QVERIFY(!summaryFor({}, QStringLiteral("2026-03-07")));
}

void TestNutritionRules::targetLines_data()
{
    QTest::addColumn<double>("consumed");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("progress");
    // Progress is consumed over target: 1250 / 2000 = 0.625; whole numbers print without decimals.
    QTest::newRow("half") << 1250.0 << 2000.0 << "1250 / 2000 kcal" << 0.625;
    // 3000 / 2000 would be 1.5; the expected 1.25 shows the progress is held at that ceiling while
    // the text still shows the real consumption.
    QTest::newRow("150 % is capped") << 3000.0 << 2000.0 << "3000 / 2000 kcal" << 1.25;
    // A target of zero or below drops the "/ target" part and reports no progress, so there is
    // never a division by zero.
    QTest::newRow("no target") << 1250.0 << 0.0 << "1250 kcal" << 0.0;
    QTest::newRow("negative target") << 1250.0 << -5.0 << "1250 kcal" << 0.0;
    // 12.34 is printed with one decimal and a comma as "12,3", while the progress keeps the
    // unrounded ratio.
    QTest::newRow("fraction") << 12.34 << 2000.0 << "12,3 / 2000 kcal" << 12.34 / 2000;
}

void TestNutritionRules::targetLines()
{
    QFETCH(double, consumed);
    QFETCH(double, target);
    QFETCH(QString, text);
    QFETCH(double, progress);
    QCOMPARE(targetValueText(consumed, target, QStringLiteral("kcal")), text);
    QCOMPARE(targetProgress(consumed, target), progress);
}

void TestNutritionRules::missingTodayCountsAsZero()
{
    UserProfile profile;
    profile.calorieTarget = 2000;
    profile.proteinTarget = 0;
    profile.carbTarget = 250;
    profile.fatTarget = 70;
    // With no summary for today every value counts as 0, but the rows still come from the profile:
    // four rows in the order calories, protein, carbohydrates, fat.
    const auto rows = macroRows(std::nullopt, profile);
    QCOMPARE(rows.size(), std::size_t(4));
    QCOMPARE(rows[0].title, QStringLiteral("Kalorien"));
    QCOMPARE(rows[0].valueText, QStringLiteral("0 / 2000 kcal"));
    QVERIFY(rows[0].hasTarget);
    // A protein target of 0 counts as no target, so the row shows only the amount and hasTarget is
    // false.
    QCOMPARE(rows[1].valueText, QStringLiteral("0 g"));
    QVERIFY(!rows[1].hasTarget);
    QCOMPARE(rows[2].title, QStringLiteral("Kohlenhydrate"));
    QCOMPARE(rows[3].title, QStringLiteral("Fett"));
    QCOMPARE(rows[3].valueText, QStringLiteral("0 / 70 g"));
}

void TestNutritionRules::micronutrientLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    // Known keys map to fixed German labels with their unit in brackets.
    QTest::newRow("vitamin D") << "vitamin_d_ug" << "Vitamin D (µg)";
    QTest::newRow("magnesium") << "magnesium_mg" << "Magnesium (mg)";
    QTest::newRow("iron") << "iron_mg" << "Eisen (mg)";
    QTest::newRow("B12") << "vitamin_b12_ug" << "Vitamin B12 (µg)";
    // Unknown keys fall back to splitting at underscores and capitalising each word, lower-casing
    // the rest, so "SODIUM_mg" becomes "Sodium Mg".
    QTest::newRow("other") << "zinc_mg" << "Zinc Mg";
    QTest::newRow("other, upper case") << "SODIUM_mg" << "Sodium Mg";
}

void TestNutritionRules::micronutrientLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(micronutrientLabel(key), label);
}

void TestNutritionRules::micronutrientBarsFollowTheKeys()
{
    // The four amounts are picked so that magnesium (300) is the largest; the expected fractions
    // fit each amount divided by that largest one.
    const auto rows = micronutrientRows({{QStringLiteral("zinc_mg"), 4},
                                         {QStringLiteral("iron_mg"), 12.04},
                                         {QStringLiteral("magnesium_mg"), 300},
                                         {QStringLiteral("Vitamin_c_mg"), 60}});
    QStringList keys;
    for (const auto &row : rows)
        keys << row.key;
    // Plain text order: capitals before small letters, whatever the labels say.
    QCOMPARE(keys, QStringList({"Vitamin_c_mg", "iron_mg", "magnesium_mg", "zinc_mg"}));
    // After sorting, index 1 is iron: its label is the fixed German one and 12.04 is shown rounded
    // to "12".
    QCOMPARE(rows[1].label, QStringLiteral("Eisen (mg)"));
    QCOMPARE(rows[1].amountText, QStringLiteral("12"));
    QCOMPARE(rows[2].fraction, 1.0);
    // Index 0 is "Vitamin_c_mg": 60 / 300 = 0.2, while the largest amount gives exactly 1.0.
    QCOMPARE(rows[0].fraction, 0.2);
    QVERIFY(micronutrientRows({}).empty());
}

void TestNutritionRules::chartHeight_data()
{
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("height");
    // The expected heights fit max(150, 42 × bars): up to three bars stay at 150, four give 168
    // and five give 210.
    QTest::newRow("one") << 1 << 150;
    QTest::newRow("three") << 3 << 150;
    QTest::newRow("four") << 4 << 168;
    QTest::newRow("five") << 5 << 210;
}

void TestNutritionRules::chartHeight()
{
    QFETCH(int, bars);
    QFETCH(int, height);
    QCOMPARE(micronutrientChartHeight(bars), height);
}

void TestNutritionRules::entryCaption_data()
{
    QTest::addColumn<QString>("meal");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("caption");
    // Only the "apple_health" source adds a middle part; a manual entry, a missing source and a
    // source in another case all leave it out, so the match is case-sensitive.
    QTest::newRow("breakfast from Apple Health") << "breakfast" << "apple_health"
                                                 << "Frühstück · Apple Health · 12. Dez. 2026, 07:30";
    QTest::newRow("manual") << "lunch" << "manual" << "Mittagessen · 12. Dez. 2026, 07:30";
    QTest::newRow("no source") << "dinner" << "" << "Abendessen · 12. Dez. 2026, 07:30";
    QTest::newRow("source in other case") << "snack" << "Apple_Health" << "Snack · 12. Dez. 2026, 07:30";
    // "daily" has its own label, and an unknown meal code falls back to the same capitalised,
    // underscore-split form as unknown micronutrient keys.
    QTest::newRow("daily") << "daily" << "" << "Tagesbilanz · 12. Dez. 2026, 07:30";
    QTest::newRow("unknown code") << "second_breakfast" << "" << "Second Breakfast · 12. Dez. 2026, 07:30";
}

void TestNutritionRules::entryCaption()
{
    QFETCH(QString, meal);
    QFETCH(QString, source);
    QFETCH(QString, caption);
    NutritionEntry e = entry(1);
    e.meal = meal;
    // An empty column means the entry keeps its unset source, which covers the case of no source
    // at all.
    if (!source.isEmpty())
        e.source = source;
    QCOMPARE(nutrition::entryCaption(e, berlin), caption);
}

void TestNutritionRules::thirtyRowsTheLastWithoutDivider()
{
    std::vector<NutritionEntry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(entry(i));
    // 100 entries go in, but only the first 30 come out, in input order, and every row except the
    // last shows a divider.
    const auto rows = entryRows(entries, berlin);
    QCOMPARE(rows.size(), std::size_t(30));
    QCOMPARE(rows.front().id, QStringLiteral("e0"));
    QVERIFY(rows.front().showsDivider);
    QCOMPARE(rows.back().id, QStringLiteral("e29"));
    QVERIFY(!rows.back().showsDivider);
    QCOMPARE(rows.front().caloriesText, QStringLiteral("410 kcal"));
    QCOMPARE(rows.front().proteinText, QStringLiteral("P 24,5 g"));

    // The divider rule also holds for two rows, and an empty list gives no rows.
    const auto two = entryRows({entry(1), entry(2)}, berlin);
    QVERIFY(two[0].showsDivider);
    QVERIFY(!two[1].showsDivider);
    QVERIFY(entryRows({}, berlin).empty());
}

void TestNutritionRules::mealCodesOffered()
{
    QStringList codes;
    QStringList labels;
    // The picker offers exactly these four codes in this order; "daily" is not among them, even
    // though captions can show it.
    for (const auto &option : mealOptions()) {
        codes << option.code;
        labels << option.label;
    }
    QCOMPARE(codes, QStringList({"breakfast", "lunch", "dinner", "snack"}));
    QCOMPARE(labels, QStringList({"Frühstück", "Mittagessen", "Abendessen", "Snack"}));
}

// Runs the cases without a GUI application, since nothing here renders.
BREVARO_TEST_GUILESS_MAIN(TestNutritionRules)

} // namespace brevaro::nutrition

#include "tst_nutritionrules.moc"
