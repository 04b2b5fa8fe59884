#pragma once

#include "model/JSONValue.h"
#include "model/SleepWorkoutRecords.h"

#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// How workouts are named and what their detail shows: value rows, source variables and the
// eBike's assist modes.
namespace brevaro::dashboard {

// Variables nested deeper than this are neither searched nor listed: server data of any depth
// must not exhaust the stack.
inline constexpr int maxVariableDepth = 32;

QString workoutSymbolName(const QString &activityType);
QString workoutActivityLabel(const QString &activityType);
QString workoutSourceLabel(const QString &source);
// The name when it has one, else the activity's label.
QString workoutTitle(const Workout &workout);

// The quantity that colours the track.
enum class TrackColorMode { altitude, heartRate, speed };
QString trackModeTitle(TrackColorMode mode);
std::optional<double> trackValue(const WorkoutTrackPoint &point, TrackColorMode mode);

// Track points with a valid position, in order.
std::vector<WorkoutTrackPoint> mappablePoints(const Workout &workout);

struct WorkoutMetricRow
{
    QString title;
    QString value;
    std::optional<TrackColorMode> mode;
};
// `startText` is the start as the screen writes it (long date, time).
std::vector<WorkoutMetricRow> workoutMetricRows(const Workout &workout, const QString &startText);

// Deep search for a key at any depth up to the bound; the first hit.
std::optional<JSONValue> findVariable(const QString &key, const JSONValue &root);
std::optional<double> numberVariable(const Workout &workout, const QString &key);
std::optional<QString> textVariable(const Workout &workout, const QString &key);
// Every variable as (dotted path, text), keys sorted; deeper levels than the bound are listed
// as "…".
std::vector<std::pair<QString, QString>> flattenVariables(const JSONObject &variables, const QString &prefix = {});

struct BoschAssistMode
{
    QString name;
    std::optional<double> reachableRangeKM;
};
QString boschAssistModeName(const QString &code, const QSet<QString> &allCodes);
// None when the workout carries no Bosch mode data.
std::optional<std::vector<BoschAssistMode>> boschAssistModes(const Workout &workout);

} // namespace brevaro::dashboard
