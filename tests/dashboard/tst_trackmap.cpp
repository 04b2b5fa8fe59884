/*
 * Checks the track map's geometry functions and the map model built on them. The point helper
 * builds track points, and data-driven rows feed the colour ramp and segment tests. The remaining
 * slots drive WorkoutMapModel through setPoints, setSize, selectAt, setMode and wheel. The model
 * only has meaningful start, finish and pieces once it has both points and a view size.
 * fitsWhicheverArrivesFirst checks that either order of those two calls gives the same fitted
 * view.
 */
#include "dashboard/TrackGeometry.h"
#include "dashboard/WorkoutMapModel.h"
#include "model/Iso8601.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QTest>

namespace brevaro::dashboard {

namespace {

// Sets only position and altitude, and every other field keeps WorkoutTrackPoint's defaults. An
// empty altitude stands for a point without a value, which the segment rows encode as NaN.
WorkoutTrackPoint point(double lat, double lon, std::optional<double> altitude = {})
{
    WorkoutTrackPoint p;
    p.latitude = lat;
    p.longitude = lon;
    p.altitudeMeters = altitude;
    return p;
}

// Writes an expected colour as 0–255 channels through the float constructor, so 239 becomes
// 239/255 ≈ 0.937 and compares as a float colour.
QColor rgb(int r, int g, int b)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0));
}

// The colour every ramp row expects for a value that is missing or not a number.
const QColor noValue = QColor::fromRgbF(0.66f, 0.71f, 0.69f);

} // namespace

// The track map: colour ramp, the segment algorithm, camera, nearest point and popup texts.
class TestTrackMap : public QObject
{
    Q_OBJECT

private slots:
    void ramp_data();
    void ramp();
    void segments_data();
    void segments();
    void piecesShareTheirBoundary();
    void singlePoint();
    void nearestPointPrefersTheEarlier();
    void projection();
    void popupTexts();
    void modelCachesPerMode();
    void fitsWhicheverArrivesFirst_data();
    void fitsWhicheverArrivesFirst();
};

void TestTrackMap::ramp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QColor>("color");
    QTest::newRow("lowest") << 0.0 << 0.0 << 10.0 << rgb(44, 199, 139);
    QTest::newRow("highest") << 10.0 << 0.0 << 10.0 << rgb(239, 82, 80);
    QTest::newRow("middle") << 5.0 << 0.0 << 10.0 << rgb(245, 211, 84);
    // A value below the range gets the lowest colour, so the ramp clamps instead of extrapolating.
    QTest::newRow("below") << -1.0 << 0.0 << 10.0 << rgb(44, 199, 139);
    // With min equal to max there is no span to divide by, and the expected result is the middle
    // colour.
    QTest::newRow("flat range") << 3.0 << 3.0 << 3.0 << rgb(245, 211, 84);
    QTest::newRow("not a number") << std::nan("") << 0.0 << 10.0 << noValue;
}

void TestTrackMap::ramp()
{
    QFETCH(double, value);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QColor, color);
    QCOMPARE(trackColor(value, min, max), color);
    // Each row also checks that an absent value gives the grey, whatever the range.
    QCOMPARE(trackColor(std::nullopt, min, max), noValue);
}

void TestTrackMap::segments_data()
{
    QTest::addColumn<QList<double>>("altitudes"); // NaN: no value
    // The expected step of each piece in order. -1 marks a grey piece without values, and the
    // coloured steps run from 0 at the lowest to 24 at the highest.
    QTest::addColumn<QList<int>>("steps");
    const double none = std::nan("");
    // No point has an altitude, so all three form a single grey piece.
    QTest::newRow("no values: one grey piece") << QList<double>{none, none, none} << QList<int>{-1};
    // In a flat range, the pairs (5,5) and (5,–) take 5 and step 12, (–,–) is grey, and (–,5) is
    // 12 again, which gives 12, −1, 12.
    QTest::newRow("equal values are yellow, gaps grey")
        << QList<double>{5, 5, none, none, 5} << QList<int>{12, -1, 12};
    QTest::newRow("one end alone is the pair value") << QList<double>{0, none, 100} << QList<int>{0, 24};
    // Pair mean 6.25 of 0…100: t = 0.0625, 24 t = 1.5, rounded away from zero to 2.
    QTest::newRow("halves round away from zero") << QList<double>{0, 12.5, 0, 100} << QList<int>{2, 12};
    // Pair means 0, 0, 50 and 100 give steps 0, 0, 12 and 24, and the two adjacent step-0 pairs
    // merge into one piece.
    QTest::newRow("same step continues") << QList<double>{0, 0, 0, 100, 100} << QList<int>{0, 12, 24};
}

