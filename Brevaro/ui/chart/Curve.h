#pragma once

#include <span>
#include <vector>

namespace brevaro::chart {

struct Point
{
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

struct CubicSegment
{
    Point control1;
    Point control2;
    Point end;
};

// A smooth path through points: a start and one cubic segment to each further point.
struct Curve
{
    bool empty = true;
    Point start;
    std::vector<CubicSegment> segments;
};

// The centripetal Catmull-Rom curve (parameter 0.5) through `points`, in their order, as cubic
// Bézier segments: no loops or cusps where points bunch up, exact for two points (a straight
// line), a bare start for one, empty for none. Coincident points are passed through unchanged.
Curve catmullRom(std::span<const Point> points);

// The part of `curve` between the verticals x = `left` and x = `right`, for a curve that runs from
// left to right (points in ascending x): a segment that crosses a border is cut exactly there,
// segments beyond are left out. Empty when nothing of it lies between.
Curve cutToSpan(const Curve &curve, double left, double right);

} // namespace brevaro::chart
