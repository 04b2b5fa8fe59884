/*
 * Exercises the chart geometry from scales to path text. Linear, time and category scales turn
 * data values into pixels, with nice domains, day ticks in a time zone and slot widths.
 * Catmull-Rom curves, stable sorting, nearest and visible index lookups and dense-column reduction
 * work on those pixel points. The band, line, area and dot builders write SVG path strings;
 * pathPoints reads them back so coordinates can be checked against span borders and baselines.
 * initTestCase pins German as the default locale for the labels.
 */
#include "ui/chart/CategoryScale.h"
#include "ui/chart/Curve.h"
#include "ui/chart/LineArea.h"
#include "ui/chart/LinearScale.h"
#include "ui/chart/Series.h"
#include "ui/chart/SvgPath.h"
#include "ui/chart/TimeScale.h"
#include "support/ChartPaths.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace brevaro::chart {

namespace {

using Values = QList<double>;
using Points = std::vector<Point>;
using test::pathPoints;

// Parses an ISO local date-time. It takes that date's midnight in the zone and adds the time of
// day read from index 11 on, in seconds. For example, "2026-12-07T00:00:00" gives Berlin's
// midnight of that day.
double localSeconds(const char *local, const QTimeZone &zone)
{
    return double(QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate).date().startOfDay(zone).toSecsSinceEpoch()) +
           QTime::fromString(QString::fromLatin1(local).mid(11), Qt::ISODate).msecsSinceStartOfDay() / 1000.0;
}

} // namespace

class TestChartGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Axis labels such as "1. Jan." are compared in German.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void linearTicks_data();
    void linearTicks();
    void linearMapping();
    void dayTicks_data();
    void dayTicks();
    void dayMonthLabels_data();
    void dayMonthLabels();
    void axisLabelsTellTheYearsApart_data();
    void axisLabelsTellTheYearsApart();
    void curveCases_data();
    void curveCases();
    void curvePassesThroughItsPointsWithoutLoops();
    void sortingKeepsTies();
    void nearest_data();
    void nearest();
    void visible_data();
    void visible();
    void categories();
    void band();
    void denseSeriesKeepColumnExtremes();
    void pathsEndOnTheSpansBorders_data();
    void pathsEndOnTheSpansBorders();
    void svgText();
};

void TestChartGeometry::linearTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("secondsPerUnit"); // 0: plain numbers
    QTest::addColumn<Values>("niceDomain");
    QTest::addColumn<Values>("ticks");
    // A target of 5 ticks over 0..63.7 picks a step of 10, so the end rounds up to 70.
    QTest::newRow("pulse with zero") << 0.0 << 63.7 << 0.0 << Values{0, 70} << Values{0, 10, 20, 30, 40, 50, 60, 70};
    QTest::newRow("calories") << 0.0 << 2210.0 << 0.0 << Values{0, 2500} << Values{0, 500, 1000, 1500, 2000, 2500};
    QTest::newRow("small fractions stay exact") << 0.0 << 0.7 << 0.0 << Values{0, 0.7}
                                                << Values{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    QTest::newRow("negative values") << -12.0 << 3.0 << 0.0 << Values{-15, 5} << Values{-15, -10, -5, 0, 5};
    // A flat domain is widened to one unit, and then gets steps of 0.2.
    QTest::newRow("flat zero grows to one unit") << 0.0 << 0.0 << 0.0 << Values{0, 1}
                                                 << Values{0, 0.2, 0.4, 0.6, 0.8, 1};
    // With 60 seconds per unit, values are minutes and steps are clock-like: 95 minutes gets
    // half-hour ticks up to 120.
    QTest::newRow("minutes in half hours") << 0.0 << 95.0 << 60.0 << Values{0, 120} << Values{0, 30, 60, 90, 120};
    QTest::newRow("sleep hours in two hours") << 0.0 << 7.4 << 3600.0 << Values{0, 8} << Values{0, 2, 4, 6, 8};
    // Ten-minute steps in hours are sixths, compared as the exact quotients 1/6.0 and so on.
    QTest::newRow("ten minutes as exact fractions of an hour")
        << 0.0 << 0.9 << 3600.0 << Values{0, 1} << Values{0, 1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0, 1};
    QTest::newRow("seconds in tens") << 0.0 << 47.0 << 1.0 << Values{0, 50} << Values{0, 10, 20, 30, 40, 50};
    // 7200 minutes is 5 days, so the ticks fall on whole days up to 36000.
    QTest::newRow("weeks of minutes in whole days") << 0.0 << 30000.0 << 60.0 << Values{0, 36000}
                                                   << Values{0, 7200, 14400, 21600, 28800, 36000};
}

