/*
 * Implements the map math for a workout track: projection to and from Web Mercator, a
 * green–yellow–red colour ramp, splitting the track into runs of equal colour step, the first
 * camera box and a nearest-point lookup on pre-projected points. trackSegments makes two passes.
 * It first finds the value range over all points, then gives each pair of neighbours a step and
 * merges consecutive pairs that share one.
 */
#include "dashboard/TrackGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevaro::dashboard {

QPointF mercator(GeoCoordinate c)
{
    // Latitude is clamped to the edge where y reaches 0 or 1; beyond it tan and 1/cos grow without
    // bound toward the poles.
    const double lat = std::clamp(c.latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180;
    const double x = (c.longitude + 180) / 360;
    // Example: latitude 0 gives log(0 + 1) = 0, so y = 0.5; northern latitudes give y below 0.5.
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return {x, y};
}

GeoCoordinate inverseMercator(QPointF p)
{
    // Inverts the y formula: n is the projected ordinate in radians and atan(sinh(n)) is the
    // latitude. For example, y 0.5 gives n 0 and latitude 0.
    const double n = std::numbers::pi * (1 - 2 * p.y());
    return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, p.x() * 360 - 180};
}

QColor trackColor(std::optional<double> value, double min, double max)
{
    if (!value || !std::isfinite(*value))
        return QColor::fromRgbF(0.66f, 0.71f, 0.69f);
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r / 255), float(g / 255), float(b / 255)); };
    // A zero or inverted range has no position on the ramp, so every value gets the middle yellow.
    if (min >= max)
        return rgb(245, 211, 84);
    const double t = (*value - min) / (max - min);
    // Written as !(t >= 0) so that a NaN t also falls to green.
    if (!(t >= 0))
        return rgb(44, 199, 139);
    if (t >= 1)
        return rgb(239, 82, 80);
    const auto mix = [&](double a0, double a1, double a2, double b0, double b1, double b2, double s) {
        return rgb(a0 + (b0 - a0) * s, a1 + (b1 - a1) * s, a2 + (b2 - a2) * s);
    };
    // Two linear halves. For example, t 0.25 gives s 0.5, halfway from green to yellow: (144.5,
    // 205, 111.5).
    if (t <= 0.5)
        return mix(44, 199, 139, 245, 211, 84, 2 * t);
    return mix(245, 211, 84, 239, 82, 80, 2 * t - 1);
}

std::vector<TrackSegment> trackSegments(std::span<const WorkoutTrackPoint> points, TrackColorMode mode)
{
    std::vector<TrackSegment> segments;
    std::optional<double> low;
    std::optional<double> high;
    for (const WorkoutTrackPoint &p : points) {
        if (const auto v = trackValue(p, mode)) {
            low = low ? std::min(*low, *v) : *v;
            high = high ? std::max(*high, *v) : *v;
        }
    }
    // With no valued point, lo and hi are both 0; when every value is the same, hi equals lo.
    const double lo = low.value_or(0);
    const double hi = high.value_or(lo);
    if (points.size() < 2)
        return segments;
    const auto stepColor = [&](int step) {
        if (step < 0)
            return trackColor(std::nullopt, lo, hi);
        // Maps a step back onto the ramp: step 12 gives the midpoint colour (yellow) and step 24
        // the colour of hi.
        return trackColor(lo + step / 24.0 * (hi - lo), lo, hi);
    };
    std::optional<TrackSegment> open;
    const auto close = [&] {
        open->id = int(segments.size());
        open->color = stepColor(open->step);
        segments.push_back(*open);
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto a = trackValue(points[i - 1], mode);
        const auto b = trackValue(points[i], mode);
        int step = -1;
        if (a || b) {
            // A pair uses the mean of both values, or the one value it has; a pair with neither
            // keeps step -1.
            const double pair = a && b ? (*a + *b) / 2 : (a ? *a : *b);
            if (lo < hi) {
                const double t = (pair - lo) / (hi - lo);
                // Example: lo 100, hi 160 and pair 145 give t 0.75, so step round(18) = 18.
                step = t < 0 ? 0 : int(std::round(24 * std::min(t, 1.0)));
            } else {
                // All values are equal, so the pair gets the middle step, matching the yellow
                // trackColor returns when min >= max.
                step = 12;
            }
        }
        if (!open) {
            // Pair i covers points i-1 and i, so a new segment starts at i-1 and shares that point
            // with the previous one.
            open = TrackSegment{0, i - 1, i, step, {}};
        } else if (open->step == step) {
            open->last = i;
        } else {
            close();
            open = TrackSegment{0, i - 1, i, step, {}};
        }
    }
    // open is always set here, because two or more points guarantee at least one loop pass.
    close();
    return segments;
}

TrackRegion initialRegion(std::span<const WorkoutTrackPoint> points)
{
    if (points.empty())
        return {};
    // Every point must carry both latitude and longitude; they are dereferenced unchecked.
    double minLat = *points.front().latitude, maxLat = minLat;
    double minLon = *points.front().longitude, maxLon = minLon;
    for (const WorkoutTrackPoint &p : points) {
        minLat = std::min(minLat, *p.latitude);
        maxLat = std::max(maxLat, *p.latitude);
        minLon = std::min(minLon, *p.longitude);
        maxLon = std::max(maxLon, *p.longitude);
    }
    // Example: latitudes 48.10 to 48.12 span 0.02, widened to 0.027; a single point gets the
    // 0.005° minimum.
    return {{(minLat + maxLat) / 2, (minLon + maxLon) / 2},
            std::max((maxLat - minLat) * 1.35, 0.005),
            std::max((maxLon - minLon) * 1.35, 0.005)};
}

ProjectedTrack::ProjectedTrack(std::span<const WorkoutTrackPoint> points)
{
    m_points.reserve(points.size());
    for (const WorkoutTrackPoint &p : points)
        m_points.push_back(mercator({*p.latitude, *p.longitude}));
}

std::optional<std::size_t> ProjectedTrack::nearest(QPointF target) const
{
    if (m_points.empty())
        return std::nullopt;
    // Near the target, metres are a fixed multiple of projected units, so squared projected
    // distances order the points the same way.
    std::size_t best = 0;
    // Starting at infinity lets the first point always win. The strict < keeps the earlier index
    // on ties.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const double dx = m_points[i].x() - target.x();
        const double dy = m_points[i].y() - target.y();
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QString formatTrackValue(std::optional<double> value, const QString &unit, int decimals)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    // Example: 12.345 with 1 decimal and unit "km" gives "12.3 km".
    return QString::asprintf("%.*f ", decimals, *value) + unit;
}

} // namespace brevaro::dashboard
