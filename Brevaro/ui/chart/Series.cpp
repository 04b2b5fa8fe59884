#include "ui/chart/Series.h"

#include <cmath>

namespace brevaro::chart {

std::optional<std::size_t> nearestIndex(std::span<const Point> sortedPoints, double x)
{
    if (sortedPoints.empty())
        return std::nullopt;
    const auto after = std::lower_bound(sortedPoints.begin(), sortedPoints.end(), x,
                                        [](const Point &p, double value) { return p.x < value; });
    if (after == sortedPoints.begin())
        return 0;
    if (after == sortedPoints.end())
        return sortedPoints.size() - 1;
    const auto before = std::prev(after);
    const std::size_t index = std::size_t(before - sortedPoints.begin());
    return (x - before->x) <= (after->x - x) ? index : index + 1;
}

ValueRange rangeWithZero(std::span<const Point> points)
{
    ValueRange range;
    for (const Point &p : points) {
        if (!std::isfinite(p.y))
            continue;
        range.low = std::min(range.low, p.y);
        range.high = std::max(range.high, p.y);
    }
    return range;
}

} // namespace brevaro::chart
