/*
 * Generates a deterministic history into a store. One seeded generator drives every value, day by
 * day from the oldest day to the last. Each day adds activity, heart, body, sleep, workout and
 * meal samples through quantity() and add(), which stamp time-ordered UUIDs, apply the cut-off and
 * count what is kept. Kept samples and route points collect in memory and go to the store in one
 * saveNow call per flush: after any day that leaves more than 20,000 pending, and once at the end.
 * Because every value comes from the one generator in a fixed order, adding, removing or
 * reordering a draw changes everything after it for a given seed.
 */
#include "platform/healthstore/HealthSeeder.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace brevaro {

namespace {

// Times as milliseconds since the epoch: each step on a local QDateTime went through the time zone
// (a tzset and mktime per sample).
using Millis = qint64;

// Milliseconds become the store's microsecond time exactly, e.g. 1,500 ms gives 1,500,000 µs.
HealthTime toTime(Millis msecs)
{
    return HealthTime(std::chrono::milliseconds(msecs));
}

class Seeder
{
public:
    // The generator starts from the options' seed. Each source and the watch device is made once,
    // so every sample of a source carries the same shared object.
    Seeder(HealthStore &store, const HealthSeedOptions &options)
        : m_store(store)
        , m_options(options)
        , m_random(options.seed)
    {
        m_watch = std::make_shared<const HealthSource>(
            HealthSource{QStringLiteral("Apple Watch von Erika"), QStringLiteral("com.apple.health.watch"),
                         QStringLiteral("10.1"), QStringLiteral("Watch7,1")});
        m_phone = std::make_shared<const HealthSource>(
            HealthSource{QStringLiteral("iPhone von Erika"), QStringLiteral("com.apple.health.phone"),
                         QStringLiteral("17.1"), QStringLiteral("iPhone15,2")});
        m_scale = std::make_shared<const HealthSource>(
            HealthSource{QStringLiteral("Withings"), QStringLiteral("com.withings.wiScaleNG"), QStringLiteral("6.4"), {}});
        m_diary = std::make_shared<const HealthSource>(
            HealthSource{QStringLiteral("Yazio"), QStringLiteral("com.yazio.ios"), QStringLiteral("12.2"), {}});
        m_watchDevice = std::make_shared<const HealthDevice>(
            HealthDevice{QStringLiteral("Apple Watch"), QStringLiteral("Apple Inc."), QStringLiteral("Watch"),
                         QStringLiteral("Watch7,1"), {}, QStringLiteral("10.1")});
    }

    // Oldest day first: with days = 365, day 364 gives lastDay minus 364 and day 0 gives lastDay,
    // so insertion order follows time. A flush happens only between days, so a route sample and
    // its points always reach the same save.
    std::map<QString, qint64> run()
    {
        for (int day = m_options.days - 1; day >= 0; --day) {
            const QDate date = m_options.lastDay.addDays(-day);
            seedDay(date);
            if (m_pending.size() > 20'000)
                flush();
        }
        // The final partial batch; with days of zero or less the loop never runs and this saves an
        // empty batch.
        flush();
        return m_counts;
    }

private:
    // Uniform in [low, high), taking one generator number per call.
    double uniform(double low, double high) { return low + (high - low) * m_random.generateDouble(); }
    // The floor on u keeps log(0), which would give an infinite value, out of the formula.
    double normal(double mean, double deviation)
    {
        // Box–Muller: two uniforms give one normal value.
        const double u = std::max(1e-12, m_random.generateDouble());
        const double v = m_random.generateDouble();
        return mean + deviation * std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }

    // The type and unit of a stream, looked up once.
    struct QuantityKind
    {
        std::optional<HealthType> type;
        std::optional<HealthUnit> unit;
    };
    // Keyed by the two pointers, not their text: the literals of one call site hit the same entry,
    // and equal text at another address only adds an equal entry. The unit is parsed only when the
    // store knows the type; an unknown type is cached as empty.
    const QuantityKind &quantityKind(const char *identifier, const char *unit)
    {
        auto found = m_kinds.find({identifier, unit});
        if (found == m_kinds.end()) {
            QuantityKind kind;
            kind.type = m_store.types().quantityType(QString::fromLatin1(identifier));
            if (kind.type)
                kind.unit = HealthUnit::fromString(QString::fromLatin1(unit));
            found = m_kinds.emplace(std::pair{identifier, unit}, std::move(kind)).first;
        }
        return found->second;
    }

    // A type the store does not know is skipped without error, but the caller has already drawn
    // the value, so later numbers stay the same. fromWatch attaches the shared watch device;
    // makeQuantity throws if the unit does not fit the type.
    void quantity(const char *identifier, double value, const char *unit, HealthTime start, HealthTime end,
                  const std::shared_ptr<const HealthSource> &source, bool fromWatch, HealthMetadata metadata = {})
    {
        const QuantityKind &kind = quantityKind(identifier, unit);
        if (!kind.type)
            return;
        auto sample = HealthSample::makeQuantity(*kind.type, {value, *kind.unit}, start, end, std::move(metadata));
        sample.source = source;
        if (fromWatch)
            sample.device = m_watchDevice;
        add(std::move(sample));
    }

    // Time-ordered UUIDs (the sample's start in milliseconds, then bits from the seeded generator,
    // so that a seed gives the same store): each batch then adds to the end of the identifier
    // index. Random ones scattered every batch over the whole index, and a dense history of years
    // rewrote most of its pages with every batch.
    QUuid nextUuid(HealthTime start)
    {
        QByteArray bytes(16, Qt::Uninitialized);
        const quint64 high = m_random.generate64();
        const quint64 low = m_random.generate64();
        memcpy(bytes.data(), &high, 8);
        memcpy(bytes.data() + 8, &low, 8);
        // The start's milliseconds go big-endian into the first six bytes, e.g. 0x0123456789AB
        // gives 01 23 45 67 89 AB, so the byte order sorts by time.
        const auto ms = static_cast<quint64>(std::chrono::floor<std::chrono::milliseconds>(start).time_since_epoch().count());
        for (int i = 0; i < 6; ++i)
            bytes[i] = static_cast<char>((ms >> (8 * (5 - i))) & 0xff);
        // Sets version nibble 7 and the RFC 4122 variant bits of the time-ordered layout; the
        // other 74 bits stay from the generator.
        bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x70);
        bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
        return QUuid::fromRfc4122(bytes);
    }

