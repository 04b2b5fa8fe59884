#pragma once

#include "dashboard/ChartLoadState.h"
#include "dashboard/DashboardRows.h"
#include "dashboard/InteractiveMetricDetailChartModel.h"
#include "model/MeasurementRecords.h"
#include "model/RecordListModel.h"
#include "model/WallClock.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QAbstractItemModel>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace brevaro {

class TorvaneStore;

// The detail sheet of one metric: explanation, medians per source (VO2max), current charge (body
// battery), the window, the interactive chart, the counts line and the latest single values.
// Only the newest load writes; everything derived from it is computed once when it is accepted.
class MetricDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird vom Bildschirm geöffnet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QDate fromDate READ fromDate NOTIFY windowChanged)
    Q_PROPERTY(QDate toDate READ toDate NOTIFY windowChanged)
    Q_PROPERTY(QString fromText READ fromText WRITE setFromText NOTIFY windowChanged)
    Q_PROPERTY(QString toText READ toText WRITE setToText NOTIFY windowChanged)
    Q_PROPERTY(QString fromError READ fromError NOTIFY windowChanged)
    Q_PROPERTY(QString toError READ toError NOTIFY windowChanged)
    Q_PROPERTY(bool canLoad READ canLoad NOTIFY windowChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY valuesChanged)
    Q_PROPERTY(QAbstractItemModel *medians READ medians CONSTANT)
    Q_PROPERTY(bool showsMedians READ showsMedians NOTIFY valuesChanged)
    Q_PROPERTY(QString medianNote READ medianNote CONSTANT)
    Q_PROPERTY(bool showsCharge READ showsCharge NOTIFY valuesChanged)
    Q_PROPERTY(double chargeLevel READ chargeLevel NOTIFY valuesChanged)
    Q_PROPERTY(QString chargeText READ chargeText NOTIFY valuesChanged)
    Q_PROPERTY(QAbstractItemModel *recentRows READ recentRows CONSTANT)
    Q_PROPERTY(bool showsRecentValues READ showsRecentValues NOTIFY valuesChanged)
    Q_PROPERTY(QColor valueColor READ valueColor NOTIFY valueColorChanged)
    Q_PROPERTY(bool showsBatteryInRows READ showsBatteryInRows CONSTANT)
    Q_PROPERTY(brevaro::InteractiveMetricDetailChartModel *chart READ chart CONSTANT)
    Q_PROPERTY(brevaro::ChartLoadState *chartState READ chartState CONSTANT)

public:
    static constexpr std::size_t recentLimit = 250;

    MetricDetailViewModel(TorvaneStore &store, MetricDefinition definition, WallClock clock = {},
                      QObject *parent = nullptr);
    ~MetricDetailViewModel() override;

    QString title() const { return m_definition.label; }
    QString explanation() const;
    // The period the chart shows.
    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    // What the fields "Von" and "Bis" show, "dd.MM.yyyy". A field shows its date of the period,
    // or text that was not taken together with the reason in its error.
    QString fromText() const { return m_fromField.text; }
    void setFromText(const QString &text) { enter(Bound::From, text); }
    QString toText() const { return m_toField.text; }
    void setToText(const QString &text) { enter(Bound::To, text); }
    // What a field holds while the user types in it: once that is a whole date it is checked as
    // when the field is left, so the message and the button follow a correction at once; a date
    // still being typed changes nothing.
    Q_INVOKABLE void typeFromText(const QString &text) { type(Bound::From, text); }
    Q_INVOKABLE void typeToText(const QString &text) { type(Bound::To, text); }
    QString fromError() const { return m_fromField.error; }
    QString toError() const { return m_toField.error; }
    bool canLoad() const { return !m_loading && m_fromField.error.isEmpty() && m_toField.error.isEmpty(); }
    bool loading() const { return m_loading; }
    QString countsLine() const;
    QAbstractItemModel *medians() { return &m_medians; }
    bool showsMedians() const { return !m_medians.rows().empty(); }
    static QString medianNote();
    bool showsCharge() const;
    double chargeLevel() const;
    QString chargeText() const;
    QAbstractItemModel *recentRows() { return &m_recentRows; }
    bool showsRecentValues() const { return !m_recentRows.rows().empty(); }
    QColor valueColor() const { return m_valueColor; }
    bool showsBatteryInRows() const { return m_definition.key == u"body_battery"; }
    InteractiveMetricDetailChartModel *chart() const { return m_chart.get(); }
    ChartLoadState *chartState() const { return m_chartState; }

    const std::vector<Measurement> &values() const { return m_values; }
    const std::vector<Measurement> &recentValues() const { return m_recent; }
    const std::optional<Measurement> &latestMeasurement() const { return m_latest; }
    bool dailyTotals() const { return m_dailyTotals; }
    // The loaded window: start of the day of `from` to the start of the day after `to`.
    std::pair<Timestamp, Timestamp> window() const;

    // Takes an accepted load: the chart's points, the exact latest values and the counts; the
    // derived lists (newest 250, latest value, medians) are made here, once.
    void showLoaded(std::vector<Measurement> values, std::vector<Measurement> exact, qint64 total, bool aggregated,
                    bool daily);

    // "Zeitverlauf anzeigen".
    Q_INVOKABLE void load();
    QCoro::Task<void> loadWindow();

Q_SIGNALS:
    void valueColorChanged();
    void windowChanged();
    void loadingChanged();
    void valuesChanged();

private:
    enum class Bound { From, To };
    struct PeriodField
    {
        QString text;
        QString error;
    };

    // Text the user entered into a field: the period changes only when both fields name dates
    // and "Von" is not after "Bis"; otherwise the field keeps the text and says why.
    void enter(Bound bound, const QString &text);
    void type(Bound bound, const QString &text);
    void setLoading(bool loading);

    TorvaneStore &m_store;
    MetricDefinition m_definition;
    WallClock m_clock;
    QDate m_from;
    QDate m_to;
    PeriodField m_fromField;
    PeriodField m_toField;
    std::vector<Measurement> m_values;
    std::vector<Measurement> m_recent;
    std::optional<Measurement> m_latest;
    qint64 m_totalValueCount = 0;
    bool m_aggregated = false;
    bool m_dailyTotals = false;
    // A load was accepted: before that the counts would count nothing that was loaded.
    bool m_loaded = false;
    bool m_loading = false;
    quint64 m_loadID = 0;
    RowList<dashboard::MedianRow> m_medians{this};
    RowList<dashboard::RecentValueRow> m_recentRows{this};
    QColor m_valueColor;
    std::unique_ptr<InteractiveMetricDetailChartModel> m_chart;
    ChartLoadState *m_chartState;
};

} // namespace brevaro
