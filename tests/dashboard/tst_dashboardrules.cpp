/*
 * Checks the dashboard's rule functions and the interactive metric chart model with data-driven Qt
 * Test cases. The anonymous-namespace helpers build timestamps in one fixed time zone, point
 * measurements, and workouts that carry only variables, so each slot can call one rule and compare
 * the result with QCOMPARE. Qt Test runs each `_data` slot first, and its namesake then fetches
 * each row's columns by name. The chart slots drive one model through date range, measurements,
 * size, zoom and scroll in sequence, then inspect durations, the selection, axis marks and the
 * SVG-like path strings it writes.
 */
#include "ConnectorFixture.h"
#include "dashboard/ConnectorRules.h"
#include "dashboard/InteractiveMetricDetailChartModel.h"
#include "dashboard/MetricRules.h"
#include "dashboard/WorkoutRules.h"
#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/chart/ZoomWindow.h"
#include "support/ChartPaths.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

namespace brevaro::dashboard {

using brevaro::test::connector;

namespace {

// Every helper and the rules that take a zone use this one, so "today" and chart day boundaries
// follow local time rather than UTC.
const QTimeZone berlin("Europe/Berlin");

// Noon by default keeps a value well inside its local day; hour 0 is used where a window must
// start exactly at a day boundary.
Timestamp at(int day, int hour = 12)
{
    // Only day and hour vary, so `at(12, 17)` is later on the same local day as `at(12)`.
    return fromQDateTime(QDateTime(QDate(2026, 12, day), QTime(hour, 0), berlin));
}

// A point measurement: start and end are the same instant, and the unit is always "count" unless a
// caller overwrites it.
Measurement value(const QString &metric, double v, Timestamp start, const QString &source = QStringLiteral("garmin"))
{
    Measurement m;
    // The id joins metric, number and source, so two values alike in all three would share an id;
    // every call in these tests differs in at least one.
    m.id = metric + QString::number(v) + source;
    m.metric = metric;
    m.value = v;
    m.unit = QStringLiteral("count");
    m.startAt = start;
    m.endAt = start;
    m.source = source;
    return m;
}

// All other workout fields keep their defaults, which the metric-row expectations depend on (zero
// distance, zero maximum heart rate).
Workout withVariables(JSONObject variables)
{
    Workout w;
    w.variables = std::move(variables);
    return w;
}

} // namespace

} // namespace brevaro::dashboard

// Registered at global scope so that `QTest::addColumn<ConnectorStatus>` and `QFETCH` can store
// the struct in a row.
Q_DECLARE_METATYPE(brevaro::ConnectorStatus)

namespace brevaro::dashboard {

// The screens' rule tables: symbols, labels, which value a tile or card shows, counts, connector
// actions, the workout tables, Bosch modes, variables and the chart's zoom and selection.
class TestDashboardRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls each `_data` slot before the slot of the same name, then runs that slot once
    // per row it added.
    void overviewSymbols_data();
    void overviewSymbols();
    void gridSymbols_data();
    void gridSymbols();
    void labelsAndGreeting();
    void visibleMetricsFollowTheSummary();
    void tileValueChoice();
    void countsLineAndSyncCheck();
    void connectorActions_data();
    void connectorActions();
    void authorisationCallback_data();
    void authorisationCallback();
    void medians();
    void battery_data();
    void battery();
    void workoutTables_data();
    void workoutTables();
    void boschModes_data();
    void boschModes();
    void boschCard();
    void variables();
    void deepVariablesAreBounded();
    void metricRows();
    void zoomClamps_data();
    void zoomClamps();
    void chartSelectionAndBands();
    void chartDrawsInsideItsPlot_data();
    void chartDrawsInsideItsPlot();
};

void TestDashboardRules::overviewSymbols_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("steps") << "steps" << "figure.walk";
    QTest::newRow("heart rate") << "heart_rate" << "heart.fill";
    QTest::newRow("diastolic") << "blood_pressure_diastolic" << "gauge.with.dots.needle.67percent";
    QTest::newRow("garmin helper") << "garmin_personal" << "rectangle.and.hand.point.up.left";
    QTest::newRow("coach") << "openai_coach" << "sparkles";
    // A key missing from the overview table gets the generic waveform symbol.
    QTest::newRow("strava falls back") << "strava" << "waveform.path.ecg";
    // The lookup is case-sensitive: "Steps" does not hit the "steps" entry.
    QTest::newRow("case matters") << "Steps" << "waveform.path.ecg";
}

void TestDashboardRules::overviewSymbols()
{
    QFETCH(QString, key);
    QFETCH(QString, symbol);
    QCOMPARE(overviewSymbolName(key), symbol);
}

void TestDashboardRules::gridSymbols_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("battery") << "body_battery" << "bolt.fill";
    QTest::newRow("resting heart") << "resting_heart_rate" << "heart.fill";
    QTest::newRow("sleep") << "sleep_duration" << "moon.stars.fill";
    // A key that mentions sleep still gets the heart symbol here, not the moon.
    QTest::newRow("heart before sleep") << "sleep_heart_rate" << "heart.fill";
    QTest::newRow("spo2 exact") << "spo2" << "lungs.fill";
    // Only the exact key matches; "spo2" inside a longer key falls back to the generic symbol.
    QTest::newRow("spo2 inside a longer key") << "spo2_night" << "waveform.path.ecg";
    QTest::newRow("mass") << "body_mass" << "scalemass.fill";
    QTest::newRow("energy") << "active_energy" << "bolt.fill";
}

