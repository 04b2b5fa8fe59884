/*
 * Backs the detail screen of one metric: a window of whole days, edited through a "Von" and a
 * "Bis" text field, and the values loaded for it, fed to the interactive chart, the median rows
 * and the recent-value rows. enter validates a field and only moves the window and the chart's
 * range when both bounds form a valid order; type passes on only fully typed dates. loadWindow
 * tags every load with an increasing ID, so only the newest load writes results, chart state and
 * the loading flag. showLoaded then derives the latest value, medians per source and the newest
 * rows from what came back.
 */
#include "dashboard/MetricDetailViewModel.h"

#include "dashboard/InteractiveMetricDetailChartModel.h"
#include "dashboard/MetricRules.h"
#include "model/Iso8601.h"
#include "async/Errors.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace brevaro {

namespace {

QString dayText(QDate date)
{
    // Uses the same pattern as parseDay, so text written here reads back as the same date.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Invalid for text that names no existing day ("31.02.2026").
QDate parseDay(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

// Every digit of "TT.MM.JJJJ" typed, whether or not it names a day.
bool wholeDayText(const QString &text)
{
    // Checks only the shape: "31.02.2026" matches here and is then rejected by enter with an
    // error.
    static const QRegularExpression whole(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
    return whole.match(text.trimmed()).hasMatch();
}

} // namespace

MetricDetailViewModel::MetricDetailViewModel(TorvaneStore &store, MetricDefinition definition, WallClock clock,
                                     QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_definition(std::move(definition))
    , m_clock(std::move(clock))
    , m_chart(std::make_unique<InteractiveMetricDetailChartModel>())
    , m_chartState(new ChartLoadState(this))
{
    using namespace dashboard;
    // The default window runs from 30 days before today through today, 31 calendar days counting
    // both ends.
    const QDate today = m_clock.today();
    m_from = today.addDays(-30);
    m_to = today;
    m_fromField.text = dayText(m_from);
    m_toField.text = dayText(m_to);
    // The colour depends on the fitness band and the theme, so it is recomputed on each theme
    // change and handed to the chart as its tint.
    const auto paint = [this] {
        m_valueColor = metricValueColor(m_definition.key, vo2maxBand(m_store.fitness()));
        m_chart->setTint(m_valueColor);
        Q_EMIT valueColorChanged();
    };
    paint();
    ThemeChanges::follow(this, paint);
    m_chart->setTimeZone(m_clock.zone());
    m_chart->setDefinition(m_definition.label, m_definition.unit);
    m_chart->setDateRange(window());
}

MetricDetailViewModel::~MetricDetailViewModel() = default;

QString MetricDetailViewModel::explanation() const
{
    return m_definition.description.value_or(
        QStringLiteral("Für diesen Messwert ist noch keine Erklärung hinterlegt."));
}

void MetricDetailViewModel::enter(Bound bound, const QString &text)
{
    const bool isFrom = bound == Bound::From;
    PeriodField &field = isFrom ? m_fromField : m_toField;
    PeriodField &other = isFrom ? m_toField : m_fromField;
    const QDate date = parseDay(text);
    // The other field's date counts even while it is not taken (a "Von" after "Bis" that the
    // user is about to resolve); a field that names no date holds its bound as it is.
    const QDate typedOther = parseDay(other.text);
    // If "Von" 10.03 was rejected as later than "Bis" 01.03 and the user then enters "Bis" 20.03,
    // the typed 10.03 is used, the window becomes 10.03–20.03 and the "Von" field loses its error.
    const QDate otherDate = typedOther.isValid() ? typedOther : (isFrom ? m_to : m_from);
    const QDate from = isFrom ? date : otherDate;
    const QDate to = isFrom ? otherDate : date;
    // On rejection the window and the chart stay as they are; the field keeps the text as typed,
    // and windowChanged still fires so the error shows.
    if (!date.isValid() || from > to) {
        field.text = text;
        if (!date.isValid())
            field.error = QStringLiteral("Kein gültiges Datum (TT.MM.JJJJ).");
        else
            field.error = isFrom ? QStringLiteral("„Von“ liegt nach „Bis“.") : QStringLiteral("„Bis“ liegt vor „Von“.");
        Q_EMIT windowChanged();
        return;
    }
    m_from = from;
    m_to = to;
    // Rewriting the text normalises it, for example dropping surrounding spaces, and clears the
    // error.
    field = {dayText(date), {}};
    // The other field is rewritten only when its text was taken; text that names no date keeps its
    // error.
    if (typedOther.isValid())
        other = {dayText(otherDate), {}};
    m_chart->setDateRange(window());
    Q_EMIT windowChanged();
}

void MetricDetailViewModel::type(Bound bound, const QString &text)
{
    // Partly typed dates are ignored, so no error appears while the user is still typing.
    if (wholeDayText(text))
        enter(bound, text);
}

std::pair<Timestamp, Timestamp> MetricDetailViewModel::window() const
{
    const Timestamp start = fromQDateTime(m_from.startOfDay(m_clock.zone()));
    // The end is the start of the day after "Bis", so the window includes the whole last day;
    // startOfDay in the zone follows days that are shorter or longer than 24 hours.
    const Timestamp end = fromQDateTime(m_to.addDays(1).startOfDay(m_clock.zone()));
    return {start, end};
}

QString MetricDetailViewModel::countsLine() const
{
    // While the first values load, or when their load failed, the chart says so; "0 Werte"
    // would read as an empty window.
    if (!m_loaded)
        return {};
    // For example "120 Werte · 31 Kalendertage" for daily totals; the value count counts samples,
    // so it can exceed the number of chart points.
    QString line = QString::number(m_totalValueCount) + QStringLiteral(" Werte · ") + QString::number(m_values.size())
                   + u' ' + (m_dailyTotals ? QStringLiteral("Kalendertage") : QStringLiteral("Diagrammpunkte"));
    if (m_aggregated)
        line += QStringLiteral(" (zeitlich verdichtet)");
    return line + QStringLiteral(" · ") + formatDate(m_from, DateStyle::Abbreviated) + QStringLiteral(" bis ")
           + formatDate(m_to, DateStyle::Abbreviated);
}

QString MetricDetailViewModel::medianNote()
{
    return QStringLiteral("Der Median ist der mittlere Wert der sortierten Messreihe und reagiert weniger "
                          "empfindlich auf einzelne Ausreißer als der Durchschnitt.");
}

bool MetricDetailViewModel::showsCharge() const
{
    return m_definition.key == u"body_battery" && m_latest.has_value();
}

double MetricDetailViewModel::chargeLevel() const
{
    return m_latest ? m_latest->value : 0;
}

QString MetricDetailViewModel::chargeText() const
{
    using namespace dashboard;
    return m_latest ? valueText(*m_latest) : QString();
}

void MetricDetailViewModel::load()
{
    auto work = loadWindow();
    Q_UNUSED(work);
}

void MetricDetailViewModel::setLoading(bool loading)
{
    // Setting the same state again emits nothing.
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
    Q_EMIT windowChanged();
}

QCoro::Task<void> MetricDetailViewModel::loadWindow()
{
    using namespace dashboard;
    // An inverted window is not loaded.
    if (m_from > m_to)
        co_return;
    QPointer<MetricDetailViewModel> self(this);
    // A load that finishes after a newer one has started finds a different ID and writes nothing,
    // so a slow old response cannot overwrite newer results.
    const quint64 loadID = ++m_loadID;
    setLoading(true);
    m_chartState->started();
    m_chart->setDateRange(window());
    const auto [start, end] = window();
    const QString key = m_definition.key;
    const QTimeZone zone = m_clock.zone();
    // A local reference to the store lets handleError run even after this object is gone.
    TorvaneStore &store = m_store;
    try {
        if (dailyTotalMetrics.contains(key)) {
            // The daily totals cover every metric and are filtered by key below.
            const DailyTotals totals = co_await store.fetchDashboardDaily(start, end);
            if (self && self->m_loadID == loadID) {
                std::vector<Measurement> values;
                qint64 total = 0;
                for (const DailyTotalPoint &point : totals.points) {
                    if (point.metric != key)
                        continue;
                    // The total adds the samples of every matching point, including points that
                    // yield no measurement.
                    total += point.sampleCount;
                    if (auto m = point.measurement(zone))
                        values.push_back(std::move(*m));
                }
                // For daily totals the recent list is built from the same days as the chart.
                std::vector<Measurement> exact = values;
                self->showLoaded(std::move(values), std::move(exact), total, false, true);
            }
        } else {
            MeasurementSeries series = co_await store.fetchMeasurementSeries(key, start, end, true);
            if (self && self->m_loadID == loadID)
                self->showLoaded(std::move(series.points), std::move(series.recent), series.totalCount, series.aggregated,
                             false);
        }
        // Only the newest load reports success to the chart state.
        if (self && self->m_loadID == loadID)
            self->m_chartState->succeeded();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The values shown stay; the chart says that the newest load failed.
        if (self && self->m_loadID == loadID) {
            // A cancelled load marks the chart state as stopped rather than failed, so no error
            // text is shown.
            if (isCancellation(failure))
                self->m_chartState->stopped();
            else
                self->m_chartState->failed(describeError(failure));
        }
        // The store receives every failure, including those of superseded loads and cancellations.
        store.handleError(failure);
    }
    // Only the newest load clears the loading flag, so an older load finishing does not end the
    // indicator early.
    if (self && self->m_loadID == loadID)
        self->setLoading(false);
}

void MetricDetailViewModel::showLoaded(std::vector<Measurement> values, std::vector<Measurement> exact, qint64 total,
                               bool aggregated, bool daily)
{
    using namespace dashboard;
    m_values = std::move(values);
    m_loaded = true;
    m_chartState->setHasValues(!m_values.empty());
    m_totalValueCount = total;
    m_aggregated = aggregated;
    m_dailyTotals = daily;
    // Newest first, at most 250.
    std::stable_sort(exact.begin(), exact.end(), [](const Measurement &a, const Measurement &b) { return a.startAt > b.startAt; });
    if (exact.size() > recentLimit)
        exact.resize(recentLimit);
    m_recent = std::move(exact);
    m_latest.reset();
    // The latest value prefers the newest exact value and falls back to the newest chart point
    // when no exact values came.
    if (!m_recent.empty()) {
        m_latest = m_recent.front();
    } else if (!m_values.empty()) {
        const auto latest = std::max_element(m_values.begin(), m_values.end(), [](const Measurement &a, const Measurement &b) {
            return a.startAt < b.startAt;
        });
        m_latest = *latest;
    }
    std::vector<MedianRow> medians;
    for (const SourceMedian &entry : sourceMedians(m_definition.key, m_values))
        medians.push_back({entry.label, formatNumber(entry.median) + u' ' + m_definition.unit});
    m_medians.setRows(std::move(medians));
    std::vector<RecentValueRow> recentRows;
    // Rows whose id equals the last row's id get no divider.
    const QString lastID = m_recent.empty() ? QString() : m_recent.back().id;
    for (const Measurement &m : m_recent) {
        const QDateTime start = toQDateTime(m.startAt).toTimeZone(m_clock.zone());
        recentRows.push_back({
            .dateText = formatDateTime(start, DateStyle::Abbreviated, m_dailyTotals ? TimeStyle::Omitted : TimeStyle::Shortened),
            .source = sourceLabel(m.source),
            .valueText = valueText(m),
            .level = m.value,
            .divider = m.id != lastID,
        });
    }
    m_recentRows.setRows(std::move(recentRows));
    m_chart->setMeasurements(m_values);
    Q_EMIT valuesChanged();
}

} // namespace brevaro
