#pragma once

#include "demo-server/DemoOptions.h"

#include "model/AccountRecords.h"
#include "model/BridgeRecords.h"
#include "model/ConnectorRecords.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <vector>

namespace brevaro::demo {

// The demo account as seeded: fixed by the options' seed and dated back from `now`.
// Sleep is seeded as stage measurements; the nights are cut from them when asked.
struct DemoDataset
{
    Timestamp now{};
    TorvaneUser user;
    // The second account: no administrator; it sees the seeded data as the demo account does.
    TorvaneUser member;
    UserProfile profile;
    PublicAuthConfig authConfig;
    std::vector<MetricDefinition> definitions;
    std::vector<DataRoute> routes;
    // Every seeded value, sleep stages included, oldest first.
    std::vector<Measurement> measurements;
    // Each with its track; lists leave the track out.
    std::vector<Workout> workouts;
    // Connectors other than Apple Health, whose state follows the uploads.
    std::vector<ConnectorStatus> connectors;
    // Open unless decided here.
    std::vector<ConsentStatus> consents;
    // Values from the other sources waiting to be written into Apple Health.
    std::vector<ExportSample> queue;
    std::vector<HealthKitDeletion> deletions;
    // Last night's sleep-sound events (the monitor's uploads as the server lists them).
    std::vector<SleepAudioEvent> sleepAudioEvents;
};

DemoDataset makeDemoDataset(const DemoOptions &options, Timestamp now);

// The name shown for a sleep source ("withings" -> "Withings Sleep Analyzer").
QString sourceDisplayName(const QString &source);

} // namespace brevaro::demo