void TestDashboardRules::gridSymbols()
{
    QFETCH(QString, key);
    QFETCH(QString, symbol);
    QCOMPARE(metricSymbolName(key), symbol);
}

void TestDashboardRules::labelsAndGreeting()
{
    MetricDefinition definition;
    definition.key = QStringLiteral("hrv_sdnn");
    definition.label = QStringLiteral("HRV");
    // For this key a fixed label wins over whatever definition is passed.
    QCOMPARE(metricLabel(QStringLiteral("nutrition_energy"), definition), QStringLiteral("Nahrung"));
    QCOMPARE(metricLabel(QStringLiteral("hrv_sdnn"), definition), QStringLiteral("HRV"));
    // With no definition, underscores become spaces and each word is capitalised:
    // "resting_heart_rate" gives "Resting Heart Rate".
    QCOMPARE(metricLabel(QStringLiteral("resting_heart_rate"), std::nullopt), QStringLiteral("Resting Heart Rate"));
    TorvaneUser user;
    user.displayName = QStringLiteral("Erika Maria Muster");
    // The first name is the text before the first space.
    QCOMPARE(firstName(user), QStringLiteral("Erika"));
    user.displayName = QStringLiteral(" Erika");
    // Nothing is trimmed, so a leading space makes the first word empty and the result an empty
    // string.
    QCOMPARE(firstName(user), QString());
    QCOMPARE(firstName(std::nullopt), QString());
    // Only spaces separate words, so "bosch_flow" becomes one capitalised word; each word's
    // remaining letters are lowered, as "GARMIN" shows.
    QCOMPARE(capitalized(QStringLiteral("bosch_flow")), QStringLiteral("Bosch_flow"));
    QCOMPARE(capitalized(QStringLiteral("GARMIN connect")), QStringLiteral("Garmin Connect"));
}

void TestDashboardRules::visibleMetricsFollowTheSummary()
{
    // With no summary, exactly the primary list is shown.
    QCOMPARE(visibleMetrics(std::nullopt), primaryMetrics);
    HealthSummary summary;
    summary.latest[QStringLiteral("heart_rate")] = value(QStringLiteral("heart_rate"), 60, at(12));
    summary.latest[QStringLiteral("vo2max")] = value(QStringLiteral("vo2max"), 44, at(12));
    summary.latest[QStringLiteral("unknown")] = value(QStringLiteral("unknown"), 1, at(12));
    // The extras are appended after the primaries with vo2max before heart_rate, so their order is
    // neither insertion order nor alphabetical; the key "unknown" is dropped.
    const QStringList expected = primaryMetrics + QStringList{QStringLiteral("vo2max"), QStringLiteral("heart_rate")};
    QCOMPARE(visibleMetrics(summary), expected);
}

void TestDashboardRules::tileValueChoice()
{
    // "Now" is 17:00 on the 12th, so the 11th counts as yesterday.
    const Timestamp now = at(12, 17);
    // No total of today: the placeholder, 0 "today" in the metric's unit.
    const Measurement empty = todaysValue(QStringLiteral("steps"), {value(QStringLiteral("steps"), 900, at(11))}, now, berlin);
    // The placeholder id is "daily-empty-" followed by the metric key.
    QCOMPARE(empty.id, QStringLiteral("daily-empty-steps"));
    QCOMPARE(empty.source, QStringLiteral("Heute"));
    QCOMPARE(empty.value, 0.0);
    QCOMPARE(empty.unit, QStringLiteral("count"));
    // The placeholder is stamped with the current time.
    QCOMPARE(empty.startAt, now);
    const Measurement energy = todaysValue(QStringLiteral("active_energy"), {}, now, berlin);
    // The placeholder takes the metric's own unit, kcal for active energy, not the helper's
    // "count".
    QCOMPARE(energy.unit, QStringLiteral("kcal"));
    // A total of today wins over anything else.
    const auto today = todaysValue(QStringLiteral("active_energy"), {value(QStringLiteral("active_energy"), 321, at(12, 1))}, now, berlin);
    // A value at 01:00 on the same local day counts as today's total.
    QCOMPARE(today.value, 321.0);
    // Non-daily: the summary, else the first stored value, else nothing.
    HealthSummary summary;
    summary.latest[QStringLiteral("hrv_sdnn")] = value(QStringLiteral("hrv_sdnn"), 50, at(12));
    const std::vector<Measurement> stored{value(QStringLiteral("spo2"), 97, at(11)), value(QStringLiteral("spo2"), 95, at(12)),
                                          value(QStringLiteral("hrv_sdnn"), 40, at(12))};
    // The summary's 50 wins over the stored 40 for the same metric.
    QCOMPARE(latestValue(QStringLiteral("hrv_sdnn"), summary, stored)->value, 50.0);
    // The first stored spo2 value in vector order (97 on the 11th) wins over the later-timed 95,
    // so vector order decides, not timestamps.
    QCOMPARE(latestValue(QStringLiteral("spo2"), summary, stored)->value, 97.0);
    QVERIFY(!latestValue(QStringLiteral("vo2max"), summary, stored));
    // A text value is what cards show; without one, number and unit.
    Measurement stage = value(QStringLiteral("sleep_stage"), 1, at(12));
    stage.textValue = QStringLiteral("deep");
    QCOMPARE(valueText(stage), QStringLiteral("deep"));
    stage.textValue = QString();
    QCOMPARE(valueText(stage), QStringLiteral("1")); // a count has no unit word
}

