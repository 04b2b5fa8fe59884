/*
 * Turns one metric's measurements, sorted by start time, into a zoomable, scrollable time chart
 * with one selectable point. setMeasurements and setDefinition call rebuild, which derives the
 * plotted points, the spread band of each point and the value axis. The axis is numeric, or a
 * category axis when any measurement carries text. layout maps the visible window onto the plot
 * and publishes the line, area, band and dot paths with the axis marks. The window is a leading
 * edge (m_scrollPosition) plus a duration (m_visibleDuration) inside the date range. Zoom, scroll,
 * wheel and key input all pass through setScrollPosition, and the selection is a time that
 * selectedMeasurement resolves to a stored point, from which all selection texts derive.
 */
#include "dashboard/InteractiveMetricDetailChartModel.h"

#include "dashboard/MetricRules.h"
#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"
#include "ui/Symbols.h"
#include "ui/chart/CategoryScale.h"
#include "ui/chart/LineArea.h"
#include "ui/chart/Series.h"
#include "ui/chart/TimeScale.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>
#include <numbers>

namespace brevaro {

namespace {

// Whole local hours, at most about five of them, for a window zoomed in below two days.
std::vector<std::pair<double, QString>> hourMarks(const chart::TimeScale &x, const QTimeZone &zone)
{
    std::vector<std::pair<double, QString>> marks;
    const double hours = (x.end() - x.start()) / 3600;
    int step = 1;
    // Takes the smallest step that gives at most five marks, else 12. For example, a 30-hour
    // window gives 30, 15 and 10 marks for steps 1 to 3, and 5 for step 6, so it picks 6.
    for (int candidate : {1, 2, 3, 6, 12}) {
        step = candidate;
        if (hours / candidate <= 5)
            break;
    }
    // Rounds the start up and drops minutes, which can land before the window start; the loop then
    // advances to the first whole hour inside the window whose hour is a multiple of the step.
    QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(std::ceil(x.start())), zone);
    t.setTime(QTime(t.time().hour(), 0));
    while (t.toSecsSinceEpoch() < x.start() || t.time().hour() % step != 0)
        t = t.addSecs(3600);
    // Marks run every step hours up to and including the window end, labelled in the chart's time
    // zone.
    for (; t.toSecsSinceEpoch() <= x.end(); t = t.addSecs(3600 * step))
        marks.emplace_back(x.map(double(t.toSecsSinceEpoch())), t.toString(QStringLiteral("HH:mm")));
    return marks;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's alpha outright, so any alpha in the tint is not kept.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

InteractiveMetricDetailChartModel::InteractiveMetricDetailChartModel(QObject *parent)
    : ChartModel(parent)
    , m_tint(AppColors::primaryText())
{
    // Builds an empty axis so the model is consistent before any data arrives.
    rebuild();
}

void InteractiveMetricDetailChartModel::setMeasurements(std::vector<Measurement> measurements)
{
    // The caller's vector is consumed: its elements are moved into m_sorted in start-time order,
    // and m_values and m_bands later share these indices.
    const auto order = chart::sortedOrder(measurements, [](const Measurement &m) { return m.startAt; });
    m_sorted.clear();
    m_sorted.reserve(order.size());
    for (const std::size_t i : order)
        m_sorted.push_back(std::move(measurements[i]));
    rebuild();
    // The same selected time can now resolve to a different point.
    Q_EMIT selectionChanged();
}

void InteractiveMetricDetailChartModel::setDefinition(const QString &label, const QString &unit)
{
    m_label = label;
    m_unit = unit;
    rebuild();
}

void InteractiveMetricDetailChartModel::setDateRange(DateRange range)
{
    // A reversed range collapses to its start, giving a window of zero length.
    if (range.second < range.first)
        range.second = range.first;
    // Only a new or different range resets zoom, scroll and selection; setting the same range
    // again keeps the user's view.
    const bool moved = !m_range || *m_range != range;
    m_range = range;
    if (moved)
        showWholeRange();
}

void InteractiveMetricDetailChartModel::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    Q_EMIT contentChanged();
}

void InteractiveMetricDetailChartModel::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    // Day and hour marks depend on the zone, so the layout is redone.
    update();
}

