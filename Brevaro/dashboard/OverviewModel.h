/*
 * Declares the QObject behind the overview screen in QML. It reads from a shared TorvaneStore,
 * keeps the loaded chart and tile series as members, and exposes them through properties and three
 * child models it owns through unique_ptr. Loading runs as QCoro coroutines. The static helpers
 * receive a QPointer to the model and a std::stop_token, which lets them see after any suspension
 * that the model was deleted or a stop was requested. Most scalar properties share one changed
 * signal, while tiles, selection and detail each have their own.
 */
#pragma once

#include "dashboard/MetricDetailModel.h"
#include "ui/MetricLineChartModel.h"
#include "ui/RiskBannerModel.h"
#include "ui/SleepNightGraphsModel.h"
#include "dashboard/DashboardClock.h"
#include "model/MeasurementRecords.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <stop_token>
#include <memory>

namespace brevaro {

// Only declared here; the header holds a reference and pointers to these types, so it does not
// need their full definitions.
class TorvaneStore;
class SparklineModel;

// The overview tab: greeting, coach alerts, metric tiles with seven-day lines, last night, a
// 30-day chart of one metric, the synchronisation rows and the demo button.
class OverviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird mit dem Store erzeugt")
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString healthKitError READ healthKitError NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(brevaro::SleepNightGraphsModel *lastNight READ lastNight CONSTANT)
    Q_PROPERTY(QVariantList metricOptions READ metricOptions NOTIFY changed)
    Q_PROPERTY(QString selectedMetric READ selectedMetric WRITE setSelectedMetric NOTIFY selectedMetricChanged)
    Q_PROPERTY(int selectedMetricIndex READ selectedMetricIndex NOTIFY selectedMetricChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *chart READ chart CONSTANT)
    Q_PROPERTY(brevaro::RiskBannerModel *riskBanner READ riskBanner CONSTANT)
    Q_PROPERTY(QVariantList syncRows READ syncRows NOTIFY changed)
    Q_PROPERTY(bool demoSession READ demoSession NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(brevaro::MetricDetailModel *detail READ detail NOTIFY detailChanged)

public:
    static constexpr int chartPoints = 60;

    // The store is held by reference in m_store, so it must outlive the model. The clock is copied
    // in, and a default-constructed DashboardClock is used when none is given.
    explicit OverviewModel(TorvaneStore &store, DashboardClock clock = {}, QObject *parent = nullptr);
    ~OverviewModel() override;

    QString greeting() const;
    QString healthKitError() const;
    QVariantList tiles() const { return m_tiles; }
    // The graphs of the store's latest night (the card shows while there is one).
    SleepNightGraphsModel *lastNight() const { return m_lastNight.get(); }
    QVariantList metricOptions() const;
    QString selectedMetric() const { return m_selectedMetric; }
    void setSelectedMetric(const QString &key);
    int selectedMetricIndex() const;
    MetricLineChartModel *chart() const { return m_chart.get(); }
    RiskBannerModel *riskBanner() const { return m_riskBanner.get(); }
    QVariantList syncRows() const;
    bool demoSession() const;
    bool busy() const;
    MetricDetailModel *detail() const { return m_detail; }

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
    // Opens the metric detail for a tile; nothing without a definition.
    Q_INVOKABLE void openDetail(const QString &key);
    Q_INVOKABLE void closeDetail();

    // These return QCoro tasks that a caller can co_await, unlike the void Q_INVOKABLE methods QML
    // calls.
    QCoro::Task<void> loadChartMeasurements();
    QCoro::Task<void> loadWidgetSeries();
    QCoro::Task<void> refreshAll();

Q_SIGNALS:
    // One notification shared by greeting, healthKitError, metricOptions, syncRows, demoSession
    // and busy; QML re-reads all of them on each emit.
    void changed();
    void tilesChanged();
    // Drives both selectedMetric and selectedMetricIndex.
    void selectedMetricChanged();
    void detailChanged();

private:
    // Static, and given a QPointer to the store rather than using this, so the coroutine keeps no
    // member reference that could dangle while it is suspended.
    static QCoro::Task<void> resumeCoachJob(QPointer<TorvaneStore> store);
    // Takes self as a QPointer, which turns null when the model is deleted, and takes copies of
    // the time range, zone and user ID, so its inputs do not live in the model. The stop parameter
    // is a std::stop_token for cooperative cancellation.
    static QCoro::Task<void> loadDailyWidgetSeries(QPointer<OverviewModel> self, TorvaneStore *store, Timestamp start,
                                                   Timestamp now, QTimeZone zone, std::optional<QString> userID,
                                                   std::stop_token stop);
    // The same pattern for one metric key, which is passed by value so the string survives
    // suspension.
    static QCoro::Task<void> loadMetricWidgetSeries(QPointer<OverviewModel> self, TorvaneStore *store, QString key,
                                                    Timestamp start, Timestamp now, std::optional<QString> userID,
                                                    std::stop_token stop);
    void rebuildTiles();
    void setChartMeasurements(std::vector<Measurement> measurements);
    void setWidgetSeries(const QString &key, std::vector<Measurement> series);
    QColor valueColor(const QString &key) const;

    // A reference member, so the model cannot be copied or reseated to another store.
    TorvaneStore &m_store;
    DashboardClock m_clock;
    // The selection in effect before setSelectedMetric is ever called.
    QString m_selectedMetric = QStringLiteral("hrv_sdnn");
    std::vector<Measurement> m_chartMeasurements;
    // Series keyed by tile metric key, returned by copy from widgetSeries.
    std::map<QString, std::vector<Measurement>> m_widgetSeries;
    std::map<QString, SparklineModel *> m_sparklines;
    QVariantList m_tiles;
    std::unique_ptr<MetricLineChartModel> m_chart;
    std::unique_ptr<RiskBannerModel> m_riskBanner;
    std::unique_ptr<SleepNightGraphsModel> m_lastNight;
    // A QPointer, so detail() returns null once the detail model is deleted instead of a dangling
    // pointer.
    QPointer<MetricDetailModel> m_detail;
    quint64 m_chartLoad = 0;
};

} // namespace brevaro
