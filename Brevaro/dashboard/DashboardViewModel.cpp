/*
 * Drives the dashboard overview: metric tiles with week sparklines, a 30-day chart of the selected
 * metric, sync-status rows, last night's sleep graphs and the coach's risk banner. Store change
 * signals rebuild the tiles, rows and picker options. Series come from asynchronous loads. Each
 * load captures a QPointer to this model and the current user ID, and drops its result when the
 * model is gone or another user has signed in. Chart loads are numbered so that only the newest
 * one lands. Tile loads are counted, and a request made during a running batch is replayed when
 * the batch ends.
 */
#include "dashboard/DashboardViewModel.h"

#include "api/DataReloadBatch.h"
#include "async/Errors.h"
#include "dashboard/ConnectorRules.h"
#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/MetricRules.h"
#include "dashboard/MiniMetricChartModel.h"
#include "store/ErrorDescription.h"
#include "store/FeatureHooks.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"
#include "ui/MetricLineChartModel.h"
#include "ui/RiskBannerModel.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace brevaro {

namespace {

// Converts each daily total into a measurement in `zone` and skips points whose measurement()
// yields none, so the result can be shorter than `totals.points`.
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

QString shortDateTime(Timestamp t, const QTimeZone &zone)
{
    return formatDateTime(toQDateTime(t).toTimeZone(zone), DateStyle::Abbreviated, TimeStyle::Shortened);
}

// HexArgb puts the alpha first, so opaque red becomes "#ffff0000".
QString colorText(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

DashboardViewModel::DashboardViewModel(TorvaneStore &store, WallClock clock, CoachRiskSource *coach,
                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_coach(coach)
    , m_clock(std::move(clock))
    , m_chart(std::make_unique<MetricLineChartModel>())
    , m_chartState(new ChartLoadState(this))
    , m_riskBanner(std::make_unique<RiskBannerModel>())
    , m_lastNight(std::make_unique<SleepNightGraphsModel>())
{
    // The chart is capped at chartPoints, and like the banner it reads dates in the clock's zone.
    m_chart->setMaxPoints(chartPoints);
    m_chart->setTimeZone(m_clock.zone());
    m_riskBanner->setTimeZone(m_clock.zone());
    // Acknowledging an alert opens the alert sheet, which stays shut until setAlertConfirmation
    // supplies a confirmation.
    m_riskBanner->setAcknowledge([this](const CoachAlert &alert) { openAlertSheet(alert); });
    // Any change to summary, measurements, definitions or fitness rebuilds every tile. Fitness is
    // included because valueColor takes the VO2max band from it.
    for (auto signal : {&TorvaneStore::summaryChanged, &TorvaneStore::measurementsChanged,
                        &TorvaneStore::definitionsChanged, &TorvaneStore::fitnessChanged})
        connect(&store, signal, this, &DashboardViewModel::rebuildTiles);
    // Tiles that the summary adds, and a user who signed in after the first load, get their
    // series without a refresh by hand.
    for (auto signal : {&TorvaneStore::summaryChanged, &TorvaneStore::userChanged})
        connect(&store, signal, this, &DashboardViewModel::loadMissingWidgetSeries);
    connect(&store, &TorvaneStore::definitionsChanged, this, &DashboardViewModel::rebuildMetricOptions);
    for (auto signal : {&TorvaneStore::connectorsChanged, &TorvaneStore::fitnessChanged})
        connect(&store, signal, this, &DashboardViewModel::rebuildSyncRows);
    // These changes affect only computed properties, so a single `changed` signal makes QML
    // re-read them all.
    for (auto signal : {&TorvaneStore::userChanged, &TorvaneStore::sleepNightsChanged,
                        &TorvaneStore::healthKitConnectionErrorChanged, &TorvaneStore::isBusyChanged,
                        &TorvaneStore::isDemoSessionChanged, &TorvaneStore::healthKitDeviceIDChanged})
        connect(&store, signal, this, &DashboardViewModel::changed);
    // Without a coach, or when the coach has no risk, the banner is given a default CoachRisk.
    const auto showRisk = [this] {
        m_riskBanner->setRisk(m_coach ? m_coach->coachRisk().value_or(CoachRisk{}) : CoachRisk{});
    };
    if (coach)
        connect(coach, &CoachRiskSource::coachRiskChanged, this, showRisk);
    // Runs once here so the banner shows the current risk before any change signal arrives.
    showRisk();
    connect(&store, &TorvaneStore::sleepNightsChanged, this, [this] {
        m_lastNight->setNight(SleepNight::latest(m_store.sleepNights()));
        // The sleep tile's week needs no request: it follows the nights as they arrive, also
        // when they come after the tiles loaded.
        showSleepSeries();
        rebuildTiles();
    });
    // The last night's graphs start from the nights already stored; later nights arrive through
    // the connection above.
    m_lastNight->setNight(SleepNight::latest(store.sleepNights()));
    // Tiles, lines and rows hold colours of the theme they were made in.
    ThemeChanges::follow(this, [this] {
        rebuildTiles();
        rebuildSyncRows();
        m_chart->setColor(valueColor(m_selectedMetric));
    });
    // An empty series gives the chart its label and colour and marks it as having no values until
    // a load replaces it.
    setChartMeasurements({});
    rebuildTiles();
    rebuildMetricOptions();
    rebuildSyncRows();
}

DashboardViewModel::~DashboardViewModel() = default;

QString DashboardViewModel::greeting() const
{
    using namespace dashboard;
    // firstName decides what an unset user shows between the fixed greeting and the star.
    return QStringLiteral("Hallo ") + firstName(m_store.user()) + QStringLiteral(" ✦");
}

QString DashboardViewModel::healthKitError() const
{
    return m_store.healthKitConnectionError().value_or(QString());
}

bool DashboardViewModel::showsSleepSync() const
{
    // The sleep-sync button appears only on the master device, outside a demo session, and when at
    // least one night is stored. Without a bridge it never appears.
    return m_healthKit && m_healthKit->isHealthKitMasterDevice() && !m_store.isDemoSession()
        && SleepNight::latest(m_store.sleepNights()).has_value();
}

QString DashboardViewModel::sleepSyncText() const
{
    return sleepSyncRunning() ? QStringLiteral("Schlaf wird abgeglichen …")
                                      : QStringLiteral("Schlaf aus Apple Health abgleichen");
}

bool DashboardViewModel::sleepSyncEnabled() const
{
    return !m_store.isBusy() && !sleepSyncRunning();
}

bool DashboardViewModel::sleepSyncRunning() const
{
    return m_healthKit && m_healthKit->state().sleepSyncRunning();
}

// Every connection from the previous bridge's state to this model is cut before the new one is
// wired, so a replaced bridge stops triggering rebuilds. Passing null leaves only the rebuild and
// the change signal.
void DashboardViewModel::setHealthKit(HealthKitBridge *healthKit)
{
    if (m_healthKit)
        disconnect(&m_healthKit->state(), nullptr, this, nullptr);
    m_healthKit = healthKit;
    if (healthKit) {
        for (auto signal : {&HealthKitState::sleepSyncRunningChanged, &HealthKitState::healthKitDevicesChanged,
                            &HealthKitState::healthKitDevicesLoadedChanged, &HealthKitState::healthKitWaitingForUnlockChanged})
            connect(&healthKit->state(), signal, this, &DashboardViewModel::changed);
        for (auto signal : {&HealthKitState::healthKitDevicesChanged, &HealthKitState::healthKitDevicesLoadedChanged})
            connect(&healthKit->state(), signal, this, &DashboardViewModel::rebuildSyncRows);
        // When a health sync stops, healthSyncRunEnded chooses between a full refresh and a
        // connector reload.
        connect(&healthKit->state(), &HealthKitState::healthKitSyncRunningChanged, this, [this] {
            if (m_healthKit && !m_healthKit->state().healthKitSyncRunning())
                healthSyncRunEnded();
            Q_EMIT changed();
        });
        // Records whether a full resync was pending when the bridge arrived. healthSyncRunEnded
        // compares against this baseline.
        m_importPending = healthKit->triggers().isFullResyncPending();
    }
    rebuildSyncRows();
    Q_EMIT changed();
}

QString DashboardViewModel::syncProgress() const
{
    return m_healthKit ? m_healthKit->healthKitProgressText().value_or(QString()) : QString();
}

// Example: a resync pending before the run and no longer pending after gives importEnded true and
// a full refresh. Pending both times, or never pending, only reloads the connectors.
void DashboardViewModel::healthSyncRunEnded()
{
    const bool pending = m_healthKit->triggers().isFullResyncPending();
    const bool importEnded = m_importPending && !pending;
    m_importPending = pending;
    // The whole import is in: the overview reloads as a pull would, nights and series included.
    if (importEnded) {
        refresh();
        return;
    }
    auto reload = reloadConnectors();
    Q_UNUSED(reload);
}

QCoro::Task<void> DashboardViewModel::reloadConnectors()
{
    // The store reference and the user ID are taken before suspending, because `this` may be gone
    // when the reload resumes.
    QPointer<DashboardViewModel> self(this);
    TorvaneStore &store = m_store;
    const std::optional<QString> userID = store.currentUserID();
    try {
        // Any failure of the reload is swallowed by the empty catch, and the stored connectors
        // stay as they were.
        std::vector<ConnectorStatus> connectors = co_await store.connectorsReloadOperation();
        // Another user's list is not this one's; a failed reload waits for the next run.
        if (self && store.currentUserID() == userID)
            store.setConnectors(std::move(connectors));
    } catch (...) {
    }
}

void DashboardViewModel::setSleepSync(SleepSync sync)
{
    m_sleepSync = std::move(sync);
}

void DashboardViewModel::syncSleep()
{
    // Does nothing without a sleep-sync callback, when the button would be hidden, while the store
    // is busy, or while a sleep sync is already running.
    if (!m_sleepSync || !showsSleepSync() || !sleepSyncEnabled())
        return;
    auto work = m_sleepSync();
    Q_UNUSED(work);
}

void DashboardViewModel::rebuildMetricOptions()
{
    using namespace dashboard;
    // Options follow the store's definitions in order, with the nutrition entry appended last. Two
    // definitions give three options, with nutrition at index 2.
    std::vector<PickerOption> options;
    for (const MetricDefinition &definition : m_store.definitions())
        options.push_back({definition.key, definition.label});
    options.push_back({QStringLiteral("nutrition_energy"), QStringLiteral("Nahrung")});
    m_metricOptions.setRows(std::move(options));
    // A picker whose entries were replaced has lost its place: it is told the index again.
    Q_EMIT selectedMetricChanged();
}

void DashboardViewModel::setSelectedMetric(const QString &key)
{
    using namespace dashboard;
    // Re-selecting the metric already shown starts no reload.
    if (key == m_selectedMetric)
        return;
    m_selectedMetric = key;
    // The chart keeps the previous series under the new label until the new one arrives.
    m_chart->setLabel(metricLabel(key, m_store.definition(key)));
    m_chart->setColor(valueColor(key));
    Q_EMIT selectedMetricChanged();
    // The load takes a new number, so switching metric again before it returns makes this result
    // be discarded.
    auto load = loadChartMeasurements();
    Q_UNUSED(load);
}

int DashboardViewModel::selectedMetricIndex() const
{
    // Linear search over the options. It returns -1 when the selection matches no option, for
    // example before the definitions arrive.
    const auto &options = m_metricOptions.rows();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == m_selectedMetric)
            return int(i);
    }
    return -1;
}

void DashboardViewModel::rebuildSyncRows()
{
    using namespace dashboard;
    std::vector<SyncStatusRow> rows;
    const auto &connectors = m_store.connectors();
    // Rows whose name equals the last connector's name get no divider, so the card's final row
    // ends without one.
    const QString lastName = connectors.empty() ? QString() : connectors.back().name;
    for (const ConnectorStatus &c : connectors) {
        // Apple Health arrives through the master device only: on any other device the server's
        // verdict on the account's import is not this device's to claim.
        const bool elsewhere = c.name == u"apple_health" && syncsOnAnotherDevice();
        // For Apple Health on a device that is not the master, the server's check is replaced by
        // the not-master status, an iphone symbol and secondary text colour, and its detail is
        // left empty.
        const auto check = elsewhere ? std::optional(SyncCheckLine{QString::fromUtf8(HealthKitSyncTriggers::notMasterStatus),
                                                                   QStringLiteral("iphone"), AppColors::secondaryText()})
                                     : syncCheckLine(c.syncCheck);
        rows.push_back({
            .symbol = overviewSymbolName(c.name),
            .name = syncRowDisplayName(c.name),
            .counts = connectorCountsText(c),
            .lastSync = c.lastSyncAt
                            ? QStringLiteral("Letzter Abgleich: ") + shortDateTime(*c.lastSyncAt, m_clock.zone())
                            : QStringLiteral("Noch kein Abgleich"),
            .checkShown = check.has_value(),
            .checkLabel = check ? check->label : QString(),
            .checkSymbol = check ? check->symbol : QString(),
            .checkColor = check ? colorText(check->color) : QString(),
            .checkDetail = check && !elsewhere ? c.syncCheckDetail.value_or(QString()) : QString(),
            .statusCode = c.displayState(),
            .divider = c.name != lastName,
        });
    }
    m_syncRows.setRows(std::move(rows));
}

bool DashboardViewModel::demoSession() const
{
    return m_store.isDemoSession();
}

bool DashboardViewModel::syncsOnAnotherDevice() const
{
    // Before the device list is read nothing is known either way.
    return m_healthKit && !m_store.isDemoSession() && m_healthKit->state().healthKitDevicesLoaded()
           && !m_healthKit->isHealthKitMasterDevice();
}

bool DashboardViewModel::busy() const
{
    return m_store.isBusy();
}

QStringList DashboardViewModel::visibleMetrics() const
{
    return dashboard::visibleMetrics(m_store.summary());
}

std::vector<Measurement> DashboardViewModel::widgetSeries(const QString &key) const
{
    // Returns a copy of the stored series, or an empty one for a key that has never loaded.
    const auto found = m_widgetSeries.find(key);
    return found != m_widgetSeries.end() ? found->second : std::vector<Measurement>{};
}

QColor DashboardViewModel::valueColor(const QString &key) const
{
    using namespace dashboard;
    return metricValueColor(key, vo2maxBand(m_store.fitness()));
}

MiniMetricChartModel *DashboardViewModel::sparkline(const QString &key) const
{
    const auto found = m_sparklines.find(key);
    return found != m_sparklines.end() ? found->second : nullptr;
}

void DashboardViewModel::rebuildTiles()
{
    using namespace dashboard;
    std::vector<MetricTileRow> tiles;
    const Timestamp now = m_clock.now();
    for (const QString &key : visibleMetrics()) {
        const auto series = m_widgetSeries.find(key);
        static const std::vector<Measurement> none;
        const std::vector<Measurement> &values = series != m_widgetSeries.end() ? series->second : none;
        // Daily metrics show today's value from their week series. Other metrics show the latest
        // value from the summary and the stored measurements. Either may be absent, which gives
        // "—" and "–".
        const std::optional<Measurement> shown = overviewDailyMetrics.contains(key)
                                                     ? std::optional(todaysValue(key, values, now, m_clock.zone()))
                                                     : latestValue(key, m_store.summary(), m_store.measurements());
        // A sparkline is made on the first rebuild for a key and gets its series only then; later
        // series reach it through setWidgetSeries. Sparklines are parented to this model and stay
        // in the map after their key leaves the visible list.
        MiniMetricChartModel *&sparkline = m_sparklines[key];
        if (!sparkline) {
            sparkline = new MiniMetricChartModel(this);
            sparkline->setMeasurements(values);
        }
        const QColor color = valueColor(key);
        sparkline->setColor(color);
        const bool nutrition = key == u"nutrition_energy";
        // The battery gauge shows only for body_battery with a value; without a value batteryLevel
        // falls to 0.
        tiles.push_back({
            .key = key,
            .symbol = overviewSymbolName(key),
            .source = shown ? sourceLabel(shown->source) : QStringLiteral("—"),
            .valueText = shown ? formatValue(shown->value, shown->unit) : QStringLiteral("–"),
            .showsBattery = key == u"body_battery" && shown.has_value(),
            .batteryLevel = shown ? shown->value : 0.0,
            .label = metricLabel(key, m_store.definition(key)),
            .color = colorText(color),
            .opensNutrition = nutrition,
            .hint = nutrition ? QStringLiteral("Öffnet Nahrung und Ernährungstrends")
                              : QStringLiteral("Öffnet den detaillierten Messwertverlauf"),
        });
    }
    m_tiles.setRows(std::move(tiles));
}

void DashboardViewModel::setChartMeasurements(std::vector<Measurement> measurements)
{
    using namespace dashboard;
    // Label and colour are refreshed with every series, so a load that lands after a metric switch
    // or theme change still shows the current ones. hasValues follows whether the series is empty.
    m_chartMeasurements = std::move(measurements);
    m_chart->setLabel(metricLabel(m_selectedMetric, m_store.definition(m_selectedMetric)));
    m_chart->setColor(valueColor(m_selectedMetric));
    m_chart->setMeasurements(m_chartMeasurements);
    m_chartState->setHasValues(!m_chartMeasurements.empty());
}

void DashboardViewModel::setWidgetSeries(const QString &key, std::vector<Measurement> series)
{
    // Creates the sparkline if no rebuild has made one yet. The series is handed to it before
    // being moved into the map, because the move empties it.
    MiniMetricChartModel *&sparkline = m_sparklines[key];
    if (!sparkline)
        sparkline = new MiniMetricChartModel(this);
    sparkline->setMeasurements(series);
    m_widgetSeries[key] = std::move(series);
}

void DashboardViewModel::appear()
{
    // Starts the chart and tile loads without awaiting them; each load guards itself against this
    // model being destroyed.
    auto chart = loadChartMeasurements();
    auto tiles = loadWidgetSeries();
    Q_UNUSED(chart);
    Q_UNUSED(tiles);
    // A coach analysis still running when the app was left goes on being watched.
    if (m_coach) {
        // The resume task is started and its handle dropped, like the loads above.
        auto coach = m_coach->resumeCoachJobIfNeeded();
        Q_UNUSED(coach);
    }
}

void DashboardViewModel::refresh()
{
    // The refresh runs through m_refresh rather than being called directly.
    m_refresh.start([this] { return refreshAll(); });
}

QCoro::Task<void> DashboardViewModel::refreshAll()
{
    // Bridge provisioning is retried first. Both loads then start together and are awaited in
    // turn, so the refresh ends only once both have.
    QPointer<DashboardViewModel> self(this);
    TorvaneStore &store = m_store;
    co_await store.retryBridgeProvisioning();
    if (!self)
        co_return;
    auto chart = loadChartMeasurements();
    auto tiles = loadWidgetSeries();
    co_await chart;
    co_await tiles;
}

void DashboardViewModel::regenerateDemoData()
{
    // The action runs through the store's runner under the label "Demo-Daten"; only the store
    // pointer is captured, not this model.
    TorvaneStore *store = &m_store;
    auto run = store->runAction(QStringLiteral("Demo-Daten"), true, [store]() { return store->syncDemoData(); });
    Q_UNUSED(run);
}

void DashboardViewModel::openDetail(const QString &key)
{
    const auto definition = m_store.definition(key);
    // A key without a definition closes any open detail instead of showing an empty one.
    if (!definition) {
        closeDetail();
        return;
    }
    m_detail.open(this, m_store, *definition, m_clock)->load();
}

void DashboardViewModel::closeDetail()
{
    m_detail.close();
}

void DashboardViewModel::setAlertConfirmation(AlertConfirmation confirmation)
{
    // The open sheet was made by the old confirmation, so it is closed before the confirmation is
    // replaced.
    closeAlertSheet();
    m_alertConfirmation = std::move(confirmation);
    Q_EMIT alertSheetChanged();
}

void DashboardViewModel::openAlertSheet(const CoachAlert &alert)
{
    if (!m_alertConfirmation)
        return;
    closeAlertSheet();
    QPointer<DashboardViewModel> self(this);
    // The close callback holds only a QPointer, so a sheet that outlives this model does nothing
    // when it closes.
    m_alertSheet.show(m_alertConfirmation.make(alert, [self] {
        if (self)
            self->closeAlertSheet();
    }, this));
}

void DashboardViewModel::closeAlertSheet()
{
    m_alertSheet.close();
}

QCoro::Task<void> DashboardViewModel::loadChartMeasurements()
{
    using namespace dashboard;
    QPointer<DashboardViewModel> self(this);
    // Each load takes a new number, and after awaiting a mismatch means a newer load has started.
    // With loads 3 and 4 in flight, load 3 returns while m_chartLoad is 4 and is ignored.
    const quint64 load = ++m_chartLoad;
    const Timestamp now = m_clock.now();
    // The window runs from the start of the day 29 days back until now: 30 calendar days including
    // today. Metric, window and zone are copied so the request stays as asked even if the
    // selection changes meanwhile.
    const Timestamp start = m_clock.startOfDay(29);
    const QString key = m_selectedMetric;
    const QTimeZone zone = m_clock.zone();
    TorvaneStore &store = m_store;
    // Sleep duration is read from the stored nights without a request. It still takes a load
    // number, so an older fetch for another metric cannot overwrite it.
    if (key == u"sleep_duration") {
        setChartMeasurements(sleepDurationMeasurements(store.sleepNights()));
        m_chartState->succeeded();
        co_return;
    }
    m_chartState->started();
    std::exception_ptr failure;
    std::vector<Measurement> loaded;
    try {
        // Daily metrics share one daily-totals request; any other metric is fetched on its own.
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
        // A failed load keeps the series on screen when it is of this metric (a timeout must not
        // turn a chart with values into "no data"); otherwise the store's values of the metric.
        const bool showsCurrent = !m_chartMeasurements.empty() && m_chartMeasurements.front().metric == current;
        if (!showsCurrent) {
            for (const Measurement &m : m_store.measurements()) {
                if (m.metric == current)
                    chosen.push_back(m);
            }
            setChartMeasurements(std::move(chosen));
        }
        // A cancellation only stops the load state, while other failures show their description.
        // Either way the error goes to the store's handler.
        if (isCancellation(failure))
            m_chartState->stopped();
        else
            m_chartState->failed(describeError(failure));
        m_store.handleError(failure);
        co_return;
    }
    // Daily totals hold every daily metric, so only the selected one is kept; a single-metric
    // fetch is taken whole.
    for (Measurement &m : loaded) {
        if (m.metric == current || !overviewDailyMetrics.contains(key))
            chosen.push_back(std::move(m));
    }
    setChartMeasurements(std::move(chosen));
    m_chartState->succeeded();
}

// One request serves every daily metric. It is split by metric into the sparkline series, and a
// metric without points gets an empty series.
QCoro::Task<void> DashboardViewModel::loadDailyWidgetSeries(QPointer<DashboardViewModel> self, TorvaneStore *store,
                                                      Timestamp start, Timestamp now, QTimeZone zone,
                                                      std::optional<QString> userID, std::stop_token stop)
{
    using namespace dashboard;
    const DailyTotals totals = co_await store->fetchDashboardDaily(start, now);
    // A stop requested by the batch while the fetch ran becomes CancelledError, so the batch sees
    // this load as cancelled rather than finished.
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
        // Every daily metric gets a series, visible or not, so later visible ones need no extra
        // request.
        self->setWidgetSeries(key, std::move(series));
    }
    self->rebuildTiles();
}

