#pragma once

#include "dashboard/WorkoutRules.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <span>
#include <vector>

// The workout track on our own map: Web-Mercator projection, coloured pieces on a 25-step ramp,
// the initial camera and the nearest point to a position.
namespace brevaro::dashboard {

struct GeoCoordinate
{
    double latitude = 0;
    double longitude = 0;
};

// Web Mercator onto the unit square: x east from -180°, y south from the top edge (~85.05° N).
QPointF mercator(GeoCoordinate coordinate);
GeoCoordinate inverseMercator(QPointF point);

// The colour of a value between min and max: green, yellow, red; grey-green for no value.
QColor trackColor(std::optional<double> value, double min, double max);

// One coloured piece: indices into the track, first to last inclusive (neighbours share one).
struct TrackSegment
{
    int id = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    int step = -1; // 0…24, -1 without value
    QColor color;
};
std::vector<TrackSegment> trackSegments(std::span<const WorkoutTrackPoint> points, TrackColorMode mode);

// The region first shown: the bounding box widened by 35 %, at least 0.005° each way.
struct TrackRegion
{
    GeoCoordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};
TrackRegion initialRegion(std::span<const WorkoutTrackPoint> points);

// The track's points projected once; finds the nearest point to a projected position
// (earlier point on ties). Distances are metres at the target's latitude.
class ProjectedTrack
{
public:
    ProjectedTrack() = default;
    explicit ProjectedTrack(std::span<const WorkoutTrackPoint> points);

    const std::vector<QPointF> &points() const { return m_points; }
    std::optional<std::size_t> nearest(QPointF target) const;

private:
    std::vector<QPointF> m_points;
};

// The popup's value text: "—" without a finite value, else "%.*f unit" with a point.
QString formatTrackValue(std::optional<double> value, const QString &unit, int decimals);

} // namespace brevaro::dashboard