double InteractiveMetricDetailChartModel::rangeStart() const
{
    // Without a range both edges are 0.
    return m_range ? chart::secondsOf(m_range->first) : 0;
}

double InteractiveMetricDetailChartModel::rangeEnd() const
{
    return m_range ? chart::secondsOf(m_range->second) : 0;
}

chart::ZoomLimits InteractiveMetricDetailChartModel::limits() const
{
    return {rangeEnd() - rangeStart(), shortestWindow};
}

double InteractiveMetricDetailChartModel::visibleLength() const
{
    return limits().visible(m_visibleDuration);
}

void InteractiveMetricDetailChartModel::setSelectedDate(std::optional<double> seconds)
{
    m_selectedDate = seconds;
    Q_EMIT selectionChanged();
}

void InteractiveMetricDetailChartModel::setScrollPosition(double seconds)
{
    // The selection's x position depends on the leading edge, hence the signal even when the
    // selected time is unchanged.
    m_scrollPosition = chart::clampedLeadingEdge(seconds, rangeStart(), rangeEnd(), visibleLength());
    update();
    Q_EMIT selectionChanged();
}

void InteractiveMetricDetailChartModel::zoom(double factor)
{
    m_visibleDuration = limits().zoomed(m_visibleDuration, factor);
    // The leading edge stays; only a window that would run past the end moves back.
    setScrollPosition(m_scrollPosition);
}

void InteractiveMetricDetailChartModel::showWholeRange()
{
    // Back to the longest window starting at the range start, with no selection.
    m_visibleDuration = limits().longest();
    m_scrollPosition = rangeStart();
    m_selectedDate.reset();
    update();
    Q_EMIT selectionChanged();
}

void InteractiveMetricDetailChartModel::selectAt(qreal x)
{
    // Before the first layout the plot width is 0, and the pixel-to-seconds ratio below would
    // divide by it.
    if (m_plotWidth <= 0)
        return;
    // Pixels outside the plot select its edge. For example, with left 40, width 200 and a one-day
    // window, x = 140 selects 43200 s after the leading edge.
    const double clamped = std::clamp(double(x), m_plotLeft, m_plotLeft + m_plotWidth);
    setSelectedDate(m_scrollPosition + (clamped - m_plotLeft) / m_plotWidth * visibleLength());
}

void InteractiveMetricDetailChartModel::scrollByPixels(qreal dx)
{
    if (m_plotWidth <= 0)
        return;
    // Pixels become seconds at the ratio of visible length to plot width; the clamp in
    // setScrollPosition keeps the window in range.
    setScrollPosition(m_scrollPosition + dx / m_plotWidth * visibleLength());
}

void InteractiveMetricDetailChartModel::zoomByWheel(qreal angleY)
{
    // One notch is 120: a factor of 1/2 or 2, the buttons' step.
    if (angleY != 0)
        zoom(std::pow(2.0, -angleY / 120));
}

void InteractiveMetricDetailChartModel::scrollByWheel(qreal angleX, qreal pixelX)
{
    // Pixel deltas are used when present; otherwise one 120-unit notch moves a tenth of the plot
    // width, e.g. 30 px on a 300 px plot. Both are negated before scrolling.
    if (pixelX != 0)
        scrollByPixels(-pixelX);
    else if (angleX != 0)
        scrollByPixels(-angleX / 120 * m_plotWidth / 10);
}

