/*
 * Builds one card per metric definition in the store and picks the value each card shows: today's
 * total for daily-total metrics, otherwise the summary's latest value, otherwise the first stored
 * value of that metric. Store signals, the end of a session and theme changes all lead to
 * rebuildCards. A change of the measurement list re-indexes first. Today's totals come from a
 * coroutine load that keeps the last result that came back when a later load fails. refresh
 * reloads the stored values and then the totals, and openDetail creates the detail view model and
 * starts its load.
 */
#include "dashboard/MeasurementsViewModel.h"

#include "async/Errors.h"
#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/MetricRules.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/StatusLabels.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

MeasurementsViewModel::MeasurementsViewModel(TorvaneStore &store, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(std::move(clock))
{
    // The index must be rebuilt before the cards, because displayMeasurement reads positions into
    // the new list and old positions could point at other entries or past its end.
    connect(&store, &TorvaneStore::measurementsChanged, this, [this] {
        indexMeasurements();
        rebuildCards();
    });
    for (auto signal : {&TorvaneStore::definitionsChanged, &TorvaneStore::summaryChanged, &TorvaneStore::fitnessChanged})
        connect(&store, signal, this, &MeasurementsViewModel::rebuildCards);
    // Kept totals belong to the session that loaded them.
    connect(&store, &TorvaneStore::sessionEnded, this, [this] {
        // With the failure flag cleared, no card reads "Werte nicht geladen" until a load in the
        // new session fails.
        m_dailyValues.clear();
        m_dailyValuesDay.reset();
        m_dailyLoadFailed = false;
        rebuildCards();
    });
    ThemeChanges::follow(this, [this] { rebuildCards(); });
    indexMeasurements();
    rebuildCards();
}

MeasurementsViewModel::~MeasurementsViewModel() = default;

void MeasurementsViewModel::indexMeasurements()
{
    // Only the first position per metric is kept, so where a metric has several stored values the
    // earlier one in store order wins.
    m_firstByMetric.clear();
    const auto &all = m_store.measurements();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!m_firstByMetric.contains(all[i].metric))
            m_firstByMetric.insert(all[i].metric, i);
    }
}

std::optional<Measurement> MeasurementsViewModel::displayMeasurement(const QString &key) const
{
    using namespace dashboard;
    if (dailyTotalMetrics.contains(key)) {
        // Unknown totals give no value at all rather than falling through to the summary, so the
        // card shows the "not loaded" line.
        if (dailyValuesUnknown())
            return std::nullopt;
        return todaysValue(key, m_dailyValues, m_clock.now(), m_clock.zone());
    }
    if (const auto &summary = m_store.summary()) {
        if (const auto found = summary->latest.find(key); found != summary->latest.end())
            return found->second;
    }
    if (const auto found = m_firstByMetric.constFind(key); found != m_firstByMetric.constEnd())
        return m_store.measurements()[*found];
    return std::nullopt;
}

void MeasurementsViewModel::rebuildCards()
{
    using namespace dashboard;
    std::vector<MeasurementCardRow> cards;
    const auto band = vo2maxBand(m_store.fitness());
    for (const MetricDefinition &definition : m_store.definitions()) {
        const auto shown = displayMeasurement(definition.key);
        const bool unknown = dailyTotalMetrics.contains(definition.key) && dailyValuesUnknown();
        QString sourceLine = unknown ? QStringLiteral("Werte nicht geladen") : QStringLiteral("Noch kein Wert");
        // The source line becomes, for example, the source label, " · ", then the start time
        // converted to the clock's zone, abbreviated date and shortened time.
        if (shown)
            sourceLine =
                sourceLabel(shown->source) + QStringLiteral(" · ")
                + formatDateTime(toQDateTime(shown->startAt).toTimeZone(m_clock.zone()), DateStyle::Abbreviated, TimeStyle::Shortened);
        cards.push_back({
            .key = definition.key,
            .symbol = metricSymbolName(definition.key),
            .label = definition.label,
            .color = metricValueColor(definition.key, band).name(QColor::HexArgb),
            .showsBattery = definition.key == u"body_battery" && shown.has_value(),
            .level = shown ? shown->value : 0.0,
            .valueText = shown ? valueText(*shown) : QStringLiteral("—"),
            .sourceLine = sourceLine,
        });
    }
    m_cards.setRows(std::move(cards));
}

void MeasurementsViewModel::appear()
{
    // The load is started here and not awaited; after each await it checks whether this object
    // still exists.
    auto work = loadDailyValues();
    Q_UNUSED(work);
}

void MeasurementsViewModel::refresh()
{
    m_refresh.start([this] { return reload(); });
}

QCoro::Task<void> MeasurementsViewModel::reload()
{
    // The view model can be destroyed while a load awaits, so self is checked after every await
    // before any member is touched.
    QPointer<MeasurementsViewModel> self(this);
    co_await m_store.loadMeasurements(QString(), QString());
    if (!self)
        co_return;
    co_await loadDailyValues();
}

QCoro::Task<void> MeasurementsViewModel::loadDailyValues()
{
    QPointer<MeasurementsViewModel> self(this);
    // Day, time and zone are read before the await, so the stored day is the day that was asked
    // for even if midnight passes during the wait.
    const Timestamp start = m_clock.startOfDay(0);
    const Timestamp now = m_clock.now();
    const QTimeZone zone = m_clock.zone();
    std::vector<Measurement> values;
    std::exception_ptr failure;
    try {
        const DailyTotals totals = co_await m_store.fetchDashboardDaily(start, now);
        for (const DailyTotalPoint &point : totals.points) {
            if (auto m = point.measurement(zone))
                values.push_back(std::move(*m));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure keeps the previous totals and only sets the flag; a cancellation changes nothing
    // at all.
    if (failure) {
        // The cards keep what they show; a cancelled load says nothing about the values.
        if (isCancellation(failure))
            co_return;
        m_dailyLoadFailed = true;
    } else {
        m_dailyValues = std::move(values);
        // Recording the day lets dailyValuesUnknown tell whether kept totals belong to today.
        m_dailyValuesDay = start;
        m_dailyLoadFailed = false;
    }
    rebuildCards();
}

bool MeasurementsViewModel::dailyValuesUnknown() const
{
    // If today's first load fails, or yesterday's totals are kept and today's load fails, the day
    // differs and nothing is known; if a load of today came back and a later one fails, the kept
    // totals stay shown.
    return m_dailyLoadFailed && m_dailyValuesDay != m_clock.startOfDay(0);
}

void MeasurementsViewModel::openDetail(int index)
{
    const auto &definitions = m_store.definitions();
    // The index comes from QML and is checked against the current definitions.
    if (index < 0 || std::size_t(index) >= definitions.size())
        return;
    m_detail.open(this, m_store, definitions[std::size_t(index)], m_clock)->load();
}

void MeasurementsViewModel::closeDetail()
{
    m_detail.close();
}

} // namespace brevaro