void TestTrackMap::segments()
{
    QFETCH(QList<double>, altitudes);
    QFETCH(QList<int>, steps);
    std::vector<WorkoutTrackPoint> points;
    for (qsizetype i = 0; i < altitudes.size(); ++i)
        points.push_back(point(50 + i * 0.001, 8, std::isnan(altitudes[i]) ? std::nullopt : std::optional(altitudes[i])));
    // Each piece must carry an id equal to its position, cover at least one pair of points, and
    // together the pieces must run from the first point to the last.
    const auto pieces = trackSegments(points, TrackColorMode::altitude);
    QList<int> found;
    for (const TrackSegment &piece : pieces) {
        found << piece.step;
        QCOMPARE(piece.id, int(found.size() - 1));
        QVERIFY(piece.last > piece.first);
    }
    QCOMPARE(found, steps);
    QCOMPARE(pieces.front().first, std::size_t(0));
    QCOMPARE(pieces.back().last, points.size() - 1);
}

void TestTrackMap::piecesShareTheirBoundary()
{
    std::vector<WorkoutTrackPoint> points;
    for (int i = 0; i < 50; ++i)
        points.push_back(point(50, 8 + i * 0.001, double(i % 7)));
    const auto pieces = trackSegments(points, TrackColorMode::altitude);
    QVERIFY(pieces.size() > 2);
    // Each piece must start at the point where the previous one ended, so the drawn line has no
    // gap.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        QCOMPARE(pieces[i].first, pieces[i - 1].last);
}

void TestTrackMap::singlePoint()
{
    const std::vector<WorkoutTrackPoint> one{point(48.1, 11.5, 500)};
    // One point forms no pair, so there is no segment.
    QVERIFY(trackSegments(one, TrackColorMode::altitude).empty());
    const TrackRegion region = initialRegion(one);
    // A single point has no extent, so the region falls back to a span of 0.005 degrees centred on
    // it.
    QCOMPARE(region.latitudeDelta, 0.005);
    QCOMPARE(region.longitudeDelta, 0.005);
    QCOMPARE(region.center.latitude, 48.1);
    const std::vector<WorkoutTrackPoint> box{point(48.0, 11.0), point(48.2, 11.4)};
    // The box spans 0.2 degrees of latitude, and the region pads that by a factor of 1.35.
    QCOMPARE(initialRegion(box).latitudeDelta, 0.2 * 1.35);
}

void TestTrackMap::nearestPointPrefersTheEarlier()
{
    // Points 0, 1 and 3 all lie 0.01 from the origin, so the expected index 0 shows that a tie
    // goes to the earliest point.
    const std::vector<WorkoutTrackPoint> points{point(0, -0.01), point(0, 0.01), point(0, 0.02), point(0, -0.01)};
    const ProjectedTrack track(points);
    QCOMPARE(track.nearest(mercator({0, 0})), std::optional<std::size_t>(0));
    QCOMPARE(track.nearest(mercator({0, 0.019})), std::optional<std::size_t>(2));
    // An empty track has no nearest point, and the result is an empty optional.
    QVERIFY(!ProjectedTrack(std::span<const WorkoutTrackPoint>()).nearest(mercator({0, 0})));
}

void TestTrackMap::projection()
{
    const QPointF origin = mercator({0, 0});
    // Latitude 0, longitude 0 maps to the centre of the unit square.
    QCOMPARE(origin, QPointF(0.5, 0.5));
    const GeoCoordinate back = inverseMercator(mercator({48.137, 11.575}));
    QVERIFY(std::abs(back.latitude - 48.137) < 1e-9);
    QVERIFY(std::abs(back.longitude - 11.575) < 1e-9);
}

