#pragma once

#include <QString>

#include <boost/describe.hpp>

// The rows the dashboard's screens show, one struct per kind of row. Each reaches QML through a
// row list (model/RecordListModel.h) whose roles are the struct's fields. Colours travel as
// "#rrggbb" text, which QML takes for a colour.
namespace brevaro::dashboard {

// A tile of the overview's metric grid.
struct MetricTileRow
{
    QString key;
    QString symbol;
    QString source;
    QString valueText;
    bool showsBattery = false;
    double batteryLevel = 0;
    QString label;
    QString color;
    bool opensNutrition = false;
    QString hint;
};
BOOST_DESCRIBE_STRUCT(MetricTileRow, (),
                      (key, symbol, source, valueText, showsBattery, batteryLevel, label, color, opensNutrition, hint))

// An entry of a picker: the value it chooses and its text.
struct PickerOption
{
    QString value;
    QString label;
};
BOOST_DESCRIBE_STRUCT(PickerOption, (), (value, label))

// A row of the overview's "Synchronisierungen" card.
struct SyncStatusRow
{
    QString symbol;
    QString name;
    QString counts;
    QString lastSync;
    bool checkShown = false;
    QString checkLabel;
    QString checkSymbol;
    QString checkColor;
    QString checkDetail;
    QString statusCode;
    bool divider = false;
};
BOOST_DESCRIBE_STRUCT(SyncStatusRow, (),
                      (symbol, name, counts, lastSync, checkShown, checkLabel, checkSymbol, checkColor, checkDetail,
                       statusCode, divider))

// A card of the measurements grid.
struct MeasurementCardRow
{
    QString key;
    QString symbol;
    QString label;
    QString color;
    bool showsBattery = false;
    double level = 0;
    QString valueText;
    QString sourceLine;
};
BOOST_DESCRIBE_STRUCT(MeasurementCardRow, (), (key, symbol, label, color, showsBattery, level, valueText, sourceLine))

// A card of the routing section: one metric's two switches.
struct RouteCardRow
{
    QString metric;
    QString label;
    QString category;
    bool appleEnabled = false;
    bool appleUsable = false;
    bool withingsEnabled = false;
    bool withingsUsable = false;
    QString appleNote;
    QString withingsNote;
};
BOOST_DESCRIBE_STRUCT(RouteCardRow, (),
                      (metric, label, category, appleEnabled, appleUsable, withingsEnabled, withingsUsable, appleNote,
                       withingsNote))

// A connector card; `action` is "demo", "sync", "garmin", "connect", "info" or "none".
struct ConnectorCardRow
{
    QString name;
    QString displayName;
    QString symbol;
    QString statusCode;
    QString detail;
    QString lastSync;
    QString action;
    // How the last action started from this card went ("Garmin-Synchronisation abgeschlossen").
    QString note;
};
BOOST_DESCRIBE_STRUCT(ConnectorCardRow, (), (name, displayName, symbol, statusCode, detail, lastSync, action, note))

// A text with its symbol (the limits card).
struct SymbolTextRow
{
    QString symbol;
    QString text;
};
BOOST_DESCRIBE_STRUCT(SymbolTextRow, (), (symbol, text))

// A line of the data-flow card: `kind` "pair" (a node, an arrow and a node or `toText`), "down"
// (an arrow downwards) or "divider".
struct FlowLineRow
{
    QString kind;
    QString fromSymbol;
    QString fromTitle;
    QString toSymbol;
    QString toTitle;
    QString toText;
};
BOOST_DESCRIBE_STRUCT(FlowLineRow, (), (kind, fromSymbol, fromTitle, toSymbol, toTitle, toText))

// A median of the metric detail.
struct MedianRow
{
    QString label;
    QString valueText;
};
BOOST_DESCRIBE_STRUCT(MedianRow, (), (label, valueText))

// A single value of the metric detail's "Einzelwerte".
struct RecentValueRow
{
    QString dateText;
    QString source;
    QString valueText;
    double level = 0;
    bool divider = false;
};
BOOST_DESCRIBE_STRUCT(RecentValueRow, (), (dateText, source, valueText, level, divider))

// A row of the workout list.
struct WorkoutListRow
{
    QString title;
    QString symbol;
    QString sourceLine;
    QString duration;
    QString distance;
    QString heartRate;
};
BOOST_DESCRIBE_STRUCT(WorkoutListRow, (), (title, symbol, sourceLine, duration, distance, heartRate))

// An eBike assist mode of the workout detail.
struct BoschModeRow
{
    QString name;
    QString range;
};
BOOST_DESCRIBE_STRUCT(BoschModeRow, (), (name, range))

// A value row of the workout detail; `mode` is the track colouring it chooses, -1 for none.
struct WorkoutValueRow
{
    QString title;
    QString value;
    int mode = -1;
    bool active = false;
    bool usable = false;
    QString hint;
    bool divider = false;
};
BOOST_DESCRIBE_STRUCT(WorkoutValueRow, (), (title, value, mode, active, usable, hint, divider))

// A source variable of a workout, by its dotted path.
struct VariableRow
{
    QString path;
    QString value;
};
BOOST_DESCRIBE_STRUCT(VariableRow, (), (path, value))

// A coloured piece of a track, as an SVG path in the map's pixels.
struct TrackPieceRow
{
    QString path;
    QString color;
};
BOOST_DESCRIBE_STRUCT(TrackPieceRow, (), (path, color))

} // namespace brevaro::dashboard
