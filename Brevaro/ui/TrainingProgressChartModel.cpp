#include "ui/TrainingProgressChartModel.h"

#include "ui/AppColors.h"
#include "ui/Formatting.h"
#include "ui/chart/LineArea.h"
#include "ui/chart/Series.h"
#include "ui/chart/SvgPath.h"
#include "ui/chart/TimeScale.h"


#include <algorithm>
#include <array>

namespace brevaro {
namespace {

constexpr int progressDayMarks = 4;
constexpr double barCornerRadius = 4;
constexpr double dotRadius = 3.5;
constexpr double halfDaySeconds = 43200;

// The automatic palette for series: distinct hues that read on light and dark backgrounds.
const std::array<QColor, 8> &palette()
{
    static const std::array<QColor, 8> colors{QColor(0x1e, 0x88, 0xe5), QColor(0x43, 0xa0, 0x47),
                                              QColor(0x8e, 0x24, 0xaa), QColor(0xe5, 0x39, 0x35),
                                              QColor(0x00, 0xac, 0xc1), QColor(0xfd, 0xd8, 0x35),
                                              QColor(0x6d, 0x4c, 0x41), QColor(0x54, 0x6e, 0x7a)};
    return colors;
}

} // namespace

TrainingProgressChartModel::TrainingProgressChartModel(QObject *parent) : ChartModel(parent)
{
    rebuild();
}

void TrainingProgressChartModel::setCheckins(std::vector<TrainingCheckin> checkins)
{
    m_checkins = chart::sortedBy(std::move(checkins), [](const TrainingCheckin &c) { return c.completedAt; });
    rebuild();
}

void TrainingProgressChartModel::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    update();
}

QString TrainingProgressChartModel::valueLabel(double minutes)
{
    return formatDuration(minutes * 60);
}

void TrainingProgressChartModel::rebuild()
{
    m_series.clear();
    m_seriesOf.clear();
    double high = 0;
    for (const TrainingCheckin &checkin : m_checkins) {
        auto found = std::find_if(m_series.begin(), m_series.end(),
                                  [&](const Series &s) { return s.rpe == checkin.rpe; });
        if (found == m_series.end()) {
            m_series.push_back({checkin.rpe, QStringLiteral("RPE ") + QString::number(checkin.rpe),
                                palette()[m_series.size() % palette().size()]});
            found = std::prev(m_series.end());
        }
        m_seriesOf.push_back(std::size_t(found - m_series.begin()));
        high = std::max({high, double(checkin.durationMin), double(checkin.rpe * exertionScale)});
    }
    if (m_checkins.empty())
        m_valueAxis = {chart::LinearScale(0, 1, 0, 1), {}};
    else
        m_valueAxis = valueAxis(0, high, valueLabel, chart::LinearScale::Steps::clock(60));
    std::vector<LegendEntry> legend;
    for (const Series &s : m_series)
        legend.push_back({s.label, tintName(s.color)});
    m_legend.setRows(std::move(legend));
    update();
}

QColor TrainingProgressChartModel::lineColor()
{
    return AppColors::warningOrange();
}

QString TrainingProgressChartModel::accessibleName() const
{
    return QStringLiteral("Trainingsdauer und Belastungsgefühl");
}

double TrainingProgressChartModel::legendHeight() const
{
    if (m_series.empty())
        return 0;
    // The entries flow into rows as wide as the chart.
    int rows = 1;
    double x = 0;
    for (const Series &s : m_series) {
        const double width = legendDot() + legendDotGap() + textWidth(s.label);
        if (x > 0 && x + width > size().width()) {
            ++rows;
            x = 0;
        }
        x += width + legendSpacing();
    }
    return legendSpacing() + rows * std::max(legendDot(), lineHeight()) + (rows - 1) * legendSpacing();
}

void TrainingProgressChartModel::layout()
{
    m_linePieces.clear();
    m_dotPieces.clear();
    if (size().isEmpty()) {
        m_barSeries.setRows({});
        publish(QRectF(), {}, {});
        return;
    }
    const double legend = legendHeight();
    const QRectF plot = plotArea(m_valueAxis.marks, legend);
    m_legendY = size().height() - legend + legendSpacing();
    const chart::LinearScale y = m_valueAxis.onto(plot);
    if (m_checkins.empty()) {
        m_barSeries.setRows({});
        publish(plot, {}, {{y.map(0), QString()}});
        return;
    }
    double first = chart::secondsOf(m_checkins.front().completedAt);
    double last = chart::secondsOf(m_checkins.back().completedAt);
    if (!(first < last)) {
        first -= halfDaySeconds;
        last += halfDaySeconds;
    }
    // Bars stand centred on their instant; keep half a bar of room at both ends.
    const double barWidth = std::clamp(plot.width() / double(m_checkins.size()) * 0.5, 3.0, 18.0);
    const chart::TimeScale x(first, last, plot.left() + barWidth / 2, plot.right() - barWidth / 2);
    const double zero = y.map(0);

    std::vector<chart::SvgPath> bars(m_series.size());
    std::vector<chart::Point> exertion;
    exertion.reserve(m_checkins.size());
    for (std::size_t i = 0; i < m_checkins.size(); ++i) {
        const TrainingCheckin &checkin = m_checkins[i];
        const double centre = x.map(chart::secondsOf(checkin.completedAt));
        const double top = y.map(double(checkin.durationMin));
        if (top < zero)
            bars[m_seriesOf[i]].topRoundedRect(centre - barWidth / 2, top, barWidth, zero - top, barCornerRadius);
        exertion.push_back({centre, y.map(double(checkin.rpe * exertionScale))});
    }
    std::vector<ChartLayer> layers;
    for (std::size_t s = 0; s < m_series.size(); ++s)
        layers.push_back({m_series[s].label, tintName(m_series[s].color), bars[s].toString()});
    m_barSeries.setRows(std::move(layers));
    auto line = chart::polylineWithDots(exertion, dotRadius);
    m_linePieces = std::move(line.line);
    m_dotPieces = std::move(line.dots);

    publish(plot, dayMarks(x, progressDayMarks, m_zone), m_valueAxis.placedMarks(y));
}

} // namespace brevaro
