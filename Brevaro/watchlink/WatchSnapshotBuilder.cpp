/*
 * Builds the watch's status snapshot from one source value. of() gathers the store's user,
 * summary, measurements, definitions, fitness and profile together with the coach's risk and the
 * training plans. buildWatchSnapshot turns that into metric rows in table order, at most three
 * open alerts and at most seven coming trainings, all stamped with the given time. The source
 * holds its fields by value, so building reads no store.
 */
#include "watchlink/WatchSnapshotBuilder.h"

#include "store/TorvaneStore.h"

#include <algorithm>

namespace brevaro {

WatchSnapshotSource WatchSnapshotSource::of(const TorvaneStore &store, std::optional<CoachRisk> coachRisk,
                                            std::vector<TrainingPlan> trainingPlans)
{
    return {store.user(),         store.summary(),          store.measurements(), store.definitions(),
            std::move(coachRisk), std::move(trainingPlans), store.fitness(),      store.profile()};
}

QString fallbackMetricLabel(const QString &key)
{
    for (const WatchMetricRow &row : watchMetricTable) {
        if (key == QLatin1String(row.key))
            return QString::fromUtf16(row.label);
    }
    // Outside the table, underscores become spaces and each word gets a capital first letter and a
    // lower-case rest; empty words from doubled underscores stay, so "a__b" gives "A  B".
    QStringList words = QString(key).replace(u'_', u' ').split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

namespace {

std::vector<WatchMetricSnapshot> metrics(const WatchSnapshotSource &source)
{
    std::vector<WatchMetricSnapshot> rows;
    // Rows follow the table's order, so keys outside the table never appear on the watch.
    for (const WatchMetricRow &row : watchMetricTable) {
        const QString key = QString::fromLatin1(row.key);
        const Measurement *latest = nullptr;
        if (source.summary) {
            if (const auto found = source.summary->latest.find(key); found != source.summary->latest.end())
                latest = &found->second;
        }
        // Without a summary value, the first measurement in list order with this key is taken; a
        // key found in neither place is left out.
        if (!latest) {
            const auto found = std::find_if(source.measurements.begin(), source.measurements.end(),
                                            [&key](const Measurement &m) { return m.metric == key; });
            if (found != source.measurements.end())
                latest = &*found;
        }
        if (!latest)
            continue;
        const auto definition = std::find_if(source.definitions.begin(), source.definitions.end(),
                                             [&key](const MetricDefinition &d) { return d.key == key; });
        rows.push_back({key, definition != source.definitions.end() ? definition->label : fallbackMetricLabel(key),
                        latest->value, latest->unit, QString::fromLatin1(row.symbol)});
    }
    return rows;
}

std::vector<WatchAlertSnapshot> alerts(const WatchSnapshotSource &source)
{
    std::vector<WatchAlertSnapshot> open;
    if (!source.coachRisk)
        return open;
    for (const CoachAlert &alert : source.coachRisk->alerts) {
        if (open.size() == maxWatchAlerts)
            break;
        const auto observed = alert.observedDate();
        // An acknowledged alert is shown again only when it was observed after its
        // acknowledgement: acknowledged at 10:00 and observed at 11:00 it counts, while observed
        // at 09:00 or without a date it is skipped.
        if (alert.acknowledgedAt && !(observed && *observed > *alert.acknowledgedAt))
            continue;
        open.push_back({alert.severity, alert.title, alert.nextStep});
    }
    return open;
}

std::vector<WatchTrainingSnapshot> training(const WatchSnapshotSource &source, Timestamp now)
{
    struct Coming
    {
        Timestamp start;
        const TrainingDay *day;
    };
    std::vector<Coming> days;
    const Timestamp earliest = now - trainingGrace;
    for (const TrainingPlan &plan : source.trainingPlans) {
        if (plan.status != u"active")
            continue;
        for (const TrainingWeek &week : plan.weeks) {
            for (const TrainingDay &day : week.workouts) {
                // A day without a start sorts as the latest possible time, so it passes the grace
                // check and comes after every dated day, while its row keeps the empty start.
                const Timestamp start = day.scheduledStart.value_or(Timestamp::max());
                // With now at 10:00 the earliest kept start is 09:00, so a workout that began at
                // 09:30 is still listed.
                if (start >= earliest)
                    days.push_back({start, &day});
            }
        }
    }
    // The stable sort keeps plan, week and day order among equal starts.
    std::stable_sort(days.begin(), days.end(), [](const Coming &a, const Coming &b) { return a.start < b.start; });
    std::vector<WatchTrainingSnapshot> result;
    for (const Coming &coming : days) {
        if (result.size() == maxWatchTrainings)
            break;
        result.push_back({coming.day->title, coming.day->scheduledStart, coming.day->durationMin, coming.day->intensity});
    }
    return result;
}

} // namespace

BrevaroWatchSnapshot buildWatchSnapshot(const WatchSnapshotSource &source, Timestamp now)
{
    BrevaroWatchSnapshot snapshot;
    snapshot.metrics = metrics(source);
    snapshot.alerts = alerts(source);
    snapshot.training = training(source, now);
    // Without a user the account stays empty, which WatchStore::isUsable on the watch treats as
    // nobody signed in.
    if (source.user) {
        snapshot.accountID = source.user->id;
        snapshot.displayName = source.user->displayName;
    }
    snapshot.updatedAt = now;
    if (source.fitness) {
        snapshot.fitnessScore = source.fitness->mine.fitnessScore;
        snapshot.fitnessAge = source.fitness->mine.fitnessAge;
        snapshot.vo2max = source.fitness->mine.vo2max;
    }
    snapshot.calorieTarget = source.profile.calorieTarget;
    snapshot.proteinTarget = source.profile.proteinTarget;
    snapshot.carbTarget = source.profile.carbTarget;
    snapshot.fatTarget = source.profile.fatTarget;
    return snapshot;
}

} // namespace brevaro