    // Returns whether the sample is kept. One left out after the cut-off still takes its numbers
    // from the generator, so that everything before is the same as without a cut-off.
    bool add(HealthSample sample)
    {
        // Only quantity and category samples get a new UUID here. Correlations, workouts and
        // routes keep the one set beforehand, so the parent links made from it stay valid.
        if (sample.type.kind == HealthObjectKind::quantity || sample.type.kind == HealthObjectKind::category)
            sample.uuid = nextUuid(sample.startDate);
        // An end equal to the cut-off still counts as ended; only an end strictly after it is
        // dropped.
        if (m_options.until && sample.endDate > *m_options.until)
            return false;
        // Only kept samples are counted, so the returned counts match what was handed to the
        // store.
        ++m_counts[sample.type.identifier];
        m_pending.push_back(std::move(sample));
        return true;
    }

    void flush()
    {
        // Routes go in the same call as the batch's samples. The moved-from vector is cleared so
        // it can be reused.
        m_store.saveNow(std::move(m_pending), m_routes);
        m_pending.clear();
        m_routes.clear();
    }

    void seedDay(const QDate &date)
    {
        // Local midnight of the date. at() counts elapsed hours from there, so on a day the clock
        // changes its times are off from wall-clock hours by the shift. at(7.5) is midnight plus
        // 27,000,000 ms.
        const Millis midnight = date.startOfDay().toMSecsSinceEpoch();
        auto at = [&](double hours) { return toTime(midnight + static_cast<qint64>(hours * 3'600'000)); };
        using std::chrono::minutes;
        using std::chrono::seconds;

        // Steps, distance, energy and flights in hourly pieces while awake.
        const qint64 stepsEvery = m_options.stepsEvery.count();
        // Sixteen waking hours, 7 to 22. Hours 8 and 18 draw around 1,400 steps and the others
        // around 550, never below zero.
        for (int hour = 7; hour < 23; ++hour) {
            const double steps = std::max(0.0, normal(hour == 8 || hour == 18 ? 1400 : 550, 250));
            if (stepsEvery > 0) {
                // The hour's steps spread over the intervals, as a watch counts them.
                const qint64 pieces = std::max<qint64>(1, 3600 / stepsEvery);
                for (qint64 piece = 0; piece < pieces; ++piece) {
                    const Millis from = midnight + hour * 3'600'000 + piece * stepsEvery * 1000;
                    quantity("HKQuantityTypeIdentifierStepCount", std::round(steps / double(pieces) * uniform(0.5, 1.5)), "count",
                             toTime(from), toTime(from + stepsEvery * 1000), m_watch, true);
                }
            } else {
                quantity("HKQuantityTypeIdentifierStepCount", std::round(steps), "count", at(hour), at(hour + 1), m_phone, false);
            }
            // Distance and energy follow the hour's drawn steps, not the rounded pieces: 0.74 m
            // and 0.045 kcal per step, with energy at least 1 kcal.
            quantity("HKQuantityTypeIdentifierDistanceWalkingRunning", steps * 0.74, "m", at(hour), at(hour + 1), m_phone, false);
            quantity("HKQuantityTypeIdentifierActiveEnergyBurned", std::max(1.0, steps * 0.045), "kcal", at(hour), at(hour + 1),
                     m_watch, true);
            quantity("HKQuantityTypeIdentifierBasalEnergyBurned", normal(68, 3), "kcal", at(hour), at(hour + 1), m_watch, true);
            // About one hour in four gets 1 to 4 flights over 12 minutes.
            if (m_random.bounded(4) == 0)
                quantity("HKQuantityTypeIdentifierFlightsClimbed", 1 + m_random.bounded(4), "count", at(hour), at(hour + 0.2),
                         m_phone, false);
        }
        // Heart rate every ten minutes, resting rate, variability.
        const qint64 heartEvery = m_options.heartRateEvery.count();
        // 144 slots of ten minutes cover the day; slot 39 is hour 6.5, so the slots from 6.5 to 7
        // use the waking mean.
        for (int slot = 0; slot < 144; ++slot) {
            const double hours = slot / 6.0;
            const bool asleep = hours < 6.5 || hours > 23;
            // E.g. an interval of 5 s gives 120 readings per slot, each the previous one plus a
            // normal step, clamped to 50 to 160 per minute.
            if (heartEvery > 0 && hours >= 7 && hours < 23) {
                // Awake with the watch on: a reading every interval of these ten minutes, a random
                // walk around the daytime rate.
                const Millis from = midnight + slot * 600'000;
                double rate = normal(72, 5);
                for (qint64 second = 0; second < 600; second += heartEvery) {
                    rate = std::clamp(rate + normal(0, 1.5), 50.0, 160.0);
                    const HealthTime time = toTime(from + second * 1000);
                    quantity("HKQuantityTypeIdentifierHeartRate", std::round(rate), "count/min", time, time, m_watch, true);
                }
                // The dense readings replace the slot's single one.
                continue;
            }
            quantity("HKQuantityTypeIdentifierHeartRate", std::round(normal(asleep ? 54 : 72, 5)), "count/min", at(hours),
                     at(hours), m_watch, true);
        }
        quantity("HKQuantityTypeIdentifierRestingHeartRate", std::round(normal(55, 2)), "count/min", at(9), at(9), m_watch, true);
        quantity("HKQuantityTypeIdentifierHeartRateVariabilitySDNN", normal(48, 8), "ms", at(3), at(3), m_watch, true);
        quantity("HKQuantityTypeIdentifierRespiratoryRate", normal(14.5, 0.8), "count/min", at(2), at(2), m_watch, true);
        // The store keeps percent as a fraction (0.96 for 96 %), as the platform does.
        for (int reading = 0; reading < 3; ++reading)
            quantity("HKQuantityTypeIdentifierOxygenSaturation", std::min(100.0, normal(96.5, 1)) / 100, "%",
                     at(1 + reading * 2), at(1 + reading * 2), m_watch, true);
        // On Mondays: mass, BMI from it with a fixed height of 1.70 m (71.5 kg gives about 24.7),
        // body fat as a fraction, and VO2 max.
        if (date.dayOfWeek() == 1) {
            const double mass = normal(71.5, 0.6);
            quantity("HKQuantityTypeIdentifierBodyMass", mass, "kg", at(7.2), at(7.2), m_scale, false);
            quantity("HKQuantityTypeIdentifierBodyMassIndex", mass / (1.70 * 1.70), "count", at(7.2), at(7.2), m_scale, false);
            quantity("HKQuantityTypeIdentifierBodyFatPercentage", normal(22, 0.7) / 100, "%", at(7.2), at(7.2), m_scale, false);
            quantity("HKQuantityTypeIdentifierVO2Max", normal(44, 1), "ml/kg*min", at(20), at(20), m_watch, true);
        }
        // Wednesdays and Saturdays; a tenth of days also gets a temperature.
        if (date.dayOfWeek() == 3 || date.dayOfWeek() == 6)
            bloodPressure(at(7.5));
        if (m_random.bounded(10) == 0)
            quantity("HKQuantityTypeIdentifierBodyTemperature", normal(36.7, 0.2), "degC", at(7.4), at(7.4), m_phone, false);
        // Sleep is added every day, workouts only on Tuesdays, Thursdays and Sundays.
        sleep(midnight);
        if (m_options.workouts && (date.dayOfWeek() == 2 || date.dayOfWeek() == 4 || date.dayOfWeek() == 7))
            workout(date, midnight);
        if (m_options.nutrition)
            meals(midnight);
    }

