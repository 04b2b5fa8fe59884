/*
 * Turns per-night sound counts into chart geometry. setPoints stores the points and fixes the
 * value axis; layout, the chart base's override, maps each day to x and each count to y, builds
 * one line-and-dots curve per signal that has points, and publishes the plot rectangle with its
 * axis marks. The fixed signal table gives the legend its rows and order and each curve its label
 * and colour. Points are matched to a signal by label text, so a point whose label matches no
 * entry is not drawn.
 */
#include "sleep/SleepAudioNightChartModel.h"

#include "ui/chart/LineArea.h"
#include "ui/chart/TimeScale.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace brevaro {

namespace {

constexpr int dayMarkCount = 4;
constexpr double dotRadius = 3;

struct Signal {
    const char *label;
    const char *color;
};
constexpr Signal signals_[] = {{"Schnarchen", "#ff9500"}, {"Atempause-Kandidaten", "#ff3b30"}, {"Atemgeräusche", "#32ade6"}};

// Returns the instant as seconds since the epoch (milliseconds divided by 1000), so points on
// different days share one linear axis.
double secondsOfDay(const QDateTime &day)
{
    return static_cast<double>(day.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

SleepAudioNightChartModel::SleepAudioNightChartModel(QObject *parent)
    : ChartModel(parent)
{
    std::vector<LegendEntry> entries;
    for (const Signal &signal : signals_)
        entries.push_back({QString::fromUtf8(signal.label), QString::fromLatin1(signal.color)});
    m_legend.setRows(std::move(entries));
}

void SleepAudioNightChartModel::setPoints(std::vector<SleepAudioNightPoint> points)
{
    m_points = std::move(points);
    // The axis runs from 0 to the highest count but at least to 1, so nights that all count 0
    // still get a usable range (0..1 rather than 0..0); labels use the current locale with up to
    // six significant digits.
    double highest = 0;
    for (const SleepAudioNightPoint &point : m_points)
        highest = std::max(highest, point.count);
    m_valueAxis = valueAxis(0, std::max(highest, 1.0), [](double v) { return QLocale().toString(v, 'g', 6); });
    update();
}

QString SleepAudioNightChartModel::accessibleName() const
{
    return QStringLiteral("Akustische Schlafsignale pro Nacht");
}

qreal SleepAudioNightChartModel::preferredHeight() const
{
    return isEmpty() ? 240 : 270;
}

void SleepAudioNightChartModel::layout()
{
    // With no points or no size yet, the series is emptied and an empty plot is published so
    // earlier curves do not linger.
    if (m_points.empty() || size().isEmpty()) {
        m_series.setRows({});
        publish(QRectF(), {}, {});
        return;
    }
    // Earliest and latest day span the x axis; the points need not arrive sorted.
    const auto [first, last] = std::minmax_element(
        m_points.begin(), m_points.end(),
        [](const SleepAudioNightPoint &a, const SleepAudioNightPoint &b) { return a.day < b.day; });
    double start = secondsOfDay(first->day);
    double end = secondsOfDay(last->day);
    // A lone night gets half a day on each side.
    if (end <= start) {
        // 43200 s is twelve hours: one night at t gives the span t−43200..t+43200, which puts its
        // dot in the middle of the plot.
        start -= 43200;
        end += 43200;
    }
    const QRectF plot = plotArea(m_valueAxis.marks);
    const chart::TimeScale x(start, end, plot.left(), plot.right());
    const chart::LinearScale y = m_valueAxis.onto(plot);
    std::vector<ChartCurve> curves;
    for (const Signal &signal : signals_) {
        std::vector<chart::Point> pixels;
        for (const SleepAudioNightPoint &point : m_points) {
            // A signal without matching points gets no curve but keeps its legend row and colour.
            if (point.label == QString::fromUtf8(signal.label))
                pixels.push_back({x.map(secondsOfDay(point.day)), y.map(point.count)});
        }
        if (pixels.empty())
            continue;
        // Sorted by x so the line joins nights in time order whatever order the points came in.
        std::sort(pixels.begin(), pixels.end(), [](const chart::Point &a, const chart::Point &b) { return a.x < b.x; });
        // The baseline is the pixel of count 0; only the line and dot paths are kept.
        const chart::LineAreaPaths paths = chart::lineAreaPaths(pixels, y.map(0), dotRadius);
        curves.push_back({QString::fromUtf8(signal.label), QString::fromLatin1(signal.color), paths.line, paths.dots});
    }
    m_series.setRows(std::move(curves));
    // Day marks are four ticks placed in the system time zone.
    publish(plot, dayMarks(x, dayMarkCount, QTimeZone::systemTimeZone()), m_valueAxis.placedMarks(y));
}

} // namespace brevaro
