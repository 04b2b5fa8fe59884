#pragma once

#include "ui/chart/Curve.h"

#include <QString>

#include <span>

namespace brevaro::chart {

// Path data of a smooth line with the area under it down to a baseline and a dot per point,
// all from one curve so line and area never part.
struct LineAreaPaths
{
    QString line;
    QString area;
    QString dots;
};

// `pixels` are the points already mapped to the plot, in drawing order.
LineAreaPaths lineAreaPaths(std::span<const Point> pixels, double baselineY, double dotRadius);

// Straight segments between the points and a dot at each one.
LineAreaPaths polylineWithDots(std::span<const Point> pixels, double dotRadius);

} // namespace brevaro::chart