void TestDashboardRules::countsLineAndSyncCheck()
{
    // The fixture gives a connector with this key and state and all counts at zero.
    ConnectorStatus c = connector(QStringLiteral("strava"), QStringLiteral("connected"));
    QCOMPARE(connectorCountsText(c), QStringLiteral("0 Objekte · 0 Messwerte · 0 Workouts · 0 Ernährung"));
    c.measurementCount = 12345;
    c.objectCount = 1234567;
    // Counts use a dot as thousands separator, and their order on the line is fixed whatever order
    // they were set in.
    QCOMPARE(connectorCountsText(c), QStringLiteral("1.234.567 Objekte · 12.345 Messwerte · 0 Workouts · 0 Ernährung"));
    QCOMPARE(syncRowDisplayName(QStringLiteral("strava")), QStringLiteral("Strava"));
    // For the same key, the sync row name and the connector name differ.
    QCOMPARE(syncRowDisplayName(QStringLiteral("garmin")), QStringLiteral("Garmin Health API"));
    QCOMPARE(connectorDisplayName(QStringLiteral("garmin")), QStringLiteral("Garmin Connect"));
    QCOMPARE(connectorDisplayName(QStringLiteral("polar")), QStringLiteral("Polar"));
    // A key without its own symbol falls back to "link".
    QCOMPARE(connectorSymbolName(QStringLiteral("polar")), QStringLiteral("link"));
    // A "not_applicable" check produces no line at all, whereas a missing state still produces a
    // "not checked" line.
    QVERIFY(!syncCheckLine(QStringLiteral("not_applicable")));
    QCOMPARE(syncCheckLine(std::nullopt)->label, QStringLiteral("Nicht geprüft"));
    QCOMPARE(syncCheckLine(QStringLiteral("weird"))->symbol, QStringLiteral("questionmark.circle"));
    QCOMPARE(syncCheckLine(QStringLiteral("ok"))->color, AppColors::accentGreen());
    QCOMPARE(syncCheckLine(QStringLiteral("dirty"))->label, QStringLiteral("Unvollständig"));
    QCOMPARE(syncCheckLine(QStringLiteral("running"))->label, QStringLiteral("Erstsynchronisierung läuft"));
    // Known keys have their own label; others use `capitalized(key)` plus the suffix, as the next
    // line shows.
    QCOMPARE(syncLabel(QStringLiteral("garmin")), QStringLiteral("Garmin-Synchronisation"));
    QCOMPARE(syncLabel(QStringLiteral("bosch_flow")), QStringLiteral("Bosch_flow-Synchronisation"));
}

void TestDashboardRules::connectorActions_data()
{
    QTest::addColumn<ConnectorStatus>("status");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<int>("action");
    // Rows store the enum as int, so the column needs no metatype for ConnectorAction.
    const auto a = [](ConnectorAction action) { return int(action); };
    // Demo mode overrides every status and shows only the notice.
    QTest::newRow("demo hides every action") << connector("garmin", "connected") << true << a(ConnectorAction::demoNotice);
    QTest::newRow("connected garmin") << connector("garmin", "connected") << false << a(ConnectorAction::syncAndDisconnect);
    // The third fixture argument is the sync state; "running" makes a needs_resync connector
    // behave as connected.
    QTest::newRow("withings resync running counts as connected")
        << connector("withings", "needs_resync", QStringLiteral("running")) << false << a(ConnectorAction::syncAndDisconnect);
    QTest::newRow("garmin ready") << connector("garmin", "ready") << false << a(ConnectorAction::garminSignIn);
    // For this key only the "ready" state offers sign-in; not connected gives no action.
    QTest::newRow("garmin not connected") << connector("garmin", "not_connected") << false << a(ConnectorAction::none);
    QTest::newRow("strava not connected") << connector("strava", "not_connected") << false << a(ConnectorAction::secureConnect);
    QTest::newRow("bosch ready") << connector("bosch_flow", "ready") << false << a(ConnectorAction::secureConnect);
    // The fourth argument is an info page URL; an https page yields the info action even for a
    // connected connector.
    QTest::newRow("polar with https page")
        << connector("polar", "connected", {}, QStringLiteral("https://polar.example/info")) << false << a(ConnectorAction::officialInfo);
    // A mailto page does not count as an info page, so no action is offered.
    QTest::newRow("mailto page") << connector("polar", "connected", {}, QStringLiteral("mailto:a@b.example")) << false
                                 << a(ConnectorAction::none);
    // Plain http counts as well, and for this key it decides even though the state is ready.
    QTest::newRow("apple health never connects")
        << connector("apple_health", "ready", {}, QStringLiteral("http://apple.example")) << false << a(ConnectorAction::officialInfo);
    // The coach connector never gets an action, even when connected.
    QTest::newRow("coach") << connector("openai_coach", "connected") << false << a(ConnectorAction::none);
}

