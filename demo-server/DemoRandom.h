#pragma once

#include <cstdint>

namespace brevaro::demo {

// SplitMix64: the same seed gives the same numbers on every compiler and library, which the
// standard distributions do not promise.
class DemoRandom
{
public:
    explicit DemoRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // In [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / double(1ULL << 53)); }
    double between(double low, double high) { return low + (high - low) * unit(); }
    // Roughly normal around the middle (sum of three uniforms), within middle ± spread.
    double around(double middle, double spread) { return middle + spread * ((unit() + unit() + unit()) / 1.5 - 1.0); }
    int index(int count) { return int(next() % std::uint64_t(count)); }

private:
    std::uint64_t m_state;
};

} // namespace brevaro::demo
