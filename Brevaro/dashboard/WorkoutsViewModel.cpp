#include "dashboard/WorkoutsViewModel.h"

#include "dashboard/MetricRules.h"
#include "dashboard/WorkoutDetailViewModel.h"
#include "dashboard/WorkoutRules.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

using namespace dashboard;

WorkoutsViewModel::WorkoutsViewModel(TorvaneStore &store, ConnectorFlows &flows, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_flows(flows)
{
    connect(&store, &TorvaneStore::workoutsChanged, this, &WorkoutsViewModel::rebuild);
    rebuild();
}

WorkoutsViewModel::~WorkoutsViewModel() = default;

int WorkoutsViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> WorkoutsViewModel::roleNames() const
{
    return {{TitleRole, "title"},       {SymbolRole, "symbol"},     {SourceLineRole, "sourceLine"},
            {DurationRole, "duration"}, {DistanceRole, "distance"}, {HeartRateRole, "heartRate"}};
}

QVariant WorkoutsViewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Workout &w = m_store.workouts()[m_rows[std::size_t(index.row())]];
    switch (role) {
    case TitleRole:
        return workoutTitle(w);
    case SymbolRole:
        return workoutSymbolName(w.activityType);
    case SourceLineRole:
        return workoutSourceLabel(w.source) + QStringLiteral(" · ")
               + QLocale().toString(toQDateTime(w.startAt).toLocalTime(), QLocale::ShortFormat);
    case DurationRole:
        return formatDuration(w.elapsedSeconds);
    case DistanceRole:
        return w.distanceMeters && *w.distanceMeters > 0 ? QString::asprintf("%.2f km", *w.distanceMeters / 1000)
                                                          : QString();
    case HeartRateRole:
        return w.averageHeartRateBpm && *w.averageHeartRateBpm > 0
                   ? QString::number(qint64(*w.averageHeartRateBpm)) + QStringLiteral(" bpm")
                   : QString();
    default:
        return {};
    }
}

QVariantList WorkoutsViewModel::sourceOptions() const
{
    QVariantList options{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), QStringLiteral("Alle Quellen")}}};
    for (const QString &source : m_sources)
        options.append(QVariantMap{{QStringLiteral("value"), source}, {QStringLiteral("label"), capitalized(source)}});
    return options;
}

int WorkoutsViewModel::sourceIndex() const
{
    return m_source.isEmpty() ? 0 : int(m_sources.indexOf(m_source)) + 1;
}

void WorkoutsViewModel::setSourceIndex(int index)
{
    setSource(index <= 0 || index > m_sources.size() ? QString() : m_sources[index - 1]);
}

void WorkoutsViewModel::setSource(const QString &source)
{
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
    beginResetModel();
    m_rows.clear();
    QStringList sources;
    const auto &workouts = m_store.workouts();
    for (std::size_t i = 0; i < workouts.size(); ++i) {
        if (!sources.contains(workouts[i].source))
            sources << workouts[i].source;
        if (m_source.isEmpty() || workouts[i].source == m_source)
            m_rows.push_back(i);
    }
    sources.sort();
    endResetModel();
    if (sources != m_sources) {
        m_sources = sources;
        Q_EMIT sourcesChanged();
    }
    Q_EMIT filterChanged();
}

void WorkoutsViewModel::refresh()
{
    TorvaneStore *store = &m_store;
    auto work = store->retryBridgeProvisioning();
    Q_UNUSED(work);
}

void WorkoutsViewModel::openWorkout(int row)
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return;
    closeWorkout();
    m_detail = new WorkoutDetailViewModel(m_store.workouts()[m_rows[std::size_t(row)]], this);
    Q_EMIT detailChanged();
    m_detail->load(m_flows);
}

void WorkoutsViewModel::closeWorkout()
{
    if (!m_detail)
        return;
    m_detail->deleteLater();
    m_detail = nullptr;
    Q_EMIT detailChanged();
}

} // namespace brevaro