void TestDashboardRules::connectorActions()
{
    QFETCH(ConnectorStatus, status);
    QFETCH(bool, demo);
    QFETCH(int, action);
    QCOMPARE(int(connectorAction(status, demo)), action);
}

void TestDashboardRules::authorisationCallback_data()
{
    QTest::addColumn<QString>("callback");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("ok") << "torvane://connector?status=ok" << true;
    // Only the first "status" parameter decides; other parameters before it are ignored.
    QTest::newRow("first status decides") << "torvane://x?other=1&status=ok&status=failed" << true;
    QTest::newRow("later ok does not count") << "torvane://x?status=failed&status=ok" << false;
    // The value is compared case-sensitively with "ok".
    QTest::newRow("case matters") << "torvane://x?status=OK" << false;
    QTest::newRow("no query") << "torvane://connector" << false;
    // A missing query, a key without "=", and an empty value all count as failure.
    QTest::newRow("no value") << "torvane://connector?status" << false;
    QTest::newRow("empty value") << "torvane://connector?status=" << false;
}

void TestDashboardRules::authorisationCallback()
{
    QFETCH(QString, callback);
    QFETCH(bool, succeeded);
    QCOMPARE(callbackSucceeded(QUrl(callback)), succeeded);
}

void TestDashboardRules::medians()
{
    // Empty input gives no median.
    QCOMPARE(median({}), std::nullopt);
    // Non-finite values are dropped before the median, so an input of only NaN and infinity also
    // gives none.
    QCOMPARE(median({std::nan(""), std::numeric_limits<double>::infinity()}), std::nullopt);
    QCOMPARE(*median({3, 1, 2}), 2.0);
    // The input is sorted first, and an even count averages the two middle values: 1, 2, 3, 4
    // gives (2 + 3) / 2 = 2.5.
    QCOMPARE(*median({4, 1, 2, 3}), 2.5);
    const std::vector<Measurement> values{value("vo2max", 40, at(1), "garmin"), value("vo2max", 42, at(2), "garmin"),
                                          value("vo2max", 44, at(3), "withings"), value("vo2max", std::nan(""), at(4), "polar")};
    // Expected: the all-sources entry takes the finite values 40, 42 and 44 for a median of 42.
    // The first source's 40 and 42 give 41, and the second source gives 44. The source whose only
    // value is NaN gets no entry, hence three entries.
    const auto entries = sourceMedians(QStringLiteral("vo2max"), values);
    QCOMPARE(entries.size(), std::size_t(3));
    QCOMPARE(entries[0].label, QStringLiteral("Alle Quellen"));
    QCOMPARE(entries[0].median, 42.0);
    QCOMPARE(entries[1].label, QStringLiteral("Garmin"));
    QCOMPARE(entries[1].median, 41.0);
    QCOMPARE(entries[2].label, QStringLiteral("Withings"));
    // Values of other metrics are ignored, and with nothing to work on not even the all-sources
    // entry appears.
    QVERIFY(sourceMedians(QStringLiteral("hrv_sdnn"), values).empty());
    QVERIFY(sourceMedians(QStringLiteral("vo2max"), {}).empty());
    // For this metric the colour name passed is ignored and primary text is used; for vo2max both
    // nullopt and "purple" give green.
    QCOMPARE(metricValueColor(QStringLiteral("hrv_sdnn"), QStringLiteral("red")), AppColors::primaryText());
    QCOMPARE(metricValueColor(QStringLiteral("vo2max"), std::nullopt), AppColors::accentGreen());
    QCOMPARE(metricValueColor(QStringLiteral("vo2max"), QStringLiteral("purple")), AppColors::accentGreen());
}

void TestDashboardRules::battery_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("fill");
    QTest::addColumn<QString>("name");
    // The expected colours as RGB triples; QColor equality compares them exactly.
    const QColor red(255, 59, 48), yellow(255, 204, 0);
    QTest::newRow("70") << 70.0 << AppColors::accentGreen() << 0.7 << "Body Battery 70 Prozent";
    // The colour uses the unrounded level (33.5 is still red), while the spoken name rounds it to
    // 34.
    QTest::newRow("33.5") << 33.5 << red << 0.335 << "Body Battery 34 Prozent";
    QTest::newRow("34") << 34.0 << yellow << 0.34 << "Body Battery 34 Prozent";
    // The bands as the rows show them: red below 34, yellow from 34, and green by 69.5.
    QTest::newRow("69.5") << 69.5 << AppColors::accentGreen() << 0.695 << "Body Battery 70 Prozent";
    // Fill is level / 100 clamped to 0…1, while the name keeps the raw level, 150 or −5.
    QTest::newRow("150") << 150.0 << AppColors::accentGreen() << 1.0 << "Body Battery 150 Prozent";
    QTest::newRow("-5") << -5.0 << red << 0.0 << "Body Battery -5 Prozent";
}

