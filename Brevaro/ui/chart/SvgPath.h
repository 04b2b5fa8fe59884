#pragma once

#include "ui/chart/Curve.h"

#include <QString>

#include <string>

namespace brevaro::chart {

// Writes SVG path data for QtQuick.Shapes' PathSvg, two decimals per coordinate (a hundredth of
// a pixel is finer than any screen). One growing buffer; no QString until the end.
class SvgPath
{
public:
    void moveTo(Point p);
    void lineTo(Point p);
    void curve(const Curve &curve); // starts with a move
    void curveTo(const CubicSegment &segment);
    void close();
    // A full circle as two arcs.
    void circle(Point centre, double radius);
    // A rectangle whose top corners are rounded (bars grow from their base).
    void topRoundedRect(double left, double top, double width, double height, double radius);

    bool isEmpty() const { return m_text.empty(); }
    QString toString() const { return QString::fromLatin1(m_text.data(), qsizetype(m_text.size())); }

private:
    void command(char c);
    void number(double value);
    void point(Point p);

    std::string m_text;
};

} // namespace brevaro::chart
