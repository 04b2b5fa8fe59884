/*
 * Works on x-sorted points by binary search: the nearest point to an x, and the index window a
 * visible x range needs. It also finds the y range with zero included.
 */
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
    // Ties go to the earlier point: with x at 0, 10, 20 and x = 15, both neighbours are 5 away, so
    // index 1.
    return (x - before->x) <= (after->x - x) ? index : index + 1;
}

IndexRange visibleRange(std::span<const Point> sortedPoints, double x0, double x1, std::size_t margin)
{
    const auto byX = [](const Point &p, double value) { return p.x < value; };
    const auto byValue = [](double value, const Point &p) { return value < p.x; };
    const auto begin = std::lower_bound(sortedPoints.begin(), sortedPoints.end(), x0, byX);
    const auto end = std::upper_bound(begin, sortedPoints.end(), x1, byValue);
    const auto first = std::size_t(begin - sortedPoints.begin());
    const auto last = std::size_t(end - sortedPoints.begin());
    // The margin is clamped at both ends; points 5 to 8 visible among 20, with margin 2, give [3,
    // 11).
    return {first > margin ? first - margin : 0, std::min(sortedPoints.size(), last + margin)};
}

ValueRange rangeWithZero(std::span<const Point> points)
{
    ValueRange range;
    for (const Point &p : points) {
        // NaN and infinite values are skipped; starting from 0, 0 keeps zero inside the range.
        if (!std::isfinite(p.y))
            continue;
        range.low = std::min(range.low, p.y);
        range.high = std::max(range.high, p.y);
    }
    return range;
}

} // namespace brevaro::chart
