#pragma once

#include <cstddef>

namespace brevaro::chart {

// Places `count` categories in equal slots across a pixel range, in order.
class CategoryScale
{
public:
    CategoryScale(std::size_t count, double rangeStart, double rangeEnd);

    double slotWidth() const { return m_slot; }
    double centre(std::size_t index) const;
    // A bar `share` of its slot wide, never wider than `widest`.
    double barWidth(double share, double widest) const;
    // Every n-th slot that keeps about `count` labels (at least every slot).
    std::size_t labelStride(std::size_t count) const;

private:
    std::size_t m_count;
    double m_start;
    double m_slot;
};

} // namespace brevaro::chart
