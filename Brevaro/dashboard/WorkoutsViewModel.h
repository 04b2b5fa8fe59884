/*
 * Declares the QML view model of the workout list: the row and source picker models, the source
 * filter as an index, the header and empty state, the pulled refresh and the opened detail. The
 * filter-dependent properties share filterChanged, which every rebuild emits. The store and the
 * connector flows are held by reference and must outlive this object.
 */
#pragma once

#include "dashboard/DashboardRows.h"
#include "dashboard/WorkoutDetailViewModel.h"
#include "model/RecordListModel.h"
#include "model/SleepWorkoutRecords.h"
#include "ui/ScreenTasks.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <vector>

namespace brevaro {

class ConnectorFlows;
class TorvaneStore;

// The workout list: the store's workouts, optionally of one source; a row opens the detail,
// which loads the full workout.
class WorkoutsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird vom Menü geöffnet")
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(QAbstractItemModel *sourceOptions READ sourceOptions CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY filterChanged)
    Q_PROPERTY(QString header READ header NOTIFY filterChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY filterChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(brevaro::WorkoutDetailViewModel *detail READ detail NOTIFY detailChanged)

public:
    WorkoutsViewModel(TorvaneStore &store, ConnectorFlows &flows, QObject *parent = nullptr);
    ~WorkoutsViewModel() override;

    QAbstractItemModel *rows() { return &m_rowList; }
    const std::vector<dashboard::WorkoutListRow> &listRows() const { return m_rowList.rows(); }
    QAbstractItemModel *sourceOptions() { return &m_sourceOptions; }
    int sourceIndex() const;
    // An index outside the picker's range clears the filter instead of failing.
    void setSourceIndex(int index);
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString header() const;
    // Empty means that no row matches the current filter, not that the store has no workouts.
    bool isEmpty() const { return m_rows.empty(); }
    // The list is sorted and is drawn from every workout, whatever the filter.
    QStringList sources() const { return m_sources; }
    // A pulled refresh runs until the store's data refresh has ended.
    bool refreshing() const { return m_refresh.isRunning(); }
    WorkoutDetailViewModel *detail() const { return m_detail.get(); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openWorkout(int row);
    Q_INVOKABLE void closeWorkout();

Q_SIGNALS:
    void filterChanged();
    void refreshingChanged();
    void detailChanged();

private:
    // This is connected to the store's workoutsChanged signal and is also run by the constructor
    // and by setSource.
    void rebuild();

    TorvaneStore &m_store;
    ConnectorFlows &m_flows;
    QString m_source;
    QStringList m_sources;
    std::vector<std::size_t> m_rows; // indices into the store's workouts
    // Its callback is the only place here that emits detailChanged.
    OpenedDetail<WorkoutDetailViewModel> m_detail{[this] { Q_EMIT detailChanged(); }};
    RowList<dashboard::WorkoutListRow> m_rowList{this};
    RowList<dashboard::PickerOption> m_sourceOptions{this};
    // Likewise, the refresh runner's callback is what emits refreshingChanged.
    RefreshRun m_refresh{*this, [this] { Q_EMIT refreshingChanged(); }};
};

} // namespace brevaro
