#pragma once

#include "dashboard/DashboardRows.h"
#include "model/RecordListModel.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace brevaro {

class TorvaneStore;

// Data routing: per metric a switch for Apple Health and one for Withings. A change of the Apple
// Health value is saved through the action runner; a change made while another action runs waits
// and is sent when the runner is free, so the switch and the server never part for good.
class RoutingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird mit dem Datenbildschirm erzeugt")
    Q_PROPERTY(QAbstractItemModel *cards READ cards CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit RoutingViewModel(TorvaneStore &store, QObject *parent = nullptr);

    QAbstractItemModel *cards() { return &m_cards; }
    const std::vector<dashboard::RouteCardRow> &cardRows() const { return m_cards.rows(); }
    bool saving() const { return m_saving || !m_pending.isEmpty(); }
    // Metrics whose save waits for the runner.
    QStringList pendingSaves() const { return m_pending; }

    Q_INVOKABLE void setAppleEnabled(const QString &metric, bool enabled);
    Q_INVOKABLE void setWithingsEnabled(const QString &metric, bool enabled);

Q_SIGNALS:
    void savingChanged();

private:
    void rebuildCards();
    void routesChanged();
    void queueSave(const QString &metric);
    void flush();
    QCoro::Task<void> save(QString metric);

    TorvaneStore &m_store;
    QHash<QString, bool> m_appleSeen;
    QStringList m_pending;
    bool m_saving = false;
    RowList<dashboard::RouteCardRow> m_cards{this};
};

} // namespace brevaro
