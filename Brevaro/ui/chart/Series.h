#pragma once

#include "ui/chart/Curve.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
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

// The indices of `items` in ascending order of `key`; equal keys keep their given order. Sorts
// small (key, index) pairs, so large records are never moved.
template <class T, class Key>
std::vector<std::size_t> sortedOrder(const std::vector<T> &items, Key key)
{
    using K = decltype(key(items.front()));
    std::vector<std::pair<K, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keyed.emplace_back(key(items[i]), i);
    // The index breaks ties, which makes the plain sort stable.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.push_back(entry.second);
    return order;
}

// The index of the point whose x lies nearest to `x` in points sorted by x (binary search);
// of two equally near neighbours, the earlier. Nothing for no points.
std::optional<std::size_t> nearestIndex(std::span<const Point> sortedPoints, double x);

// The index range [first, last) of the points that a window [x0, x1] shows, widened by `margin`
// points on each side so that a curve entering and leaving the window keeps its exact shape.
struct IndexRange
{
    std::size_t first = 0;
    std::size_t last = 0;
};
IndexRange visibleRange(std::span<const Point> sortedPoints, double x0, double x1, std::size_t margin = 2);

// Smallest and largest y, widened to take in zero (areas and bars stand on zero).
struct ValueRange
{
    double low = 0;
    double high = 0;
};
ValueRange rangeWithZero(std::span<const Point> points);

} // namespace brevaro::chart
