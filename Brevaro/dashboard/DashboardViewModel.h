#pragma once

#include "dashboard/ChartLoadState.h"
#include "healthkit/HealthKitBridge.h"
#include "dashboard/DashboardRows.h"
#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/MiniMetricChartModel.h"
#include "model/MeasurementRecords.h"
#include "model/RecordListModel.h"
#include "model/WallClock.h"
#include "ui/ScreenTasks.h"
#include "ui/MetricLineChartModel.h"
#include "ui/CoachRiskSource.h"
#include "ui/RiskBannerModel.h"
#include "ui/SleepNightGraphsModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <functional>
#include <memory>
#include <stop_token>

namespace brevaro {

class TorvaneStore;

// The overview tab: greeting, coach alerts, metric tiles with seven-day lines, last night, a
// 30-day chart of one metric, the synchronisation rows and the demo button.
class DashboardViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird mit dem Store erzeugt")
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString healthKitError READ healthKitError NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(brevaro::SleepNightGraphsModel *lastNight READ lastNight CONSTANT)
    Q_PROPERTY(bool showsSleepSync READ showsSleepSync NOTIFY changed)
    Q_PROPERTY(QString sleepSyncText READ sleepSyncText NOTIFY changed)
    Q_PROPERTY(bool sleepSyncEnabled READ sleepSyncEnabled NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *metricOptions READ metricOptions CONSTANT)
    Q_PROPERTY(QString selectedMetric READ selectedMetric WRITE setSelectedMetric NOTIFY selectedMetricChanged)
    Q_PROPERTY(int selectedMetricIndex READ selectedMetricIndex NOTIFY selectedMetricChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *chart READ chart CONSTANT)
    Q_PROPERTY(brevaro::ChartLoadState *chartState READ chartState CONSTANT)
    Q_PROPERTY(brevaro::RiskBannerModel *riskBanner READ riskBanner CONSTANT)
    Q_PROPERTY(QAbstractItemModel *syncRows READ syncRows CONSTANT)
    // How far the first import from Apple Health has come, above the sync rows; empty otherwise.
    Q_PROPERTY(QString syncProgress READ syncProgress NOTIFY changed)
    Q_PROPERTY(bool demoSession READ demoSession NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(brevaro::MetricDetailViewModel *detail READ detail NOTIFY detailChanged)
    // The open alert confirmation sheet (the coach's) and its QML file; null when none is shown.
    Q_PROPERTY(QObject *alertSheet READ alertSheet NOTIFY alertSheetChanged)
    Q_PROPERTY(QUrl alertSheetComponent READ alertSheetComponent NOTIFY alertSheetChanged)

public:
    static constexpr int chartPoints = 60;
    // The sleep import from the health store ("Schlaf aus Apple Health abgleichen").
    using SleepSync = std::function<QCoro::Task<void>()>;

    // `coach` gives the risk banner its warnings and resumes a running analysis; null: no coach.
    explicit DashboardViewModel(TorvaneStore &store, WallClock clock = {}, CoachRiskSource *coach = nullptr,
                                QObject *parent = nullptr);
    ~DashboardViewModel() override;

    QString greeting() const;
    QString healthKitError() const;
    QAbstractItemModel *tiles() { return &m_tiles; }
    const std::vector<dashboard::MetricTileRow> &tileRows() const { return m_tiles.rows(); }
    const std::vector<dashboard::SyncStatusRow> &syncStatusRows() const { return m_syncRows.rows(); }
    // The seven-day line of a tile.
    Q_INVOKABLE brevaro::MiniMetricChartModel *sparkline(const QString &key) const;
    // The graphs of the store's latest night (the card shows while there is one).
    SleepNightGraphsModel *lastNight() const { return m_lastNight.get(); }
    // Only on the health-sync master, outside the demo, with a night to show.
    bool showsSleepSync() const;
    bool sleepSyncRunning() const;
    QString sleepSyncText() const;
    bool sleepSyncEnabled() const;
    void setSleepSync(SleepSync sync);
    // The health bridge whose master role and sleep import the sleep button follows.
    void setHealthKit(HealthKitBridge *healthKit);
    QAbstractItemModel *metricOptions() { return &m_metricOptions; }
    QString selectedMetric() const { return m_selectedMetric; }
    void setSelectedMetric(const QString &key);
    int selectedMetricIndex() const;
    MetricLineChartModel *chart() const { return m_chart.get(); }
    ChartLoadState *chartState() const { return m_chartState; }
    RiskBannerModel *riskBanner() const { return m_riskBanner.get(); }
    QAbstractItemModel *syncRows() { return &m_syncRows; }
    QString syncProgress() const;
    bool demoSession() const;
    bool busy() const;
    // A pulled refresh runs until both series have loaded.
    bool refreshing() const { return m_refresh.isRunning(); }
    MetricDetailViewModel *detail() const { return m_detail.get(); }
    // The banner's "Hinweis bestätigen" opens this sheet; without one it opens nothing.
    void setAlertConfirmation(AlertConfirmation confirmation);
    QObject *alertSheet() const { return m_alertSheet.get(); }
    QUrl alertSheetComponent() const { return m_alertConfirmation.component; }

    // Keys of the tiles in order.
    QStringList visibleMetrics() const;
    // The series of one tile as last loaded.
    std::vector<Measurement> widgetSeries(const QString &key) const;
    const std::vector<Measurement> &chartMeasurements() const { return m_chartMeasurements; }

    // The screen was shown: both series loads.
    Q_INVOKABLE void appear();
    // Data refresh, then both series loads.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void regenerateDemoData();
    Q_INVOKABLE void syncSleep();
    // Opens the metric detail for a tile; nothing without a definition.
    Q_INVOKABLE void openDetail(const QString &key);
    Q_INVOKABLE void closeDetail();
    // Opens the confirmation sheet for one of the banner's alerts (closing an open one first).
    void openAlertSheet(const CoachAlert &alert);
    Q_INVOKABLE void closeAlertSheet();

    QCoro::Task<void> loadChartMeasurements();
    QCoro::Task<void> loadWidgetSeries();
    QCoro::Task<void> refreshAll();

Q_SIGNALS:
    void changed();
    void selectedMetricChanged();
    void refreshingChanged();
    void detailChanged();
    void alertSheetChanged();

private:
    static QCoro::Task<void> loadDailyWidgetSeries(QPointer<DashboardViewModel> self, TorvaneStore *store, Timestamp start,
                                                   Timestamp now, QTimeZone zone, std::optional<QString> userID,
                                                   std::stop_token stop);
    static QCoro::Task<void> loadMetricWidgetSeries(QPointer<DashboardViewModel> self, TorvaneStore *store, QString key,
                                                    Timestamp start, Timestamp now, std::optional<QString> userID,
                                                    std::stop_token stop);
    void rebuildTiles();
    void rebuildMetricOptions();
    void rebuildSyncRows();
    // The device list names another device (or none) as the one that syncs Apple Health.
    bool syncsOnAnotherDevice() const;
    // Loads the tiles' series when a tile shows without one (the summary or the user arrived
    // after the last load).
    void loadMissingWidgetSeries();
    void setChartMeasurements(std::vector<Measurement> measurements);
    void setWidgetSeries(const QString &key, std::vector<Measurement> series);
    // The sleep tile's week from the nights the store holds.
    void showSleepSeries();
    // A run of the health sync ended: what it uploaded shows in the sync rows, and the end of the
    // first import in everything else.
    void healthSyncRunEnded();
    QCoro::Task<void> reloadConnectors();
    QColor valueColor(const QString &key) const;

    TorvaneStore &m_store;
    QPointer<CoachRiskSource> m_coach;
    WallClock m_clock;
    QString m_selectedMetric = QStringLiteral("hrv_sdnn");
    std::vector<Measurement> m_chartMeasurements;
    std::map<QString, std::vector<Measurement>> m_widgetSeries;
    std::map<QString, MiniMetricChartModel *> m_sparklines;
    RowList<dashboard::MetricTileRow> m_tiles{this};
    RowList<dashboard::PickerOption> m_metricOptions{this};
    RowList<dashboard::SyncStatusRow> m_syncRows{this};
    SleepSync m_sleepSync;
    QPointer<HealthKitBridge> m_healthKit;
    // The first import from Apple Health was under way when the last sync run ended.
    bool m_importPending = false;
    int m_tileLoads = 0;
    bool m_tileLoadWanted = false;
    RefreshRun m_refresh{*this, [this] { Q_EMIT refreshingChanged(); }};
    std::unique_ptr<MetricLineChartModel> m_chart;
    ChartLoadState *m_chartState;
    std::unique_ptr<RiskBannerModel> m_riskBanner;
    std::unique_ptr<SleepNightGraphsModel> m_lastNight;
    OpenedDetail<MetricDetailViewModel> m_detail{[this] { Q_EMIT detailChanged(); }};
    AlertConfirmation m_alertConfirmation;
    OpenedDetail<QObject> m_alertSheet{[this] { Q_EMIT alertSheetChanged(); }};
    quint64 m_chartLoad = 0;
};

} // namespace brevaro