bool InteractiveMetricDetailChartModel::key(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        return true;
    case Qt::Key_Minus:
        zoomOut();
        return true;
    case Qt::Key_Home:
        showWholeRange();
        return true;
    case Qt::Key_Left:
        // Arrow keys move the window by a tenth of its length.
        setScrollPosition(m_scrollPosition - visibleLength() / 10);
        return true;
    case Qt::Key_Right:
        setScrollPosition(m_scrollPosition + visibleLength() / 10);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Returning false lets the key go elsewhere when there is nothing to select.
        if (m_values.empty())
            return false;
        const auto current = m_selectedDate ? chart::selectedIndex(m_values, *m_selectedDate) : std::nullopt;
        // With no selection either key picks the first point. Down moves to the next later point
        // and Up to the earlier one, stopping at both ends.
        std::size_t next = 0;
        if (current)
            next = key == Qt::Key_Down ? (*current + 1 < m_values.size() ? *current + 1 : *current)
                                       : (*current > 0 ? *current - 1 : 0);
        setSelectedDate(m_values[next].x);
        return true;
    }
    default:
        return false;
    }
}

const Measurement *InteractiveMetricDetailChartModel::selectedMeasurement() const
{
    if (!m_selectedDate || m_values.empty())
        return nullptr;
    const auto index = chart::selectedIndex(m_values, *m_selectedDate);
    // m_sorted and m_values share indices, so the resolved index names the measurement directly.
    return index ? &m_sorted[*index] : nullptr;
}

std::optional<InteractiveMetricDetailChartModel::Band> InteractiveMetricDetailChartModel::seriesBand(const Measurement &m)
{
    // A band needs both series_min and series_max as numbers; the sample count defaults to 1 when
    // absent.
    if (!m.metadata || m.metadata->empty())
        return std::nullopt;
    const auto min = m.metadata->find(QStringLiteral("series_min"));
    const auto max = m.metadata->find(QStringLiteral("series_max"));
    if (min == m.metadata->end() || max == m.metadata->end() || !min->second.isNumber() || !max->second.isNumber())
        return std::nullopt;
    Band band{min->second.toNumber(), max->second.toNumber(), 1};
    const auto samples = m.metadata->find(QStringLiteral("series_samples"));
    if (samples != m.metadata->end() && samples->second.isNumber()) {
        const double n = samples->second.toNumber();
        // Beyond the range of a 64-bit count the count is shown capped.
        if (std::isfinite(n))
            band.samples = n >= 9.2e18 ? std::numeric_limits<qint64>::max()
                                       : (n <= -9.2e18 ? std::numeric_limits<qint64>::min() : qint64(n));
    }
    return band;
}

QString InteractiveMetricDetailChartModel::valueText(const Measurement &m) const
{
    return dashboard::valueText(m);
}

QString InteractiveMetricDetailChartModel::selectionNoteFor(const Measurement &m) const
{
    const auto band = seriesBand(m);
    // Without a spread the note names the measurement's source instead.
    if (!band)
        return sourceLabel(m.source);
    // For example, 12 samples between 50 and 70 read "Mittel aus 12 Werten · 50–70", with both
    // ends formatted in the measurement's unit.
    return QStringLiteral("Mittel aus ") + QString::number(band->samples) + QStringLiteral(" Werten · ")
           + formatValue(band->min, m.unit) + QStringLiteral("–") + formatValue(band->max, m.unit);
}

QString InteractiveMetricDetailChartModel::emptyDescription() const
{
    return QStringLiteral("Für ") + m_label + QStringLiteral(" liegen im gewählten Zeitraum keine Werte vor.");
}

QString InteractiveMetricDetailChartModel::emptySymbol()
{
    return symbolGlyph(u"chart.xyaxis.line");
}

QColor InteractiveMetricDetailChartModel::areaTopColor() const
{
    return withAlpha(m_tint, 0.28);
}

QColor InteractiveMetricDetailChartModel::areaBottomColor() const
{
    return withAlpha(m_tint, 0.02);
}

QColor InteractiveMetricDetailChartModel::bandColor() const
{
    return withAlpha(m_tint, 0.13);
}

qreal InteractiveMetricDetailChartModel::selectionX() const
{
    const Measurement *m = selectedMeasurement();
    if (!m)
        return 0;
    const double length = visibleLength();
    // Uses the point's own start time, not the raw selected time, so the marker sits on the point,
    // mapped with the same ratio layout uses.
    return m_plotLeft + (chart::secondsOf(m->startAt) - m_scrollPosition) / length * m_plotWidth;
}

