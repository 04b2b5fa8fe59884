/*
 * Builds the demo account from the options' seed and a given clock: the two accounts, the profile,
 * ninety days of measurements, nights of sleep stages, workouts, connector and consent states, and
 * the Apple Health export queue. makeDemoDataset walks the days oldest to newest and calls
 * seedVitals, seedNight and seedActivity with one shared DemoRandom, so the order of these calls
 * fixes every drawn value. MeasurementWriter numbers each value by its position and drops values
 * that end after the clock. Once the other seeders have added theirs, sleep durations are matched
 * to the stages and the list is stably sorted by start. Connector counts and the queue are then
 * read from that final list.
 */
#include "demo-server/DemoDataset.h"

#include "demo-server/DemoCatalogue.h"
#include "demo-server/DemoCoach.h"
#include "demo-server/DemoRandom.h"
#include "demo-server/DemoSleepSounds.h"
#include "demo-server/DemoWorkouts.h"

#include "model/Iso8601.h"
#include "model/TextLiterals.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

// The seeded account: a runner in Munich with a Garmin watch and Withings scales and sleep mat.
namespace brevaro::demo {

namespace {

// Days seeded and the denominator of the progress and trend fractions: day index 45 gives progress
// 0.5.
constexpr int historyDays = 90;
// With the extra night allowed in makeDemoDataset, indices 61 to 89 each seed one night, 29 in
// all.
constexpr int sleepNights = 28;
const QString userID = QStringLiteral("5d1f7c0e-3a9b-4e62-8c41-9b0d2e7a6f18");

// Builds the seeded values day by day in the account's zone.
class MeasurementWriter
{
public:
    // Keeps a reference to `out`, which must outlive the writer; every add appends to it.
    MeasurementWriter(std::vector<Measurement> &out, const QTimeZone &zone, Timestamp now)
        : m_out(out), m_zone(zone), m_now(now)
    {
    }

    // Reads the given wall-clock time in the account's zone and converts it to a Timestamp.
    Timestamp at(QDate day, int hour, int minute) const
    {
        return fromQDateTime(QDateTime(day, QTime(hour, minute), m_zone));
    }

