#pragma once

#include "healthkit/HealthKitBridge.h"
#include "support/ScriptedHooks.h"

#include <memory>

namespace brevaro::test {

// What a health bridge is handed: `session`, and the scripted calendar, sleep-sound monitor and
// nutrition log of `features` (which outlive the bridge).
inline HealthKitBridge::Collaborators scriptedCollaborators(ScriptedFeatures &features, SessionHooks &session)
{
    return {session, features.calendarFeature(), features.sleepAudioFeature(), features.nutritionFeature()};
}

// The health bridge on `store`, handed the scripted features of `features`, the session among them.
inline std::unique_ptr<HealthKitBridge> scriptedBridge(TorvaneStore &store, ScriptedFeatures &features,
                                                       std::shared_ptr<HealthStore> health)
{
    return std::make_unique<HealthKitBridge>(store, std::move(health),
                                             scriptedCollaborators(features, features.sessionFeature(store)));
}

} // namespace brevaro::test