QString InteractiveMetricDetailChartModel::selectionValue() const
{
    const Measurement *m = selectedMeasurement();
    return m ? valueText(*m) : QString();
}

QString InteractiveMetricDetailChartModel::selectionDate() const
{
    const Measurement *m = selectedMeasurement();
    return m ? formatDateTime(toQDateTime(m->startAt).toTimeZone(m_zone), DateStyle::Abbreviated, TimeStyle::Shortened) : QString();
}

QString InteractiveMetricDetailChartModel::selectionNote() const
{
    const Measurement *m = selectedMeasurement();
    return m ? selectionNoteFor(*m) : QString();
}

QString InteractiveMetricDetailChartModel::readoutDetail() const
{
    const Measurement *m = selectedMeasurement();
    return m ? selectionDate() + QStringLiteral(" · ") + selectionNoteFor(*m) : QString();
}

QString InteractiveMetricDetailChartModel::hint()
{
    return QStringLiteral("Tippe oder ziehe über das Diagramm, um einen exakten Wert anzuzeigen. Horizontal "
                          "wischen verschiebt einen vergrößerten Ausschnitt.");
}

QString InteractiveMetricDetailChartModel::accessibleName() const
{
    return QStringLiteral("Interaktiver Zeitverlauf ") + m_label
           + QStringLiteral(". Ziehen oder mit dem Zeiger auswählen; Schaltflächen verändern den Zoom.");
}

QString InteractiveMetricDetailChartModel::axisLabel(double value) const
{
    // Duration units are labelled as durations; every other unit as plain numbers.
    if (auto duration = formatDuration(value, m_unit))
        return *duration;
    return formatNumber(value);
}

void InteractiveMetricDetailChartModel::rebuild()
{
    // A single measurement with text switches the whole series to categories; ones without text
    // count as "Unbekannt".
    m_textMode = std::any_of(m_sorted.begin(), m_sorted.end(),
                             [](const Measurement &m) { return m.textValue && !m.textValue->isEmpty(); });
    m_values.clear();
    m_bands.clear();
    m_categories.clear();
    m_values.reserve(m_sorted.size());
    m_bands.reserve(m_sorted.size());
    for (const Measurement &m : m_sorted) {
        double y = m.value;
        if (m_textMode) {
            const QString category = m.textValue.value_or(QStringLiteral("Unbekannt"));
            // Categories are numbered by first appearance in time order: "gut", "schlecht", "gut"
            // gives y 0, 1, 0.
            qsizetype index = m_categories.indexOf(category);
            if (index < 0) {
                index = m_categories.size();
                m_categories << category;
            }
            y = double(index);
        }
        m_values.push_back({chart::secondsOf(m.startAt), y});
        // Spread bands exist only for numeric series.
        m_bands.push_back(m_textMode ? std::nullopt : seriesBand(m));
    }
    if (!m_textMode) {
        chart::ValueRange range = chart::rangeWithZero(m_values);
        for (const auto &band : m_bands) {
            // Only bands with a real spread widen the value range, so they are never clipped.
            if (band && band->min < band->max) {
                range.low = std::min(range.low, band->min);
                range.high = std::max(range.high, band->max);
            }
        }
        // Duration units get clock-style tick steps, others decimal steps.
        const auto secondsPerUnit = secondsPerDurationUnit(m_unit);
        m_valueAxis = valueAxis(range.low, range.high, [this](double v) { return axisLabel(v); },
                                secondsPerUnit ? chart::LinearScale::Steps::clock(*secondsPerUnit)
                                               : chart::LinearScale::Steps::decimal());
    } else {
        m_valueAxis = {};
        // In text mode the marks sit on the category indices.
        for (qsizetype i = 0; i < m_categories.size(); ++i)
            m_valueAxis.marks.push_back({double(i), m_categories[i]});
    }
    update();
}

