#pragma once

#include "model/StoryRecords.h"

#include <QString>

#include <map>
#include <vector>

// The texts and rules of the story screens, apart from any screen.
namespace brevaro {

// Metres as kilometres: "%.2f km" under the German locale, whatever the app's locale (1,23 km).
QString storyKilometres(double meters);
// "Radfahren × 0,5 · Laufen × 1": sorted by key, unknown keys as they are, factors in the
// current locale's default number style.
QString storySportLine(const std::map<QString, double> &factors);
QString storyTeamModeLine(const QString &teamMode);
// Whether the account takes part in an active journey of this kind (of any story).
bool hasActiveJourney(const std::vector<StoryJourney> &journeys, const QString &kind, const QString &accountID);
// The story's paths as the map draws them: an edge's own points from one on, else its nodes'
// positions; only courses of two points or more draw anything, so only those are listed.
std::vector<std::vector<StoryPoint>> storyMapPaths(const StoryDefinition &story);
// "Reisekarte, 12,35 km zurückgelegt".
QString storyMapAccessibleName(double travelledMeters);

} // namespace brevaro