    // Values that would lie in the future are not written.
    void add(const QString &metric, double value, Timestamp start, Timestamp end, const QString &source,
             std::optional<QString> stage = std::nullopt)
    {
        // The end is tested, not the start, so a block still running at `now` is dropped whole: at
        // 18:00 the 17:20 to 18:40 block is left out.
        if (end > m_now)
            return;
        // The serial is the entry's future position, so the first value is "00001". rightJustified
        // does not truncate by default, so serials above 99999 simply grow longer.
        const QString serial = QString::number(m_out.size() + 1).rightJustified(5, u'0');
        Measurement m;
        m.id = QStringLiteral("demo-m-") + serial;
        m.userId = userID;
        m.metric = metric;
        m.value = value;
        m.textValue = std::move(stage);
        m.unit = metricUnit(metric);
        m.startAt = start;
        m.endAt = end;
        m.source = source;
        // The source id reuses the serial, so it is unique for each source as long as the ids are.
        m.sourceId = source + QStringLiteral("-") + serial;
        m_out.push_back(std::move(m));
    }

private:
    std::vector<Measurement> &m_out;
    QTimeZone m_zone;
    Timestamp m_now;
};

// Example: rounded(3.14159, 1) scales to 31.4159, rounds to 31 and divides back to 3.1; zero
// decimals gives a whole number.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Qt numbers Monday as 1, so days 6 and 7 are the weekend. The trend grows from 1.0 at index 0 to
// about 1.148 at index 89.
void seedActivity(MeasurementWriter &writer, DemoRandom &random, QDate day, int dayIndex)
{
    // Busier at weekends, a slow rise over the quarter.
    const bool weekend = day.dayOfWeek() >= 6;
    const double trend = 1.0 + 0.15 * double(dayIndex) / historyDays;
    const double total = random.around(weekend ? 10'500 : 7'800, 2'200) * trend;
    struct Block { int hour; int minute; int minutes; double share; };
    // The four shares add up to 1.0, but each block also gets its own jitter of 0.85 to 1.15, so
    // the day's steps only roughly match `total`.
    constexpr Block blocks[] = {{7, 40, 50, 0.22}, {12, 15, 45, 0.18}, {17, 20, 80, 0.38}, {20, 0, 60, 0.22}};
    for (const Block &block : blocks) {
        const Timestamp start = writer.at(day, block.hour, block.minute);
        const Timestamp end = start + std::chrono::minutes(block.minutes);
        const double steps = std::round(total * block.share * random.between(0.85, 1.15));
        writer.add(QStringLiteral("steps"), steps, start, end, QStringLiteral("garmin"));
        writer.add(QStringLiteral("active_energy"), rounded(steps * random.between(0.040, 0.050), 1), start, end,
                   QStringLiteral("garmin"));
        writer.add(QStringLiteral("distance"), std::round(steps * random.between(0.72, 0.80)), start, end,
                   QStringLiteral("garmin"));
    }
    // Eight pulse readings, at 08:05, 10:05 and so on up to 22:05; the 18:05 reading is drawn
    // around a higher value.
    for (int hour = 8; hour <= 22; hour += 2) {
        const Timestamp start = writer.at(day, hour, 5);
        const double pulse = std::round(random.around(hour == 18 ? 96 : 74, 10));
        writer.add(QStringLiteral("heart_rate"), pulse, start, start, QStringLiteral("garmin"));
    }
}

// Progress runs from 0 toward 1 over the history. Resting pulse drifts down by 3, HRV rises by 6,
// weight falls by 1.3 and body fat by 0.9.
void seedVitals(MeasurementWriter &writer, DemoRandom &random, QDate day, int dayIndex)
{
    const double progress = double(dayIndex) / historyDays;
    const Timestamp morning = writer.at(day, 7, 0);
    writer.add(QStringLiteral("resting_heart_rate"), std::round(random.around(59 - 3 * progress, 2.5)), morning,
               morning, QStringLiteral("garmin"));
    writer.add(QStringLiteral("hrv_sdnn"), std::round(random.around(44 + 6 * progress, 9)), morning, morning,
               QStringLiteral("garmin"));
    const Timestamp night = writer.at(day, 3, 30);
    writer.add(QStringLiteral("spo2"), rounded(random.around(96.8, 1.2), 0), night, night, QStringLiteral("garmin"));
    // The schedules go by day index, not by weekday. Weighings fall on indices 0, 3, 6 and so on,
    // blood pressure on indices 2, 9, 16 and so on, and VO2max on indices 5, 12 and so on.
    if (dayIndex % 3 == 0) {
        const Timestamp weighing = writer.at(day, 7, 15);
        writer.add(QStringLiteral("body_mass"), rounded(random.around(67.4 - 1.3 * progress, 0.35), 1), weighing,
                   weighing, QStringLiteral("withings"));
        writer.add(QStringLiteral("body_fat_percentage"), rounded(random.around(25.8 - 0.9 * progress, 0.5), 1),
                   weighing, weighing, QStringLiteral("withings"));
    }
    if (dayIndex % 7 == 2) {
        const Timestamp evening = writer.at(day, 19, 30);
        writer.add(QStringLiteral("blood_pressure_systolic"), std::round(random.around(118, 6)), evening, evening,
                   QStringLiteral("withings"));
        writer.add(QStringLiteral("blood_pressure_diastolic"), std::round(random.around(76, 4)), evening, evening,
                   QStringLiteral("withings"));
    }
    if (dayIndex % 7 == 5) {
        const Timestamp after = writer.at(day, 18, 45);
        writer.add(QStringLiteral("vo2max"), rounded(41.0 + 1.6 * progress + random.between(-0.3, 0.3), 1), after,
                   after, QStringLiteral("garmin"));
    }
}

// One night on the Withings sleep mat: cycles of core, deep and REM sleep with short wakings,
// from the bedtime of `day` into the next morning.
void seedNight(MeasurementWriter &writer, DemoRandom &random, QDate day)
{
    // Bedtime falls between 22:40 and 23:35, and waking between 06:25 and 07:25 the next morning,
    // because int() truncates the drawn minutes.
    Timestamp cursor = writer.at(day, 22, 40) + std::chrono::minutes(int(random.between(0, 55)));
    const Timestamp wake = writer.at(day.addDays(1), 6, 25) + std::chrono::minutes(int(random.between(0, 60)));
    struct Stage { const char *name; double value; };
    // Each stage carries a numeric value together with a name, and the name is written as the
    // measurement's text value.
    const Stage core{"core", 3}, deep{"deep", 4}, rem{"rem", 5}, awake{"awake", 2};
    int cycle = 0;
    while (cursor < wake) {
        // Deep sleep early in the night, more REM towards the morning.
        const double deepMinutes = std::max(5.0, random.around(32 - 7 * cycle, 6));
        const double remMinutes = random.around(14 + 6 * cycle, 5);
        const Stage sequence[] = {core, deep, core, rem};
        const double minutes[] = {random.around(28, 8), deepMinutes, random.around(18, 6), remMinutes};
        // Each segment lasts at least 4 minutes but is cut at `wake`, so the last one may be
        // shorter. The cursor always moves forward, so the loop ends.
        for (int i = 0; i < 4 && cursor < wake; ++i) {
            const Timestamp end = std::min(wake, cursor + std::chrono::minutes(int(std::max(4.0, minutes[i]))));
            writer.add(QStringLiteral("sleep_stage"), sequence[i].value, cursor, end, QStringLiteral("withings"),
                       text(sequence[i].name));
            cursor = end;
        }
        // A short waking follows a cycle only when unit() draws below 0.45.
        if (cursor < wake && random.unit() < 0.45) {
            const Timestamp end = std::min(wake, cursor + std::chrono::minutes(int(random.between(2, 9))));
            writer.add(QStringLiteral("sleep_stage"), awake.value, cursor, end, QStringLiteral("withings"),
                       text(awake.name));
            cursor = end;
        }
        ++cycle;
    }
}

// The morning's sleep duration (overview, coach trends) is the sleep of the night the sleep page
// shows for that date: the stages other than waking, grouped by the date six hours after they begin.
void matchSleepDurationsToNights(std::vector<Measurement> &measurements, const QTimeZone &zone)
{
    // Maps a date in the zone to the minutes asleep, counting every stage except waking.
    std::map<QDate, double> asleep;
    for (const Measurement &m : measurements) {
        if (m.metric == u"sleep_stage" && m.textValue.value_or(QString()) != u"awake") {
            // Shifting by six hours moves a bedtime stage at 23:10 to 05:10 the next day, so a
            // night is counted under its morning's date; a stage at 01:00 stays on that date.
            const QDate night = toQDateTime(m.startAt + std::chrono::hours(6)).toTimeZone(zone).date();
            asleep[night] += double(std::chrono::duration_cast<std::chrono::seconds>(m.endAt - m.startAt).count()) / 60.0;
        }
    }
    for (Measurement &m : measurements) {
        if (m.metric != u"sleep_duration")
            continue;
        // Durations are matched by the date of their start. One with no seeded stages on that date
        // keeps its value.
        const auto night = asleep.find(toQDateTime(m.startAt).toTimeZone(zone).date());
        if (night != asleep.end())
            m.value = std::round(night->second);
    }
}

PublicAuthConfig authConfig()
{
    PublicAuthConfig config;
    config.instanceName = QStringLiteral("Brevaro Demo");
    config.passwordLoginEnabled = true;
    config.demoMode = true;
    // Answers the push opt-in as a server with APNs set up does; nothing is ever sent.
    config.pushNotificationsEnabled = true;
    config.apnsConfigured = true;
    config.defaultTheme = QStringLiteral("system");
    return config;
}

std::vector<ConnectorStatus> connectors(const std::vector<Measurement> &measurements,
                                        const std::vector<Workout> &workouts, Timestamp now)
{
    using namespace std::chrono_literals;
    // The connector's name doubles as the measurement source it counts, so this must run on the
    // final list.
    const auto countOf = [&](const QString &source) {
        return qint64(std::count_if(measurements.begin(), measurements.end(),
                                    [&](const Measurement &m) { return m.source == source; }));
    };
    ConnectorStatus garmin;
    garmin.name = QStringLiteral("garmin");
    garmin.state = QStringLiteral("connected");
    garmin.detail = QStringLiteral("Verbunden mit Garmin Connect (Forerunner 265).");
    garmin.lastSyncAt = now - 2h;
    garmin.measurementCount = countOf(garmin.name);
    // Every seeded workout is counted for this connector.
    garmin.workoutCount = qint64(workouts.size());
    garmin.nutritionCount = 0;
    // Both counts were just set, so dereferencing them is valid.
    garmin.objectCount = *garmin.measurementCount + *garmin.workoutCount;
    garmin.syncCheck = QStringLiteral("ok");
    garmin.syncCheckDetail = QStringLiteral("Alle Daten der letzten 90 Tage sind angekommen.");
    garmin.historyComplete = true;

    ConnectorStatus withings;
    withings.name = QStringLiteral("withings");
    withings.state = QStringLiteral("connected");
    withings.detail = QStringLiteral("Waage und Schlafmatte sind verbunden.");
    withings.lastSyncAt = now - 5h;
    withings.measurementCount = countOf(withings.name);
    withings.objectCount = withings.measurementCount;
    withings.syncCheck = QStringLiteral("ok");
    withings.historyComplete = true;

    ConnectorStatus strava;
    strava.name = QStringLiteral("strava");
    strava.state = QStringLiteral("not_connected");
    strava.detail = QStringLiteral("Noch nicht verbunden.");
    strava.actionUrl = QStringLiteral("https://www.strava.com/");

    ConnectorStatus bosch;
    bosch.name = QStringLiteral("bosch_flow");
    bosch.state = QStringLiteral("not_configured");
    bosch.detail = QStringLiteral("Auf diesem Server nicht eingerichtet.");
    return {garmin, withings, strava, bosch};
}

std::vector<ConsentStatus> consents(Timestamp decidedAt)
{
    // Entries with no status and no decision time are the open ones; decidedAt is the account's
    // creation time.
    std::vector<ConsentStatus> list(4);
    list[0] = {QStringLiteral("health_data_processing"), QStringLiteral("Verarbeitung von Gesundheitsdaten"),
               QStringLiteral("Brevaro speichert deine Gesundheitsdaten und berechnet daraus deine Auswertungen."),
               QStringLiteral("accepted"), decidedAt, true};
    list[1] = {QStringLiteral("ai_coach"), QStringLiteral("KI-Coach"),
               QStringLiteral("Für Antworten des Coachs werden Auszüge deiner Daten an einen KI-Dienst übermittelt."),
               std::nullopt, std::nullopt, false};
    // Given: the demo shows the leaderboards with the user in them until it is declined.
    list[2] = {QStringLiteral("fitness_leaderboard"), QStringLiteral("Bestenliste"),
               QStringLiteral("Dein Fitness-Alias und dein Fitnesswert erscheinen in den Bestenlisten deiner Gruppen."),
               QStringLiteral("accepted"), decidedAt, false};
    list[3] = {QStringLiteral("push_notifications"), QStringLiteral("Mitteilungen"),
               QStringLiteral("Brevaro darf dir Hinweise des Coachs und Erinnerungen schicken."), std::nullopt,
               std::nullopt, false};
    return list;
}

ExportSample exportSample(const Measurement &measurement, const CatalogueEntry &entry)
{
    ExportSample sample;
    // mid(7) drops the seven-character "demo-m-" prefix: "demo-m-00042" becomes "demo-q-00042".
    sample.queueId = QStringLiteral("demo-q-") + measurement.id.mid(7);
    sample.measurementId = measurement.id;
    sample.metric = measurement.metric;
    sample.value = measurement.value;
    sample.unit = measurement.unit;
    sample.startAt = measurement.startAt;
    sample.endAt = measurement.endAt;
    sample.source = measurement.source;
    sample.healthkitIdentifier = text(entry.healthkitIdentifier);
    sample.healthkitUnit = text(entry.healthkitUnit);
    sample.healthkitKind = QStringLiteral("quantity");
    return sample;
}

// The newest Withings readings that Apple Health does not have yet, of the metrics the server
// writes there. Apple Health takes a blood pressure only as its two values together, so a reading
// goes into the queue whole or not at all.
std::vector<ExportSample> queue(const std::vector<Measurement> &measurements)
{
    // The queue holds at most six samples.
    constexpr std::size_t wanted = 6;
    // Newest first; the values of one blood pressure reading together.
    std::vector<std::vector<const Measurement *>> readings;
    // Reading backwards gives newest first only because makeDemoDataset sorts the list by start
    // before calling this. The stable sort keeps the two blood pressure values of one reading next
    // to each other.
    for (auto it = measurements.rbegin(); it != measurements.rend(); ++it) {
        const CatalogueEntry *entry = catalogueEntry(it->metric);
        if (it->source != u"withings" || it->metric == u"sleep_stage" || !entry || !entry->appleWritable)
            continue;
        const bool pressure = it->metric.startsWith(u"blood_pressure_");
        // A pressure value joins the last group only when that group is also a pressure reading
        // with the same start time; otherwise it opens a group of its own.
        if (pressure && !readings.empty() && readings.back().front()->metric.startsWith(u"blood_pressure_")
            && readings.back().front()->startAt == it->startAt) {
            readings.back().push_back(&*it);
        } else {
            readings.push_back({&*it});
        }
    }
    std::vector<ExportSample> list;
    for (const auto &reading : readings) {
        const bool pressure = reading.front()->metric.startsWith(u"blood_pressure_");
        // Uses continue, not break: with five samples queued, a pressure pair is skipped and a
        // later single weight can still take the sixth place.
        if ((pressure && reading.size() != 2) || list.size() + reading.size() > wanted)
            continue;
        for (const Measurement *value : reading)
            list.push_back(exportSample(*value, *catalogueEntry(value->metric)));
        if (list.size() == wanted)
            break;
    }
    // Turns newest-first into oldest-first.
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

QString sourceDisplayName(const QString &source)
{
    if (source == u"withings")
        return QStringLiteral("Withings Sleep Analyzer");
    if (source == u"garmin")
        return QStringLiteral("Garmin Connect");
    if (source == u"apple_health")
        return QStringLiteral("Apple Health");
    // Unknown sources pass through unchanged.
    return source;
}

DemoDataset makeDemoDataset(const DemoOptions &options, Timestamp now)
{
    DemoDataset data;
    data.now = now;
    const QTimeZone zone = options.zone();
    DemoRandom random(options.seed);

    data.user.id = userID;
    data.user.tenantId = QStringLiteral("brevaro-demo");
    data.user.email = options.email;
    data.user.displayName = QStringLiteral("Lena Hoffmann");
    data.user.role = QStringLiteral("admin");
    // The creation time is floored to whole seconds, 412 days back; the consents count as decided
    // at this moment.
    data.user.createdAt = std::chrono::floor<std::chrono::seconds>(now - std::chrono::days(412));

    data.member.id = QStringLiteral("demo-user-01");
    data.member.tenantId = data.user.tenantId;
    data.member.email = options.memberEmail;
    data.member.displayName = QStringLiteral("Jan Vogel");
    data.member.role = QStringLiteral("user");
    data.member.createdAt = std::chrono::floor<std::chrono::seconds>(now - std::chrono::days(95));

    data.profile.userId = userID;
    data.profile.birthYear = 1989;
    data.profile.biologicalSex = QStringLiteral("female");
    data.profile.fitnessAlias = QStringLiteral("Isarläuferin");
    data.profile.goal = QStringLiteral("Halbmarathon unter 2 Stunden im Frühjahr");
    data.profile.trainingLevel = QStringLiteral("intermediate");
    data.profile.dietaryPreferences = QStringLiteral("vegetarisch");
    data.profile.heightCm = 171;
    data.profile.calorieTarget = 2200;
    data.profile.proteinTarget = 105;
    data.profile.carbTarget = 270;
    data.profile.fatTarget = 70;

    data.authConfig = authConfig();
    data.definitions = metricDefinitions();
    data.routes = metricRoutes();

    MeasurementWriter writer(data.measurements, zone, now);
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    for (int index = 0; index < historyDays; ++index) {
        // Index 0 is 89 days before today and index 89 is today.
        const QDate day = today.addDays(index - historyDays + 1);
        // Vitals, then the night, then activity: this order fixes both the random draws and the
        // serials.
        seedVitals(writer, random, day, index);
        // Index 61 seeds the night that begins 29 days ago, and the last index seeds last night.
        // Stages that end after `now` are dropped.
        if (index >= historyDays - sleepNights - 1)
            seedNight(writer, random, day.addDays(-1));
        seedActivity(writer, random, day, index);
    }
    seedSleepSounds(data.measurements, userID, zone, now);
    seedCoachTrends(data.measurements, userID, zone, now);
    // Runs after every seeder, so each sleep duration they added can be matched.
    matchSleepDurationsToNights(data.measurements, zone);
    // Measurements with equal starts keep the order they were added in; after the sort, the ids no
    // longer follow position.
    std::stable_sort(data.measurements.begin(), data.measurements.end(),
                     [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; });

    // Workouts draw from the same random stream after all the measurements, so any change to the
    // seeding above shifts them too.
    data.workouts = seedWorkouts(random, zone, now, userID);
    data.connectors = connectors(data.measurements, data.workouts, now);
    data.consents = consents(*data.user.createdAt);
    // Needs the sorted list for its newest-first walk.
    data.queue = queue(data.measurements);
    data.deletions = {{QStringLiteral("demo-deleted-withings-1"), QStringLiteral("withings")}};
    data.sleepAudioEvents = demoSleepAudioEvents(zone, now);
    return data;
}

} // namespace brevaro::demo