void TestChartGeometry::linearTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, secondsPerUnit);
    QFETCH(Values, niceDomain);
    QFETCH(Values, ticks);
    const auto steps = secondsPerUnit > 0 ? LinearScale::Steps::clock(secondsPerUnit) : LinearScale::Steps::decimal();
    // ticks must be called with the same steps given to nice, or they may not land on the widened
    // domain. The pixel range 0..100 plays no part here.
    const LinearScale scale = LinearScale(low, high, 0, 100).nice(5, steps);
    QCOMPARE(scale.domainStart(), niceDomain[0]);
    QCOMPARE(scale.domainEnd(), niceDomain[1]);
    const auto values = scale.ticks(5, steps);
    QCOMPARE(Values(values.begin(), values.end()), ticks);
}

void TestChartGeometry::linearMapping()
{
    // A reversed pixel range: 25 maps to 200 - 25 × 2 = 150, and invert undoes it.
    const LinearScale y(0, 100, 200, 0); // y grows downwards
    QCOMPARE(y.map(0), 200.0);
    QCOMPARE(y.map(25), 150.0);
    QCOMPARE(y.invert(150), 25.0);
    // Flat domain 5..5 maps to the middle of 0..10.
    QCOMPARE(LinearScale(5, 5, 0, 10).map(5), 5.0); // flat domain: the middle, never a division by zero
}

void TestChartGeometry::dayTicks_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("ticks");
    QTest::newRow("four weeks: Mondays") << "2026-11-14T09:00:00" << "2026-12-12T09:00:00"
                                         << QStringList{"2026-11-16", "2026-11-23", "2026-11-30", "2026-12-07"};
    QTest::newRow("five days: every day")
        << "2026-12-07T12:00:00" << "2026-12-12T08:00:00"
        << QStringList{"2026-12-08", "2026-12-09", "2026-12-10", "2026-12-11", "2026-12-12"};
    QTest::newRow("ten days: every second day")
        << "2026-12-02T12:00:00" << "2026-12-12T12:00:00"
        << QStringList{"2026-12-03", "2026-12-05", "2026-12-07", "2026-12-09", "2026-12-11"};
    QTest::newRow("half a year: months") << "2026-06-15T00:00:00" << "2026-11-20T00:00:00"
                                         << QStringList{"2026-07-01", "2026-08-01", "2026-09-01", "2026-10-01", "2026-11-01"};
    QTest::newRow("a year: quarters") << "2025-12-12T00:00:00" << "2026-12-12T00:00:00"
                                      << QStringList{"2026-01-01", "2026-04-01", "2026-07-01", "2026-10-01"};
    QTest::newRow("eight years: every second year")
        << "2019-03-01T00:00:00" << "2027-03-01T00:00:00"
        << QStringList{"2020-01-01", "2022-01-01", "2024-01-01", "2026-01-01"};
    // A 24-hour window holds exactly one midnight, so one tick.
    QTest::newRow("one value: 24 hours, one midnight") << "2026-12-11T20:00:00" << "2026-12-12T20:00:00"
                                                      << QStringList{"2026-12-12"};
    // Across the spring change to summer time, the ticks must still be local midnights; each tick
    // is checked against 00:00 below.
    QTest::newRow("daylight saving change: still midnights")
        << "2026-03-26T12:00:00" << "2026-03-31T12:00:00"
        << QStringList{"2026-03-27", "2026-03-28", "2026-03-29", "2026-03-30", "2026-03-31"};
    // Start equal to end gives no ticks.
    QTest::newRow("empty domain") << "2026-12-12T00:00:00" << "2026-12-12T00:00:00" << QStringList{};
}

