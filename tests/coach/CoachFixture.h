#pragma once

#include "async/Clock.h"
#include "coach/CoachFeature.h"
#include "model/codec/Codec.h"
#include "support/AwaitTask.h"
#include "support/StoreFixture.h"

#include <QTest>

#include <chrono>
#include <memory>

namespace brevaro::test {

inline CoachJob coachJob(const QString &status, std::optional<QString> error = std::nullopt)
{
    CoachJob job;
    job.id = QStringLiteral("job-1");
    job.status = status;
    job.error = std::move(error);
    return job;
}

inline CoachAlert coachAlert(const QString &severity, const QString &metric, std::optional<Timestamp> observedAt,
                             std::optional<Timestamp> acknowledgedAt = std::nullopt)
{
    CoachAlert alert;
    alert.severity = severity;
    alert.title = metric + QStringLiteral(" auffällig");
    alert.why = QStringLiteral("<b>Warum</b>");
    alert.nextStep = QStringLiteral("Ruhig angehen");
    alert.metric = metric;
    alert.observedValue = QStringLiteral("71 bpm");
    alert.observedAt = observedAt;
    alert.acknowledgedAt = acknowledgedAt;
    return alert;
}

inline Timestamp at(const char *iso)
{
    return json::decode<Timestamp>(QByteArray("\"") + iso + "\"");
}

// A signed-in store against the fake server with the coach attached, its poller and deadline on
// a clock the test moves by hand.
class CoachFixture : public StoreFixture
{
public:
    CoachFixture()
    {
        signIn();
        coach = std::make_unique<CoachFeature>(*store, clock);
        serveCoach(CoachRisk{}, std::nullopt, std::nullopt);
    }
    ~CoachFixture() { coach.reset(); }

    void serveCoach(const CoachRisk &risk, const std::optional<CoachAnalysis> &analysis,
                    const std::optional<CoachJob> &job)
    {
        server.on("GET", QStringLiteral("api/v1/coach/risk"), jsonAnswer(risk));
        server.on("GET", QStringLiteral("api/v1/coach/latest"), jsonAnswer(analysis));
        server.on("GET", QStringLiteral("api/v1/coach/jobs/latest"), jsonAnswer(job));
    }

    // Moves the clock to the poller's next wake-up and waits until the cycle has done its work.
    void pollCycle()
    {
        clock.advance(CoachFeature::pollingInterval);
        QVERIFY(QTest::qWaitFor([&] { return !coach->isRefreshing() && (clock.sleeperCount() == 1 || !coach->isPolling()); }));
    }

    // The requests of one refresh: risk, analysis and job.
    int coachReads() const
    {
        return requestCount("GET", QStringLiteral("api/v1/coach/risk")) + requestCount("GET", QStringLiteral("api/v1/coach/latest"))
            + requestCount("GET", QStringLiteral("api/v1/coach/jobs/latest"));
    }

    ManualClock clock;
    std::unique_ptr<CoachFeature> coach;
};

} // namespace brevaro::test
