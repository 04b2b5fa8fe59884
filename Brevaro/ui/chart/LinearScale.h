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

    // How tick steps are chosen: 1, 2 or 5 times a power of ten, or, for durations, steps a
    // clock reads well (15 s, 30 min, 2 h, …) in a unit of `secondsPerUnit` seconds.
    struct Steps
    {
        double secondsPerUnit = 0; // 0: plain numbers

        static Steps decimal() { return {}; }
        static Steps clock(double secondsPerUnit) { return {secondsPerUnit}; }
    };

    // The step giving about `count` ticks over [low, high].
    static double tickStep(double low, double high, int count, Steps steps = Steps::decimal());

    // The domain widened to whole tick steps; a flat domain first grows to one unit.
    LinearScale nice(int count, Steps steps = Steps::decimal()) const;

    // Multiples of the tick step inside the domain, ascending.
    std::vector<double> ticks(int count, Steps steps = Steps::decimal()) const;

private:
    double m_d0 = 0;
    double m_d1 = 1;
    double m_r0 = 0;
    double m_r1 = 1;
};

} // namespace brevaro::chart