void TestChartGeometry::dayTicks()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, ticks);
    const QTimeZone zone("Europe/Berlin");
    // 300 px wide, asking for about 4 ticks, with ticks placed in the Berlin zone.
    const TimeScale scale(localSeconds(from.toLatin1(), zone), localSeconds(to.toLatin1(), zone), 0, 300);
    QStringList found;
    for (const double t : scale.dayTicks(4, zone)) {
        // Each tick, read back in the zone, must be exactly midnight before its date is compared.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(t), zone);
        QCOMPARE(local.time(), QTime(0, 0));
        found << local.date().toString(Qt::ISODate);
    }
    QCOMPARE(found, ticks);
}

void TestChartGeometry::dayMonthLabels_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("label");
    // Order and abbreviation come from the locale passed in, not from the default locale.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "7. Dez.";
    QTest::newRow("US English puts the month first") << QLocale(QLocale::English, QLocale::UnitedStates) << "Dec 7";
    QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "7 Dec";
}

void TestChartGeometry::dayMonthLabels()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, label);
    const QTimeZone zone("Europe/Berlin");
    QCOMPARE(dayMonthLabel(localSeconds("2026-12-07T00:00:00", zone), zone, locale), label);
}

void TestChartGeometry::axisLabelsTellTheYearsApart_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("two years: each new year with its year")
        << "2024-12-14T00:00:00" << "2026-12-14T00:00:00" << QStringList{"1. Jan. 2025", "1. Jan. 2026"};
    QTest::newRow("eight years: every second year")
        << "2019-03-01T00:00:00" << "2027-03-01T00:00:00"
        << QStringList{"1. Jan. 2020", "1. Jan. 2022", "1. Jan. 2024", "1. Jan. 2026"};
    // Within one year no two labels clash, so the year is left out.
    QTest::newRow("a year: quarters without a year") << "2025-12-12T00:00:00" << "2026-12-12T00:00:00"
                                                     << QStringList{"1. Jan.", "1. Apr.", "1. Juli", "1. Okt."};
    // A month spanning the new year still has distinct labels, so no year is shown.
    QTest::newRow("a month over the new year: no year")
        << "2025-12-10T00:00:00" << "2026-01-09T00:00:00"
        << QStringList{"15. Dez.", "22. Dez.", "29. Dez.", "5. Jan."};
}

// An axis never names two of its ticks alike: ticks a year apart carry their years.
void TestChartGeometry::axisLabelsTellTheYearsApart()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, labels);
    const QTimeZone zone("Europe/Berlin");
    const TimeScale scale(localSeconds(from.toLatin1(), zone), localSeconds(to.toLatin1(), zone), 0, 300);
    // All ticks are labelled together, so the function can compare them when deciding whether
    // years are needed.
    QCOMPARE(brevaro::chart::dayMonthLabels(scale.dayTicks(5, zone), zone, QLocale(QLocale::German, QLocale::Germany)),
             labels);
}

void TestChartGeometry::curveCases_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("segments");
    // n points give n - 1 segments. A single point gives only a start and no segment.
    QTest::newRow("no points") << Points{} << true << 0;
    QTest::newRow("one point: a start only") << Points{{5, 5}} << false << 0;
    QTest::newRow("two points") << Points{{0, 0}, {10, 10}} << false << 1;
    QTest::newRow("three points") << Points{{0, 0}, {10, 10}, {20, 0}} << false << 2;
    // A repeated point has zero distance to its neighbour, yet its segment must still have finite
    // controls.
    QTest::newRow("repeated point") << Points{{0, 0}, {10, 10}, {10, 10}, {20, 0}} << false << 3;
}

