#pragma once

#include "demo-server/DemoRandom.h"

#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <QString>

#include <vector>

class QTimeZone;

namespace brevaro::demo {

// A handful of workouts of the last weeks around Munich, newest last, each outdoor one with a
// track of a few hundred points.
std::vector<Workout> seedWorkouts(DemoRandom &random, const QTimeZone &zone, Timestamp now, const QString &userID);

} // namespace brevaro::demo