QCoro::Task<void> DashboardViewModel::loadMetricWidgetSeries(QPointer<DashboardViewModel> self, TorvaneStore *store, QString key,
                                                       Timestamp start, Timestamp now, std::optional<QString> userID,
                                                       std::stop_token stop)
{
    // Fetches one non-daily metric's week with the store's flag set to true, unlike the chart's
    // fetch. Its stop and user checks match the daily load.
    std::vector<Measurement> series = co_await store->fetchMeasurements(key, start, now, true);
    if (stop.stop_requested())
        throw CancelledError();
    if (!self || store->currentUserID() != userID)
        co_return;
    self->setWidgetSeries(key, std::move(series));
    self->rebuildTiles();
}

void DashboardViewModel::loadMissingWidgetSeries()
{
    // Nothing loads without a signed-in user. Sleep duration is left out of the check because
    // showSleepSeries fills it from the nights.
    if (!m_store.currentUserID())
        return;
    const QStringList keys = visibleMetrics();
    const bool missing = std::any_of(keys.begin(), keys.end(), [this](const QString &key) {
        return key != u"sleep_duration" && !m_widgetSeries.contains(key);
    });
    if (!missing)
        return;
    // One load at a time; a running one looks again when it ends.
    if (m_tileLoads > 0) {
        m_tileLoadWanted = true;
        return;
    }
    auto work = loadWidgetSeries();
    Q_UNUSED(work);
}