    void bloodPressure(HealthTime time)
    {
        // If any of the three types is unknown, nothing is drawn or added.
        const auto correlationType = m_store.types().correlationType(QString::fromLatin1(HealthTypeID::bloodPressure));
        const auto systolic = m_store.types().quantityType(QString::fromLatin1(HealthTypeID::bloodPressureSystolic));
        const auto diastolic = m_store.types().quantityType(QString::fromLatin1(HealthTypeID::bloodPressureDiastolic));
        if (!correlationType || !systolic || !diastolic)
            return;
        HealthSample correlation;
        correlation.uuid = nextUuid(time);
        correlation.type = *correlationType;
        correlation.startDate = correlation.endDate = time;
        correlation.source = m_scale;
        add(correlation);
        const auto mmHg = *HealthUnit::fromString(QStringLiteral("mmHg"));
        // A braced list is evaluated left to right, so systolic is drawn before diastolic for
        // every seed. Both are rounded to whole mmHg, and both members take the correlation's UUID
        // as parent.
        for (const auto &[type, value] : {std::pair{*systolic, normal(121, 6)}, std::pair{*diastolic, normal(79, 4)}}) {
            auto member = HealthSample::makeQuantity(type, {std::round(value), mmHg}, time, time);
            member.source = m_scale;
            member.parent = correlation.uuid;
            add(std::move(member));
        }
    }

