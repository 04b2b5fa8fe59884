#pragma once

#include <span>

#include "ui/chart/Curve.h"

#include <optional>

// A zoomable, scrollable window on a time axis: how long the visible part is, where its leading
// edge lies, and which value a selection picks.
namespace brevaro::chart {

struct ZoomLimits
{
    // Length of the whole domain, in seconds.
    double span = 0;
    // The shortest window.
    double shortest = 3600;

    double longest() const { return span > shortest ? span : shortest; }
    // The visible length a requested length stands for: at least the shortest, at most the longest.
    double visible(double requested) const;
    // `current` times `factor`, clamped; a current length below the shortest (or not a number)
    // counts as the shortest.
    double zoomed(double current, double factor) const;
};

// The leading edge kept inside [lower, upper - visible]; the lower bound when the window is
// wider than the domain.
double clampedLeadingEdge(double edge, double lower, double upper, double visible);

// The index of the value nearest to x in points sorted by x; ties and equal distances pick the
// earlier value.
std::optional<std::size_t> selectedIndex(std::span<const Point> sortedPoints, double x);

} // namespace brevaro::chart
