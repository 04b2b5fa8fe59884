#include "dashboard/OverviewModel.h"

#include "api/DataReloadBatch.h"
#include "async/Errors.h"
#include "dashboard/ConnectorRules.h"
#include "dashboard/MetricDetailModel.h"
#include "dashboard/MetricRules.h"
#include "dashboard/SparklineModel.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"
#include "ui/MetricLineChartModel.h"
#include "ui/RiskBannerModel.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

using namespace dashboard;

namespace {

std::vector<Measurement> dailyMeasurements(const DailyTotals &totals, const QTimeZone &zone)
{
    std::vector<Measurement> result;
    result.reserve(totals.points.size());
    for (const DailyTotalPoint &point : totals.points) {
        if (auto m = point.measurement(zone))
            result.push_back(std::move(*m));
    }
    return result;
}

QString shortDateTime(Timestamp t)
{
    return QLocale().toString(toQDateTime(t).toLocalTime(), QLocale::ShortFormat);
}

} // namespace

OverviewModel::OverviewModel(TorvaneStore &store, DashboardClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(std::move(clock))
    , m_chart(std::make_unique<MetricLineChartModel>())
    , m_riskBanner(std::make_unique<RiskBannerModel>())
    , m_lastNight(std::make_unique<SleepNightGraphsModel>())
{
    m_chart->setMaxPoints(chartPoints);
    m_chart->setTimeZone(m_clock.zone);
    m_riskBanner->setTimeZone(m_clock.zone);
    const auto storeChanged = [this] {
        rebuildTiles();
        Q_EMIT changed();
    };
    for (auto signal : {&TorvaneStore::summaryChanged, &TorvaneStore::measurementsChanged,
                        &TorvaneStore::definitionsChanged, &TorvaneStore::fitnessChanged})
        connect(&store, signal, this, storeChanged);
    for (auto signal : {&TorvaneStore::userChanged, &TorvaneStore::connectorsChanged, &TorvaneStore::sleepNightsChanged,
                        &TorvaneStore::healthKitConnectionErrorChanged, &TorvaneStore::isBusyChanged,
                        &TorvaneStore::isDemoSessionChanged})
        connect(&store, signal, this, &OverviewModel::changed);
    connect(&store, &TorvaneStore::coachRiskChanged, this, [this] {
        m_riskBanner->setRisk(m_store.coachRisk().value_or(CoachRisk{}));
    });
    m_riskBanner->setRisk(store.coachRisk().value_or(CoachRisk{}));
    connect(&store, &TorvaneStore::sleepNightsChanged, this,
            [this] { m_lastNight->setNight(SleepNight::latest(m_store.sleepNights())); });
    m_lastNight->setNight(SleepNight::latest(store.sleepNights()));
    setChartMeasurements({});
    rebuildTiles();
}

OverviewModel::~OverviewModel() = default;

QString OverviewModel::greeting() const
{
    return QStringLiteral("Hallo ") + firstName(m_store.user()) + QStringLiteral(" ✦");
}

QString OverviewModel::healthKitError() const
{
    return m_store.healthKitConnectionError().value_or(QString());
}

QVariantList OverviewModel::metricOptions() const
{
    QVariantList options;
    for (const MetricDefinition &definition : m_store.definitions())
        options.append(QVariantMap{{QStringLiteral("key"), definition.key}, {QStringLiteral("label"), definition.label}});
    options.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("nutrition_energy")},
                               {QStringLiteral("label"), QStringLiteral("Nahrung")}});
    return options;
}

void OverviewModel::setSelectedMetric(const QString &key)
{
    if (key == m_selectedMetric)
        return;
    m_selectedMetric = key;
    // The chart keeps the previous series under the new label until the new one arrives.
    m_chart->setLabel(metricLabel(key, m_store.definition(key)));
    m_chart->setColor(valueColor(key));
    Q_EMIT selectedMetricChanged();
    auto load = loadChartMeasurements();
    Q_UNUSED(load);
}

int OverviewModel::selectedMetricIndex() const
{
    const auto &definitions = m_store.definitions();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        if (definitions[i].key == m_selectedMetric)
            return int(i);
    }
    return m_selectedMetric == u"nutrition_energy" ? int(definitions.size()) : -1;
}

QVariantList OverviewModel::syncRows() const
{
    QVariantList rows;
    const auto &connectors = m_store.connectors();
    const QString lastName = connectors.empty() ? QString() : connectors.back().name;
    for (const ConnectorStatus &c : connectors) {
        const auto check = syncCheckLine(c.syncCheck);
        rows.append(QVariantMap{
            {QStringLiteral("symbol"), overviewSymbolName(c.name)},
            {QStringLiteral("name"), syncRowDisplayName(c.name)},
            {QStringLiteral("counts"), connectorCountsText(c)},
            {QStringLiteral("lastSync"), c.lastSyncAt ? QStringLiteral("Letzter Abgleich: ") + shortDateTime(*c.lastSyncAt)
                                                      : QStringLiteral("Noch kein Abgleich")},
            {QStringLiteral("checkShown"), check.has_value()},
            {QStringLiteral("checkLabel"), check ? check->label : QString()},
            {QStringLiteral("checkSymbol"), check ? check->symbol : QString()},
            {QStringLiteral("checkColor"), check ? check->color : QColor()},
            {QStringLiteral("checkDetail"), check ? c.syncCheckDetail.value_or(QString()) : QString()},
            {QStringLiteral("state"), c.displayState()},
            {QStringLiteral("divider"), c.name != lastName},
        });
    }
    return rows;
}

