/*
 * Shows one workout. The model starts from a list entry, load fetches the full workout through
 * ConnectorFlows, and setWorkout turns it into row lists, Bosch assist rows and map points. The
 * chosen track colour mode is shared by the map and the metric rows. selectMode changes it only
 * for a mode that has data, then rebuilds the rows and signals the view.
 */
#include "dashboard/WorkoutDetailViewModel.h"

#include "dashboard/ConnectorFlows.h"
#include "dashboard/WorkoutMapModel.h"
#include "model/Iso8601.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace brevaro {

WorkoutDetailViewModel::WorkoutDetailViewModel(Workout listEntry, QObject *parent)
    : QObject(parent)
    , m_listEntry(std::move(listEntry))
    , m_map(std::make_unique<WorkoutMapModel>())
{
}

WorkoutDetailViewModel::~WorkoutDetailViewModel() = default;

void WorkoutDetailViewModel::load(ConnectorFlows &flows)
{
    // The task is not kept; loadFrom guards itself with a QPointer across its suspension.
    auto work = loadFrom(flows);
    Q_UNUSED(work);
}

QCoro::Task<void> WorkoutDetailViewModel::loadFrom(ConnectorFlows &flows)
{
    QPointer<WorkoutDetailViewModel> self(this);
    // The id is copied before the co_await, since the object may be gone when the coroutine
    // resumes.
    const QString id = m_listEntry.id;
    std::optional<Workout> workout = co_await flows.loadWorkoutDetail(id);
    // A failed load keeps the progress indicator; opening the workout again retries.
    if (!self || !workout)
        co_return;
    setWorkout(std::move(*workout));
}

void WorkoutDetailViewModel::setWorkout(Workout workout)
{
    using namespace dashboard;
    m_mappable = mappablePoints(workout);
    const QString start = formatDateTime(toQDateTime(workout.startAt).toLocalTime(), DateStyle::Long, TimeStyle::Standard);
    m_rows = workoutMetricRows(workout, start);
    m_bosch = boschAssistModes(workout);
    std::vector<VariableRow> variables;
    for (const auto &[path, value] : flattenVariables(workout.variables.value_or(JSONObject{})))
        variables.push_back({path, value});
    m_variableRows.setRows(std::move(variables));
    std::vector<BoschModeRow> modes;
    for (const BoschAssistMode &mode : m_bosch.value_or(std::vector<BoschAssistMode>{}))
        modes.push_back({mode.name, mode.reachableRangeKM ? formatLocalized(u"ca. %.1f km Reichweite", {*mode.reachableRangeKM})
                                                          : QString()});
    m_boschRows.setRows(std::move(modes));
    // A mode counts as usable only if some mappable point has a value for it; otherwise its row is
    // marked not usable.
    for (TrackColorMode mode : {TrackColorMode::altitude, TrackColorMode::heartRate, TrackColorMode::speed}) {
        m_modeUsable[int(mode)] = std::any_of(m_mappable.begin(), m_mappable.end(),
                                              [mode](const WorkoutTrackPoint &p) { return trackValue(p, mode).has_value(); });
    }
    m_map->setMode(m_mode);
    m_map->setPoints(m_mappable);
    // Assigned only after every derived member has been built from the workout, because it is
    // moved in here.
    m_workout = std::move(workout);
    // Runs after m_modeUsable is filled, since each row reads it.
    rebuildValueRows();
    Q_EMIT loadedChanged();
    Q_EMIT modeChanged();
}

QString WorkoutDetailViewModel::pointsLine() const
{
    return QString::number(m_mappable.size())
           + QStringLiteral(" GPS-Punkte · Tippe auf die Strecke für Höhe, Herzfrequenz und Geschwindigkeit");
}

void WorkoutDetailViewModel::rebuildValueRows()
{
    using namespace dashboard;
    std::vector<WorkoutValueRow> rows;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const WorkoutMetricRow &row = m_rows[i];
        // A row without a mode never matches, because an empty optional compares unequal to any
        // value.
        const bool active = row.mode == m_mode;
        rows.push_back({
            .title = row.title,
            .value = row.value,
            .mode = row.mode ? int(*row.mode) : -1,
            .active = row.mode.has_value() && active,
            .usable = row.mode.has_value() && m_modeUsable[int(*row.mode)],
            .hint = !row.mode ? QString()
                              : (active ? QStringLiteral("Streckenfarbe aktiv") : QStringLiteral("Strecke danach färben")),
            .divider = i + 1 < m_rows.size(),
        });
    }
    m_metricRows.setRows(std::move(rows));
}

void WorkoutDetailViewModel::selectMode(int mode)
{
    using namespace dashboard;
    // Rejects indices outside the three modes, a mode without data and the current mode, so
    // modeChanged fires only on a real change.
    if (mode < 0 || mode > 2 || !m_modeUsable[mode] || TrackColorMode(mode) == m_mode)
        return;
    m_mode = TrackColorMode(mode);
    m_map->setMode(m_mode);
    rebuildValueRows();
    Q_EMIT modeChanged();
}

} // namespace brevaro
