/*
 * Checks the three chart models without a window, under a German default locale. For the metric
 * line chart it checks which measurements are drawn and over what x domain, how the value axis
 * labels durations and fractions, the geometry of its line, area and dots, and that a resize
 * touches only geometry. Nutrition bars are checked for date order, the target rule and day
 * labels. Training bars are checked for exertion grouping, the legend and the shared value axis.
 * Each test sets size and data on a fresh model and reads back its derived strings and marks; the
 * helpers below build the input records from short literals.
 */
#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/MetricLineChartModel.h"
#include "ui/NutritionTrendChartModel.h"
#include "ui/TrainingProgressChartModel.h"
#include "support/TestMain.h"
#include "support/TestTime.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace brevaro::test {

namespace {

// Builds a measurement that starts and ends at the same instant, so each one is a single moment on
// the time axis.
Measurement value(const char *id, const char *iso, double v, const char *unit = "kg")
{
    Measurement m;
    m.id = QString::fromLatin1(id);
    m.startAt = at(iso);
    m.endAt = m.startAt;
    m.value = v;
    m.unit = QString::fromLatin1(unit);
    return m;
}

// Lists the ids in the order the chart returns them, so a row can compare both selection and order
// at once.
QStringList ids(const std::vector<Measurement> &points)
{
    QStringList list;
    for (const Measurement &m : points)
        list << m.id;
    return list;
}

// Lists the label texts of axis marks, ignoring their positions.
QStringList labels(const std::vector<PlacedMark> &marks)
{
    QStringList list;
    for (const PlacedMark &mark : marks)
        list << mark.label;
    return list;
}

using Measurements = std::vector<Measurement>;
using Range = std::optional<MetricLineChartModel::DateRange>;

NutritionSummary kcalOn(const char *date, double kcal)
{
    NutritionSummary s;
    s.date = QString::fromLatin1(date);
    s.caloriesKcal = kcal;
    return s;
}

// Builds a check-in whose only varying inputs are completion time, duration in minutes and the
// exertion level.
TrainingCheckin checkin(const char *id, const char *iso, qint64 minutes, qint64 rpe)
{
    TrainingCheckin c;
    c.id = QString::fromLatin1(id);
    c.completedAt = at(iso);
    c.durationMin = minutes;
    c.rpe = rpe;
    return c;
}

} // namespace

class TestChartModels : public QObject
{
    Q_OBJECT

private slots:
    // Every expected label below depends on this locale: German month abbreviations, decimal comma
    // and thousands dot.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void metricPointsAndDomain_data();
    void metricPointsAndDomain();
    void metricEmptyState();
    void metricValueLabels_data();
    void metricValueLabels();
    void metricGeometry();
    void metricResizeKeepsTheData();
    void nutritionOrderTargetAndSlots();
    void nutritionWithoutTarget();
    void trainingSeriesAndExertion();
    void trainingEmpty();
};

