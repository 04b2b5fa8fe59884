/*
 * Shared geometry of the charts: it keeps the size the view sets, builds y axes widened to nice
 * steps and day marks, derives the plot rectangle from the label widths, and places the axis
 * labels that QML draws through two row models. A subclass's layout() runs on every size change
 * and on update(); plotArea and publish are its helpers for that. publish stores the plot and the
 * rows, always emits geometryChanged, and emits marksChanged only when a row differs.
 */
#include "ui/ChartModel.h"

#include "ui/AppColors.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>

namespace brevaro {
namespace {

// Space between a label and the plot, and the least space between neighbouring x labels.
constexpr double labelGap = 6;
constexpr double edgeRoom = 6; // dots and line caps at the plot's edges stay whole
constexpr int valueMarkCount = 5;

} // namespace

ChartModel::ChartModel(QObject *parent) : QObject(parent), m_font(QGuiApplication::font())
{
    // Every measurement in textWidth and lineHeight uses this 11-pixel font, so labels fit only
    // when QML draws them in labelFont.
    m_font.setPixelSize(11);
    // Colours a chart derives from the theme's neutral colours are read again.
    ThemeChanges::follow(this, [this] { emit contentChanged(); });
}

void ChartModel::setSize(QSizeF size)
{
    // An unchanged size skips layout, so nothing is published again.
    if (size == m_size)
        return;
    m_size = size;
    layout();
}

QRectF ChartModel::clipRect() const
{
    return m_plot.adjusted(-edgeRoom, -edgeRoom, edgeRoom, edgeRoom);
}

void ChartModel::update()
{
    // QML reads the content properties first; layout then recomputes the geometry for the current
    // size.
    emit contentChanged();
    layout();
}

ChartModel::ValueAxis ChartModel::valueAxis(double low, double high,
                                            const std::function<QString(double)> &label,
                                            chart::LinearScale::Steps steps)
{
    ValueAxis axis;
    // The scale is built over the data range and widened by nice; ticks uses the same count and
    // steps, so the marks follow the widened domain.
    axis.scale = chart::LinearScale(low, high, 0, 1).nice(valueMarkCount, steps);
    for (const double value : axis.scale.ticks(valueMarkCount, steps))
        axis.marks.push_back({value, label(value)});
    return axis;
}

chart::LinearScale ChartModel::ValueAxis::onto(const QRectF &plot) const
{
    // Domain start maps to the plot's bottom and end to its top, so larger values sit higher on
    // screen.
    return chart::LinearScale(scale.domainStart(), scale.domainEnd(), plot.bottom(), plot.top());
}

std::vector<std::pair<double, QString>> ChartModel::ValueAxis::placedMarks(const chart::LinearScale &y) const
{
    std::vector<std::pair<double, QString>> placed;
    for (const AxisMark &mark : marks)
        placed.emplace_back(y.map(mark.value), mark.label);
    return placed;
}

std::vector<std::pair<double, QString>> ChartModel::dayMarks(const chart::TimeScale &x, int count,
                                                             const QTimeZone &zone)
{
    std::vector<std::pair<double, QString>> marks;
    const std::vector<double> ticks = x.dayTicks(count, zone);
    const QStringList labels = chart::dayMonthLabels(ticks, zone);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        marks.emplace_back(x.map(ticks[i]), labels[qsizetype(i)]);
    return marks;
}

double ChartModel::textWidth(const QString &text) const
{
    return QFontMetricsF(m_font).horizontalAdvance(text);
}

double ChartModel::lineHeight() const
{
    return QFontMetricsF(m_font).height();
}

QRectF ChartModel::plotArea(const std::vector<AxisMark> &yMarks, double reservedBelow) const
{
    double labelWidth = 0;
    for (const AxisMark &mark : yMarks)
        labelWidth = std::max(labelWidth, textWidth(mark.label));
    // With no y labels, the label width is 0 and only edgeRoom is left on the leading side.
    const double left = labelWidth > 0 ? labelWidth + labelGap : edgeRoom;
    // Half a line of room keeps the label centred on the top grid line inside the chart: a
    // 14-pixel line gives a top of 7.
    const double top = std::max(edgeRoom, lineHeight() / 2);
    const double bottom = m_size.height() - lineHeight() - labelGap - reservedBelow;
    const double right = m_size.width() - edgeRoom;
    // A chart too small for its labels gets an empty plot, never an inverted one: width 20 with
    // left 40 gives a right of 14, raised to 40.
    return QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
}

void ChartModel::publish(const QRectF &plot, const std::vector<std::pair<double, QString>> &xMarks,
                         const std::vector<std::pair<double, QString>> &yMarks)
{
    m_plot = plot;
    const double height = lineHeight();
    std::vector<PlacedMark> placedX;
    // Starts far to the left, so the first label always fits.
    double previousRight = -1e9;
    for (const auto &[x, label] : xMarks) {
        const double width = textWidth(label);
        // Centres the label on its grid line but keeps it inside the chart: x 2 with width 30
        // gives left 0. The outer max keeps clamp's upper bound no lower than 0 when a label is
        // wider than the chart.
        const double left = std::clamp(x - width / 2, 0.0, std::max(0.0, m_size.width() - width));
        // A label that would run into the one before keeps its grid line but stays unwritten.
        const bool fits = left >= previousRight + labelGap;
        if (fits)
            previousRight = left + width;
        // Unwritten labels keep their position, so their grid lines still draw.
        placedX.push_back({x, fits ? label : QString(), left, plot.bottom() + labelGap / 2, width});
    }
    std::vector<PlacedMark> placedY;
    for (const auto &[y, label] : yMarks) {
        const double width = textWidth(label);
        // The lowest label stays above the row of the x labels rather than running into the first one.
        const double top = std::min(y - height / 2, plot.bottom() + labelGap / 2 - height);
        // Right-aligned against the plot, one labelGap before its left edge.
        placedY.push_back({y, label, plot.left() - labelGap - width, top, width});
    }
    // Compared before the new rows replace the old ones, since afterwards both sides would be
    // equal.
    const bool marksMoved = placedX != m_xMarks.rows() || placedY != m_yMarks.rows();
    m_xMarks.setRows(std::move(placedX));
    m_yMarks.setRows(std::move(placedY));
    emit geometryChanged();
    if (marksMoved)
        emit marksChanged();
}

} // namespace brevaro
