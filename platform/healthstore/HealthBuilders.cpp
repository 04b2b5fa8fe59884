/*
 * Builders that gather a workout or a route over several calls and save it to the HealthStore in
 * one saveNow call when finished. HealthWorkoutBuilder needs beginCollection and endCollection
 * before finishing; samples and metadata may be added in any order before that. The finish methods
 * that take a callback copy the builder into a shared pointer, run the synchronous finishNow on
 * the store's pool through runDetached, and hand the callback either the saved sample or the
 * HealthStoreError.
 */
#include "platform/healthstore/HealthBuilders.h"

#include <memory>

namespace brevaro {

namespace {

// On the store's own threads, which the store waits for before it goes: the work writes into it.
template <class Work, class Callback>
void runDetached(HealthStore &store, Work work, Callback callback)
{
    store.runInPool([work = std::move(work), callback = std::move(callback)]() mutable {
        try {
            // A HealthStoreError thrown here reaches the callback as the error with no result; the
            // callers' work already returns an optional, hence the nesting they flatten.
            auto result = work();
            callback(std::move(result), std::nullopt);
        } catch (const HealthStoreError &error) {
            callback(std::nullopt, error);
        }
    });
}

} // namespace

HealthWorkoutBuilder::HealthWorkoutBuilder(HealthStore &store, HealthWorkoutConfiguration configuration)
    : m_store(store)
    , m_configuration(configuration)
{
}

void HealthWorkoutBuilder::beginCollection(HealthTime start)
{
    m_start = start;
}

void HealthWorkoutBuilder::addSamples(std::vector<HealthSample> samples)
{
    for (auto &sample : samples)
        m_parts.push_back(std::move(sample));
}

void HealthWorkoutBuilder::addMetadata(const HealthMetadata &metadata)
{
    for (const auto &[key, value] : metadata)
        m_metadata.insert_or_assign(key, value);
}

void HealthWorkoutBuilder::endCollection(HealthTime end)
{
    m_end = end;
}

HealthSample HealthWorkoutBuilder::finishNow()
{
    if (!m_start || !m_end)
        throw HealthStoreError::invalid(QStringLiteral("Das Training hat keinen Beginn oder kein Ende."));
    HealthSample workout;
    workout.uuid = QUuid::createUuid();
    workout.type = m_store.types().workoutType();
    workout.startDate = *m_start;
    // Clamped so the workout never ends before it starts: a start of 10:00 with an end of 9:50
    // saves 10:00 to 10:00 with a duration of 0.
    workout.endDate = std::max(*m_end, *m_start);
    HealthWorkoutData data;
    data.activityType = m_configuration.activityType;
    data.durationSeconds = std::chrono::duration<double>(workout.endDate - workout.startDate).count();
    const auto kcal = *HealthUnit::fromString(QStringLiteral("kcal"));
    const auto metre = *HealthUnit::fromString(QStringLiteral("m"));
    for (const auto &part : m_parts) {
        // Parts measured in energy add to the kcal total, parts measured in length to the metre
        // total, others to neither. A total stays empty when no part matches, but one matching
        // part whose quantity cannot be converted still sets it, to 0.
        if (part.type.canonicalUnit && part.type.canonicalUnit->isCompatible(kcal))
            data.totalEnergyKcal = data.totalEnergyKcal.value_or(0) + part.quantityIn(kcal).value_or(0);
        else if (part.type.canonicalUnit && part.type.canonicalUnit->isCompatible(metre))
            data.totalDistanceMeters = data.totalDistanceMeters.value_or(0) + part.quantityIn(metre).value_or(0);
    }
    workout.workout = data;
    auto metadata = m_metadata;
    // Written after the collected metadata, so it replaces any indoor value the caller added.
    metadata.insert_or_assign(QString::fromLatin1(HealthMetadataKey::indoorWorkout), m_configuration.indoor ? 1.0 : 0.0);
    workout.metadata = std::make_shared<const HealthMetadata>(std::move(metadata));
    std::vector<HealthSample> all{workout};
    // Copies, so m_parts keeps no parent; the workout leads the saved list with its parts after
    // it.
    for (auto part : m_parts) {
        part.parent = workout.uuid;
        all.push_back(std::move(part));
    }
    m_store.saveNow(std::move(all));
    return workout;
}

void HealthWorkoutBuilder::finishWorkout(Finished finished)
{
    // A copy taken now: calls on this builder after finishWorkout do not change what is saved.
    auto self = std::make_shared<HealthWorkoutBuilder>(*this);
    runDetached(m_store, [self] { return std::optional<HealthSample>(self->finishNow()); },
                [finished = std::move(finished)](std::optional<std::optional<HealthSample>> workout,
                                                 std::optional<HealthStoreError> error) {
                    finished(workout ? *workout : std::nullopt, std::move(error));
                });
}

HealthRouteBuilder::HealthRouteBuilder(HealthStore &store)
    : m_store(store)
{
}

void HealthRouteBuilder::insertRouteData(std::vector<HealthLocation> locations)
{
    m_locations.insert(m_locations.end(), locations.begin(), locations.end());
}

HealthSample HealthRouteBuilder::finishNow(const HealthSample &workout, HealthMetadata metadata)
{
    if (workout.type.kind != HealthObjectKind::workout)
        throw HealthStoreError::invalid(QStringLiteral("Eine Strecke gehört zu einem Training."));
    HealthSample route;
    route.uuid = QUuid::createUuid();
    route.type = m_store.types().workoutRouteType();
    // Times come from the first and last points in insertion order, not the earliest and latest;
    // with no points the route spans the workout.
    route.startDate = m_locations.empty() ? workout.startDate : m_locations.front().timestamp;
    route.endDate = m_locations.empty() ? workout.endDate : std::max(route.startDate, m_locations.back().timestamp);
    route.parent = workout.uuid;
    route.metadata = std::make_shared<const HealthMetadata>(std::move(metadata));
    m_store.saveNow({route}, {{route.uuid, m_locations}});
    return route;
}

void HealthRouteBuilder::finishRoute(const HealthSample &workout, HealthMetadata metadata, Finished finished)
{
    auto self = std::make_shared<HealthRouteBuilder>(*this);
    runDetached(m_store, [self, workout, metadata = std::move(metadata)] {
                    return std::optional<HealthSample>(self->finishNow(workout, metadata));
                },
                [finished = std::move(finished)](std::optional<std::optional<HealthSample>> route,
                                                 std::optional<HealthStoreError> error) {
                    finished(route ? *route : std::nullopt, std::move(error));
                });
}

} // namespace brevaro
