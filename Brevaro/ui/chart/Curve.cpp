/*
 * Builds smooth cubic Bézier paths through ordered points and trims them to a vertical band.
 * catmullRom turns each consecutive pair of points into one segment whose control points come from
 * the two neighbours. cutToSpan then walks those segments and drops the ones outside the band. It
 * splits a crossing segment at the parameter where x meets the border, found by bisection and
 * applied by de Casteljau subdivision.
 */
#include "ui/chart/Curve.h"

#include <array>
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

    // Controls default to the segment's own ends, so a missing or coincident neighbour leaves that
    // side straight; with two points both sides stay straight and the segment is a line.
    CubicSegment s{p1, p2, p2};
    // At the first segment p0 equals p1, so l01a is zero and control1 stays at p1.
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

using Cubic = std::array<Point, 4>;

Point between(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double xAt(const Cubic &c, double t)
{
    const double u = 1 - t;
    return u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
}

// Where the segment crosses the vertical at x, for c[0].x < x < c[3].x (halving the parameter
// until it is exact to the last bit).
double crossing(const Cubic &c, double x)
{
    double low = 0;
    double high = 1;
    // Sixty halvings shrink the interval below double precision for a parameter in [0, 1]; the
    // comparison assumes x rises along the segment.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (xAt(c, mid) < x ? low : high) = mid;
    }
    return (low + high) / 2;
}

// The same cubic from parameter t0 to t1 (de Casteljau: first up to t1, then from t0 on).
Cubic piece(Cubic c, double t0, double t1)
{
    if (t1 < 1) {
        const Point a = between(c[0], c[1], t1);
        const Point b = between(c[1], c[2], t1);
        const Point d = between(c[2], c[3], t1);
        const Point e = between(a, b, t1);
        const Point f = between(b, d, t1);
        c = {c[0], a, e, between(e, f, t1)};
    }
    if (t0 > 0) {
        // After the cut at t1 the cubic covers the old [0, t1], so t0 is rescaled: t0 = 0.2 and t1
        // = 0.8 give s = 0.25.
        const double s = t0 / t1;
        const Point a = between(c[0], c[1], s);
        const Point b = between(c[1], c[2], s);
        const Point d = between(c[2], c[3], s);
        const Point e = between(a, b, s);
        const Point f = between(b, d, s);
        c = {between(e, f, s), f, d, c[3]};
    }
    return c;
}

} // namespace

Curve cutToSpan(const Curve &curve, double left, double right)
{
    Curve cut;
    if (curve.empty)
        return cut;
    // A lone point is kept only if it lies inside the band.
    if (curve.segments.empty()) {
        if (curve.start.x >= left && curve.start.x <= right)
            cut = curve;
        return cut;
    }
    Point from = curve.start;
    for (const CubicSegment &segment : curve.segments) {
        Cubic c{from, segment.control1, segment.control2, segment.end};
        from = segment.end;
        // `from` has already advanced, so a skipped segment does not break the next one's start; a
        // segment ending exactly on the left border is dropped.
        if (c[3].x <= left || c[0].x >= right)
            continue;
        const double t0 = c[0].x < left ? crossing(c, left) : 0;
        const double t1 = c[3].x > right ? crossing(c, right) : 1;
        if (t0 > 0 || t1 < 1) {
            c = piece(c, t0, t1);
            // On the border itself, not a rounding error beside it.
            if (t0 > 0)
                c[0].x = left;
            if (t1 < 1)
                c[3].x = right;
        }
        // The first kept segment's start, possibly cut, becomes the curve's start; later segments
        // chain from the previous end.
        if (cut.empty) {
            cut.empty = false;
            cut.start = c[0];
        }
        cut.segments.push_back({c[1], c[2], c[3]});
    }
    return cut;
}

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
        // At each end the point repeats itself as the missing neighbour, which puts the outer
        // control point on the end itself.
        const Point p0 = i == 0 ? points[i] : points[i - 1];
        const Point p3 = i + 2 < n ? points[i + 2] : points[i + 1];
        curve.segments.push_back(segment(p0, points[i], points[i + 1], p3));
    }
    return curve;
}

} // namespace brevaro::chart
