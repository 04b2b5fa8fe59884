#pragma once

#include "demo-server/DemoState.h"

#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "model/Timestamp.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

// The demo account's nutrition log: seeded meals, daily totals and the target calculation.
namespace brevaro::demo {

// 60 logged foods over the 14 days up to `now` in `zone` (four meals a day, an evening snack on
// some days), newest first; each carries micronutrients, some come from Apple Health.
std::vector<NutritionEntry> seededNutritionEntries(Timestamp now, const QTimeZone &zone, std::uint64_t seed);

// Entries of the log, pointing into where each kind is kept; read once per answer, never copied whole.
using NutritionEntries = std::vector<const NutritionEntry *>;

// The foods uploaded from Apple Health as the log shows them.
std::vector<NutritionEntry> uploadedNutritionEntries(const std::vector<HealthKitNutrition> &uploaded);

// The seeded foods, those logged in the app and those uploaded from Apple Health, newest first.
NutritionEntries allNutritionEntries(const DemoState &state, const std::vector<NutritionEntry> &uploaded,
                                     const std::vector<NutritionEntry> &seeded);

// The totals of each of the last `days` days of `zone` up to the day of `now` that has entries,
// oldest first; micronutrients summed by key.
std::vector<NutritionSummary> dailyNutritionTotals(const NutritionEntries &entries, Timestamp now, const QTimeZone &zone,
                                                   int days);

// Mifflin-St Jeor with the training level's activity factor; protein by body weight, 30 % of the
// energy from fat, the rest from carbohydrates.
NutritionTargetRecommendation recommendNutritionTargets(const UserProfile &profile, double weightKg, int year);

// The profile with the targets of the last recalculation, when there was one.
void applyNutritionTargets(UserProfile &profile, const DemoState &state);

} // namespace brevaro::demo