void TestDashboardRules::battery()
{
    QFETCH(double, level);
    QFETCH(QColor, color);
    QFETCH(double, fill);
    QFETCH(QString, name);
    QCOMPARE(batteryChargeColor(level), color);
    // QCOMPARE on doubles is fuzzy, so 33.5 / 100 matches 0.335.
    QCOMPARE(batteryFill(level), fill);
    QCOMPARE(batteryAccessibleName(level), name);
}

void TestDashboardRules::workoutTables_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("label");
    // The symbol matches part of the type ("Indoor Cycling", "Waldlauf"), while the label needs a
    // known whole type and otherwise falls back to other training.
    QTest::newRow("indoor cycling") << "Indoor Cycling" << "figure.outdoor.cycle" << "Sonstiges Training";
    QTest::newRow("biking") << "biking" << "figure.mixed.cardio" << "Sonstiges Training";
    QTest::newRow("running") << "running" << "figure.run" << "Laufen";
    QTest::newRow("Lauf") << "Waldlauf" << "figure.run" << "Sonstiges Training";
    // Upper case still resolves both the symbol and the label.
    QTest::newRow("swimming") << "SWIMMING" << "figure.pool.swim" << "Schwimmen";
    QTest::newRow("hiking") << "hiking" << "figure.walk" << "Wandern";
    QTest::newRow("strength") << "strength_training" << "dumbbell.fill" << "Krafttraining";
    QTest::newRow("hiit") << "hiit" << "figure.mixed.cardio" << "HIIT";
    QTest::newRow("football") << "football" << "figure.mixed.cardio" << "Fußball";
}

void TestDashboardRules::workoutTables()
{
    QFETCH(QString, type);
    QFETCH(QString, symbol);
    QFETCH(QString, label);
    QCOMPARE(workoutSymbolName(type), symbol);
    QCOMPARE(workoutActivityLabel(type), label);
    // These fixed source labels are rechecked in every row; they do not depend on the row's type.
    QCOMPARE(workoutSourceLabel(QStringLiteral("bosch_flow")), QStringLiteral("Bosch eBike Flow"));
    QCOMPARE(workoutSourceLabel(QStringLiteral("garmin")), QStringLiteral("Garmin"));
}

void TestDashboardRules::boschModes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("allCodes");
    QTest::addColumn<QString>("name");
    // Codes are trimmed before lookup, and "0" means off.
    QTest::newRow("off") << " 0 " << QStringList{} << "OFF";
    // Matching ignores case, and the set of all active codes changes the name: this code reads
    // SPORT next to the other code but eMTB alone.
    QTest::newRow("sport with emtb") << " a100gaaae0 " << QStringList{"A100GAAAB0"} << "SPORT";
    QTest::newRow("emtb alone") << "A100GAAAE0" << QStringList{} << "eMTB";
    // The same happens with TOUR next to its partner code versus TURBO alone.
    QTest::newRow("tour with turbo") << "A100M30010" << QStringList{"A100M30020"} << "TOUR";
    QTest::newRow("turbo alone") << "A100M30010" << QStringList{} << "TURBO";
    QTest::newRow("table") << "A100MAAAB0" << QStringList{} << "eMTB-shortcrank";
    // "auto" and "EcoP" are found anywhere in the code, ignoring case.
    QTest::newRow("auto anywhere") << "x-Auto-9" << QStringList{} << "AUTO";
    QTest::newRow("ecop") << "zzEcoP1" << QStringList{} << "ECO+";
    // An unknown code is returned trimmed but otherwise exactly as sent.
    QTest::newRow("unknown kept as sent") << "  Cargo-7 " << QStringList{} << "Cargo-7";
}

void TestDashboardRules::boschModes()
{
    QFETCH(QString, code);
    QFETCH(QStringList, allCodes);
    QFETCH(QString, name);
    // The column's list becomes the set of all active codes.
    QCOMPARE(boschAssistModeName(code, QSet<QString>(allCodes.begin(), allCodes.end())), name);
}

