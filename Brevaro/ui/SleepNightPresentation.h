#pragma once

#include "model/MeasurementRecords.h"

#include <QColor>
#include <QString>

#include <map>
#include <vector>

// How a night's stages and sound events look: shared by the overview's and the sleep page's night
// graphs.
namespace brevaro {

std::map<QString, std::vector<Measurement>> groupMeasurementsBySource(const std::vector<Measurement> &measurements);
// "awake", "core", "deep" or "rem".
QString sleepStageKind(const Measurement &stage);
QColor sleepStageColor(const Measurement &stage);
QColor sleepAudioEventColor(const Measurement &event);
QString sleepAudioEventLabel(const Measurement &event);
// The real stages (no "inbed"/"unknown") of the source with the most of them, by start.
std::vector<Measurement> displayedSleepStages(const std::vector<Measurement> &stages);

} // namespace brevaro
