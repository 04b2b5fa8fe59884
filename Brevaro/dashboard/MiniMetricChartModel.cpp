#include "dashboard/MiniMetricChartModel.h"

#include "ui/chart/Curve.h"
#include "ui/chart/Series.h"
#include "ui/chart/SvgPath.h"
#include "ui/chart/TimeScale.h"

#include <algorithm>

namespace brevaro {

MiniMetricChartModel::MiniMetricChartModel(QObject *parent)
    : QObject(parent)
{
}

void MiniMetricChartModel::setMeasurements(const std::vector<Measurement> &measurements)
{
    const auto order = chart::sortedOrder(measurements, [](const Measurement &m) { return m.startAt; });
    const std::size_t first = order.size() > maxPoints ? order.size() - maxPoints : 0;
    m_points.clear();
    m_points.reserve(order.size() - first);
    for (std::size_t i = first; i < order.size(); ++i) {
        const Measurement &m = measurements[order[i]];
        m_points.emplace_back(chart::secondsOf(m.startAt), m.value);
    }
    layout();
}

void MiniMetricChartModel::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT pathChanged();
}

void MiniMetricChartModel::setSize(QSizeF size)
{
    if (m_size == size)
        return;
    m_size = size;
    layout();
}

void MiniMetricChartModel::layout()
{
    m_path.clear();
    if (!m_points.empty() && m_size.width() > 0 && m_size.height() > 0) {
        const auto [tMin, tMax] = std::minmax_element(m_points.begin(), m_points.end(),
                                                      [](auto &a, auto &b) { return a.first < b.first; });
        const auto [vMin, vMax] = std::minmax_element(m_points.begin(), m_points.end(),
                                                      [](auto &a, auto &b) { return a.second < b.second; });
        const double t0 = tMin->first, t1 = tMax->first;
        const double v0 = vMin->second, v1 = vMax->second;
        const double inset = 2;
        const double w = m_size.width() - 2 * inset, h = m_size.height() - 2 * inset;
        std::vector<chart::Point> pixels;
        pixels.reserve(m_points.size());
        for (const auto &[t, v] : m_points) {
            const double x = t1 > t0 ? inset + (t - t0) / (t1 - t0) * w : inset + w / 2;
            const double y = v1 > v0 ? inset + (1 - (v - v0) / (v1 - v0)) * h : inset + h / 2;
            pixels.push_back({x, y});
        }
        chart::SvgPath path;
        if (pixels.size() == 1) {
            path.moveTo({inset, pixels[0].y});
            path.lineTo({inset + w, pixels[0].y});
        } else {
            path.curve(chart::catmullRom(pixels));
        }
        m_path = path.toString();
    }
    Q_EMIT pathChanged();
}

} // namespace brevaro
