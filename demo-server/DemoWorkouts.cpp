/*
 * Builds the demo account's workouts from a fixed table of plans. Each plan becomes one Workout,
 * dated a set number of calendar days before today in the given zone, with totals derived from its
 * minutes, kilometres and pulse, plus jitter drawn from the shared DemoRandom. Outdoor plans also
 * get a track: a noisy closed loop around the plan's centre, whose running distance is summed with
 * the haversine formula. A workout whose end lies after `now` is dropped.
 */
#include "demo-server/DemoWorkouts.h"

#include "model/Iso8601.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevaro::demo {

namespace {

// One table row. The start is daysAgo days before today at hour:minute local time. Minutes and
// kilometres give duration, distance and mean speed. Latitude and longitude centre the loop, whose
// altitude swings from baseAltitude up by climb. Pulse is the mean heart rate.
struct Plan
{
    const char *name;
    const char *activityType;
    const char *sportType;
    int daysAgo;
    int hour;
    int minute;
    double minutes;
    double kilometres;
    double latitude; // centre of the loop
    double longitude;
    double baseAltitude;
    double climb; // metres up and down along the loop
    double pulse;
    int points; // 0: indoor, no track
};

// Rows run from 24 days ago down to 1, so the seeded list comes out newest last. The swimming row
// has zero coordinates, climb and points, which makes it indoor.
constexpr Plan plans[] = {
    {"Wanderung am Tegernsee", "hiking", "hiking", 24, 9, 30, 190, 12.4, 47.7125, 11.7581, 735, 180, 112, 380},
    {"Radtour an der Isar", "cycling", "road_biking", 17, 10, 0, 86, 32.0, 48.1006, 11.5560, 520, 60, 128, 340},
    {"Schwimmen im Olympiabad", "swimming", "pool_swimming", 12, 18, 30, 42, 1.8, 0, 0, 0, 0, 121, 0},
    {"Abendlauf im Olympiapark", "running", "running", 8, 18, 15, 34, 6.1, 48.1731, 11.5516, 505, 45, 148, 250},
    {"Intervalltraining", "running", "track_running", 4, 7, 0, 41, 7.0, 48.1351, 11.5820, 520, 10, 156, 280},
    {"Morgenlauf im Englischen Garten", "running", "running", 1, 6, 45, 46, 8.2, 48.1580, 11.5920, 510, 20, 145, 300},
};

constexpr double earthRadius = 6'371'000.0;

// Great-circle distance in metres between two points given in degrees; the min keeps sqrt(a) at
// most 1, so rounding error cannot push asin outside its domain.
double haversine(double lat1, double lon1, double lat2, double lon2)
{
    const double toRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double round1(double value)
{
    return std::round(value * 10) / 10;
}

// A closed loop whose length is about the planned distance, walked at an even pace with noise.
std::vector<WorkoutTrackPoint> track(const Plan &plan, DemoRandom &random, Timestamp start)
{
    std::vector<WorkoutTrackPoint> points;
    // Radius of a circle whose circumference is the planned distance: 12.4 km gives about 1974 m.
    const double radius = plan.kilometres * 1000.0 / (2 * std::numbers::pi); // metres
    const double latScale = 1.0 / 111'320.0;
    // Longitude degrees are shorter by cos(latitude) because meridians converge; at 48.1° one
    // degree of longitude is about two thirds the length of one of latitude.
    const double lonScale = latScale / std::cos(plan.latitude * std::numbers::pi / 180.0);
    const double seconds = plan.minutes * 60.0;
    // Random start angle, so each loop begins at a different point of its shape; altitude below is
    // measured from this angle.
    const double phase = random.between(0, 2 * std::numbers::pi);
    double distance = 0;
    double previousLat = 0, previousLon = 0;
    for (int i = 0; i < plan.points; ++i) {
        // t runs from 0 at the first point to 1 at the last, so the loop closes and the last point
        // is recorded exactly at the workout's end.
        const double t = double(i) / double(plan.points - 1);
        const double angle = phase + 2 * std::numbers::pi * t;
        // An egg-shaped loop with a wobble, so the map shows a route rather than a circle.
        const double r = radius * (1.0 + 0.18 * std::sin(2 * angle) + random.between(-0.015, 0.015));
        // The 0.8 and 1.2 factors stretch the loop east–west, so the drawn shape is not round.
        const double lat = plan.latitude + r * std::sin(angle) * latScale * 0.8;
        const double lon = plan.longitude + r * std::cos(angle) * lonScale * 1.2;
        // Distance is summed over the generated points, so it ends near the planned kilometres but
        // not exactly on them; the wobble and stretch change the perimeter.
        if (i > 0)
            distance += haversine(previousLat, previousLon, lat, lon);
        previousLat = lat;
        previousLon = lon;

        const double elapsed = seconds * t;
        // Ramps from 0 to 1 over the first 420 s, so heart rate starts at 78% of the plan's pulse
        // and reaches the full value after seven minutes.
        const double warmUp = std::min(1.0, elapsed / 420.0);
        WorkoutTrackPoint point;
        point.sequence = i;
        point.recordedAt = start + std::chrono::seconds(qint64(elapsed));
        point.latitude = std::round(lat * 1e6) / 1e6;
        point.longitude = std::round(lon * 1e6) / 1e6;
        // Altitude is baseAltitude at the start angle and baseAltitude + climb half a loop later;
        // for the first plan that is 735 m rising to 915 m.
        point.altitudeMeters = round1(plan.baseAltitude + plan.climb / 2 * (1 - std::cos(angle - phase)));
        point.distanceMeters = round1(distance);
        point.heartRateBpm = std::round(plan.pulse * (0.78 + 0.22 * warmUp) + random.around(0, 4));
        // The plan's mean speed with ±15% noise per point; it is not derived from the gap between
        // neighbouring points.
        point.speedMps = round1(plan.kilometres * 1000.0 / seconds * random.between(0.85, 1.15));
        point.moving = true;
        points.push_back(std::move(point));
    }
    return points;
}

} // namespace

std::vector<Workout> seedWorkouts(DemoRandom &random, const QTimeZone &zone, Timestamp now, const QString &userID)
{
    std::vector<Workout> workouts;
    // Today is taken in `zone`, so daysAgo counts calendar days there, and the start below is
    // local wall-clock time in that zone.
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    int serial = 0;
    for (const Plan &plan : plans) {
        // The serial advances for every plan, including dropped ones, so each id keeps its row's
        // number.
        ++serial;
        const Timestamp start = fromQDateTime(QDateTime(today.addDays(-plan.daysAgo), QTime(plan.hour, plan.minute), zone));
        const double seconds = plan.minutes * 60.0;
        Workout workout;
        workout.id = QStringLiteral("demo-workout-%1").arg(serial);
        workout.userId = userID;
        workout.source = QStringLiteral("garmin");
        workout.sourceId = QStringLiteral("garmin-activity-%1").arg(18'400'000 + serial * 7919);
        workout.name = QString::fromUtf8(plan.name);
        workout.activityType = QString::fromLatin1(plan.activityType);
        workout.sportType = QString::fromLatin1(plan.sportType);
        workout.startAt = start;
        workout.endAt = start + std::chrono::seconds(qint64(seconds));
        workout.elapsedSeconds = seconds;
        // Moving time is 93–99% of elapsed time; energy is 8.5–10.5 kcal per minute.
        workout.movingSeconds = std::round(seconds * random.between(0.93, 0.99));
        workout.distanceMeters = std::round(plan.kilometres * 1000.0);
        workout.activeEnergyKcal = std::round(plan.minutes * random.between(8.5, 10.5));
        workout.averageHeartRateBpm = std::round(plan.pulse);
        workout.maxHeartRateBpm = std::round(plan.pulse * 1.14);
        workout.averageSpeedMps = round1(plan.kilometres * 1000.0 / seconds);
        // Built from the already rounded average: 12.4 km in 190 min gives 1.1 m/s average and 1.5
        // m/s maximum.
        workout.maxSpeedMps = round1(*workout.averageSpeedMps * 1.35);
        workout.indoor = plan.points == 0;
        workout.deviceName = QStringLiteral("Garmin Forerunner 265");
        if (plan.climb > 0)
            workout.elevationGainMeters = plan.climb;
        // Cadence depends on activityType, so the track-running interval plan gets one too.
        if (QLatin1String(plan.activityType) == QLatin1String("running"))
            workout.averageCadenceRpm = std::round(random.around(168, 6));
        // The track is drawn after this plan's other random draws.
        if (plan.points > 0)
            workout.track = track(plan, random, start);
        if (workout.endAt <= now)
            workouts.push_back(std::move(workout));
    }
    return workouts;
}

} // namespace brevaro::demo