    void sleep(Millis midnight)
    {
        // An unknown sleep type returns before any draw, so later numbers differ from those of a
        // store that knows it.
        const auto type = m_store.types().categoryType(QString::fromLatin1(HealthTypeID::sleepAnalysis));
        if (!type)
            return;
        // The night before this day: in bed, then cycles of core, deep, REM and short wakes.
        Millis cursor = midnight + (-3600 + static_cast<qint64>(normal(0, 1200))) * 1000;
        // Bedtime is near 23:00 of the previous day and waking near 6:30, each shifted by a normal
        // draw with a deviation of 20 minutes.
        const Millis wake = midnight + (6 * 3600 + 30 * 60 + static_cast<qint64>(normal(0, 1200))) * 1000;
        auto stage = [&](int value, Millis from, Millis to) {
            // A night still going on at the cut-off ends there, as far as the watch has recorded it.
            HealthTime end = toTime(to);
            // A stage that starts before the cut-off is cut short there and then passes add(), its
            // end equalling the cut-off. One that starts after keeps its end, and add() drops it.
            if (m_options.until && toTime(from) < *m_options.until)
                end = std::min(end, *m_options.until);
            auto sample = HealthSample::makeCategory(*type, value, toTime(from), end);
            sample.source = m_watch;
            sample.device = m_watchDevice;
            add(std::move(sample));
        };
        // The first sample spans the whole night; the stages below tile the same span.
        stage(0, cursor, wake);
        const int pattern[] = {3, 4, 3, 5, 2};
        int index = 0;
        while (cursor < wake) {
            const int value = pattern[index++ % 5];
            // Value 2 lasts 120 to 419 s and the others 900 to 2,699 s. The last piece is cut at
            // the waking time, so the stages end exactly there.
            const qint64 length = value == 2 ? 120 + m_random.bounded(300) : 900 + m_random.bounded(1800);
            const Millis end = std::min(wake, cursor + length * 1000);
            stage(value, cursor, end);
            cursor = end;
        }
    }