bool OverviewModel::demoSession() const
{
    return m_store.isDemoSession();
}

bool OverviewModel::busy() const
{
    return m_store.isBusy();
}

QStringList OverviewModel::visibleMetrics() const
{
    return dashboard::visibleMetrics(m_store.summary());
}

std::vector<Measurement> OverviewModel::widgetSeries(const QString &key) const
{
    const auto found = m_widgetSeries.find(key);
    return found != m_widgetSeries.end() ? found->second : std::vector<Measurement>{};
}

QColor OverviewModel::valueColor(const QString &key) const
{
    return metricValueColor(key, vo2maxBand(m_store.fitness()));
}

void OverviewModel::rebuildTiles()
{
    QVariantList tiles;
    const Timestamp now = m_clock.now();
    for (const QString &key : visibleMetrics()) {
        const auto series = m_widgetSeries.find(key);
        static const std::vector<Measurement> none;
        const std::vector<Measurement> &values = series != m_widgetSeries.end() ? series->second : none;
        const std::optional<Measurement> shown = overviewDailyMetrics.contains(key)
                                                     ? std::optional(todaysValue(key, values, now, m_clock.zone))
                                                     : latestValue(key, m_store.summary(), m_store.measurements());
        SparklineModel *&sparkline = m_sparklines[key];
        if (!sparkline) {
            sparkline = new SparklineModel(this);
            sparkline->setMeasurements(values);
        }
        const QColor color = valueColor(key);
        sparkline->setColor(color);
        const bool nutrition = key == u"nutrition_energy";
        tiles.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("symbol"), overviewSymbolName(key)},
            {QStringLiteral("source"), shown ? capitalized(shown->source) : QStringLiteral("—")},
            {QStringLiteral("valueText"), shown ? formatValue(shown->value, shown->unit) : QStringLiteral("–")},
            {QStringLiteral("showsBattery"), key == u"body_battery" && shown.has_value()},
            {QStringLiteral("batteryLevel"), shown ? shown->value : 0.0},
            {QStringLiteral("label"), metricLabel(key, m_store.definition(key))},
            {QStringLiteral("color"), color},
            {QStringLiteral("sparkline"), QVariant::fromValue<QObject *>(sparkline)},
            {QStringLiteral("opensNutrition"), nutrition},
            {QStringLiteral("hint"), nutrition ? QStringLiteral("Öffnet Nahrung und Ernährungstrends")
                                               : QStringLiteral("Öffnet den detaillierten Messwertverlauf")},
        });
    }
    m_tiles = tiles;
    Q_EMIT tilesChanged();
}

void OverviewModel::setChartMeasurements(std::vector<Measurement> measurements)
{
    m_chartMeasurements = std::move(measurements);
    m_chart->setLabel(metricLabel(m_selectedMetric, m_store.definition(m_selectedMetric)));
    m_chart->setColor(valueColor(m_selectedMetric));
    m_chart->setMeasurements(m_chartMeasurements);
}

void OverviewModel::setWidgetSeries(const QString &key, std::vector<Measurement> series)
{
    SparklineModel *&sparkline = m_sparklines[key];
    if (!sparkline)
        sparkline = new SparklineModel(this);
    sparkline->setMeasurements(series);
    m_widgetSeries[key] = std::move(series);
}

void OverviewModel::appear()
{
    auto chart = loadChartMeasurements();
    auto tiles = loadWidgetSeries();
    auto coach = resumeCoachJob(&m_store);
    Q_UNUSED(chart);
    Q_UNUSED(tiles);
    Q_UNUSED(coach);
}

QCoro::Task<void> OverviewModel::resumeCoachJob(QPointer<TorvaneStore> store)
{
    // A coach analysis still running when the app was left goes on being watched.
    if (!store || !store->user() || !store->coachHooks())
        co_return;
    try {
        co_await store->coachHooks()->refreshCoach();
    } catch (...) {
        // The coach reports its own failures.
        co_return;
    }
    if (!store || !store->coachHooks() || !store->coachJob())
        co_return;
    const QString status = store->coachJob()->status;
    if (status == u"pending" || status == u"running")
        store->coachHooks()->startCoachJobPolling();
}

void OverviewModel::refresh()
{
    auto work = refreshAll();
    Q_UNUSED(work);
}

QCoro::Task<void> OverviewModel::refreshAll()
{
    QPointer<OverviewModel> self(this);
    TorvaneStore &store = m_store;
    co_await store.retryBridgeProvisioning();
    if (!self)
        co_return;
    auto chart = loadChartMeasurements();
    auto tiles = loadWidgetSeries();
    co_await chart;
    co_await tiles;
}

