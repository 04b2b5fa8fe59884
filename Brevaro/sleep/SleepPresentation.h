#pragma once

#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "ui/SleepNightPresentation.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

// ---- nights ---------------------------------------------------------------------------------------

// The day that keys a measurement's night: the date of the first night whose span, widened by two
// hours on each side, holds its start; else the day of its start minus twelve hours. Local time.
QDateTime sleepNightDate(const Measurement &measurement, const std::vector<SleepNight> &nights);

// ---- early warning --------------------------------------------------------------------------------

// The latest by start; of equal times the first in the list.
std::optional<Measurement> latestMeasurement(const std::vector<Measurement> &measurements);
QString earlyWarningCategory(const std::optional<Measurement> &score);
QString earlyWarningScoreText(const std::optional<Measurement> &score);
std::optional<double> earlyWarningGaugeValue(const std::optional<Measurement> &score);
QStringList earlyWarningSignalLabels(const std::optional<Measurement> &score);

// ---- acoustic signals ----------------------------------------------------------------------------

struct SleepAudioNightPoint {
    QDateTime day;
    QString label;
    double count = 0;
    // label, "|" and the day as seconds since 1970 ("1773097200.0").
    QString id() const;
};
// Snoring, then breathing-pause candidates, then breathing sounds; per signal one point per night.
std::vector<SleepAudioNightPoint> acousticNightPoints(const std::vector<Measurement> &snoring,
                                                     const std::vector<Measurement> &pauses,
                                                     const std::vector<Measurement> &breathing,
                                                     const std::vector<SleepNight> &nights);

// ---- recordings ----------------------------------------------------------------------------------

// German name of a stored event's classification.
QString sleepRecordingLabel(const QString &classification);

} // namespace brevaro
