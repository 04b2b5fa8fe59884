#pragma once

// Reading back the SVG path data that the charts publish.

#include "ui/chart/Curve.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace brevaro::test {

// The points a path passes through (the ends of its moves, lines, curves and arcs), not the
// control points that only bend it.
inline std::vector<chart::Point> pathPoints(const QString &path)
{
    std::vector<chart::Point> points;
    QChar command;
    QList<double> numbers;
    const auto take = [&] {
        const qsizetype stride = command == u'C' ? 6 : command == u'A' ? 7 : 2;
        for (qsizetype i = 0; i + stride <= numbers.size(); i += stride)
            points.push_back({numbers[i + stride - 2], numbers[i + stride - 1]});
        numbers.clear();
    };
    for (const QString &token : path.split(u' ', Qt::SkipEmptyParts)) {
        if (token.front().isLetter()) {
            take();
            command = token.front();
        } else {
            numbers << token.toDouble();
        }
    }
    take();
    return points;
}

} // namespace brevaro::test