void TestDashboardRules::boschCard()
{
    // A workout without the scope variable shows no card.
    QVERIFY(!boschAssistModes(Workout{}));
    // The scope alone (even null) shows the card, without modes.
    const auto empty = boschAssistModes(withVariables({{QStringLiteral("bosch_flow_support_mode_scope"), JSONValue()}}));
    QVERIFY(empty && empty->empty());
    // Four entries: one with a code and a range, one whose code comes only from "name" (lower
    // case), one with neither, and a bare string. Only the first two become modes.
    JSONArray modes{JSONValue(JSONObject{{QStringLiteral("boschCode"), JSONValue("A100GAAAE0")}, {QStringLiteral("reachableRange"), JSONValue(42.5)}}),
                    JSONValue(JSONObject{{QStringLiteral("name"), JSONValue("a100gaaab0")}}),
                    JSONValue(JSONObject{{QStringLiteral("other"), JSONValue(1)}}), JSONValue("loose")};
    // Scope and modes sit inside a nested object, so the lookup searches below the top level.
    const JSONObject nested{{QStringLiteral("bike"), JSONValue(JSONObject{{QStringLiteral("bosch_flow_support_mode_scope"), JSONValue("bike")},
                                                                            {QStringLiteral("bosch_flow_active_assist_modes"), JSONValue(modes)}})}};
    const auto found = boschAssistModes(withVariables(nested));
    QVERIFY(found);
    QCOMPARE(found->size(), std::size_t(2));
    // Names come from the mode rule with every listed code as the set, matching the "sport with
    // emtb" row.
    QCOMPARE((*found)[0].name, QStringLiteral("SPORT"));
    QCOMPARE((*found)[0].reachableRangeKM, std::optional<double>(42.5));
    QCOMPARE((*found)[1].name, QStringLiteral("eMTB"));
    // An entry without "reachableRange" has no range rather than zero.
    QVERIFY(!(*found)[1].reachableRangeKM);
}

void TestDashboardRules::variables()
{
    const JSONObject variables{
        {QStringLiteral("b"), JSONValue(JSONObject{{QStringLiteral("inner"), JSONValue(2)}, {QStringLiteral("flag"), JSONValue(true)}})},
        {QStringLiteral("a"), JSONValue(JSONArray{JSONValue(1), JSONValue(2), JSONValue(3)})},
        {QStringLiteral("c"), JSONValue()},
        {QStringLiteral("d"), JSONValue("text")},
    };
    // Keys come out sorted, nested keys joined with dots, arrays summarised by their count, null
    // as "null", and booleans as text.
    const auto flat = flattenVariables(variables);
    const std::vector<std::pair<QString, QString>> expected{{"a", "3 Werte"}, {"b.flag", "true"}, {"b.inner", "2"},
                                                            {"c", "null"}, {"d", "text"}};
    QCOMPARE(flat, expected);
    const Workout w = withVariables({{QStringLiteral("swimming_location"), JSONValue(1)},
                                     {QStringLiteral("depth"), JSONValue("3.5")},
                                     {QStringLiteral("bad"), JSONValue("3.5m")},
                                     {QStringLiteral("whole"), JSONValue(25)}});
    // A number read as text always gets one decimal: 1 gives "1.0", 25 gives "25.0".
    QCOMPARE(textVariable(w, QStringLiteral("swimming_location")), std::optional<QString>(QStringLiteral("1.0")));
    QCOMPARE(textVariable(w, QStringLiteral("whole")), std::optional<QString>(QStringLiteral("25.0")));
    // A numeric string is parsed, but trailing letters ("3.5m") make it no number, as does a
    // missing key.
    QCOMPARE(numberVariable(w, QStringLiteral("depth")), std::optional<double>(3.5));
    QVERIFY(!numberVariable(w, QStringLiteral("bad")));
    QVERIFY(!numberVariable(w, QStringLiteral("missing")));
}

void TestDashboardRules::deepVariablesAreBounded()
{
    // Server data nested far deeper than any real workout: neither the search nor the listing
    // may recurse without end.
    JSONValue deep(JSONObject{{QStringLiteral("needle"), JSONValue(1)}});
    // Each pass wraps the previous value, alternating arrays and objects, so the needle ends 5000
    // levels down; the search must stop at its depth bound and report nothing.
    for (int i = 0; i < 5000; ++i)
        deep = JSONValue(i % 2 ? JSONValue(JSONObject{{QStringLiteral("n"), std::move(deep)}}) : JSONValue(JSONArray{std::move(deep)}));
    QVERIFY(!findVariable(QStringLiteral("needle"), deep));
    JSONValue objects(JSONObject{{QStringLiteral("needle"), JSONValue(1)}});
    for (int i = 0; i < 5000; ++i)
        objects = JSONValue(JSONObject{{QStringLiteral("n"), std::move(objects)}});
    // 5000 nested objects flatten to a single entry whose value is an ellipsis, marking where the
    // listing stopped.
    const auto flat = flattenVariables(objects.toObject());
    QCOMPARE(flat.size(), std::size_t(1));
    QCOMPARE(flat.front().second, QStringLiteral("…"));
    // A key within the bound is still found.
    JSONValue shallow(JSONObject{{QStringLiteral("needle"), JSONValue(7)}});
    // Ten levels stay inside the bound, so the needle is found and its dotted path ends in
    // ".needle".
    for (int i = 0; i < 10; ++i)
        shallow = JSONValue(JSONObject{{QStringLiteral("n"), std::move(shallow)}});
    QCOMPARE(findVariable(QStringLiteral("needle"), shallow)->toNumber(), 7.0);
    QVERIFY(flattenVariables(shallow.toObject()).front().first.endsWith(QStringLiteral(".needle")));
}

