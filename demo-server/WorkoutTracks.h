#pragma once

#include "model/HealthKitUploadRecords.h"
#include "model/SleepWorkoutRecords.h"

#include <QByteArray>
#include <QByteArrayView>

#include <span>
#include <vector>

namespace brevaro::demo {

// An uploaded workout's track as the upload database keeps it. As the JSON of the answer it was
// most of the file and most of what a workout's upload cost: made point by point, written out at
// five times the bytes. Packed, each point keeps its time, the numbers it has and its extras, whose
// names and values are kept once per track.
QByteArray packTrack(std::span<const HealthKitWorkoutTrackPoint> points);

// The track as the workout's answer carries it, numbered from 0. A track stored as JSON by an
// earlier version is read as it is. Throws std::runtime_error when the blob is damaged.
std::vector<WorkoutTrackPoint> unpackTrack(QByteArrayView stored);

} // namespace brevaro::demo
