/*
 * Keeps zoom window lengths and leading edges inside the domain, and picks the earliest of equal-x
 * points for a selection.
 */
#include "ui/chart/ZoomWindow.h"

#include "ui/chart/Series.h"

#include <algorithm>
#include <cmath>

namespace brevaro::chart {

double ZoomLimits::visible(double requested) const
{
    // The negated test also sends NaN to the shortest length.
    if (!(requested >= shortest))
        return shortest;
    return std::min(requested, longest());
}

double ZoomLimits::zoomed(double current, double factor) const
{
    // current is first brought into range, so the factor always scales a valid length.
    const double base = current >= shortest ? std::min(current, longest()) : shortest;
    return std::clamp(factor * base, shortest, longest());
}

double clampedLeadingEdge(double edge, double lower, double upper, double visible)
{
    const double last = upper - visible;
    // A window as wide as the domain or wider, or a non-finite edge, pins to the lower bound.
    if (last <= lower || !std::isfinite(edge))
        return lower;
    return std::clamp(edge, lower, last);
}

std::optional<std::size_t> selectedIndex(std::span<const Point> sortedPoints, double x)
{
    auto index = nearestIndex(sortedPoints, x);
    if (!index)
        return index;
    // Among equal x values the first one is the earlier value.
    while (*index > 0 && sortedPoints[*index - 1].x == sortedPoints[*index].x)
        --*index;
    return index;
}

} // namespace brevaro::chart