    void workout(const QDate &date, Millis midnight)
    {
        // Sundays ride, and Thursdays swim on even days of the month. The other workout days, odd
        // Thursdays included, take the third activity.
        const bool ride = date.dayOfWeek() == 7;
        const bool swim = date.dayOfWeek() == 4 && date.day() % 2 == 0;
        const double minutes = ride ? normal(120, 20) : swim ? 45 : normal(45, 8);
        // Start near 18:00 with a deviation of 15 minutes. The end drops fractional seconds, e.g.
        // 45.51 minutes gives 2,730 s.
        const Millis start = midnight + (18 * 3600 + static_cast<qint64>(normal(0, 900))) * 1000;
        const Millis end = start + static_cast<qint64>(minutes * 60) * 1000;
        HealthSample workout;
        workout.uuid = nextUuid(toTime(start));
        workout.type = m_store.types().workoutType();
        workout.startDate = toTime(start);
        workout.endDate = toTime(end);
        workout.source = m_watch;
        workout.device = m_watchDevice;
        HealthWorkoutData data;
        data.activityType = ride ? 13 : swim ? 46 : 37;
        data.durationSeconds = minutes * 60;
        const double speed = ride ? normal(7.5, 0.5) : swim ? 0.7 : normal(2.9, 0.2);
        // Speed in m/s times duration, e.g. a swim covers 0.7 × 2,700 = 1,890 m. Energy is 9 kcal
        // per minute for rides and 11 otherwise.
        data.totalDistanceMeters = speed * minutes * 60;
        data.totalEnergyKcal = minutes * (ride ? 9 : 11);
        workout.workout = data;
        // Every workout is marked not indoor. Swims add a location type and a 25 m lap; the others
        // add an ascent of about 600 m for rides and 90 m otherwise.
        HealthMetadata metadata{{QString::fromLatin1(HealthMetadataKey::indoorWorkout), 0.0}};
        if (swim) {
            metadata.emplace(QString::fromLatin1(HealthMetadataKey::swimmingLocationType), 1.0);
            metadata.emplace(QString::fromLatin1(HealthMetadataKey::lapLength),
                             HealthQuantity{25, *HealthUnit::fromString(QStringLiteral("m"))});
        } else {
            metadata.emplace(QString::fromLatin1(HealthMetadataKey::elevationAscended),
                             HealthQuantity{std::round(normal(ride ? 600 : 90, 20)), *HealthUnit::fromString(QStringLiteral("m"))});
        }
        workout.metadata = std::make_shared<const HealthMetadata>(std::move(metadata));
        // The workout keeps the UUID drawn above, which the route below names as parent.
        add(workout);

        const auto duration = static_cast<int>(minutes * 60);
        // One pass in 5 s steps: heart rate every 30 s, ride streams every 10 s over 10 s
        // intervals, swim streams every minute.
        for (int second = 0; second < duration; second += 5) {
            const auto time = toTime(start + second * Millis(1000));
            if (second % 30 == 0)
                quantity("HKQuantityTypeIdentifierHeartRate", std::round(normal(ride ? 138 : 152, 6)), "count/min", time,
                         time, m_watch, true);
            if (ride && second % 10 == 0) {
                const auto next = toTime(start + (second + 10) * Millis(1000));
                quantity("HKQuantityTypeIdentifierCyclingSpeed", std::max(0.0, normal(speed, 0.8)), "m/s", time, next, m_watch, true);
                quantity("HKQuantityTypeIdentifierCyclingCadence", normal(85, 4), "count/min", time, next, m_watch, true);
                quantity("HKQuantityTypeIdentifierCyclingPower", std::max(0.0, normal(190, 25)), "W", time, next, m_watch, true);
            }
            if (swim && second % 60 == 0) {
                const auto next = toTime(start + (second + 60) * Millis(1000));
                quantity("HKQuantityTypeIdentifierSwimmingStrokeCount", 20 + m_random.bounded(6), "count", time, next, m_watch,
                         true, {{QString::fromLatin1(HealthMetadataKey::swimmingStrokeStyle), 2.0}});
                quantity("HKQuantityTypeIdentifierDistanceSwimming", 50, "m", time, next, m_watch, true);
                quantity("HKQuantityTypeIdentifierUnderwaterDepth", normal(0.6, 0.1), "m", time, time, m_watch, true);
                quantity("HKQuantityTypeIdentifierWaterTemperature", normal(27, 0.2), "degC", time, time, m_watch, true);
            }
        }
        // One distance sample over the whole ride, equal to the workout's total.
        if (ride)
            quantity("HKQuantityTypeIdentifierDistanceCycling", *data.totalDistanceMeters, "m", workout.startDate,
                     workout.endDate, m_watch, true);
        if (swim)
            return;
        // A loop around a start point near Freiburg, one point every five seconds.
        HealthSample route;
        route.uuid = nextUuid(workout.startDate);
        route.type = m_store.types().workoutRouteType();
        route.startDate = workout.startDate;
        route.endDate = workout.endDate;
        route.parent = workout.uuid;
        route.source = m_watch;
        // Points are still built when the route is dropped, so their speed draws keep later
        // numbers the same.
        const bool routeKept = add(route);
        std::vector<HealthLocation> points;
        // A circle whose circumference is the workout's distance, in degrees at 111,000 m per
        // degree: a 20,000 m ride gives a radius of about 3,183 m, about 0.029 degrees.
        const double radius = *data.totalDistanceMeters / (2 * std::numbers::pi) / 111'000.0;
        // The last second is included, so a 2,700 s workout gives 541 points and the angle runs
        // from 0 to a full turn, closing the loop. max(1, …) keeps a zero duration from dividing
        // by zero.
        for (int second = 0; second <= duration; second += 5) {
            const double angle = 2 * std::numbers::pi * second / std::max(1, duration);
            HealthLocation point;
            point.timestamp = toTime(start + second * Millis(1000));
            point.latitude = 47.99 + radius * std::sin(angle);
            // Dividing by the cosine of the latitude makes a longitude offset cover the same
            // metres as a latitude offset.
            point.longitude = 7.84 + radius * std::cos(angle) / std::cos(47.99 * std::numbers::pi / 180);
            // Altitude swings 40 m around 280 m, three times per loop; accuracies and course keep
            // their defaults.
            point.altitude = 280 + 40 * std::sin(angle * 3);
            point.speed = std::max(0.0, normal(speed, 0.3));
            points.push_back(point);
        }
        if (routeKept)
            m_routes.emplace_back(route.uuid, std::move(points));
    }

