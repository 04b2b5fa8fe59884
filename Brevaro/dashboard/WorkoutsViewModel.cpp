/*
 * Turns the store's workouts into list rows and source picker options, optionally keeping only one
 * source. Construction, a change of the store's workouts and a new source filter each run rebuild.
 * Rebuild also records, for every shown row, the index of its workout in the store, so openWorkout
 * can map a row back. The picker's index is offset by one, with 0 standing for all sources.
 */
#include "dashboard/WorkoutsViewModel.h"

#include "dashboard/MetricRules.h"
#include "dashboard/WorkoutDetailViewModel.h"
#include "dashboard/WorkoutRules.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

WorkoutsViewModel::WorkoutsViewModel(TorvaneStore &store, ConnectorFlows &flows, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(flows)
{
    // Rebuilding on every change keeps the indices in m_rows pointing into the store's current
    // vector rather than into an older one.
    connect(&store, &TorvaneStore::workoutsChanged, this, &WorkoutsViewModel::rebuild);
    rebuild();
}

WorkoutsViewModel::~WorkoutsViewModel() = default;

int WorkoutsViewModel::sourceIndex() const
{
    // A stored source that is missing from the list makes indexOf return -1, so it reads as 0, the
    // same as no filter.
    return m_source.isEmpty() ? 0 : int(m_sources.indexOf(m_source)) + 1;
}

void WorkoutsViewModel::setSourceIndex(int index)
{
    // With sources {a, b}, index 2 selects b, while 0, negative values and 3 all clear the filter.
    setSource(index <= 0 || index > m_sources.size() ? QString() : m_sources[index - 1]);
}

void WorkoutsViewModel::setSource(const QString &source)
{
    // Returning early here skips both the rebuild and the filterChanged signal when the source is
    // unchanged.
    if (source == m_source)
        return;
    m_source = source;
    rebuild();
}

QString WorkoutsViewModel::header() const
{
    return QString::number(m_rows.size()) + QStringLiteral(" Trainings");
}

void WorkoutsViewModel::rebuild()
{
    using namespace dashboard;
    m_rows.clear();
    QStringList sources;
    std::vector<WorkoutListRow> rows;
    const auto &workouts = m_store.workouts();
    // Sources are gathered before the filter check, so the picker keeps listing every source while
    // one of them is selected.
    for (std::size_t i = 0; i < workouts.size(); ++i) {
        const Workout &w = workouts[i];
        if (!sources.contains(w.source))
            sources << w.source;
        if (!m_source.isEmpty() && w.source != m_source)
            continue;
        m_rows.push_back(i);
        // Distance shows only when it is above zero; for example, 12345 m is passed as 12.345 to
        // "%.2f km". Heart rate is truncated to whole beats, so 142.7 gives 142 bpm.
        rows.push_back({
            .title = workoutTitle(w),
            .symbol = workoutSymbolName(w.activityType),
            .sourceLine = workoutSourceLabel(w.source) + QStringLiteral(" · ")
                          + formatDateTime(toQDateTime(w.startAt).toLocalTime(), DateStyle::Abbreviated, TimeStyle::Shortened),
            .duration = formatDuration(w.elapsedSeconds),
            .distance = w.distanceMeters && *w.distanceMeters > 0 ? formatLocalized(u"%.2f km", {*w.distanceMeters / 1000})
                                                                   : QString(),
            .heartRate = w.averageHeartRateBpm && *w.averageHeartRateBpm > 0
                             ? QString::number(qint64(*w.averageHeartRateBpm)) + QStringLiteral(" bpm")
                             : QString(),
        });
    }
    sources.sort();
    m_rowList.setRows(std::move(rows));
    // Without workouts, both source lists are empty and equal, so the empty-rows check is what
    // still builds the all-sources entry on the first run.
    if (sources != m_sources || m_sourceOptions.rows().empty()) {
        m_sources = sources;
        std::vector<PickerOption> options{{QString(), QStringLiteral("Alle Quellen")}};
        for (const QString &source : m_sources)
            options.push_back({source, sourceLabel(source)});
        m_sourceOptions.setRows(std::move(options));
    }
    Q_EMIT filterChanged();
}

void WorkoutsViewModel::refresh()
{
    TorvaneStore *store = &m_store;
    m_refresh.start([store] { return store->retryBridgeProvisioning(); });
}

void WorkoutsViewModel::openWorkout(int row)
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return;
    // The row is mapped through m_rows to the workout's index in the store.
    m_detail.open(this, m_store.workouts()[m_rows[std::size_t(row)]])->load(m_flows);
}

void WorkoutsViewModel::closeWorkout()
{
    m_detail.close();
}

} // namespace brevaro
