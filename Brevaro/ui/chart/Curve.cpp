#include "ui/chart/Curve.h"

#include <cmath>

namespace brevaro::chart {
namespace {

constexpr double epsilon = 1e-12;

// Segment p1 -> p2 with neighbours p0 and p3 (the ends repeat their own point).
CubicSegment segment(Point p0, Point p1, Point p2, Point p3)
{
    const double l01 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const double l12 = std::hypot(p2.x - p1.x, p2.y - p1.y);
    const double l23 = std::hypot(p3.x - p2.x, p3.y - p2.y);
    // Parameter 0.5: distances enter as their square roots.
    const double l01a = std::sqrt(l01), l12a = std::sqrt(l12), l23a = std::sqrt(l23);

    CubicSegment s{p1, p2, p2};
    if (l01a > epsilon) {
        const double a = 2 * l01 + 3 * l01a * l12a + l12;
        const double n = 3 * l01a * (l01a + l12a);
        s.control1 = {(p1.x * a - p0.x * l12 + p2.x * l01) / n, (p1.y * a - p0.y * l12 + p2.y * l01) / n};
    }
    if (l23a > epsilon) {
        const double b = 2 * l23 + 3 * l23a * l12a + l12;
        const double m = 3 * l23a * (l23a + l12a);
        s.control2 = {(p2.x * b + p1.x * l23 - p3.x * l12) / m, (p2.y * b + p1.y * l23 - p3.y * l12) / m};
    }
    return s;
}

} // namespace

Curve catmullRom(std::span<const Point> points)
{
    Curve curve;
    if (points.empty())
        return curve;
    curve.empty = false;
    curve.start = points.front();
    const std::size_t n = points.size();
    if (n < 2)
        return curve;
    curve.segments.reserve(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point p0 = i == 0 ? points[i] : points[i - 1];
        const Point p3 = i + 2 < n ? points[i + 2] : points[i + 1];
        curve.segments.push_back(segment(p0, points[i], points[i + 1], p3));
    }
    return curve;
}

} // namespace brevaro::chart
