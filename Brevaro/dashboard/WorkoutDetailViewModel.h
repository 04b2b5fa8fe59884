/*
 * Backs the QML page for one workout. It starts from the list entry, so the title is ready at
 * once, and it counts as loaded only when m_workout holds the full record. Every property that
 * notifies through loadedChanged reads state filled in at that point: the mappable points, the
 * optional assist-mode list and the row lists. The three row models and the map are handed out as
 * fixed pointers, so QML binds them once and only their contents change. The colouring mode is
 * kept in m_mode and reported through modeChanged.
 */
#pragma once

#include "dashboard/DashboardRows.h"
#include "dashboard/WorkoutMapModel.h"
#include "dashboard/WorkoutRules.h"
#include "model/RecordListModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace brevaro {

// Only taken by reference in this header, so a forward declaration is enough.
class ConnectorFlows;

// One workout in full: eBike assist modes, the coloured track with its legend, the workout's
// values (three of them choose the track's colouring) and every source variable. Everything
// is derived once when the full record arrives.
class WorkoutDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird von der Workoutliste geöffnet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(bool showsBosch READ showsBosch NOTIFY loadedChanged)
    Q_PROPERTY(QAbstractItemModel *boschModes READ boschModes CONSTANT)
    Q_PROPERTY(bool hasBoschModes READ hasBoschModes NOTIFY loadedChanged)
    Q_PROPERTY(bool showsTrack READ showsTrack NOTIFY loadedChanged)
    Q_PROPERTY(brevaro::WorkoutMapModel *map READ map CONSTANT)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY modeChanged)
    Q_PROPERTY(QString pointsLine READ pointsLine NOTIFY loadedChanged)
    Q_PROPERTY(QAbstractItemModel *metricRows READ metricRows CONSTANT)
    Q_PROPERTY(QAbstractItemModel *variables READ variables CONSTANT)
    Q_PROPERTY(bool hasVariables READ hasVariables NOTIFY loadedChanged)

public:
    // The list entry is kept for the title; the full record arrives later through setWorkout or
    // load.
    explicit WorkoutDetailViewModel(Workout listEntry, QObject *parent = nullptr);
    ~WorkoutDetailViewModel() override;

    // Read from the list entry, not the full record, which is why the property can be CONSTANT.
    QString title() const { return dashboard::workoutTitle(m_listEntry); }
    bool loaded() const { return m_workout.has_value(); }
    static QString loadingText() { return QStringLiteral("Alle Trainingsvariablen und GPS-Strecke werden geladen …"); }
    // A set m_bosch is enough here even when it holds no modes; whether any rows exist is asked
    // separately from the row list.
    bool showsBosch() const { return m_bosch.has_value(); }
    QAbstractItemModel *boschModes() { return &m_boschRows; }
    bool hasBoschModes() const { return !m_boschRows.rows().empty(); }
    bool showsTrack() const { return !m_mappable.empty(); }
    // The map is owned through m_map; QML gets a non-owning pointer.
    WorkoutMapModel *map() const { return m_map.get(); }
    QString modeTitle() const { return dashboard::trackModeTitle(m_mode); }
    QString pointsLine() const;
    QAbstractItemModel *metricRows() { return &m_metricRows; }
    // The same rows as metricRows, for C++ callers.
    const std::vector<dashboard::WorkoutValueRow> &valueRows() const { return m_metricRows.rows(); }
    QAbstractItemModel *variables() { return &m_variableRows; }
    bool hasVariables() const { return !m_variableRows.rows().empty(); }
    dashboard::TrackColorMode mode() const { return m_mode; }

    // Shows a fully loaded workout.
    void setWorkout(Workout workout);
    void load(ConnectorFlows &flows);
    Q_INVOKABLE void selectMode(int mode);

Q_SIGNALS:
    void loadedChanged();
    void modeChanged();

private:
    QCoro::Task<void> loadFrom(ConnectorFlows &flows);
    void rebuildValueRows();

    Workout m_listEntry;
    // Empty until the full record has arrived; its presence is the loaded property.
    std::optional<Workout> m_workout;
    std::vector<WorkoutTrackPoint> m_mappable;
    std::vector<dashboard::WorkoutMetricRow> m_rows;
    // nullopt means the workout has no assist-mode data; an empty vector means the data exists but
    // lists no modes.
    std::optional<std::vector<dashboard::BoschAssistMode>> m_bosch;
    bool m_modeUsable[3] = {false, false, false};
    dashboard::TrackColorMode m_mode = dashboard::TrackColorMode::altitude;
    std::unique_ptr<WorkoutMapModel> m_map;
    RowList<dashboard::BoschModeRow> m_boschRows{this};
    RowList<dashboard::WorkoutValueRow> m_metricRows{this};
    RowList<dashboard::VariableRow> m_variableRows{this};
};

} // namespace brevaro
