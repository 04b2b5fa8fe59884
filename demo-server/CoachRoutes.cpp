/*
 * Registers the coach endpoints over a single CoachState kept in the backend's state. Every
 * handler shares one pointer to it. The latest-job read and the two POSTs mutate it and then call
 * backend.changed(), so the state file follows. A job is started by analyze and advanced only by
 * reads of the latest job.
 */
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoCoach.h"

#include "model/StatusRecords.h"

#include <memory>

// The coach: the current risk, the latest analysis and job, questions that start a job, and the
// acknowledgement of an alert. A job moves on with every read of the latest job: pending, then
// running for two reads, then completed (or failed, for a question with the word "Fehler").
// Seeded at the first start; the state file keeps what the app changed.
namespace brevaro::demo {

namespace {

// With a job just started (reads 0), the first read makes it 1 and running, the second 2 and still
// running, and the third reaches 3 and finishes it.
constexpr int readsUntilDone = 3;

// True when the job moved on.
bool advance(CoachState &coach, Timestamp now)
{
    // Finished jobs do not move, so reading them again saves nothing.
    if (coach.job.status != u"pending" && coach.job.status != u"running")
        return false;
    ++coach.reads;
    coach.job.updatedAt = now;
    if (coach.reads < readsUntilDone) {
        coach.job.status = QStringLiteral("running");
        // value_or keeps the time of the first read as the start on later reads.
        coach.job.startedAt = coach.job.startedAt.value_or(now);
        coach.job.attempts = 1;
        return true;
    }
    coach.job.completedAt = now;
    // A failing question leaves the latest analysis as it was.
    if (coach.question.contains(QStringView(demoCoachFailingWord))) {
        coach.job.status = QStringLiteral("failed");
        coach.job.error = demoCoachFailure();
        return true;
    }
    // The new answer replaces the latest analysis, and the job carries its id and a copy of it.
    coach.analysis = demoCoachAnswer(coach.question, now);
    coach.job.status = QStringLiteral("completed");
    coach.job.analysisId = coach.analysis.id;
    coach.job.analysis = coach.analysis;
    return true;
}

CoachState seededCoach(Timestamp now)
{
    CoachState coach;
    coach.risk = demoCoachRisk(now);
    coach.analysis = demoCoachAnalysis(now);
    // The job that made the latest analysis, long finished.
    coach.job.id = QStringLiteral("demo-job-1");
    coach.job.status = QStringLiteral("completed");
    coach.job.attempts = 1;
    coach.job.analysisId = coach.analysis.id;
    // The seeded job is dated two minutes before its analysis, with the start equal to creation
    // and the end equal to the analysis time.
    coach.job.createdAt = coach.analysis.generatedAt - std::chrono::minutes(2);
    coach.job.startedAt = coach.job.createdAt;
    coach.job.updatedAt = coach.analysis.generatedAt;
    coach.job.completedAt = coach.analysis.generatedAt;
    return coach;
}

} // namespace

void addCoachRoutes(Router &router, DemoBackend &backend)
{
    std::optional<CoachState> &kept = backend.state().coach;
    // Seeding happens only when the loaded state has no coach, so changes made before a restart
    // survive.
    if (!kept)
        kept = seededCoach(backend.dataset().now);
    // The handlers capture this address into the kept state, so they all read and write the same
    // object.
    CoachState *coach = &*kept;

    router.add("GET", QStringLiteral("api/v1/coach/risk"), Access::session,
               [coach](const Call &) { return HttpReply::record(coach->risk); });
    router.add("GET", QStringLiteral("api/v1/coach/latest"), Access::session,
               [coach](const Call &) { return HttpReply::record(coach->analysis); });
    router.add("GET", QStringLiteral("api/v1/coach/jobs/latest"), Access::session, [coach, &backend](const Call &) {
        // Only a read that moved the job on marks the state as changed.
        if (advance(*coach, backend.now()))
            backend.changed();
        return HttpReply::record(coach->job);
    });
    router.add("POST", QStringLiteral("api/v1/coach/analyze"), Access::session, [coach, &backend](const Call &call) {
        const auto body = decodeBody<CoachQuestion>(call.request);
        // A second question is refused with 409 while a job is pending or running.
        if (coach->job.status == u"pending" || coach->job.status == u"running")
            return HttpReply::error(409, QStringLiteral("Es läuft bereits eine Coach-Analyse."));
        const Timestamp at = backend.now();
        coach->question = body.question;
        // Resetting the count gives the new job its full three reads.
        coach->reads = 0;
        // A fresh job clears the analysis, error and times left by the previous one.
        coach->job = CoachJob{};
        // The id is built from the tick count of the current time.
        coach->job.id = QStringLiteral("demo-job-") + QString::number(at.time_since_epoch().count());
        coach->job.status = QStringLiteral("pending");
        coach->job.createdAt = at;
        coach->job.updatedAt = at;
        backend.changed();
        return HttpReply::record(coach->job, 202);
    });
    router.add("POST", QStringLiteral("api/v1/coach/risk/acknowledge"), Access::session,
               [coach, &backend](const Call &call) {
                   const auto body = decodeBody<CoachAlertAcknowledgementRequest>(call.request);
                   const CoachAlertAcknowledgement answer{body.metric, backend.now()};
                   // Both alert lists are updated so the risk view and the latest analysis agree.
                   // Metric names match case-insensitively, and the answer is returned even when
                   // no alert matched.
                   for (std::vector<CoachAlert> *alerts : {&coach->risk.alerts, &coach->analysis.alerts}) {
                       for (CoachAlert &alert : *alerts) {
                           if (alert.metric.compare(body.metric, Qt::CaseInsensitive) == 0) {
                               alert.acknowledgedAt = answer.acknowledgedAt;
                               alert.remediationText = body.remediationText;
                           }
                       }
                   }
                   coach->risk = coach->risk.filtered({});
                   backend.changed();
                   return HttpReply::record(answer);
               });
}

} // namespace brevaro::demo
