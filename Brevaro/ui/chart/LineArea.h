#pragma once

#include "ui/chart/Curve.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <span>
#include <vector>

namespace brevaro::chart {

// Path data of a line with the area under it down to a baseline and a dot per point, all from
// one curve so line and area never part. Line and dots come in pieces of a few dozen segments
// or dots each: the software renderer's time grows much faster than a single path's length
// (800 dots in one path take 10 ms, in pieces of 16 under 2 ms). The line is opaque, so its
// pieces, which share their end points, join without a seam.
struct LineAreaPaths
{
    QStringList line;
    QString area;
    QStringList dots;
};

// The x pixels a chart shows (its plot). Points beyond it still shape the curve that leaves it,
// but line, area and band end on its borders and only the points inside it get a dot.
struct XSpan
{
    double left = -std::numeric_limits<double>::infinity();
    double right = std::numeric_limits<double>::infinity();

    bool contains(double x) const;
};

// A smooth line (the centripetal curve) through `pixels`, the points already mapped to the
// plot in drawing order (x ascending), over its area. Where the values lie closer than two
// pixels apart on average, a curve cannot show more than its points: line and area then run
// straight through the lowest and highest value of every two-pixel column (the stroke is wider
// than that), the same picture at a fraction of the cost, and a dot that would land inside one
// already drawn is left out.
LineAreaPaths lineAreaPaths(std::span<const Point> pixels, double baselineY, double dotRadius, XSpan span = {});

// Straight segments between the points and a dot at each one; no area.
LineAreaPaths polylineWithDots(std::span<const Point> pixels, double dotRadius, XSpan span = {});

// A band between a lower and an upper bound per point (the spread of condensed values): the
// upper bounds left to right, then the lower ones back, closed. `low` and `high` are in pixels
// and pair up by index; smooth like the line over them.
QString bandPath(std::span<const Point> low, std::span<const Point> high, XSpan span = {});

// The lowest and highest point of every column `columnWidth` pixels wide, in the order they
// occur, with the series' first and last point.
std::vector<Point> columnExtremes(std::span<const Point> pixels, double columnWidth);

} // namespace brevaro::chart