void OverviewModel::regenerateDemoData()
{
    TorvaneStore *store = &m_store;
    auto run = store->runAction(QStringLiteral("Demo-Daten"), true, [store]() { return store->syncDemoData(); });
    Q_UNUSED(run);
}

void OverviewModel::openDetail(const QString &key)
{
    const auto definition = m_store.definition(key);
    closeDetail();
    if (!definition)
        return;
    m_detail = new MetricDetailModel(m_store, *definition, m_clock, this);
    Q_EMIT detailChanged();
    m_detail->load();
}

void OverviewModel::closeDetail()
{
    if (!m_detail)
        return;
    m_detail->deleteLater();
    m_detail = nullptr;
    Q_EMIT detailChanged();
}

QCoro::Task<void> OverviewModel::loadChartMeasurements()
{
    QPointer<OverviewModel> self(this);
    const quint64 load = ++m_chartLoad;
    const Timestamp now = m_clock.now();
    const Timestamp start = m_clock.startOfDay(29);
    const QString key = m_selectedMetric;
    const QTimeZone zone = m_clock.zone;
    TorvaneStore &store = m_store;
    if (key == u"sleep_duration") {
        setChartMeasurements(sleepDurationMeasurements(store.sleepNights()));
        co_return;
    }
    std::exception_ptr failure;
    std::vector<Measurement> loaded;
    try {
        if (overviewDailyMetrics.contains(key)) {
            const DailyTotals totals = co_await store.fetchDashboardDaily(start, now);
            loaded = dailyMeasurements(totals, zone);
        } else {
            loaded = co_await store.fetchMeasurements(key, start, now, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A later load for another metric has taken over; its answer decides.
    if (load != m_chartLoad)
        co_return;
    const QString current = m_selectedMetric;
    std::vector<Measurement> chosen;
    if (failure) {
        for (const Measurement &m : m_store.measurements()) {
            if (m.metric == current)
                chosen.push_back(m);
        }
        m_store.handleError(failure);
    } else {
        for (Measurement &m : loaded) {
            if (m.metric == current || !overviewDailyMetrics.contains(key))
                chosen.push_back(std::move(m));
        }
    }
    setChartMeasurements(std::move(chosen));
}

QCoro::Task<void> OverviewModel::loadDailyWidgetSeries(QPointer<OverviewModel> self, TorvaneStore *store,
                                                      Timestamp start, Timestamp now, QTimeZone zone,
                                                      std::optional<QString> userID, std::stop_token stop)
{
    const DailyTotals totals = co_await store->fetchDashboardDaily(start, now);
    if (stop.stop_requested())
        throw CancelledError();
    // A result for another user is dropped.
    if (!self || store->currentUserID() != userID)
        co_return;
    const std::vector<Measurement> all = dailyMeasurements(totals, zone);
    for (const QString &key : overviewDailyMetrics) {
        std::vector<Measurement> series;
        for (const Measurement &m : all) {
            if (m.metric == key)
                series.push_back(m);
        }
        self->setWidgetSeries(key, std::move(series));
    }
    self->rebuildTiles();
}

QCoro::Task<void> OverviewModel::loadMetricWidgetSeries(QPointer<OverviewModel> self, TorvaneStore *store, QString key,
                                                       Timestamp start, Timestamp now, std::optional<QString> userID,
                                                       std::stop_token stop)
{
    std::vector<Measurement> series = co_await store->fetchMeasurements(key, start, now, true);
    if (stop.stop_requested())
        throw CancelledError();
    if (!self || store->currentUserID() != userID)
        co_return;
    self->setWidgetSeries(key, std::move(series));
    self->rebuildTiles();
}

QCoro::Task<void> OverviewModel::loadWidgetSeries()
{
    QPointer<OverviewModel> self(this);
    TorvaneStore &store = m_store;
    const Timestamp now = m_clock.now();
    const Timestamp start = m_clock.startOfDay(6);
    const QTimeZone zone = m_clock.zone;
    const std::optional<QString> userID = store.currentUserID();
    {
        std::vector<Measurement> nights;
        for (Measurement &m : sleepDurationMeasurements(store.sleepNights())) {
            if (m.startAt >= start)
                nights.push_back(std::move(m));
        }
        setWidgetSeries(QStringLiteral("sleep_duration"), std::move(nights));
    }
    std::vector<DataReloadBatch::Reload> operations;
    TorvaneStore *storePointer = &store;
    operations.push_back([self, storePointer, start, now, zone, userID](std::stop_token stop) {
        return loadDailyWidgetSeries(self, storePointer, start, now, zone, userID, stop);
    });
    for (const QString &key : visibleMetrics()) {
        if (overviewDailyMetrics.contains(key) || key == u"sleep_duration")
            continue;
        operations.push_back([self, storePointer, key, start, now, userID](std::stop_token stop) {
            return loadMetricWidgetSeries(self, storePointer, key, start, now, userID, stop);
        });
    }
    rebuildTiles();
    try {
        co_await DataReloadBatch::run(std::chrono::seconds(30), 6, std::move(operations));
    } catch (...) {
        // Tiles whose load failed keep their earlier series.
    }
}

} // namespace brevaro
