/*
 * Builds the demo account's coach: ninety days of recovery measurements plus the fixed risk,
 * analysis, answer and failure text the demo server hands out. Every timestamp is derived from the
 * `now` passed in, so the content always lies just before the request time. `alerts` and
 * `disclaimer` are shared, so the risk and the analysis show the same two alerts and the same
 * note. `demoCoachAnswer` starts from `demoCoachAnalysis` and replaces only its id, summary and
 * time.
 */
#include "demo-server/DemoCoach.h"

#include "demo-server/DemoRandom.h"

#include "model/Iso8601.h"
#include "model/TextLiterals.h"

#include <QDateTime>

#include <cmath>

// The coach of the demo account: a runner whose resting pulse has crept up after a hard block.
namespace brevaro::demo {

namespace {

constexpr int trendDays = 90;

// Converts each literal through `text`, keeping the given order and any duplicates.
std::vector<QString> texts(std::initializer_list<const char *> items)
{
    std::vector<QString> list;
    for (const char *item : items)
        list.push_back(text(item));
    return list;
}

// The open alerts: the resting pulse (urgent) and the heart rate variability.
std::vector<CoachAlert> alerts(Timestamp now)
{
    using namespace std::chrono_literals;
    CoachAlert pulse;
    pulse.severity = QStringLiteral("urgent");
    pulse.title = text("Ruhepuls deutlich erhöht");
    pulse.why = text("Dein Ruhepuls liegt seit drei Tagen über 12 Schläge über deinem 30-Tage-Mittel. "
                     "Das kann auf einen Infekt oder zu wenig Erholung hinweisen.");
    pulse.nextStep = text("Heute kein intensives Training; bei Fieber, Brustschmerz oder Atemnot ärztlich abklären.");
    pulse.metric = QStringLiteral("resting_heart_rate");
    pulse.observedValue = text("71 bpm (Mittel 57 bpm)");
    // Both alert times are floored to whole seconds, ten and eleven hours before `now`, so the
    // urgent pulse alert is the newer of the two.
    pulse.observedAt = std::chrono::floor<std::chrono::seconds>(now - 10h);
    CoachAlert hrv;
    hrv.severity = QStringLiteral("attention");
    hrv.title = text("Herzfrequenzvariabilität gesunken");
    hrv.why = text("Deine HRV liegt 25 % unter deinem Wochenmittel.");
    hrv.nextStep = text("Plane zwei lockere Tage und achte auf ausreichend Schlaf.");
    hrv.metric = QStringLiteral("hrv_sdnn");
    hrv.observedValue = text("34 ms (Mittel 46 ms)");
    hrv.observedAt = std::chrono::floor<std::chrono::seconds>(now - 11h);
    return {pulse, hrv};
}

QString disclaimer()
{
    return text("Hinweise nach den Quellen der Seite „Quellen & Methodik“ (u. a. ESC-Leitlinien 2021 zur "
                "Prävention, WHO-Empfehlungen 2020 zu Bewegung). Kein Ersatz für ärztlichen Rat.");
}

} // namespace

// The lambda turns a local day and hour in `zone` into a timestamp and drops any that lie after
// `now`, so today's 20:00 stress value appears only once that hour has passed. Ids are numbered
// from the current size of `out`, so measurements appended earlier by other seeds shift them: with
// 500 entries already present the first id is "demo-coach-501". The source id repeats the
// measurement id.
void seedCoachTrends(std::vector<Measurement> &out, const QString &userID, const QTimeZone &zone, Timestamp now)
{
    // The seed is a constant and does not depend on `now`; only the dates move with the clock.
    DemoRandom random(0x436f616368ULL);
    // Today is taken in the user's zone, not in UTC, so the last seeded day matches the user's
    // calendar date.
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    const auto add = [&](const char *metric, const char *unit, double value, QDate day, int hour,
                         const char *source) {
        const Timestamp at = fromQDateTime(QDateTime(day, QTime(hour, 0), zone));
        if (at > now)
            return;
        Measurement m;
        m.id = QStringLiteral("demo-coach-%1").arg(out.size() + 1);
        m.userId = userID;
        m.metric = QString::fromLatin1(metric);
        m.value = value;
        m.unit = text(unit);
        m.startAt = at;
        m.endAt = at;
        m.source = QString::fromLatin1(source);
        m.sourceId = m.id;
        out.push_back(std::move(m));
    };
    for (int index = 0; index < trendDays; ++index) {
        // Index 0 gives today minus 89 days and index 89 gives today, so the ninety days end with
        // today.
        const QDate day = today.addDays(index - trendDays + 1);
        // The load swings between -1 and 1 with a period of about 38 days. A higher load lowers
        // the sleep and body-battery centres and raises the stress centre: at load 1 the sleep
        // centre is 420 minutes, at -1 it is 460.
        const double load = std::sin(double(index) / 6.0);
        add("sleep_duration", "min", std::round(random.around(440 - 20 * load, 35)), day, 7, "withings");
        add("stress_level", "Punkte", std::round(random.around(32 + 8 * load, 9)), day, 20, "garmin");
        // Clamping to 5..100 before rounding keeps body battery a valid percentage.
        add("body_battery", "%", std::round(std::clamp(random.around(74 - 12 * load, 12), 5.0, 100.0)), day, 8,
            "garmin");
    }
}

CoachRisk demoCoachRisk(Timestamp now)
{
    return CoachRisk{true, alerts(now), disclaimer()};
}

CoachAnalysis demoCoachAnalysis(Timestamp now)
{
    using namespace std::chrono_literals;
    CoachAnalysis analysis;
    analysis.id = QStringLiteral("demo-analysis-1");
    analysis.summary = text("Dein Training der letzten vier Wochen war konsequent, die Erholung hinkt aber hinterher: "
                            "Ruhepuls und HRV zeigen, dass dein Körper gerade mehr Pause braucht.");
    analysis.riskLevel = QStringLiteral("urgent");
    analysis.alerts = alerts(now);
    analysis.priorities = texts({"Zwei Erholungstage vor der nächsten Tempoeinheit",
                                 "Schlafenszeit um 30 Minuten vorziehen"});
    analysis.nutrition = texts({"Eiweiß über den Tag verteilen (etwa 25 g je Mahlzeit)",
                                "Vor langen Läufen kohlenhydratreich essen"});
    analysis.training = texts({"Lockerer Dauerlauf 40 Minuten im Grundlagenbereich",
                               "Langer Lauf am Wochenende auf 14 km begrenzen",
                               "Lockerer Dauerlauf 40 Minuten im Grundlagenbereich"});
    analysis.questions = texts({"Wie fühlst du dich morgens beim Aufstehen?", "Hattest du zuletzt einen Infekt?"});
    analysis.disclaimer = disclaimer();
    analysis.model = QStringLiteral("demo-coach-1");
    // Generated nine hours before `now`, so the analysis is newer than both alerts it lists.
    analysis.generatedAt = std::chrono::floor<std::chrono::seconds>(now - 9h);
    return analysis;
}

// `question` is embedded verbatim between German quotation marks; everything else but the id and
// the time comes unchanged from the latest analysis.
CoachAnalysis demoCoachAnswer(const QString &question, Timestamp now)
{
    CoachAnalysis analysis = demoCoachAnalysis(now);
    analysis.id = QStringLiteral("demo-analysis-answer");
    analysis.summary = text("Zu deiner Frage „") + question
                       + text("“: Halte diese Woche die Intensität niedrig, bis Ruhepuls und HRV wieder im Normalbereich sind.");
    analysis.generatedAt = std::chrono::floor<std::chrono::seconds>(now);
    return analysis;
}

QString demoCoachFailure()
{
    return text("Der Coach konnte die Analyse nicht abschließen (Demo-Fehler).");
}

} // namespace brevaro::demo
