#pragma once

#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "nutrition/NutritionRows.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <vector>

// What the nutrition screen computes from the published lists and the profile. Pure.
namespace brevaro::nutrition {

// Today as the server keys its days: "yyyy-MM-dd" of `now` in `zone`.
QString todayKey(const QDateTime &now, const QTimeZone &zone);
// The first summary of `days` whose date is `key`.
std::optional<NutritionSummary> summaryFor(const std::vector<NutritionSummary> &days, const QString &key);

// "1250 / 2000 kcal" with a target above 0, else "1250 kcal".
QString targetValueText(double consumed, double target, const QString &unit);
// consumed ÷ target capped at 1.25; 0 without a target.
double targetProgress(double consumed, double target);
// The four macro lines of today against the profile's targets.
std::vector<MacroRow> macroRows(const std::optional<NutritionSummary> &today, const UserProfile &profile);

// "Vitamin D (µg)" for the known keys, else the key's words capitalised ("zinc_mg" → "Zinc Mg").
QString micronutrientLabel(const QString &key);
// One bar per key, sorted by key.
std::vector<MicronutrientRow> micronutrientRows(const Micronutrients &amounts);
// max(42 × bars, 150).
int micronutrientChartHeight(int bars);

// The caption under a food: "Frühstück · Apple Health · 12. Dez. 2026, 07:30".
QString entryCaption(const NutritionEntry &entry, const QTimeZone &zone);
// The first 30 entries in the given order; no divider under the last one shown.
std::vector<EntryRow> entryRows(const std::vector<NutritionEntry> &entries, const QTimeZone &zone);

// The codes the entry sheet offers, in order, with their labels.
std::vector<MealOption> mealOptions();

} // namespace brevaro::nutrition
