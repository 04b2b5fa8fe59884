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

// The metric keys the watch shows, in order, with the symbol beside each and the German label the
// watch shows until the server's metric definitions have arrived (right after a sign-in).
struct WatchMetricRow
{
    const char *key;
    const char *symbol;
    const char16_t *label;
};
inline constexpr WatchMetricRow watchMetricTable[] = {
    {"steps", "figure.walk", u"Schritte"},
    {"sleep_duration", "bed.double.fill", u"Schlafdauer"},
    {"resting_heart_rate", "heart.fill", u"Ruhepuls"},
    {"body_battery", "battery.75percent", u"Body Battery"},
    {"active_energy", "flame.fill", u"Aktive Energie"},
    {"hrv_sdnn", "waveform.path.ecg", u"Herzfrequenzvariabilität"},
    {"spo2", "lungs.fill", u"Sauerstoffsättigung"},
    {"vo2max", "figure.run", u"VO2max"},
};

inline constexpr std::size_t maxWatchAlerts = 3;
inline constexpr std::size_t maxWatchTrainings = 7;
// A training that began this long ago still counts as coming.
inline constexpr std::chrono::seconds trainingGrace{3600};

// The label of a metric without definition: the table's German label; a key outside the table with
// its words capitalised ("blood_glucose" gives "Blood Glucose").
QString fallbackMetricLabel(const QString &key);

// The whole snapshot, built anew from the source at `now`.
BrevaroWatchSnapshot buildWatchSnapshot(const WatchSnapshotSource &source, Timestamp now);

} // namespace brevaro