    void meals(Millis midnight)
    {
        struct Meal
        {
            double hour, kcal;
        };
        // Three meals at 7:30, 12:30 and 19:00. Nutrients are fixed ratios of the drawn energy,
        // e.g. 700 kcal gives 35 g protein, 84 g carbohydrates, 24.5 g fat, 8.4 g fibre and 770 mg
        // sodium.
        for (const Meal meal : {Meal{7.5, 450}, Meal{12.5, 700}, Meal{19, 650}}) {
            const auto time = toTime(midnight + static_cast<qint64>(meal.hour * 3600) * 1000);
            const double kcal = normal(meal.kcal, 60);
            quantity("HKQuantityTypeIdentifierDietaryEnergyConsumed", kcal, "kcal", time, time, m_diary, false);
            quantity("HKQuantityTypeIdentifierDietaryProtein", kcal * 0.05, "g", time, time, m_diary, false);
            quantity("HKQuantityTypeIdentifierDietaryCarbohydrates", kcal * 0.12, "g", time, time, m_diary, false);
            quantity("HKQuantityTypeIdentifierDietaryFatTotal", kcal * 0.035, "g", time, time, m_diary, false);
            quantity("HKQuantityTypeIdentifierDietaryFiber", kcal * 0.012, "g", time, time, m_diary, false);
            quantity("HKQuantityTypeIdentifierDietarySodium", kcal * 1.1, "mg", time, time, m_diary, false);
            // 80 mg caffeine for meals before 13:00, 0.5 mg after.
            quantity("HKQuantityTypeIdentifierDietaryCaffeine", meal.hour < 13 ? 80 : 0.5, "mg", time, time, m_diary, false);
        }
        // Water is added once a day at 10:00.
        const auto water = toTime(midnight + 10 * 3600 * 1000);
        quantity("HKQuantityTypeIdentifierDietaryWater", normal(1800, 200), "mL", water, water, m_diary, false);
    }

    HealthStore &m_store;
    HealthSeedOptions m_options;
    QRandomGenerator m_random;
    std::shared_ptr<const HealthSource> m_watch, m_phone, m_scale, m_diary;
    std::shared_ptr<const HealthDevice> m_watchDevice;
    // Samples kept since the last flush.
    std::vector<HealthSample> m_pending;
    // Route points by route UUID, saved in the same flush as their route sample.
    std::vector<std::pair<QUuid, std::vector<HealthLocation>>> m_routes;
    // Kept objects per type identifier, which run() returns.
    std::map<QString, qint64> m_counts;
    // Looked-up type and unit per pair of literal pointers.
    std::map<std::pair<const char *, const char *>, QuantityKind> m_kinds;
};

} // namespace

std::map<QString, qint64> seedHealthStore(HealthStore &store, const HealthSeedOptions &options)
{
    // A fresh Seeder on each call, so equal options and an equal set of known store types give
    // equal data.
    return Seeder(store, options).run();
}

} // namespace brevaro