void DashboardViewModel::showSleepSeries()
{
    using namespace dashboard;
    // Keeps nights that start on or after the start of the day six days back: today plus the six
    // days before, seven days in all.
    const Timestamp start = m_clock.startOfDay(6);
    std::vector<Measurement> nights;
    for (Measurement &m : sleepDurationMeasurements(m_store.sleepNights())) {
        if (m.startAt >= start)
            nights.push_back(std::move(m));
    }
    setWidgetSeries(QStringLiteral("sleep_duration"), std::move(nights));
}

QCoro::Task<void> DashboardViewModel::loadWidgetSeries()
{
    using namespace dashboard;
    QPointer<DashboardViewModel> self(this);
    TorvaneStore &store = m_store;
    const Timestamp now = m_clock.now();
    const Timestamp start = m_clock.startOfDay(6);
    const QTimeZone zone = m_clock.zone();
    const std::optional<QString> userID = store.currentUserID();
    // The sleep week is filled first from stored nights, since it needs no request.
    showSleepSeries();
    std::vector<DataReloadBatch::Reload> operations;
    TorvaneStore *storePointer = &store;
    // Operations are one daily-totals reload plus one per visible metric that is neither daily nor
    // sleep. Four visible metrics, one daily and one sleep_duration, give three operations.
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
    // Tiles are rebuilt before the batch runs, so placeholders and the sleep week show while the
    // loads are under way.
    rebuildTiles();
    // Counted before awaiting so that loadMissingWidgetSeries defers while this batch runs.
    ++m_tileLoads;
    try {
        co_await DataReloadBatch::run(std::chrono::seconds(30), 6, std::move(operations));
    } catch (...) {
        // Tiles whose load failed keep their earlier series.
    }
    // If the model was destroyed meanwhile, the counter is left alone because it belonged to the
    // freed object.
    if (!self)
        co_return;
    --m_tileLoads;
    // When the last running batch ends and a request came in meanwhile, the missing series are
    // checked once more, which may start one more batch.
    if (m_tileLoads == 0 && m_tileLoadWanted) {
        m_tileLoadWanted = false;
        loadMissingWidgetSeries();
    }
}

} // namespace brevaro
