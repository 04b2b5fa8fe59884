#include "demo-server/DemoBackend.h"

#include "model/Iso8601.h"
#include "model/TrainingRecords.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <memory>

// Training plans, check-ins, the calendar busy times and the training calendar feed of the demo
// account. Seeded at the first start: one running plan of four weeks, one finished plan,
// check-ins of the sessions already past; generation, adjustment, end, deletion, check-ins and
// busy uploads change it, and the state file keeps it.
namespace brevaro::demo {

namespace {

QString newID(TrainingState &demo, const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(demo.nextID++);
}

struct SessionSeed
{
    const char *title;
    const char *type;
    int minutes;
    const char *intensity;
    std::vector<QString> instructions;
};

// The sessions of a week, by how many there are.
std::vector<SessionSeed> sessionsFor(int days)
{
    std::vector<SessionSeed> all{
        {"Lockerer Dauerlauf", "run", 40, "locker", {QStringLiteral("Puls unter 145"), QStringLiteral("Nasenatmung")}},
        {"Intervalle 6 × 400 m", "run", 45, "hart", {QStringLiteral("15 min einlaufen"), QStringLiteral("90 s Trabpause")}},
        {"Kraft & Mobilität", "strength", 30, "mittel", {QStringLiteral("3 Runden Rumpfzirkel")}},
        {"Tempodauerlauf", "run", 50, "mittel", {QStringLiteral("20 min im Halbmarathon-Tempo")}},
        {"Langer Lauf", "run", 75, "locker", {QStringLiteral("Gleichmäßig, Gel nach 45 min")}},
    };
    all.resize(std::size_t(std::clamp(days, 1, 5)));
    return all;
}

QDateTime weekStart(const QDateTime &now)
{
    const QDate today = now.date();
    return QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(7, 0), now.timeZone());
}

TrainingPlan makePlan(TrainingState &demo, QString title, QString goal, const QDateTime &start, int weeks,
                      std::vector<int> daysPerWeek, int minutes)
{
    TrainingPlan plan;
    plan.id = newID(demo, "plan-");
    plan.title = std::move(title);
    plan.goal = std::move(goal);
    plan.startDate = start.date().toString(Qt::ISODate);
    plan.status = QStringLiteral("active");
    plan.createdAt = fromQDateTime(start.addDays(-1));
    const std::vector<int> weekdays{1, 3, 4, 6, 7};
    for (int week = 1; week <= weeks; ++week) {
        TrainingWeek entry;
        entry.week = week;
        entry.focus = week == weeks ? QStringLiteral("Entlastung und Formaufbau")
                                    : QStringLiteral("Grundlagenausdauer Woche %1").arg(week);
        entry.coachNote = week == 1 ? QStringLiteral("Starte ruhig: die Herzfrequenzvariabilität liegt unter deinem Mittel.")
                                    : QString();
        const int days = daysPerWeek[std::size_t(week - 1) % daysPerWeek.size()];
        const std::vector<SessionSeed> sessions = sessionsFor(days);
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            TrainingDay day;
            day.day = weekdays[i];
            day.title = QString::fromUtf8(sessions[i].title);
            day.type = QString::fromLatin1(sessions[i].type);
            day.durationMin = minutes > 0 ? minutes : sessions[i].minutes;
            day.intensity = QString::fromUtf8(sessions[i].intensity);
            day.instructions = sessions[i].instructions;
            day.scheduledStart = fromQDateTime(start.addDays(7 * (week - 1) + day.day - 1));
            entry.workouts.push_back(std::move(day));
        }
        plan.weeks.push_back(std::move(entry));
    }
    return plan;
}

// Check-ins for every session of `plan` that lies before `now`.
void checkInPast(TrainingState &demo, const TrainingPlan &plan, const QString &userID, const QDateTime &now)
{
    int rpe = 4;
    for (const TrainingWeek &week : plan.weeks) {
        for (const TrainingDay &day : week.workouts) {
            if (!day.scheduledStart || toQDateTime(*day.scheduledStart) >= now)
                continue;
            TrainingCheckin checkin;
            checkin.id = newID(demo, "checkin-");
            checkin.userId = userID;
            checkin.planId = plan.id;
            checkin.week = week.week;
            checkin.day = day.day;
            checkin.completedAt = *day.scheduledStart + std::chrono::minutes(day.durationMin);
            checkin.durationMin = day.durationMin + (rpe % 3) * 5 - 5;
            checkin.rpe = rpe;
            checkin.notes = rpe % 2 == 0 ? std::optional(QStringLiteral("Beine schwer, sonst gut")) : std::nullopt;
            demo.checkins.push_back(std::move(checkin));
            rpe = rpe % 9 + 2;
        }
    }
}

