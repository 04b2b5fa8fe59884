/*
 * Appends SVG path commands and coordinates to one text buffer. Each drawing method writes a
 * command letter followed by numbers, and every number is printed with exactly two decimals.
 */
#include "ui/chart/SvgPath.h"

#include <algorithm>
#include <cmath>

namespace brevaro::chart {

void SvgPath::command(char c)
{
    // Commands are space-separated; only the very first one has no leading space.
    if (!m_text.empty())
        m_text.push_back(' ');
    m_text.push_back(c);
}

void SvgPath::number(double value)
{
    // Fixed point with two decimals by integer arithmetic: several times faster than a
    // floating-point formatter, and this runs for every coordinate of every series.
    const double bounded = std::isfinite(value) ? std::clamp(value, -1e7, 1e7) : 0.0;
    // Non-finite values become 0, and the clamp keeps the hundredths well within long long and the
    // 24-byte buffer.
    auto hundredths = static_cast<long long>(std::llround(bounded * 100));
    m_text.push_back(' ');
    if (hundredths < 0) {
        m_text.push_back('-');
        hundredths = -hundredths;
    }
    char buffer[24];
    char *end = buffer + sizeof buffer;
    char *at = end;
    *--at = char('0' + hundredths % 10);
    hundredths /= 10;
    *--at = char('0' + hundredths % 10);
    hundredths /= 10;
    *--at = '.';
    do {
        *--at = char('0' + hundredths % 10);
        hundredths /= 10;
    } while (hundredths > 0);
    m_text.append(at, end);
}

void SvgPath::point(Point p)
{
    number(p.x);
    number(p.y);
}

void SvgPath::moveTo(Point p)
{
    command('M');
    point(p);
}

void SvgPath::lineTo(Point p)
{
    command('L');
    point(p);
}

void SvgPath::curveTo(const CubicSegment &segment)
{
    command('C');
    point(segment.control1);
    point(segment.control2);
    point(segment.end);
}

void SvgPath::curve(const Curve &curve)
{
    if (curve.empty)
        return;
    moveTo(curve.start);
    for (const CubicSegment &segment : curve.segments)
        curveTo(segment);
}

void SvgPath::close()
{
    command('Z');
}

void SvgPath::circle(Point centre, double radius)
{
    moveTo({centre.x - radius, centre.y});
    // Two half-circle arcs, first from the left point to the right one, then back.
    for (const double side : {1.0, -1.0}) {
        command('A');
        number(radius);
        number(radius);
        number(0);
        number(1);
        number(0);
        point({centre.x + side * radius, centre.y});
    }
    close();
}

void SvgPath::topRoundedRect(double left, double top, double width, double height, double radius)
{
    // The radius is capped by half the width and the full height and never goes negative, so the
    // two corners cannot overlap.
    const double r = std::max(0.0, std::min({radius, width / 2, height}));
    const double right = left + width;
    const double bottom = top + height;
    moveTo({left, bottom});
    lineTo({left, top + r});
    command('Q');
    point({left, top});
    point({left + r, top});
    lineTo({right - r, top});
    command('Q');
    point({right, top});
    point({right, top + r});
    lineTo({right, bottom});
    close();
}

} // namespace brevaro::chart