void TestChartModels::metricPointsAndDomain_data()
{
    QTest::addColumn<Measurements>("measurements");
    QTest::addColumn<int>("maxPoints");
    QTest::addColumn<Range>("dateRange");
    QTest::addColumn<QStringList>("drawn");
    QTest::addColumn<Range>("domain");

    Measurements ten;
    // Ids 9 down to 0 fall on 10 Dec down to 1 Dec with value equal to the id, so the sorted order
    // reads 0 to 9.
    for (int i = 9; i >= 0; --i) // newest first
        ten.push_back(value(QByteArray::number(i).constData(),
                            QStringLiteral("2026-12-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1().constData(), i));
    const Measurement one = value("one", "2026-12-12T08:00:00Z", 72);
    const Range none;

    QTest::newRow("empty") << Measurements{} << -1 << none << QStringList{} << none;
    // A single value at 08:00 gets twelve hours either side: 20:00 the day before up to 20:00 the
    // same day.
    QTest::newRow("one value: a day centred on it")
        << Measurements{one} << -1 << none << QStringList{"one"}
        << Range({at("2026-12-11T20:00:00Z"), at("2026-12-12T20:00:00Z")});
    QTest::newRow("newest first comes out sorted")
        << ten << -1 << none << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}
        << Range({at("2026-12-01T08:00:00Z"), at("2026-12-10T08:00:00Z")});
    // Only ids 7, 8 and 9, at 8, 9 and 10 Dec, are kept, and the domain spans only those kept
    // points.
    QTest::newRow("three newest of ten") << ten << 3 << none << QStringList{"7", "8", "9"}
                                         << Range({at("2026-12-08T08:00:00Z"), at("2026-12-10T08:00:00Z")});
    // In the other rows -1 keeps all ten, while 0 keeps none and so leaves no domain at all.
    QTest::newRow("maxPoints 0 keeps none") << ten << 0 << none << QStringList{} << none;
    // Equal instants keep their input order, b before a, and the domain falls back to the
    // single-instant day.
    QTest::newRow("ties keep their order, all at one instant")
        << Measurements{value("b", "2026-12-12T08:00:00Z", 2), value("a", "2026-12-12T08:00:00Z", 1)} << -1 << none
        << QStringList{"b", "a"} << Range({at("2026-12-11T20:00:00Z"), at("2026-12-12T20:00:00Z")});
    // A valid date range becomes the domain as given, even though the only value lies in December.
    QTest::newRow("date range wins, values outside are kept")
        << Measurements{one} << -1 << Range({at("2026-11-01T00:00:00Z"), at("2026-11-30T00:00:00Z")})
        << QStringList{"one"} << Range({at("2026-11-01T00:00:00Z"), at("2026-11-30T00:00:00Z")});
    // Start equal to end counts as no range, so the domain is again the day around the single
    // value.
    QTest::newRow("zero-length date range is ignored")
        << Measurements{one} << -1 << Range({at("2026-11-01T00:00:00Z"), at("2026-11-01T00:00:00Z")})
        << QStringList{"one"} << Range({at("2026-12-11T20:00:00Z"), at("2026-12-12T20:00:00Z")});
    QTest::newRow("backwards date range is ignored, empty has no domain")
        << Measurements{} << -1 << Range({at("2026-11-30T00:00:00Z"), at("2026-11-01T00:00:00Z")}) << QStringList{}
        << none;
}

void TestChartModels::metricPointsAndDomain()
{
    QFETCH(Measurements, measurements);
    QFETCH(int, maxPoints);
    QFETCH(Range, dateRange);
    QFETCH(QStringList, drawn);
    QFETCH(Range, domain);
    MetricLineChartModel chart;
    chart.setMaxPoints(maxPoints);
    chart.setDateRange(dateRange);
    chart.setMeasurements(measurements);
    QCOMPARE(ids(chart.points()), drawn);
    QCOMPARE(chart.xDomain(), domain);
}

void TestChartModels::metricEmptyState()
{
    MetricLineChartModel chart;
    chart.setLabel(QStringLiteral("Ruhepuls"));
    chart.setSize({340, 210});
    QVERIFY(chart.isEmpty());
    // With a size height of 210 the empty chart asks for exactly that; one value raises it to 230.
    QCOMPARE(chart.preferredHeight(), 210.0);
    QCOMPARE(chart.emptyTitle(), "Noch keine Daten");
    QCOMPARE(chart.emptyDescription(), "Für Ruhepuls liegen noch keine Zeitreihenwerte vor.");
    QCOMPARE(chart.accessibleName(), "Zeitreihe Ruhepuls");
    QVERIFY(chart.linePieces().isEmpty());

    chart.setMeasurements({value("a", "2026-12-12T08:00:00Z", 70)});
    QVERIFY(!chart.isEmpty());
    QCOMPARE(chart.preferredHeight(), 230.0);
    // The dot radius is the one whose circle has an area of exactly 90.
    QCOMPARE(chart.dotRadius(), std::sqrt(90 / M_PI));
}

void TestChartModels::metricValueLabels_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("top");
    QTest::addColumn<QStringList>("labels");
    // A top value of 95 minutes yields half-hour steps up to two hours, printed as clock
    // durations.
    QTest::newRow("minutes as durations, in clock steps") << "min" << 95.0
                                          << QStringList{"00:00:00", "00:30:00", "01:00:00", "01:30:00", "02:00:00"};
    // The unit with surrounding spaces and upper case is still read as hours; 7.4 rounds up to an
    // 8-hour top.
    QTest::newRow("hours in whole hours") << " H " << 7.4 << QStringList{"00:00:00", "02:00:00", "04:00:00", "06:00:00", "08:00:00"};
    QTest::newRow("kilograms as plain numbers") << "kg" << 72.4
                                                << QStringList{"0", "20", "40", "60", "80"};
    // A top of 0.7 gives tenth steps with the decimal comma and no trailing zeros.
    QTest::newRow("small fractions with the German comma") << "l" << 0.7
                                                           << QStringList{"0", "0,1", "0,2", "0,3", "0,4", "0,5", "0,6", "0,7"};
}

void TestChartModels::metricValueLabels()
{
    QFETCH(QString, unit);
    QFETCH(double, top);
    QFETCH(QStringList, labels);
    MetricLineChartModel chart;
    chart.setSize({340, 230});
    // The second point carries a different unit, yet the expected labels follow the first point's
    // unit.
    chart.setMeasurements({value("a", "2026-12-10T08:00:00Z", top / 2, unit.toLatin1().constData()),
                           value("b", "2026-12-12T08:00:00Z", top, "other")});
    QCOMPARE(test::labels(chart.yMarks()), labels);
}

void TestChartModels::metricGeometry()
{
    MetricLineChartModel chart;
    // In December 07:00 UTC is 08:00 in Berlin, so every point falls on its own local day.
    chart.setTimeZone(QTimeZone("Europe/Berlin"));
    chart.setSize({340, 230});
    Measurements week;
    for (int i = 0; i < 7; ++i)
        week.push_back(value(QByteArray::number(i).constData(),
                             QStringLiteral("2026-12-%1T07:00:00Z").arg(i + 6, 2, 10, QLatin1Char('0')).toLatin1().constData(),
                             60 + i));
    chart.setMeasurements(week);
    const QRectF plot = chart.plotRect();
    QVERIFY(plot.left() > 0 && plot.right() <= 340 && plot.bottom() < 230);
    // One curve: line and area start at the same point; the area closes on the zero line.
    const QString line = chart.linePieces().join(u' ');
    const QString area = chart.areaPath();
    QVERIFY(line.startsWith(QStringLiteral("M ")));
    // Seven points are joined by six cubic segments in one curve.
    QCOMPARE(line.count(u'C'), 6);
    QVERIFY(area.startsWith(line));
    QVERIFY(area.endsWith(QStringLiteral(" Z")));
    QCOMPARE(chart.baselineY(), plot.bottom());
    QCOMPARE(chart.dotPieces().join(u' ').count(u'M'), 7);
    // The expected labels start at 7 Dec although the first point lies on 6 Dec.
    QCOMPARE(test::labels(chart.xMarks()), (QStringList{"7. Dez.", "8. Dez.", "9. Dez.", "10. Dez.", "11. Dez.", "12. Dez."}));
    for (const PlacedMark &mark : chart.xMarks())
        QVERIFY(mark.position >= plot.left() && mark.position <= plot.right());
}

void TestChartModels::metricResizeKeepsTheData()
{
    MetricLineChartModel chart;
    chart.setMeasurements({value("a", "2026-12-10T08:00:00Z", 1), value("b", "2026-12-12T08:00:00Z", 2)});
    // The spies are attached after the data is set, so they count only the resize signals.
    QSignalSpy content(&chart, &ChartModel::contentChanged);
    QSignalSpy geometry(&chart, &ChartModel::geometryChanged);
    chart.setSize({300, 230});
    const QStringList narrow = chart.linePieces();
    chart.setSize({600, 230});
    QCOMPARE(content.count(), 0);
    QCOMPARE(geometry.count(), 2);
    // The line is rebuilt for the wider size without a content change being announced.
    QVERIFY(chart.linePieces() != narrow);
    // Setting the same size again must not emit geometryChanged a third time.
    chart.setSize({600, 230});
    QCOMPARE(geometry.count(), 2);
}

void TestChartModels::nutritionOrderTargetAndSlots()
{
    NutritionTrendChartModel chart;
    chart.setSize({340, 220});
    // The dates are given out of order so that the sorting is visible.
    chart.setValues({kcalOn("2026-12-12", 1800), kcalOn("2026-12-10", 2400), kcalOn("2026-12-11", 1500)});
    chart.setTarget(2100);
    QStringList dates;
    for (const NutritionSummary &s : chart.sortedValues())
        dates << s.date;
    QCOMPARE(dates, (QStringList{"2026-12-10", "2026-12-11", "2026-12-12"}));
    // The days read as on the other charts' day axes.
    QCOMPARE(test::labels(chart.xMarks()), (QStringList{"10. Dez.", "11. Dez.", "12. Dez."}));
    QVERIFY(chart.hasTarget());
    QCOMPARE(chart.targetLabel(), "Kalorienziel");
    QCOMPARE(chart.accessibleName(), "Kalorien der letzten Tage");
    // The highest value is 2400 and the top mark is 2500, printed with the German thousands dot.
    QCOMPARE(test::labels(chart.yMarks()).last(), "2.500");
    const QRectF plot = chart.plotRect();
    QVERIFY(chart.targetY() > plot.top() && chart.targetY() < plot.bottom());
    QCOMPARE(chart.barsPath().count(u'M'), 3);

    // Empty with a target: no bars, the rule stays.
    chart.setValues({});
    QVERIFY(chart.barsPath().isEmpty());
    QVERIFY(chart.hasTarget());
    // The plot rectangle from before is reused; the target rule still falls inside it with no bars
    // present.
    QVERIFY(chart.targetY() > plot.top() && chart.targetY() < plot.bottom());

    // Many days: about five labels, always from the first day on.
    chart.setSize({500, 220});
    std::vector<NutritionSummary> many;
    for (int i = 1; i <= 14; ++i)
        many.push_back(kcalOn(QStringLiteral("2026-12-%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), 2000));
    chart.setValues(many);
    // Fourteen days give labels on every third day, counted from the first: 1, 4, 7, 10 and 13
    // Dec.
    QCOMPARE(test::labels(chart.xMarks()), (QStringList{"1. Dez.", "4. Dez.", "7. Dez.", "10. Dez.", "13. Dez."}));
}

void TestChartModels::nutritionWithoutTarget()
{
    NutritionTrendChartModel chart;
    chart.setSize({340, 220});
    // A zero target and a negative one both count as no target.
    chart.setTarget(0);
    chart.setValues({kcalOn("2026-12-12", 1800)});
    QVERIFY(!chart.hasTarget());
    chart.setTarget(-5);
    QVERIFY(!chart.hasTarget());
    QCOMPARE(chart.barsPath().count(u'M'), 1);
    // Nothing at all: no numbers to read off.
    chart.setValues({});
    // Without values and without a target the value axis has no marks.
    QVERIFY(chart.yMarks().empty());
}

void TestChartModels::trainingSeriesAndExertion()
{
    TrainingProgressChartModel chart;
    chart.setTimeZone(QTimeZone("Europe/Berlin"));
    chart.setSize({340, 220});
    // The check-ins are given out of time order; the expected order is by completion time.
    chart.setCheckins({checkin("c", "2026-12-10T18:00:00Z", 45, 7), checkin("a", "2026-12-06T18:00:00Z", 30, 6),
                       checkin("b", "2026-12-08T18:00:00Z", 40, 6)});
    QStringList order;
    for (const TrainingCheckin &c : chart.sortedCheckins())
        order << c.id;
    QCOMPARE(order, (QStringList{"a", "b", "c"}));
    // Equal exertion: one colour and one legend entry; another level: another colour.
    QCOMPARE(chart.series().size(), 2u);
    QCOMPARE(chart.series()[0].label, "RPE 6");
    QCOMPARE(chart.series()[1].label, "RPE 7");
    QVERIFY(chart.series()[0].color != chart.series()[1].color);
    QCOMPARE(chart.legend().size(), 2u);
    // The first series draws the two level-6 bars, a and b, each starting with its own move.
    QCOMPARE(chart.barSeries()[0].path.count(u'M'), 2);
    // The axis takes in the exertion line: 7 × 5 = 35 < 45, so minutes decide; labels are durations.
    QCOMPARE(test::labels(chart.yMarks()), (QStringList{"00:00:00", "00:10:00", "00:20:00", "00:30:00", "00:40:00", "00:50:00"}));
    QCOMPARE(TrainingProgressChartModel::valueLabel(30), "00:30:00");
    QCOMPARE(chart.accessibleName(), "Trainingsdauer und Belastungsgefühl");
    // Three exertion points are joined by two straight segments.
    QCOMPARE(chart.linePieces().join(u' ').count(u'L'), 2);

    // The exertion point of rpe 6 sits at the height of 30 minutes.
    chart.setCheckins({checkin("a", "2026-12-06T18:00:00Z", 30, 6), checkin("b", "2026-12-08T18:00:00Z", 60, 2)});
    const QString line = chart.linePieces().join(u' ');
    const QString bars = chart.barSeries()[0].path;
    const QStringList lineParts = line.split(u' ');
    const QStringList barParts = bars.split(u' ');
    // "M x y …": the first line point's y equals the top of the first bar ("M x bottom L x top+r Q x top …").
    QCOMPARE(lineParts[2].toDouble(), barParts[8].toDouble());
}

void TestChartModels::trainingEmpty()
{
    TrainingProgressChartModel chart;
    chart.setSize({340, 220});
    // With no check-ins at all, there are no bars, no legend entries and no line.
    QVERIFY(chart.barSeries().empty());
    QVERIFY(chart.legend().empty());
    QVERIFY(chart.linePieces().isEmpty());
    chart.setCheckins({checkin("a", "2026-12-06T18:00:00Z", 30, 6)});
    QCOMPARE(chart.barSeries().size(), 1u);
    QVERIFY(chart.linePieces().isEmpty()); // one point: a dot, no line
    QCOMPARE(chart.dotPieces().join(u' ').count(u'M'), 1);
}

BREVARO_TEST_MAIN(TestChartModels)

} // namespace brevaro::test

#include "tst_chartmodels.moc"