void TestChartGeometry::curveCases()
{
    QFETCH(Points, points);
    QFETCH(bool, empty);
    QFETCH(int, segments);
    const Curve curve = catmullRom(points);
    QCOMPARE(curve.empty, empty);
    QCOMPARE(int(curve.segments.size()), segments);
    for (const CubicSegment &s : curve.segments) {
        for (const Point &p : {s.control1, s.control2, s.end})
            QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
    }
    if (points.size() == 2) {
        // Two points: a straight line, controls on the ends.
        QCOMPARE(curve.segments[0].control1, points[0]);
        QCOMPARE(curve.segments[0].control2, points[1]);
    }
}

void TestChartGeometry::curvePassesThroughItsPointsWithoutLoops()
{
    // Uneven spacing is where the uniform curve overshoots and loops; the centripetal one must not.
    const Points points{{0, 100}, {1, 0}, {2, 100}, {100, 50}, {101, 50}, {200, 0}};
    const Curve curve = catmullRom(points);
    // Segment i must end exactly on point i + 1, so the curve passes through every point.
    QCOMPARE(curve.start, points[0]);
    Point previous = curve.start;
    for (std::size_t i = 0; i < curve.segments.size(); ++i) {
        const CubicSegment &s = curve.segments[i];
        QCOMPARE(s.end, points[i + 1]);
        // The tangents never reach beyond two thirds of their chord, however uneven the spacing:
        // so no segment loops (the uniform curve overshoots here by far).
        const double chord = std::hypot(s.end.x - previous.x, s.end.y - previous.y);
        QVERIFY(std::hypot(s.control1.x - previous.x, s.control1.y - previous.y) <= chord * 2 / 3 + 1e-9);
        QVERIFY(std::hypot(s.control2.x - s.end.x, s.control2.y - s.end.y) <= chord * 2 / 3 + 1e-9);
        previous = s.end;
    }
    // A known control point of the centripetal construction (segment 0 -> 1 of three points).
    const Points three{{0, 0}, {1, 1}, {3, 0}};
    const CubicSegment second = catmullRom(three).segments[1];
    const double l01 = std::sqrt(2.0), l12 = std::sqrt(5.0);
    // With the centripetal parametrisation the knot gaps are square roots of the chord lengths,
    // hence sqrt(l01) and sqrt(l12) in a and n. Terms multiplied by 0 come from the first point at
    // the origin.
    const double a = 2 * l01 + 3 * std::sqrt(l01) * std::sqrt(l12) + l12;
    const double n = 3 * std::sqrt(l01) * (std::sqrt(l01) + std::sqrt(l12));
    QVERIFY(qFuzzyCompare(second.control1.x, (1 * a - 0 * l12 + 3 * l01) / n));
    QVERIFY(qFuzzyCompare(second.control1.y, (1 * a - 0 * l12 + 0 * l01) / n));
    QCOMPARE(second.control2, three[2]); // the end repeats itself: no pull beyond it
}

void TestChartGeometry::sortingKeepsTies()
{
    struct Item
    {
        int key;
        char name;
    };
    // Keys 3,1,3,1,2 sort to b,d,e,a,c: equal keys keep their input order.
    const auto sorted = sortedBy(std::vector<Item>{{3, 'a'}, {1, 'b'}, {3, 'c'}, {1, 'd'}, {2, 'e'}},
                                 [](const Item &item) { return item.key; });
    QString names;
    for (const Item &item : sorted)
        names += QLatin1Char(item.name);
    QCOMPARE(names, "bdeac");
}

