#pragma once

#include "platform/healthstore/HealthSample.h"
#include "platform/healthstore/HealthStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace brevaro {

struct HealthWorkoutConfiguration
{
    unsigned activityType = 3000;
    bool indoor = false;
};

// Collects a workout with its part samples and saves it in one go when finished. Totals of
// energy and distance come from the parts, as on the original platform.
class HealthWorkoutBuilder
{
public:
    using Finished = std::function<void(std::optional<HealthSample> workout, std::optional<HealthStoreError> error)>;

    HealthWorkoutBuilder(HealthStore &store, HealthWorkoutConfiguration configuration);

    void beginCollection(HealthTime start);
    void addSamples(std::vector<HealthSample> samples);
    void addMetadata(const HealthMetadata &metadata);
    void endCollection(HealthTime end);
    // Saves on a worker thread; the callback comes there.
    void finishWorkout(Finished finished);
    // The same, synchronously; throws HealthStoreError.
    HealthSample finishNow();

private:
    HealthStore &m_store;
    HealthWorkoutConfiguration m_configuration;
    std::optional<HealthTime> m_start;
    std::optional<HealthTime> m_end;
    std::vector<HealthSample> m_parts;
    HealthMetadata m_metadata;
};

// Collects route points and saves them as the route of a saved workout.
class HealthRouteBuilder
{
public:
    using Finished = std::function<void(std::optional<HealthSample> route, std::optional<HealthStoreError> error)>;

    explicit HealthRouteBuilder(HealthStore &store);

    void insertRouteData(std::vector<HealthLocation> locations);
    void finishRoute(const HealthSample &workout, HealthMetadata metadata, Finished finished);
    HealthSample finishNow(const HealthSample &workout, HealthMetadata metadata);

private:
    HealthStore &m_store;
    std::vector<HealthLocation> m_locations;
};

} // namespace brevaro
