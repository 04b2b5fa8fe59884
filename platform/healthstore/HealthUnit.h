#pragma once

#include <QString>

#include <array>
#include <optional>

namespace brevaro {

// A unit of measure parsed from its text ("count/min", "kg", "ml/kg*min", "degC"). Parsing never
// aborts: an unknown or malformed text gives nothing. Units of the same dimension convert into
// each other; temperatures convert with their offset and only stand alone.
class HealthUnit
{
public:
    static std::optional<HealthUnit> fromString(const QString &text);
    static HealthUnit count();
    static HealthUnit percent();

    QString text() const { return m_text; }
    bool isCompatible(const HealthUnit &other) const { return m_dimension == other.m_dimension; }
    // The value in `target`; nothing when the units are not compatible or the value is not finite.
    std::optional<double> convert(double value, const HealthUnit &target) const;

    friend bool operator==(const HealthUnit &a, const HealthUnit &b)
    {
        return a.m_dimension == b.m_dimension && a.m_factor == b.m_factor && a.m_offset == b.m_offset;
    }

    // Exponents of: mass, length, time, energy, temperature, count, percent, pressure.
    using Dimension = std::array<int, 8>;

private:
    HealthUnit() = default;
    QString m_text;
    Dimension m_dimension{};
    // base value = value * factor + offset
    double m_factor = 1;
    double m_offset = 0;
};

} // namespace brevaro
