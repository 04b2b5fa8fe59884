#pragma once

#include "dashboard/WorkoutDetailViewModel.h"
#include "model/SleepWorkoutRecords.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <vector>

namespace brevaro {

class ConnectorFlows;
class TorvaneStore;

// The workout list: the store's workouts, optionally of one source; a row opens the detail,
// which loads the full workout.
class WorkoutsViewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird vom Menü geöffnet")
    Q_PROPERTY(QVariantList sourceOptions READ sourceOptions NOTIFY sourcesChanged)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY filterChanged)
    Q_PROPERTY(QString header READ header NOTIFY filterChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY filterChanged)
    Q_PROPERTY(brevaro::WorkoutDetailViewModel *detail READ detail NOTIFY detailChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SymbolRole, SourceLineRole, DurationRole, DistanceRole, HeartRateRole };

    WorkoutsViewModel(TorvaneStore &store, ConnectorFlows &flows, QObject *parent = nullptr);
    ~WorkoutsViewModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList sourceOptions() const;
    int sourceIndex() const;
    void setSourceIndex(int index);
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString header() const;
    bool isEmpty() const { return m_rows.empty(); }
    QStringList sources() const { return m_sources; }
    WorkoutDetailViewModel *detail() const { return m_detail; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openWorkout(int row);
    Q_INVOKABLE void closeWorkout();

Q_SIGNALS:
    void sourcesChanged();
    void filterChanged();
    void detailChanged();

private:
    void rebuild();

    TorvaneStore &m_store;
    ConnectorFlows &m_flows;
    QString m_source;
    QStringList m_sources;
    std::vector<std::size_t> m_rows; // indices into the store's workouts
    QPointer<WorkoutDetailViewModel> m_detail;
};

} // namespace brevaro
