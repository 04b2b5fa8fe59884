/*
 * Splits a pixel range into equal per-category slots; centres, bar widths and label strides all
 * derive from the slot width.
 */
#include "ui/chart/CategoryScale.h"

#include <algorithm>

namespace brevaro::chart {

CategoryScale::CategoryScale(std::size_t count, double rangeStart, double rangeEnd)
    : m_count(count), m_start(rangeStart), m_slot(count == 0 ? 0 : (rangeEnd - rangeStart) / double(count))
{
}

double CategoryScale::centre(std::size_t index) const
{
    return m_start + m_slot * (double(index) + 0.5);
}

double CategoryScale::barWidth(double share, double widest) const
{
    return std::min(m_slot * share, widest);
}

std::size_t CategoryScale::labelStride(std::size_t count) const
{
    // Ceiling division, e.g. 10 slots and a count of 4 give stride 3; a count of 0 counts as 1.
    return std::max<std::size_t>(1, (m_count + count - 1) / std::max<std::size_t>(count, 1));
}

} // namespace brevaro::chart
