#include "ui/AppColors.h"

namespace brevaro {

QColor makeStaticColor(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), 1.0f);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Function-local statics: initialised once, thread-safe, on first use.
namespace AppColors {

const QColor &accentGreen()
{
    static const QColor color = makeStaticColor(0.18, 0.72, 0.48);
    return color;
}

const QColor &accentMint()
{
    static const QColor color = makeStaticColor(0.45, 0.91, 0.72);
    return color;
}

const QColor &launchNavy()
{
    static const QColor color = makeStaticColor(0.05, 0.12, 0.18);
    return color;
}

const QColor &warningOrange()
{
    static const QColor color = makeStaticColor(0.98, 0.58, 0.25);
    return color;
}

const QColor &primaryText()
{
    static const QColor color(0x1c, 0x1c, 0x1e);
    return color;
}

const QColor &secondaryText()
{
    static const QColor color(0x6c, 0x6c, 0x72);
    return color;
}

const QColor &urgentRed()
{
    static const QColor color(0xe5, 0x39, 0x35);
    return color;
}

const QColor &gridLine()
{
    static const QColor color(0, 0, 0, 0x1f);
    return color;
}

const QColor &cardSurface()
{
    static const QColor color(0xff, 0xff, 0xff);
    return color;
}

const QColor &cardOutline()
{
    static const QColor color(0, 0, 0, 0x14);
    return color;
}

} // namespace AppColors
} // namespace brevaro