void TestTrackMap::popupTexts()
{
    // Rounds to the given number of decimals and joins the unit with a space, so 512.345 at one
    // decimal becomes 512.3.
    QCOMPARE(formatTrackValue(512.345, QStringLiteral("m"), 1), QStringLiteral("512.3 m"));
    QCOMPARE(formatTrackValue(std::nullopt, QStringLiteral("m"), 1), QStringLiteral("—"));
    QCOMPARE(formatTrackValue(std::nan(""), QStringLiteral("bpm"), 0), QStringLiteral("—"));
    WorkoutMapModel map;
    // The first point has no altitude and the second has 500 m, so the popup shows both the dash
    // and a value.
    map.setPoints({point(48.1, 11.5), point(48.11, 11.51, 500)});
    map.setSize({300, 300});
    // A tap exactly on the drawn start selects index 0, and its missing altitude prints as the
    // dash.
    map.selectAt(map.start().x(), map.start().y());
    QCOMPARE(map.selectedIndex(), std::optional<std::size_t>(0));
    const QStringList lines = map.popupLines();
    QCOMPARE(lines.value(0), QStringLiteral("Trackpunkt"));
    QCOMPARE(lines.value(1), QStringLiteral("Höhe —"));
    // A tap a few pixels off the finish still selects the last point.
    map.selectAt(map.finish().x() + 3, map.finish().y() - 2);
    QCOMPARE(map.popupLines().value(1), QStringLiteral("Höhe 500.0 m"));

    // A point with its time: the time of day with seconds, no zone.
    WorkoutTrackPoint timed = point(48.1, 11.5);
    // With a time set, the first popup line becomes the time of day. The pattern fixes only the
    // seconds, because hour and minute depend on the local zone the test runs in.
    timed.recordedAt = parseIso8601(u"2026-12-15T17:03:09Z");
    map.setPoints({timed, point(48.11, 11.51)});
    map.selectAt(map.start().x(), map.start().y());
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:09$")).match(map.popupLines().value(0)).hasMatch(),
             qPrintable(map.popupLines().value(0)));
}

void TestTrackMap::modelCachesPerMode()
{
    std::vector<WorkoutTrackPoint> points;
    for (int i = 0; i < 100; ++i) {
        // Altitude rises with the index while heart rate cycles from 100 to 109, so the two modes
        // give different segment lists.
        WorkoutTrackPoint p = point(48 + i * 0.0001, 11, double(i));
        p.heartRateBpm = 100 + (i % 10);
        points.push_back(p);
    }
    WorkoutMapModel map;
    map.setPoints(points);
    map.setSize({390, 320});
    // Comparing addresses shows that a mode switch returns another list, and that switching back
    // returns the same cached object rather than a recomputed one.
    const auto *altitude = &map.trackSegments();
    map.setMode(TrackColorMode::heartRate);
    const auto *heart = &map.trackSegments();
    QVERIFY(altitude != heart);
    map.setMode(TrackColorMode::altitude);
    QCOMPARE(&map.trackSegments(), altitude);
    // The model's pieces match the segments of the current mode one for one.
    QCOMPARE(map.pieces().size(), altitude->size());
    // The whole track is in view at first.
    for (const QPointF p : {map.start(), map.finish()})
        QVERIFY(QRectF(0, 0, 390, 320).contains(p));
}

void TestTrackMap::fitsWhicheverArrivesFirst_data()
{
    QTest::addColumn<bool>("sizeFirst");
    // The live window lays the map out before the full workout has loaded; a test that loads
    // first and renders afterwards sees the other order.
    QTest::newRow("size, then track") << true;
    QTest::newRow("track, then size") << false;
}

void TestTrackMap::fitsWhicheverArrivesFirst()
{
    QFETCH(bool, sizeFirst);
    std::vector<WorkoutTrackPoint> points;
    for (int i = 0; i < 50; ++i)
        points.push_back(point(48 + i * 0.0002, 11 + i * 0.0001, double(i)));
    WorkoutMapModel map;
    if (sizeFirst) {
        map.setSize({390, 320});
        map.setPoints(points);
    } else {
        map.setPoints(points);
        map.setSize({390, 320});
    }
    QVERIFY(!map.pieces().empty());
    // More than 100 pixels between start and finish shows the track was scaled to fill a good part
    // of the 390 × 320 view.
    QVERIFY((map.start() - map.finish()).manhattanLength() > 100);
    for (const QPointF p : {map.start(), map.finish()})
        QVERIFY(QRectF(0, 0, 390, 320).contains(p));
    // The wheel zooms about the pointer and a tap selects.
    const QPointF before = map.finish();
    // 195, 160 is the centre of the view. A finish that moved shows the wheel changed the
    // projection.
    map.wheel(120, 0, 0, 195, 160);
    QVERIFY(map.finish() != before);
    // After zooming, a tap on the start still finds index 0.
    map.selectAt(map.start().x(), map.start().y());
    QCOMPARE(map.selectedIndex(), std::optional<std::size_t>(0));
}

BREVARO_TEST_MAIN(TestTrackMap)

} // namespace brevaro::dashboard

#include "tst_trackmap.moc"
