/*
 * Maps values linearly between a domain and a pixel range and chooses readable tick steps.
 * tickStep gives either 1, 2 or 5 times a power of ten, or a clock step when a seconds-per-unit
 * factor is set. nice widens the domain to multiples of that step, and ticks lists those
 * multiples.
 */
#include "ui/chart/LinearScale.h"

#include <array>
#include <cmath>

namespace brevaro::chart {

LinearScale::LinearScale(double domainStart, double domainEnd, double rangeStart, double rangeEnd)
    : m_d0(domainStart), m_d1(domainEnd), m_r0(rangeStart), m_r1(rangeEnd)
{
}

double LinearScale::map(double value) const
{
    const double span = m_d1 - m_d0;
    // A zero-width domain maps every value to the middle of the range.
    if (span == 0)
        return (m_r0 + m_r1) / 2;
    return m_r0 + (value - m_d0) / span * (m_r1 - m_r0);
}

double LinearScale::invert(double position) const
{
    const double range = m_r1 - m_r0;
    if (range == 0)
        return m_d0;
    return m_d0 + (position - m_r0) / range * (m_d1 - m_d0);
}

namespace {

// Durations in seconds that make readable clock marks.
constexpr std::array<double, 19> clockSteps{1,    2,    5,    10,    15,    30,    60,    120,   300,  600,
                                            900,  1800, 3600, 7200,  10800, 21600, 43200, 86400, 172800};

} // namespace

double LinearScale::tickStep(double low, double high, int count, Steps steps)
{
    const double span = std::abs(high - low);
    if (!(span > 0) || !std::isfinite(span) || count < 1)
        return 0;
    if (steps.secondsPerUnit > 0) {
        // The finest clock step that gives no more than one tick over the count.
        const double seconds = span * steps.secondsPerUnit / (count + 1);
        // Past the last clock step, the call below hands the decimal rule the span in days, so
        // steps become 1, 2, 5, 10 … days.
        for (const double step : clockSteps) {
            if (step >= seconds)
                return step / steps.secondsPerUnit;
        }
        // Beyond two days: whole days by the decimal rule.
        return tickStep(0, seconds / 86400 * (count + 1), count) * 86400 / steps.secondsPerUnit;
    }
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double error = raw / power;
    double factor = 1;
    // Thresholds sit at geometric midpoints: a span of 100 and a count of 5 give raw 20, error 2,
    // factor 2, step 20.
    if (error >= std::sqrt(50.0))
        factor = 10;
    else if (error >= std::sqrt(10.0))
        factor = 5;
    else if (error >= std::sqrt(2.0))
        factor = 2;
    return factor * power;
}

LinearScale LinearScale::nice(int count, Steps steps) const
{
    double low = std::min(m_d0, m_d1);
    double high = std::max(m_d0, m_d1);
    if (low == high)
        high = low + 1;
    // Widening can change the step once; a second pass settles it.
    for (int pass = 0; pass < 2; ++pass) {
        // E.g. [0.3, 9.7] with a count of 5: step 2 widens it to [0, 10], and the second pass
        // keeps step 2.
        const double step = tickStep(low, high, count, steps);
        if (step <= 0)
            break;
        low = std::floor(low / step) * step;
        high = std::ceil(high / step) * step;
    }
    return LinearScale(low, high, m_r0, m_r1);
}

std::vector<double> LinearScale::ticks(int count, Steps steps) const
{
    const double low = std::min(m_d0, m_d1);
    const double high = std::max(m_d0, m_d1);
    const double step = tickStep(low, high, count, steps);
    std::vector<double> values;
    if (step <= 0)
        return values;
    // The 1e-9 slack keeps a bound stored a hair off a multiple from losing its tick.
    const auto first = static_cast<long long>(std::ceil(low / step - 1e-9));
    const auto last = static_cast<long long>(std::floor(high / step + 1e-9));
    // Multiplying (not accumulating) keeps 0.1 * 3 from drifting; tiny steps divide by the inverse.
    double inverse = step < 1 ? std::round(1 / step) : 0;
    if (std::abs(inverse * step - 1) > 1e-9)
        inverse = 0;
    for (long long i = first; i <= last; ++i)
        values.push_back(inverse > 0 ? double(i) / inverse : double(i) * step);
    return values;
}

} // namespace brevaro::chart