void TestDashboardRules::metricRows()
{
    Workout w = withVariables({{QStringLiteral("swimming_average_water_temperature_c"), JSONValue(21.5)},
                               {QStringLiteral("swimming_max_depth_m"), JSONValue(2)},
                               {QStringLiteral("swimming_location"), JSONValue("pool")}});
    w.averageHeartRateBpm = 142.7;
    // The row count is fixed at 16, whether or not the workout has a value for each row.
    const auto rows = workoutMetricRows(w, QStringLiteral("Beginn"));
    QCOMPARE(rows.size(), std::size_t(16));
    // The default zero distance is shown with three decimals.
    QCOMPARE(rows[5].value, QStringLiteral("0.000 km"));
    // The average is rounded (142.7 gives 143), the unset maximum shows 0, and this row switches
    // the track colouring to heart rate.
    QCOMPARE(rows[8].value, QStringLiteral("143 / 0 bpm"));
    QCOMPARE(rows[8].mode, std::optional(TrackColorMode::heartRate));
    // A row without a value shows an em dash.
    QCOMPARE(rows[13].value, QStringLiteral("—"));
    QCOMPARE(rows[14].title, QStringLiteral("Wassertemperatur Ø / min / max"));
    // A single temperature stands in for average, minimum and maximum.
    QCOMPARE(rows[14].value, QStringLiteral("21.5 / 21.5 / 21.5 °C"));
    // The stored location word is shown translated.
    QCOMPARE(rows[15].value, QStringLiteral("Becken"));
}

void TestDashboardRules::zoomClamps_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("result");
    const double day = 86400;
    // The factor multiplies the current span: 31 days × 0.5 gives 15.5 days.
    QTest::newRow("halve") << 31 * day << 31 * day << 0.5 << 15.5 * day;
    // 20 days × 2 gives 40 days, which is cut to the 31-day window.
    QTest::newRow("double up to the window") << 31 * day << 20 * day << 2.0 << 31 * day;
    // 5000 s × 0.5 gives 2500 s, which is raised to the one-hour minimum.
    QTest::newRow("down to one hour") << 31 * day << 5000.0 << 0.5 << 3600.0;
    // A zero current span is first treated as 3600 s, so doubling gives 7200 s.
    QTest::newRow("zero counts as one hour") << 31 * day << 0.0 << 2.0 << 7200.0;
    QTest::newRow("not a number counts as one hour") << 31 * day << std::nan("") << 1.0 << 3600.0;
    // When the window is shorter than the minimum, the minimum wins in both directions.
    QTest::newRow("window shorter than an hour") << 600.0 << 3600.0 << 2.0 << 3600.0;
    QTest::newRow("window shorter than an hour, zoom in") << 600.0 << 3600.0 << 0.5 << 3600.0;
}

void TestDashboardRules::zoomClamps()
{
    QFETCH(double, span);
    QFETCH(double, current);
    QFETCH(double, factor);
    QFETCH(double, result);
    // The limits are the whole window's span and a one-hour minimum, in seconds.
    const chart::ZoomLimits limits{span, 3600};
    QCOMPARE(limits.zoomed(current, factor), result);
}

void TestDashboardRules::chartSelectionAndBands()
{
    InteractiveMetricDetailChartModel chart;
    const Timestamp start = at(1, 0);
    // Setting a 31-day window shows all of it at first.
    chart.setDateRange({start, start + std::chrono::days(31)});
    chart.setDefinition(QStringLiteral("Schritte"), QStringLiteral("count"));
    QCOMPARE(chart.visibleDuration(), 31 * 86400.0);
    for (int i = 0; i < 5; ++i)
        chart.zoomIn();
    QCOMPARE(chart.visibleDuration(), 31 * 86400.0 / 32);
    chart.zoomOut();
    QCOMPARE(chart.visibleDuration(), 31 * 86400.0 / 16);
    // A new window shows it all again.
    chart.setDateRange({start, start + std::chrono::days(30)});
    QCOMPARE(chart.visibleDuration(), 30 * 86400.0);
    QCOMPARE(chart.scrollPosition(), chart::secondsOf(start));

    Measurement banded = value(QStringLiteral("hr"), 60, at(2));
    banded.unit = QStringLiteral("bpm");
    // The band's metadata is 3 to 3, unrelated to the value 60; the note later shows the band, not
    // the value.
    banded.metadata = JSONObject{{QStringLiteral("series_min"), JSONValue(3)}, {QStringLiteral("series_max"), JSONValue(3)}};
    Measurement later = value(QStringLiteral("hr"), 70, at(4), QStringLiteral("garmin connect"));
    // Measurements are passed out of time order.
    chart.setMeasurements({later, banded});
    // Exactly between the two: the earlier one.
    chart.setSelectedDate(chart::secondsOf(at(3)));
    QCOMPARE(chart.selectedMeasurement()->value, 60.0);
    // With no "series_samples" in the metadata, the note counts one value.
    QCOMPARE(chart.selectionNote(), QStringLiteral("Mittel aus 1 Werten · 3 bpm–3 bpm"));
    chart.setSelectedDate(chart::secondsOf(at(20)));
    // Near the 20th the value from the 4th is nearest; it has no band, so the note is its source
    // with each word capitalised.
    QCOMPARE(chart.selectionNote(), QStringLiteral("Garmin Connect"));
    // A text under "series_min" is no band.
    Measurement text = banded;
    (*text.metadata)[QStringLiteral("series_min")] = JSONValue("3");
    // The band is read only from numbers; a string is not parsed.
    QVERIFY(!InteractiveMetricDetailChartModel::seriesBand(text));
    (*banded.metadata)[QStringLiteral("series_samples")] = JSONValue(12.9);
    // A fractional sample count is truncated: 12.9 gives 12.
    QCOMPARE(InteractiveMetricDetailChartModel::seriesBand(banded)->samples, qint64(12));
    // Zoomed in to hours, the axis labels hours.
    chart.setSize({358, 280});
    for (int i = 0; i < 5; ++i)
        chart.zoomIn();
    const std::vector<PlacedMark> &marks = chart.xMarks();
    QVERIFY(!marks.empty());
    QVERIFY(marks.size() <= 6);
    QVERIFY(marks.front().label.contains(u':'));
    // One value with a text turns the chart into categories.
    Measurement word = later;
    word.textValue = QStringLiteral("tief");
    // A single text value among numbers switches the whole chart to categories.
    chart.setMeasurements({banded, word});
    QVERIFY(chart.usesTextValues());
}