void TestChartGeometry::nearest_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("index");
    // Points lie at x = 0, 10, 20 and 30. Values before or after them clamp to the first or last
    // index.
    QTest::newRow("before all") << -5.0 << 0;
    QTest::newRow("after all") << 99.0 << 3;
    QTest::newRow("exact") << 10.0 << 1;
    QTest::newRow("nearer the right") << 17.0 << 2;
    // 15 is exactly between index 1 at x 10 and index 2 at x 20, and the earlier one wins; 17 is
    // nearer 20.
    QTest::newRow("halfway takes the earlier") << 15.0 << 1;
}

void TestChartGeometry::nearest()
{
    QFETCH(double, x);
    QFETCH(int, index);
    const Points points{{0, 1}, {10, 2}, {20, 3}, {30, 4}};
    QCOMPARE(nearestIndex(points, x), std::optional<std::size_t>(std::size_t(index)));
    // An empty point list has no nearest index.
    QCOMPARE(nearestIndex({}, x), std::nullopt);
}

void TestChartGeometry::visible_data()
{
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Points at 0, 10, …, 90; two neighbours kept on each side.
    QTest::newRow("everything") << -5.0 << 95.0 << 0 << 10;
    // Points 40 and 50 lie inside, and adding two neighbours on each side gives indices 2..7,
    // written as first 2 and last 8.
    QTest::newRow("middle window") << 35.0 << 55.0 << 2 << 8;
    QTest::newRow("window on points") << 40.0 << 50.0 << 2 << 8;
    QTest::newRow("start") << -20.0 << 5.0 << 0 << 3;
    QTest::newRow("end") << 85.0 << 200.0 << 7 << 10;
    // No point lies inside 41..49; the two on each side of the gap, indices 3..6, are kept.
    QTest::newRow("between two points") << 41.0 << 49.0 << 3 << 7;
    // A window past the data still keeps the final two points, indices 8 and 9.
    QTest::newRow("beyond the data") << 120.0 << 130.0 << 8 << 10;
}

void TestChartGeometry::visible()
{
    QFETCH(double, x0);
    QFETCH(double, x1);
    QFETCH(int, first);
    QFETCH(int, last);
    Points points;
    for (int i = 0; i < 10; ++i)
        points.push_back({10.0 * i, 1});
    const IndexRange range = visibleRange(points, x0, x1);
    QCOMPARE(int(range.first), first);
    QCOMPARE(int(range.last), last);
}

void TestChartGeometry::categories()
{
    // Four slots over 40..440 are 100 px each; the centre of slot 0 is 40 + 50 = 90.
    const CategoryScale days(4, 40, 440); // slots of 100 px
    QCOMPARE(days.slotWidth(), 100.0);
    QCOMPARE(days.centre(0), 90.0);
    QCOMPARE(days.centre(3), 390.0);
    // Bar width is the slot times 0.62, capped at 48. In 100 px slots, 62 caps to 48; in 20 px
    // slots it is 12.4.
    QCOMPARE(days.barWidth(0.62, 48), 48.0);
    QCOMPARE(CategoryScale(10, 0, 200).barWidth(0.62, 48), 12.4);
    QCOMPARE(days.labelStride(5), 1u);
    // 14 labels with room for 5 show every third: 14 / 5 rounded up is 3.
    QCOMPARE(CategoryScale(14, 0, 500).labelStride(5), 3u);
    // No categories give a slot width of 0 instead of a division by zero.
    QCOMPARE(CategoryScale(0, 0, 500).slotWidth(), 0.0);
}

