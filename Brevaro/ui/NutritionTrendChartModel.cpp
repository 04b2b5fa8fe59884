/*
 * Turns nutrition summaries into one calorie bar per day, drawn against an optional target.
 * setValues sorts the summaries by date. rebuild merges entries of the same date into day totals
 * and fits the value axis over those totals and the target. layout maps the totals onto a category
 * scale for the current size and writes every bar into a single path. setTarget also rebuilds,
 * because the target widens the axis.
 */
#include "ui/NutritionTrendChartModel.h"

#include "ui/AppColors.h"
#include "ui/Formatting.h"
#include "ui/chart/CategoryScale.h"
#include "ui/chart/Series.h"
#include "ui/chart/SvgPath.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brevaro {
namespace {

constexpr int nutritionDayMarks = 5;
constexpr double barShare = 0.62; // of a day's slot
constexpr double widestBar = 48; // a lone day stays a bar, not a block
constexpr double cornerRadius = 4;

// The axis's own labels: the locale's digits with as many decimals as the mark needs.
QString plainNumber(double value)
{
    int decimals = 0;
    // Counts the decimals a mark needs, at most three: 2.5 needs one, 0.25 needs two and 1 needs
    // none. A remainder below 1e-6 counts as whole.
    for (double scaled = value; decimals < 3 && std::abs(scaled - std::round(scaled)) > 1e-6; scaled *= 10)
        ++decimals;
    return QLocale().toString(value, 'f', decimals);
}

} // namespace

NutritionTrendChartModel::NutritionTrendChartModel(QObject *parent) : ChartModel(parent)
{
    rebuild();
}

void NutritionTrendChartModel::setValues(std::vector<NutritionSummary> values)
{
    m_values = chart::sortedBy(std::move(values), [](const NutritionSummary &v) { return v.date; });
    rebuild();
}

void NutritionTrendChartModel::setTarget(double target)
{
    if (target == m_target)
        return;
    m_target = target;
    rebuild();
}

void NutritionTrendChartModel::rebuild()
{
    m_days.clear();
    m_dayTotals.clear();
    for (const NutritionSummary &value : m_values) {
        // Equal dates are adjacent because setValues sorts them, so each date opens exactly one
        // slot and its entries add up there.
        if (m_days.empty() || m_days.back() != value.date) {
            m_days.push_back(value.date);
            m_dayTotals.push_back(0);
        }
        // A non-finite calorie entry adds nothing, so one bad entry cannot turn a whole day's
        // total into NaN or infinity.
        m_dayTotals.back() += std::isfinite(value.caloriesKcal) ? value.caloriesKcal : 0;
    }
    double low = 0;
    // The axis starts at zero and reaches at least the target, so the target line stays on the
    // plot; negative totals lower the bottom.
    double high = hasTarget() ? m_target : 0;
    for (const double total : m_dayTotals) {
        low = std::min(low, total);
        high = std::max(high, total);
    }
    if (m_days.empty() && !hasTarget())
        m_valueAxis = {chart::LinearScale(0, 1, 0, 1), {}}; // nothing to read off: no labels
    else
        m_valueAxis = valueAxis(low, high, plainNumber);
    update();
}

QString NutritionTrendChartModel::targetLabel()
{
    return QStringLiteral("Kalorienziel");
}

QColor NutritionTrendChartModel::barTopColor()
{
    return AppColors::accentGreen().lighter(125);
}

QColor NutritionTrendChartModel::barBottomColor()
{
    return AppColors::accentGreen();
}

QString NutritionTrendChartModel::accessibleName() const
{
    return QStringLiteral("Kalorien der letzten Tage");
}

void NutritionTrendChartModel::layout()
{
    if (size().isEmpty()) {
        m_barsPath.clear();
        publish(QRectF(), {}, {});
        return;
    }
    const QRectF plot = plotArea(m_valueAxis.marks);
    const chart::LinearScale y = m_valueAxis.onto(plot);
    const chart::CategoryScale x(m_days.size(), plot.left(), plot.right());
    const double barWidth = x.barWidth(barShare, widestBar);
    const double zero = y.map(0);

    chart::SvgPath bars;
    std::vector<std::pair<double, QString>> xMarks;
    // About five labels: every n-th day, always starting with the first.
    const std::size_t every = x.labelStride(nutritionDayMarks);
    for (std::size_t i = 0; i < m_days.size(); ++i) {
        const double centre = x.centre(i);
        const double top = y.map(m_dayTotals[i]);
        // A bar is drawn only when its top lies above the zero row, which is a smaller y. A zero
        // or negative total draws no bar but keeps its slot and its label.
        if (top < zero)
            bars.topRoundedRect(centre - barWidth / 2, top, barWidth, zero - top, cornerRadius);
        // Index 0 always passes this test, so the first day always gets a label.
        if (i % every == 0)
            xMarks.emplace_back(centre, formatDayText(m_days[i]));
    }
    m_barsPath = bars.toString();
    // Without a target, targetY is 0.
    m_targetY = hasTarget() ? y.map(m_target) : 0;

    publish(plot, xMarks, m_valueAxis.placedMarks(y));
}

} // namespace brevaro