TrainingState seededTraining(const DemoBackend &backend)
{
    TrainingState seeded;
    seeded.feedToken = DemoBackend::newToken().left(24);
    const QTimeZone zone = backend.options().zone();
    const QDateTime now = toQDateTime(backend.now()).toTimeZone(zone);
    const QString userID = backend.dataset().user.id;

    TrainingPlan finished = makePlan(seeded, QStringLiteral("10-km-Grundlage"), QStringLiteral("10 km entspannt laufen"),
                                     weekStart(now).addDays(-42), 2, {3}, 0);
    finished.status = QStringLiteral("completed");
    finished.userId = userID;
    checkInPast(seeded, finished, userID, now);
    TrainingPlan running = makePlan(seeded, QStringLiteral("Halbmarathon-Aufbau"),
                                    QStringLiteral("Halbmarathon unter 2 Stunden"), weekStart(now).addDays(-7), 4,
                                    {3, 4, 5, 3}, 0);
    running.userId = userID;
    checkInPast(seeded, running, userID, now);
    seeded.plans = {running, finished};

    seeded.busy.connected = true;
    seeded.busy.timezone = zone.id();
    seeded.busy.rangeStart = fromQDateTime(now.date().startOfDay(zone));
    seeded.busy.rangeEnd = fromQDateTime(now.date().addDays(56).startOfDay(zone));
    seeded.busy.lastSyncedAt = fromQDateTime(now.addSecs(-3600));
    seeded.busy.intervalCount = 14;
    return seeded;
}

TrainingPlan *findPlan(TrainingState &demo, const QString &id)
{
    const auto found = std::find_if(demo.plans.begin(), demo.plans.end(), [&](const TrainingPlan &p) { return p.id == id; });
    if (found == demo.plans.end())
        throw HttpFailure(404, QStringLiteral("Diesen Trainingsplan gibt es nicht."));
    return &*found;
}

// The feed of the running plan's sessions, as a calendar subscribes to it.
QByteArray calendarFeed(const TrainingState &demo)
{
    QByteArray feed = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Brevaro//Demo//DE\r\nX-WR-CALNAME:Brevaro Training\r\n";
    for (const TrainingPlan &plan : demo.plans) {
        if (!plan.isActive())
            continue;
        for (const TrainingWeek &week : plan.weeks) {
            for (const TrainingDay &day : week.workouts) {
                if (!day.scheduledStart)
                    continue;
                const QDateTime start = toQDateTime(*day.scheduledStart).toUTC();
                const QDateTime end = start.addSecs(day.durationMin * 60);
                feed += "BEGIN:VEVENT\r\nUID:" + (plan.id + u'-' + QString::number(week.week) + u'-'
                                                  + QString::number(day.day)).toUtf8()
                        + "@brevaro\r\nDTSTAMP:" + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8()
                        + "\r\nDTSTART:" + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8()
                        + "\r\nDTEND:" + end.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8()
                        + "\r\nSUMMARY:" + day.title.toUtf8() + "\r\nEND:VEVENT\r\n";
            }
        }
    }
    return feed + "END:VCALENDAR\r\n";
}

} // namespace

