#pragma once

#include <vector>

namespace brevaro::chart {

// Maps a value domain linearly onto a pixel range (which may run backwards, as y does).
class LinearScale
{
public:
    LinearScale() = default;
    LinearScale(double domainStart, double domainEnd, double rangeStart, double rangeEnd);

    double map(double value) const;
    double invert(double position) const;

    double domainStart() const { return m_d0; }
    double domainEnd() const { return m_d1; }

    // A step of 1, 2 or 5 times a power of ten giving about `count` ticks over [low, high].
    static double tickStep(double low, double high, int count);

    // The domain widened to whole tick steps; a flat domain first grows to one unit.
    LinearScale nice(int count) const;

    // Multiples of the tick step inside the domain, ascending.
    std::vector<double> ticks(int count) const;

private:
    double m_d0 = 0;
    double m_d1 = 1;
    double m_r0 = 0;
    double m_r1 = 1;
};

} // namespace brevaro::chart