void TestChartGeometry::band()
{
    QVERIFY(bandPath({}, {}).isEmpty());
    // One value: up to its maximum and down to its minimum, closed.
    QCOMPARE(bandPath(Points{{10, 50}}, Points{{10, 20}}), "M 10.00 20.00 L 10.00 50.00 Z");
    const QString band = bandPath(Points{{0, 60}, {10, 70}, {20, 65}}, Points{{0, 30}, {10, 20}, {20, 25}});
    // Upper curve forwards, lower curve backwards: two segments each, one join, closed.
    QCOMPARE(band.count(u'C'), 4);
    QVERIFY(band.startsWith(QStringLiteral("M 0.00 30.00 C")));
    QVERIFY(band.contains(QStringLiteral("L 20.00 65.00 C")));
    QVERIFY(band.endsWith(QStringLiteral("0.00 60.00 Z")));
    // Cut to a span: up along the upper bounds to the right border, down it, back along the lower.
    const QString cut = bandPath(Points{{0, 60}, {10, 70}, {20, 65}}, Points{{0, 30}, {10, 20}, {20, 25}}, XSpan{0, 15});
    const Points through = pathPoints(cut);
    QCOMPARE(through.size(), 6u);
    QCOMPARE(through[0], (Point{0, 30}));
    QCOMPARE(through[1], (Point{10, 20}));
    QCOMPARE(through[2].x, 15.0);
    QCOMPARE(through[3].x, 15.0);
    QCOMPARE(through[4], (Point{10, 70}));
    QCOMPARE(through[5], (Point{0, 60}));
}

