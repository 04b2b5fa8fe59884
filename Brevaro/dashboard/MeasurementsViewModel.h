#pragma once

#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/DashboardClock.h"
#include "model/MeasurementRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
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
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(brevaro::MetricDetailViewModel *detail READ detail NOTIFY detailChanged)

public:
    explicit MeasurementsViewModel(TorvaneStore &store, DashboardClock clock = {}, QObject *parent = nullptr);
    ~MeasurementsViewModel() override;

    QVariantList cards() const { return m_cards; }
    MetricDetailViewModel *detail() const { return m_detail; }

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
    void cardsChanged();
    void detailChanged();

private:
    void indexMeasurements();

    TorvaneStore &m_store;
    DashboardClock m_clock;
    std::vector<Measurement> m_dailyValues;
    // First stored value of each metric, in store order.
    QHash<QString, std::size_t> m_firstByMetric;
    QVariantList m_cards;
    QPointer<MetricDetailViewModel> m_detail;
};

} // namespace brevaro
