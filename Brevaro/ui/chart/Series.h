#pragma once

#include "ui/chart/Curve.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace brevaro::chart {

// `items` sorted by `key` ascending; items with equal keys keep their given order.
template <class T, class Key>
std::vector<T> sortedBy(std::vector<T> items, Key key)
{
    std::stable_sort(items.begin(), items.end(),
                     [&key](const T &a, const T &b) { return key(a) < key(b); });
    return items;
}

// The index of the point whose x lies nearest to `x` in points sorted by x (binary search);
// of two equally near neighbours, the earlier. Nothing for no points.
std::optional<std::size_t> nearestIndex(std::span<const Point> sortedPoints, double x);

// Smallest and largest y, widened to take in zero (areas and bars stand on zero).
struct ValueRange
{
    double low = 0;
    double high = 0;
};
ValueRange rangeWithZero(std::span<const Point> points);

} // namespace brevaro::chart
