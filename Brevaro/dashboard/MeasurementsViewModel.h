#pragma once

#include "dashboard/DashboardRows.h"
#include "dashboard/MetricDetailViewModel.h"
#include "model/MeasurementRecords.h"
#include "model/RecordListModel.h"
#include "model/WallClock.h"
#include "ui/ScreenTasks.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace brevaro {

class TorvaneStore;

// The measurements grid: one card per catalogue metric with its current value; a tap opens the
// metric's detail. Stored values are indexed by metric once per change of the list.
class MeasurementsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird mit dem Datenbildschirm erzeugt")
    Q_PROPERTY(QAbstractItemModel *cards READ cards CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(brevaro::MetricDetailViewModel *detail READ detail NOTIFY detailChanged)

public:
    explicit MeasurementsViewModel(TorvaneStore &store, WallClock clock = {}, QObject *parent = nullptr);
    ~MeasurementsViewModel() override;

    QAbstractItemModel *cards() { return &m_cards; }
    const std::vector<dashboard::MeasurementCardRow> &cardRows() const { return m_cards.rows(); }
    // A pulled refresh runs until the stored values and today's totals are back.
    bool refreshing() const { return m_refresh.isRunning(); }
    MetricDetailViewModel *detail() const { return m_detail.get(); }

    // The value a card shows (see the daily placeholder rule).
    std::optional<Measurement> displayMeasurement(const QString &key) const;

    Q_INVOKABLE void appear();
    // Pull to refresh: the stored values, then today's totals.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openDetail(int index);
    Q_INVOKABLE void closeDetail();

    QCoro::Task<void> loadDailyValues();
    QCoro::Task<void> reload();
    void rebuildCards();

Q_SIGNALS:
    void refreshingChanged();
    void detailChanged();

private:
    void indexMeasurements();
    // Today's totals failed to load and no earlier load of today's came back: nothing is known.
    bool dailyValuesUnknown() const;

    TorvaneStore &m_store;
    WallClock m_clock;
    // Today's totals of the last load that came back, kept when a later one fails: a failed load
    // is not a day without steps.
    std::vector<Measurement> m_dailyValues;
    // The start of the day whose totals m_dailyValues holds; none before a load came back.
    std::optional<Timestamp> m_dailyValuesDay;
    bool m_dailyLoadFailed = false;
    // First stored value of each metric, in store order.
    QHash<QString, std::size_t> m_firstByMetric;
    RowList<dashboard::MeasurementCardRow> m_cards{this};
    RefreshRun m_refresh{*this, [this] { Q_EMIT refreshingChanged(); }};
    OpenedDetail<MetricDetailViewModel> m_detail{[this] { Q_EMIT detailChanged(); }};
};

} // namespace brevaro
