/*
 * Draws a metric's history as a line chart. rebuild sorts the measurements by start time, keeps
 * the newest maxPoints, turns them into (seconds, value) points and fits the value axis. layout
 * then maps those points to pixels for the current size and publishes the paths and axis marks.
 * Setters that change the data or the axis call rebuild. Date range, time zone and guides call
 * only update and reuse the cached m_order, m_values and m_valueAxis. m_order holds indices into
 * m_measurements, so setMeasurements rebuilds right after the move to keep the two in step.
 */
#include "ui/MetricLineChartModel.h"

#include "ui/AppColors.h"
#include "ui/Formatting.h"
#include "ui/Symbols.h"
#include "ui/chart/LineArea.h"
#include "ui/chart/Series.h"
#include "ui/chart/TimeScale.h"

#include <cmath>
#include <numbers>

namespace brevaro {
namespace {

// The number of day labels asked of dayMarks for the time axis.
constexpr int dayMarkCount = 4;
// Half the window around a single moment, so values that all share one start time get a one-day
// domain centred on it.
constexpr auto halfDay = std::chrono::hours(12);

} // namespace

MetricLineChartModel::MetricLineChartModel(QObject *parent)
    : ChartModel(parent), m_color(AppColors::accentGreen())
{
    // Builds the empty state at once, so the order, the points and the value axis are consistent
    // before any data arrives.
    rebuild();
}

void MetricLineChartModel::setMeasurements(std::vector<Measurement> measurements)
{
    m_measurements = std::move(measurements);
    rebuild();
}

void MetricLineChartModel::setDateRange(std::optional<DateRange> range)
{
    m_dateRange = range;
    update();
}

void MetricLineChartModel::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    update();
}

void MetricLineChartModel::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit contentChanged();
}

void MetricLineChartModel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit contentChanged();
}

void MetricLineChartModel::setMaxPoints(int maxPoints)
{
    if (maxPoints == m_maxPoints)
        return;
    m_maxPoints = maxPoints;
    rebuild();
}

void MetricLineChartModel::setValueDomain(std::optional<std::pair<double, double>> domain)
{
    if (domain == m_valueDomain)
        return;
    m_valueDomain = domain;
    rebuild();
}

void MetricLineChartModel::rebuild()
{
    m_order = chart::sortedOrder(m_measurements, [](const Measurement &m) { return m.startAt; });
    // A negative maxPoints means no limit. Otherwise the oldest indices are erased from the front:
    // 10 sorted values with maxPoints 3 keep the last three, and maxPoints 0 keeps none.
    if (m_maxPoints >= 0 && m_order.size() > std::size_t(m_maxPoints))
        m_order.erase(m_order.begin(), m_order.end() - m_maxPoints);
    m_values.clear();
    m_values.reserve(m_order.size());
    for (const std::size_t i : m_order)
        m_values.push_back({chart::secondsOf(m_measurements[i].startAt), m_measurements[i].value});
    chart::ValueRange range = chart::rangeWithZero(m_values);
    // A set value domain replaces both ends of the fitted range, so a 0–100 score keeps that axis
    // whatever its values are.
    if (m_valueDomain) {
        range.low = m_valueDomain->first;
        range.high = m_valueDomain->second;
    }
    // Durations get marks a clock reads well (30 min, 2 h) rather than 100 minutes.
    const auto secondsPerUnit = secondsPerDurationUnit(seriesUnit());
    // The label callback captures this and reads seriesUnit when it is called, so the labels
    // follow the unit of the current first drawn value.
    m_valueAxis = valueAxis(range.low, range.high, [this](double v) { return valueLabel(v); },
                            secondsPerUnit ? chart::LinearScale::Steps::clock(*secondsPerUnit)
                                           : chart::LinearScale::Steps::decimal());
    update();
}

std::vector<Measurement> MetricLineChartModel::points() const
{
    std::vector<Measurement> points;
    points.reserve(m_order.size());
    for (const std::size_t i : m_order)
        points.push_back(m_measurements[i]);
    return points;
}

std::optional<MetricLineChartModel::DateRange> MetricLineChartModel::xDomain() const
{
    // An explicit date range is used only when it has positive length. Otherwise the span of the
    // drawn values is used, and with no values there is no domain.
    if (m_dateRange && m_dateRange->second > m_dateRange->first)
        return m_dateRange;
    if (m_order.empty())
        return std::nullopt;
    const Timestamp first = m_measurements[m_order.front()].startAt;
    const Timestamp last = m_measurements[m_order.back()].startAt;
    if (first < last)
        return DateRange{first, last};
    // Sorting makes first <= last, so reaching here means every drawn value starts at the same
    // moment; the domain becomes that moment ± 12 hours.
    return DateRange{first - halfDay, first + halfDay};
}

