#pragma once

#include "model/CoachRecords.h"
#include "model/FitnessRecords.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/TrainingRecords.h"
#include "model/AccountRecords.h"
#include "watchlink/WatchRecords.h"

#include <optional>
#include <vector>

namespace brevaro {

class TorvaneStore;

// What the status snapshot is built from: the store's published fields and the features' own.
struct WatchSnapshotSource
{
    std::optional<TorvaneUser> user;
    std::optional<HealthSummary> summary;
    std::vector<Measurement> measurements;
    std::vector<MetricDefinition> definitions;
    std::optional<CoachRisk> coachRisk;
    std::vector<TrainingPlan> trainingPlans;
    std::optional<FitnessOverview> fitness;
    UserProfile profile;

    // The store's state with the coach's risk and the training feature's plans.
    static WatchSnapshotSource of(const TorvaneStore &store, std::optional<CoachRisk> coachRisk,
                                  std::vector<TrainingPlan> trainingPlans);
};

// The metric keys the watch shows, in order, with the symbol beside each.
struct WatchMetricRow
{
    const char *key;
    const char *symbol;
};
inline constexpr WatchMetricRow watchMetricTable[] = {
    {"steps", "figure.walk"},         {"sleep_duration", "bed.double.fill"},
    {"resting_heart_rate", "heart.fill"}, {"body_battery", "battery.75percent"},
    {"active_energy", "flame.fill"},  {"hrv_sdnn", "waveform.path.ecg"},
    {"spo2", "lungs.fill"},           {"vo2max", "figure.run"},
};

inline constexpr std::size_t maxWatchAlerts = 3;
inline constexpr std::size_t maxWatchTrainings = 7;
// A training that began this long ago still counts as coming.
inline constexpr std::chrono::seconds trainingGrace{3600};

// The label of a metric without definition: "active_energy" gives "Active Energy".
QString fallbackMetricLabel(const QString &key);

// The whole snapshot, built anew from the source at `now`.
BrevaroWatchSnapshot buildWatchSnapshot(const WatchSnapshotSource &source, Timestamp now);

} // namespace brevaro
