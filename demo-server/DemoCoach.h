#pragma once

#include "model/CoachRecords.h"
#include "model/MeasurementRecords.h"

#include <QTimeZone>

#include <vector>

namespace brevaro::demo {

// The coach's recovery metrics that the other seeds leave out, one value a day for the last 90
// days before `now`: sleep duration, stress level and body battery; appended to `out`.
void seedCoachTrends(std::vector<Measurement> &out, const QString &userID, const QTimeZone &zone, Timestamp now);

// The current risk: two open alerts, one of them urgent.
CoachRisk demoCoachRisk(Timestamp now);
// The latest finished analysis, with its lists, alerts and sources.
CoachAnalysis demoCoachAnalysis(Timestamp now);
// The analysis a finished job brings for `question`.
CoachAnalysis demoCoachAnswer(const QString &question, Timestamp now);

// A question with this word makes the demo's job fail.
inline constexpr char16_t demoCoachFailingWord[] = u"Fehler";
// The job's failure text.
QString demoCoachFailure();

} // namespace brevaro::demo
