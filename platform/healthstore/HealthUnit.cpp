#include "platform/healthstore/HealthUnit.h"

#include <QStringList>

#include <cmath>

namespace brevaro {

namespace {

enum Axis { mass, length, time, energy, temperature, countAxis, percentAxis, pressure };

struct Atom
{
    const char *symbol;
    HealthUnit::Dimension dimension;
    double factor;
    double offset = 0;
    bool takesPrefix = true;
};

constexpr HealthUnit::Dimension axis(Axis a, int exponent = 1)
{
    HealthUnit::Dimension d{};
    d[a] = exponent;
    return d;
}

constexpr HealthUnit::Dimension joined(HealthUnit::Dimension a, HealthUnit::Dimension b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Base values: gram, metre, second, joule, kelvin, count, percent (as a fraction), mmHg.
const Atom atoms[] = {
    {"g", axis(mass), 1},
    {"lb", axis(mass), 453.59237, 0, false},
    {"oz", axis(mass), 28.349523125, 0, false},
    {"st", axis(mass), 6350.29318, 0, false},
    {"m", axis(length), 1},
    {"in", axis(length), 0.0254, 0, false},
    {"ft", axis(length), 0.3048, 0, false},
    {"yd", axis(length), 0.9144, 0, false},
    {"mi", axis(length), 1609.344, 0, false},
    {"L", axis(length, 3), 1e-3},
    {"l", axis(length, 3), 1e-3},
    {"fl_oz_us", axis(length, 3), 29.5735295625e-6, 0, false},
    {"s", axis(time), 1},
    {"min", axis(time), 60, 0, false},
    {"hr", axis(time), 3600, 0, false},
    {"d", axis(time), 86400, 0, false},
    {"J", axis(energy), 1},
    {"cal", axis(energy), 4.184},
    {"Cal", axis(energy), 4184, 0, false},
    {"kcal", axis(energy), 4184, 0, false},
    {"W", joined(axis(energy), axis(time, -1)), 1},
    {"K", axis(temperature), 1},
    {"degC", axis(temperature), 1, 273.15, false},
    {"degF", axis(temperature), 5.0 / 9.0, 273.15 - 32.0 * 5.0 / 9.0, false},
    {"count", axis(countAxis), 1, 0, false},
    {"%", axis(percentAxis), 1, 0, false},
    {"mmHg", axis(pressure), 1, 0, false},
    {"cmAq", axis(pressure), 0.73555912, 0, false},
    {"atm", axis(pressure), 760, 0, false},
    {"Pa", axis(pressure), 760.0 / 101325.0},
};

struct Prefix
{
    const char *symbol;
    double factor;
};

// "mc" before "m": micrograms are written "mcg".
const Prefix prefixes[] = {{"mc", 1e-6}, {"da", 1e1}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3},
                           {"c", 1e-2}, {"d", 1e-1}, {"h", 1e2}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9}};

struct Term
{
    HealthUnit::Dimension dimension{};
    double factor = 1;
    double offset = 0;
    bool hasOffset = false;
};

std::optional<Term> parseAtom(QStringView text)
{
    int exponent = 1;
    if (const auto caret = text.indexOf(u'^'); caret >= 0) {
        bool ok = false;
        exponent = text.mid(caret + 1).toInt(&ok);
        if (!ok || exponent == 0 || std::abs(exponent) > 4)
            return std::nullopt;
        text = text.left(caret);
    }
    if (text.isEmpty())
        return std::nullopt;
    auto make = [&](const Atom &atom, double prefixFactor) -> std::optional<Term> {
        Term term;
        const bool offset = atom.offset != 0;
        if (offset && exponent != 1)
            return std::nullopt;
        for (size_t i = 0; i < term.dimension.size(); ++i)
            term.dimension[i] = atom.dimension[i] * exponent;
        term.factor = std::pow(atom.factor * prefixFactor, exponent);
        term.offset = atom.offset;
        term.hasOffset = offset || atom.dimension[temperature] != 0;
        return term;
    };
    for (const auto &atom : atoms)
        if (text == QLatin1String(atom.symbol))
            return make(atom, 1);
    for (const auto &prefix : prefixes) {
        const QLatin1String p(prefix.symbol);
        if (!text.startsWith(p))
            continue;
        const auto rest = text.mid(p.size());
        for (const auto &atom : atoms)
            if (atom.takesPrefix && rest == QLatin1String(atom.symbol))
                return make(atom, prefix.factor);
    }
    return std::nullopt;
}

// A product of atoms joined by '*'.
std::optional<Term> parseProduct(QStringView text, int sign, int &atomCount, bool &sawTemperature)
{
    Term total;
    for (const auto piece : text.split(u'*')) {
        const auto atom = parseAtom(piece);
        if (!atom)
            return std::nullopt;
        ++atomCount;
        sawTemperature = sawTemperature || atom->hasOffset;
        for (size_t i = 0; i < total.dimension.size(); ++i)
            total.dimension[i] += sign * atom->dimension[i];
        total.factor *= sign > 0 ? atom->factor : 1.0 / atom->factor;
        total.offset = atom->offset;
    }
    return total;
}

} // namespace

std::optional<HealthUnit> HealthUnit::fromString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return std::nullopt;
    // Everything after the first '/' is the denominator, as the original platform reads it.
    const auto slash = trimmed.indexOf(u'/');
    const QStringView numerator = slash < 0 ? QStringView(trimmed) : QStringView(trimmed).left(slash);
    QString denominatorText = slash < 0 ? QString() : trimmed.mid(slash + 1);
    denominatorText.replace(u'/', u'*');
    int atomCount = 0;
    bool sawTemperature = false;
    const auto top = parseProduct(numerator, 1, atomCount, sawTemperature);
    if (!top)
        return std::nullopt;
    Term total = *top;
    if (slash >= 0) {
        const auto bottom = parseProduct(denominatorText, -1, atomCount, sawTemperature);
        if (!bottom)
            return std::nullopt;
        for (size_t i = 0; i < total.dimension.size(); ++i)
            total.dimension[i] += bottom->dimension[i];
        total.factor *= bottom->factor;
    }
    // A temperature only stands alone: "degC/min" has no meaning here.
    if (sawTemperature && atomCount != 1)
        return std::nullopt;
    if (!std::isfinite(total.factor) || total.factor == 0)
        return std::nullopt;
    HealthUnit unit;
    unit.m_text = trimmed;
    unit.m_dimension = total.dimension;
    unit.m_factor = total.factor;
    unit.m_offset = atomCount == 1 ? total.offset : 0;
    return unit;
}

HealthUnit HealthUnit::count()
{
    return *fromString(QStringLiteral("count"));
}

HealthUnit HealthUnit::percent()
{
    return *fromString(QStringLiteral("%"));
}

std::optional<double> HealthUnit::convert(double value, const HealthUnit &target) const
{
    if (!isCompatible(target) || !std::isfinite(value))
        return std::nullopt;
    if (*this == target)
        return value;
    const double base = value * m_factor + m_offset;
    const double result = (base - target.m_offset) / target.m_factor;
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace brevaro