void TestChartGeometry::denseSeriesKeepColumnExtremes()
{
    // Ten values in one two-pixel column, then one in the next: the first, the lowest and
    // highest (in their order) and the last survive.
    Points points;
    // All ten x values lie within 100..101.35, one 2 px column. 70 at index 2 is the highest and
    // 20 at index 3 the lowest, so they are kept in that order.
    const double ys[] = {50, 40, 70, 20, 60, 55, 45, 65, 35, 52};
    for (int i = 0; i < 10; ++i)
        points.push_back({100 + 0.15 * i, ys[i]});
    points.push_back({103, 48});
    const auto kept = columnExtremes(points, 2);
    // The column's final value, 52, is not among the expected points; the next column's single
    // point at 103 is.
    const Points expected{{100, 50}, {100 + 0.15 * 2, 70}, {100 + 0.15 * 3, 20}, {103, 48}};
    QCOMPARE(kept.size(), expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        QCOMPARE(kept[i], expected[i]);
    // Dense: line and area run straight (no curve segments); sparse: the curve.
    const auto dense = lineAreaPaths(points, 200, 3);
    QCOMPARE(dense.line.join(u' ').count(u'C'), 0);
    const auto sparse = lineAreaPaths(Points{{0, 10}, {50, 20}, {100, 15}}, 200, 3);
    QCOMPARE(sparse.line.join(u' ').count(u'C'), 2);
    // Each dot path starts with its own M, so three points give three.
    QCOMPARE(sparse.dots.join(u' ').count(u'M'), 3);
}

void TestChartGeometry::pathsEndOnTheSpansBorders_data()
{
    // The points in pixels, the span a plot shows, whether they are joined by straight segments
    // (categories) instead of the curve over its area; then where line and area begin and end,
    // and how many dots are drawn (-1: not counted, a dense series leaves covered ones out).
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<bool>("straight");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("dots");
    // The first and last points lie outside the 10..90 span used below; they only shape the curve
    // at the borders.
    const Points crossing{{-40, 10}, {0, 20}, {50, 30}, {100, 15}, {140, 40}};
    Points dense;
    // 301 points half a pixel apart, dense enough to skip the curve.
    for (int i = 0; i <= 300; ++i)
        dense.push_back({0.5 * i, 50 + 20 * std::sin(i / 7.0)});
    QTest::newRow("a curve leaving on the right")
        << Points{{0, 10}, {50, 20}, {100, 15}, {150, 30}} << 0.0 << 120.0 << false << 0.0 << 120.0 << 3;
    // In 10..90 only the point at 50 lies inside, so one dot.
    QTest::newRow("a curve entering and leaving") << crossing << 10.0 << 90.0 << false << 10.0 << 90.0 << 1;
    // No point lies inside 20..60, yet the line is cut to both borders and no dot is drawn.
    QTest::newRow("one segment across the whole span")
        << Points{{0, 10}, {100, 30}} << 20.0 << 60.0 << false << 20.0 << 60.0 << 0;
    QTest::newRow("first and last point on the borders")
        << Points{{0, 10}, {50, 20}, {100, 15}} << 0.0 << 100.0 << false << 0.0 << 100.0 << 3;
    QTest::newRow("a dense line entering and leaving") << dense << 20.0 << 100.0 << false << 20.0 << 100.0 << -1;
    QTest::newRow("straight segments entering and leaving") << crossing << 10.0 << 90.0 << true << 10.0 << 90.0 << 1;
    // NaN in first and last marks that no line or area is drawn at all.
    QTest::newRow("all beyond the span")
        << Points{{130, 10}, {160, 20}} << 0.0 << 120.0 << false << qQNaN() << qQNaN() << 0;
}

// Points beyond a plot shape the curve that leaves it, but nothing is drawn past its borders:
// line and area end on them, only the points inside get a dot.
void TestChartGeometry::pathsEndOnTheSpansBorders()
{
    QFETCH(Points, points);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(bool, straight);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, dots);
    const double baseline = 200;
    const XSpan span{left, right};
    // Straight rows use polylineWithDots, which takes no baseline, so their area is not checked.
    const LineAreaPaths paths = straight ? polylineWithDots(points, 3, span) : lineAreaPaths(points, baseline, 3, span);
    const Points line = pathPoints(paths.line.join(u' '));
    if (std::isnan(first)) {
        QVERIFY(line.empty());
        QVERIFY(paths.area.isEmpty());
    } else {
        QVERIFY(!line.empty());
        QCOMPARE(line.front().x, first);
        QCOMPARE(line.back().x, last);
    }
    for (const Point &p : line)
        QVERIFY2(p.x >= left && p.x <= right, qPrintable(QString::number(p.x)));
    if (!straight && !std::isnan(first)) {
        // The area: the line, then down to the baseline at its end and back at its start.
        const Points area = pathPoints(paths.area);
        QCOMPARE(area.front(), line.front());
        for (const Point &p : area)
            QVERIFY(p.x >= left && p.x <= right);
        // The area closes down to the baseline at the line's last x and back to its first x.
        QCOMPARE(area[area.size() - 2], (Point{last, baseline}));
        QCOMPARE(area.back(), (Point{first, baseline}));
    }
    // A dot's path runs around it, a radius either side of a centre inside the span.
    for (const Point &p : pathPoints(paths.dots.join(u' ')))
        QVERIFY(p.x >= left - 3.01 && p.x <= right + 3.01);
    if (dots >= 0)
        QCOMPARE(paths.dots.join(u' ').count(u'M'), dots);
    // Without a span everything is drawn as before.
    const LineAreaPaths whole = straight ? polylineWithDots(points, 3) : lineAreaPaths(points, baseline, 3);
    const Points wholeLine = pathPoints(whole.line.join(u' '));
    QCOMPARE(wholeLine.front().x, points.front().x);
    QCOMPARE(wholeLine.back().x, points.back().x);
}

void TestChartGeometry::svgText()
{
    SvgPath path;
    // Coordinates are written with two decimals, so 2.004 becomes 2.00.
    path.moveTo({1, 2.004});
    path.curveTo({{3, 4}, {5.5, 6}, {7, -8.25}});
    // The expected text writes NaN as 0.00 and 1e300 as 10000000.00.
    path.lineTo({std::nan(""), 1e300});
    path.close();
    QCOMPARE(path.toString(), "M 1.00 2.00 C 3.00 4.00 5.50 6.00 7.00 -8.25 L 0.00 10000000.00 Z");
}

// Builds the test's main for this class.
BREVARO_TEST_MAIN(TestChartGeometry)

} // namespace brevaro::chart

#include "tst_chartgeometry.moc"