QString MetricLineChartModel::seriesUnit() const
{
    return m_order.empty() ? QString() : m_measurements[m_order.front()].unit;
}

QString MetricLineChartModel::valueLabel(double value) const
{
    if (auto duration = formatDuration(value, seriesUnit()))
        return *duration;
    return formatNumber(value);
}

double MetricLineChartModel::dotRadius() const
{
    // The symbol sizes are areas: 90 for a lone value, 28 otherwise.
    const double area = m_order.size() == 1 ? 90 : 28;
    // Treats the area as a circle's area: r = sqrt(area / π), so 90 gives about 5.35 and 28 about
    // 2.99.
    return std::sqrt(area / std::numbers::pi);
}

QString MetricLineChartModel::emptyTitle()
{
    return QStringLiteral("Noch keine Daten");
}

QString MetricLineChartModel::emptyDescription() const
{
    return QStringLiteral("Für ") + m_label + QStringLiteral(" liegen noch keine Zeitreihenwerte vor.");
}

QString MetricLineChartModel::emptySymbol()
{
    return symbolGlyph(u"chart.xyaxis.line");
}

QColor MetricLineChartModel::areaTopColor() const
{
    // The area gradient fades from 35 % of the line colour at the top to 2 % at the bottom.
    return withOpacity(m_color, 0.35);
}

QColor MetricLineChartModel::areaBottomColor() const
{
    return withOpacity(m_color, 0.02);
}

void MetricLineChartModel::setGuides(std::vector<double> values)
{
    m_guides = std::move(values);
    update();
}

QColor MetricLineChartModel::guideColor()
{
    return withOpacity(AppColors::secondaryText(), 0.22);
}

QString MetricLineChartModel::accessibleName() const
{
    return QStringLiteral("Zeitreihe ") + m_label;
}

qreal MetricLineChartModel::preferredHeight() const
{
    return isEmpty() ? 210 : 230;
}

void MetricLineChartModel::layout()
{
    const auto domain = xDomain();
    // With no x domain or no size, every path is cleared and an empty plot is published, so
    // geometry from earlier data does not stay on screen.
    if (!domain || size().isEmpty()) {
        m_linePieces.clear();
        m_areaPath.clear();
        m_dotPieces.clear();
        m_guidesPath.clear();
        publish(QRectF(), {}, {});
        return;
    }
    const QRectF plot = plotArea(m_valueAxis.marks);
    const chart::TimeScale x(chart::secondsOf(domain->first), chart::secondsOf(domain->second), plot.left(), plot.right());
    const chart::LinearScale y = m_valueAxis.onto(plot);
    // Only what the domain shows (and the neighbours the curve needs) is mapped; line and area
    // end on the plot's borders.
    const auto shown = chart::visibleRange(m_values, x.start(), x.end());
    std::vector<chart::Point> pixels;
    // shown is a half-open index range into m_values, so last - first is the number of pixels
    // mapped.
    pixels.reserve(shown.last - shown.first);
    for (std::size_t i = shown.first; i < shown.last; ++i)
        pixels.push_back({x.map(m_values[i].x), y.map(m_values[i].y)});
    // The area's lower edge is the pixel row of value 0, which also follows a fixed value domain.
    m_baselineY = y.map(0);
    auto paths = chart::lineAreaPaths(pixels, m_baselineY, dotRadius(), {plot.left(), plot.right()});
    m_linePieces = std::move(paths.line);
    m_areaPath = std::move(paths.area);
    m_dotPieces = std::move(paths.dots);
    QStringList guides;
    for (double value : m_guides) {
        const double at = y.map(value);
        // One horizontal segment across the plot per guide, such as "M 40 120 H 300". All of them
        // are joined with spaces into one path.
        guides << QStringLiteral("M %1 %2 H %3").arg(plot.left()).arg(at).arg(plot.right());
    }
    m_guidesPath = guides.join(u' ');

    // Publishes the plot rectangle, the day marks of the time scale in m_zone, and the value marks
    // placed by y.
    publish(plot, dayMarks(x, dayMarkCount, m_zone), m_valueAxis.placedMarks(y));
}

} // namespace brevaro
