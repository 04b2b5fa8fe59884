#pragma once

#include "model/RecordListModel.h"

#include <QColor>
#include <QString>
#include <QStringList>

// The rows that the charts hand to QML. Colours travel as "#aarrggbb" text, which QML reads as a
// colour.
namespace brevaro {

// An axis mark as QML draws it: the grid line's pixel position and the label's box. An x label that
// would run into the one before it is left empty.
struct PlacedMark
{
    double position = 0;
    QString label;
    double labelX = 0;
    double labelY = 0;
    double labelWidth = 0;
    bool operator==(const PlacedMark &) const = default;
};
BOOST_DESCRIBE_STRUCT(PlacedMark, (), (position, label, labelX, labelY, labelWidth))

// One entry of a chart's legend.
struct LegendEntry
{
    QString label;
    QString tint;
    bool operator==(const LegendEntry &) const = default;
};
BOOST_DESCRIBE_STRUCT(LegendEntry, (), (label, tint))

// One filled layer of a chart (the bars of one series): its name, colour and SVG path data.
struct ChartLayer
{
    QString label;
    QString tint;
    QString path;
    bool operator==(const ChartLayer &) const = default;
};
BOOST_DESCRIBE_STRUCT(ChartLayer, (), (label, tint, path))

// One curve of a chart with several: its name, colour and the path data of its line and dots, in
// pieces (see chart/LineArea.h).
struct ChartCurve
{
    QString label;
    QString tint;
    QStringList linePieces;
    QStringList dotPieces;
    bool operator==(const ChartCurve &) const = default;
};
BOOST_DESCRIBE_STRUCT(ChartCurve, (), (label, tint, linePieces, dotPieces))

inline QString tintName(const QColor &color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

} // namespace brevaro