void addTrainingRoutes(Router &router, DemoBackend &backend)
{
    std::optional<TrainingState> &kept = backend.state().training;
    if (!kept)
        kept = seededTraining(backend);
    TrainingState *demo = &*kept;
    const QString userID = backend.dataset().user.id;

    router.add("GET", QStringLiteral("api/v1/training-plans"), Access::session,
               [demo](const Call &) { return HttpReply::record(demo->plans); });
    router.add("GET", QStringLiteral("api/v1/training-checkins"), Access::session,
               [demo](const Call &) { return HttpReply::record(demo->checkins); });
    router.add("GET", QStringLiteral("api/v1/calendar/busy/status"), Access::session,
               [demo](const Call &) { return HttpReply::record(demo->busy); });

    router.add("POST", QStringLiteral("api/v1/training-plans/generate"), Access::session,
               [demo, userID, &backend](const Call &call) {
                   const auto request = decodeBody<TrainingPlanRequest>(call.request);
                   if (request.goal.trimmed().isEmpty() || request.weeks < 1 || request.weeks > 12
                       || request.daysPerWeek < 1 || request.daysPerWeek > 7 || request.sessionMinutes < 10
                       || request.sessionMinutes > 300)
                       return HttpReply::error(422, QStringLiteral("Ziel, Wochen, Tage und Minuten passen nicht."));
                   QDate startDate = QDate::fromString(request.startDate, Qt::ISODate);
                   if (!startDate.isValid())
                       return HttpReply::error(422, QStringLiteral("Das Startdatum ist ungültig."));
                   for (TrainingPlan &plan : demo->plans) {
                       if (plan.isActive())
                           plan.status = QStringLiteral("completed");
                   }
                   const QDateTime start(startDate, QTime(7, 0), backend.options().zone());
                   TrainingPlan plan = makePlan(*demo, QStringLiteral("Coach-Woche: ") + request.goal.left(60),
                                                request.goal, start, int(request.weeks), {int(request.daysPerWeek)},
                                                int(request.sessionMinutes));
                   plan.userId = userID;
                   demo->plans.insert(demo->plans.begin(), plan);
                   backend.changed();
                   return HttpReply::record(plan);
               });

    router.add("POST", QStringLiteral("api/v1/training-plans/{}/adjust"), Access::session,
               [demo, &backend](const Call &call) {
                   const auto request = decodeBody<TrainingPlanAdjustmentRequest>(call.request);
                   TrainingPlan *plan = findPlan(*demo, call.ids.value(0));
                   if (!plan->isActive())
                       return HttpReply::error(409, QStringLiteral("Nur ein aktiver Plan lässt sich anpassen."));
                   if (!plan->weeks.empty()) {
                       plan->weeks.front().coachNote = QStringLiteral("Angepasst nach deiner Nachricht: „")
                                                       + request.message.trimmed().left(200) + QStringLiteral("“");
                   }
                   plan->updatedAt = backend.now();
                   backend.changed();
                   return HttpReply::record(*plan);
               });

    router.add("POST", QStringLiteral("api/v1/training-plans/{}/end"), Access::session, [demo, &backend](const Call &call) {
        TrainingPlan *plan = findPlan(*demo, call.ids.value(0));
        plan->status = QStringLiteral("completed");
        plan->updatedAt = backend.now();
        backend.changed();
        return HttpReply::ok();
    });

    router.add("DELETE", QStringLiteral("api/v1/training-plans/{}"), Access::session, [demo, &backend](const Call &call) {
        const QString id = findPlan(*demo, call.ids.value(0))->id;
        std::erase_if(demo->plans, [&](const TrainingPlan &p) { return p.id == id; });
        std::erase_if(demo->checkins, [&](const TrainingCheckin &c) { return c.planId == id; });
        backend.changed();
        return HttpReply::noContent();
    });

    router.add("POST", QStringLiteral("api/v1/training-checkins"), Access::session, [demo, userID, &backend](const Call &call) {
        auto checkin = decodeBody<TrainingCheckin>(call.request);
        findPlan(*demo, checkin.planId);
        if (checkin.rpe < 1 || checkin.rpe > 10 || checkin.durationMin < 1)
            return HttpReply::error(422, QStringLiteral("Dauer oder Belastung passen nicht."));
        checkin.userId = userID;
        const auto existing = std::find_if(demo->checkins.begin(), demo->checkins.end(),
                                           [&](const TrainingCheckin &c) { return !checkin.id.isEmpty() && c.id == checkin.id; });
        if (existing != demo->checkins.end()) {
            *existing = checkin;
        } else {
            checkin.id = newID(*demo, "checkin-");
            demo->checkins.push_back(checkin);
        }
        backend.changed();
        return HttpReply::record(checkin);
    });

    router.add("PUT", QStringLiteral("api/v1/calendar/busy"), Access::session, [demo, &backend](const Call &call) {
        const auto upload = decodeBody<CalendarBusySyncRequest>(call.request);
        if (upload.rangeEnd <= upload.rangeStart)
            return HttpReply::error(422, QStringLiteral("Der Zeitraum ist leer."));
        demo->busy.connected = true;
        demo->busy.timezone = upload.timezone;
        demo->busy.rangeStart = upload.rangeStart;
        demo->busy.rangeEnd = upload.rangeEnd;
        demo->busy.lastSyncedAt = backend.now();
        demo->busy.intervalCount = qint64(upload.busy.size());
        backend.changed();
        return HttpReply::ok();
    });

    router.add("POST", QStringLiteral("api/v1/training-calendar/subscription"), Access::session,
               [demo](const Call &call) {
                   const QString host = QString::fromUtf8(call.request.header("Host"));
                   const QString path = QStringLiteral("/api/v1/training-calendar/feed/") + demo->feedToken
                                        + QStringLiteral(".ics");
                   TrainingCalendarSubscription subscription;
                   subscription.name = QStringLiteral("Brevaro Training");
                   subscription.httpsUrl = QStringLiteral("http://") + host + path;
                   subscription.webcalUrl = QStringLiteral("webcal://") + host + path;
                   subscription.kind = QStringLiteral("ics");
                   subscription.readOnly = true;
                   subscription.description = QStringLiteral("Deine geplanten Trainingseinheiten als Kalender.");
                   return HttpReply::record(subscription);
               });

    router.add("GET", QStringLiteral("api/v1/training-calendar/feed/{}"), Access::open, [demo](const Call &call) {
        if (call.ids.value(0) != demo->feedToken + QStringLiteral(".ics"))
            return HttpReply::error(404, QStringLiteral("Diesen Kalender gibt es nicht."));
        return HttpReply::content(calendarFeed(*demo), "text/calendar; charset=utf-8");
    });
}

} // namespace brevaro::demo
