#pragma once

#include <QDateTime>
#include <QString>

namespace brevaro {

// Minutes after midnight of a time text such as "22:30"; unreadable pieces are skipped, "7" is 7:00.
int sleepAudioMinutesOfDay(const QString &text);

// Whether the local time of `time` lies in the nightly window; a window whose end is before its
// start wraps midnight, equal start and end give an empty window.
bool sleepAudioWindowContains(const QDateTime &time, const QString &start, const QString &end);

// The next local occurrence of `endTime` strictly after `time`.
QDateTime sleepAudioWindowEnd(const QDateTime &time, const QString &endTime);

} // namespace brevaro