void InteractiveMetricDetailChartModel::layout()
{
    m_linePieces.clear();
    m_areaPath.clear();
    m_bandPath.clear();
    m_dotPieces.clear();
    // With no points, no size or no range, empty geometry is published and the plot keeps its last
    // pointer-mapping values.
    if (m_values.empty() || size().isEmpty() || !m_range) {
        publish(QRectF(), {}, {});
        return;
    }
    const QRectF plot = plotArea(m_valueAxis.marks);
    // Kept for mapping pointer positions back to times in selectAt and scrollByPixels.
    m_plotLeft = plot.left();
    m_plotWidth = plot.width();
    const double length = visibleLength();
    const chart::TimeScale x(m_scrollPosition, m_scrollPosition + length, plot.left(), plot.right());
    // The neighbours beyond the window shape the curve that leaves it; everything drawn ends
    // on the plot's borders.
    const auto shown = chart::visibleRange(m_values, x.start(), x.end());
    const chart::XSpan span{plot.left(), plot.right()};
    std::vector<chart::Point> pixels;
    pixels.reserve(shown.last - shown.first);
    // Dots have an area of 90 px² when there is a single point and 30 px² otherwise, giving radii
    // of about 5.4 and 3.1.
    const double dotRadius = std::sqrt((m_values.size() == 1 ? 90.0 : 30.0) / std::numbers::pi);
    std::vector<std::pair<double, QString>> yMarks;
    if (m_textMode) {
        const chart::CategoryScale y(std::size_t(m_categories.size()), plot.bottom(), plot.top());
        for (std::size_t i = shown.first; i < shown.last; ++i)
            pixels.push_back({x.map(m_values[i].x), y.centre(std::size_t(m_values[i].y))});
        for (qsizetype i = 0; i < m_categories.size(); ++i)
            yMarks.emplace_back(y.centre(std::size_t(i)), m_categories[i]);
        auto paths = chart::polylineWithDots(pixels, dotRadius, span);
        m_linePieces = std::move(paths.line);
        m_dotPieces = std::move(paths.dots);
        // Categories have no zero, so the baseline is the plot bottom; numeric series use the y of
        // value 0.
        m_baselineY = plot.bottom();
    } else {
        const chart::LinearScale y = m_valueAxis.onto(plot);
        for (std::size_t i = shown.first; i < shown.last; ++i)
            pixels.push_back({x.map(m_values[i].x), y.map(m_values[i].y)});
        m_baselineY = y.map(0);
        auto paths = chart::lineAreaPaths(pixels, m_baselineY, dotRadius, span);
        m_linePieces = std::move(paths.line);
        m_areaPath = std::move(paths.area);
        m_dotPieces = std::move(paths.dots);
        // One band per run of neighbouring values that carry a spread.
        std::vector<chart::Point> low, high;
        const auto flush = [&] {
            // A run of one point draws no band. Each band path is appended with a space so the
            // runs form one path string.
            if (low.size() >= 2)
                m_bandPath += chart::bandPath(low, high, span) + u' ';
            low.clear();
            high.clear();
        };
        for (std::size_t i = shown.first; i < shown.last; ++i) {
            const auto &band = m_bands[i];
            // A point without spread ends the current run, so a band never bridges a gap.
            if (!band || !(band->min < band->max)) {
                flush();
                continue;
            }
            const double px = x.map(m_values[i].x);
            low.push_back({px, y.map(band->min)});
            high.push_back({px, y.map(band->max)});
        }
        flush();
        yMarks = m_valueAxis.placedMarks(y);
    }
    // Zoomed in below two days, the axis counts hours; day labels would leave it bare.
    const bool hourly = length < 2 * 86400;
    // Otherwise up to five day marks label the axis.
    publish(plot, hourly ? hourMarks(x, m_zone) : dayMarks(x, 5, m_zone), yMarks);
    // The selection's x depends on the plot edges just stored.
    Q_EMIT selectionChanged();
}

} // namespace brevaro