void TestDashboardRules::chartDrawsInsideItsPlot_data()
{
    // Daily steps of 01.12.–10.12.2026 (the window ends at the start of 11.12.), each at noon as
    // the daily totals come; the server's answer also holds the 11th, the day the window ends on.
    // How often the chart is zoomed in, and where its window then starts (day of December, 0:
    // left where it is); whether the values carry a spread.
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<bool>("banded");
    QTest::addColumn<int>("dots");
    // Ten noon values fall inside the full window; the 11th lies past its end and draws no dot.
    QTest::newRow("the whole window, a value after its end") << 0 << 0 << false << 10;
    // Two halvings leave 2.5 days; from the start of the 4th that reaches noon on the 6th, so the
    // 4th, 5th and 6th give three dots, with the last at the right edge.
    QTest::newRow("zoomed in, values before and after") << 2 << 4 << false << 3;
    QTest::newRow("zoomed in, with the spread of condensed values") << 2 << 4 << true << 3;
}

// Values beyond the window shape the curve at the plot's edge, but line, area, band and dots
// stay inside the plot.
void TestDashboardRules::chartDrawsInsideItsPlot()
{
    QFETCH(int, zoomIns);
    QFETCH(int, scrolledTo);
    QFETCH(bool, banded);
    QFETCH(int, dots);
    InteractiveMetricDetailChartModel chart;
    // Day boundaries and axis labels follow this zone rather than the system's.
    chart.setTimeZone(berlin);
    chart.setDefinition(QStringLiteral("Schritte"), QStringLiteral("count"));
    chart.setDateRange({at(1, 0), at(11, 0)});
    std::vector<Measurement> days;
    for (int day = 1; day <= 11; ++day) {
        // The values cycle through 8000 + 700 × (day mod 4): day 1 gives 8700 and day 4 gives
        // 8000.
        Measurement m = value(QStringLiteral("steps"), 8000 + 700 * (day % 4), at(day));
        if (banded)
            m.metadata = JSONObject{{QStringLiteral("series_min"), JSONValue(m.value - 500)},
                                    {QStringLiteral("series_max"), JSONValue(m.value + 500)}};
        days.push_back(std::move(m));
    }
    chart.setMeasurements(std::move(days));
    // Without a size the plot has no width and no path can be checked.
    chart.setSize({358, 280});
    for (int i = 0; i < zoomIns; ++i)
        chart.zoomIn();
    if (scrolledTo > 0)
        chart.setScrollPosition(chart::secondsOf(at(scrolledTo, 0)));
    const QRectF plot = chart.plotRect();
    QVERIFY(plot.width() > 0);
    // Returns an empty string when every point lies within the plot plus `room`, an error message
    // otherwise; an empty path also counts as a failure.
    const auto inside = [&](const QString &path, double room) {
        const auto points = test::pathPoints(path);
        for (const chart::Point &p : points) {
            if (p.x < plot.left() - room || p.x > plot.right() + room)
                return QStringLiteral("%1 liegt außerhalb von %2–%3").arg(p.x).arg(plot.left()).arg(plot.right());
        }
        return points.empty() ? QStringLiteral("nichts gezeichnet") : QString();
    };
    // Paths are written to a hundredth of a pixel.
    const double written = 0.005;
    QCOMPARE(inside(chart.linePieces().join(u' '), written), QString());
    QCOMPARE(inside(chart.areaPath(), written), QString());
    if (banded)
        QCOMPARE(inside(chart.bandPath(), written), QString());
    // A dot's path runs round its centre, a radius either side.
    QCOMPARE(inside(chart.dotPieces().join(u' '), 3.1), QString());
    // Each dot's path starts with exactly one move command, so counting "M" counts the dots drawn.
    QCOMPARE(chart.dotPieces().join(u' ').count(u'M'), dots);
}

// The macro supplies `main`, which runs this class's slots.
BREVARO_TEST_MAIN(TestDashboardRules)

} // namespace brevaro::dashboard

#include "tst_dashboardrules.moc"
