// The demo account's training data over HTTP with the app's client: the seeded plans and
// check-ins, and generation, adjustment, end, deletion, check-ins, busy uploads and the
// training calendar feed changing it.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::demo {
using brevaro::test::awaitTask;

// Runs one DemoBackend, with no state file and a fixed clock, behind a loopback DemoHttpServer,
// and drives it with an APIClient whose token comes straight from backend.openSession instead of
// the login route. The single slot works through one shared state in order: the seeded plans and
// check-ins, an adjustment and a check-in that is replaced, a generated plan, ending and deleting,
// a busy upload and the calendar subscription. The counts asserted at each step depend on all the
// steps before it.
class TestDemoTraining : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seededAndChanged();
};

void TestDemoTraining::seededAndChanged()
{
    DemoOptions options;
    options.password = QStringLiteral("test-passwort");
    // The fixed clock lets the test require that no seeded check-in lies after now.
    options.now = *parseIso8601(std::string_view("2026-12-12T16:40:00Z"));
    DemoBackend backend(options);
    DemoHttpServer server(backend);
    // A port of 0 means the server could not listen.
    QVERIFY(server.listenOnLoopback() != 0);
    APIClient c;
    c.baseURL = server.baseUrl();
    c.token = backend.openSession(false).accessToken;

    std::vector<TrainingPlan> plans = awaitTask(c.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans")));
    // Two plans are seeded: the front one is active with four weeks, and the back one is inactive.
    QCOMPARE(plans.size(), 2u);
    const TrainingPlan running = plans.front();
    QVERIFY(running.isActive());
    QCOMPARE(running.weeks.size(), 4u);
    for (const TrainingWeek &week : running.weeks)
        QVERIFY(week.workouts.size() >= 3 && week.workouts.size() <= 5);
    QVERIFY(!plans.back().isActive());
    std::vector<TrainingCheckin> checkins = awaitTask(c.fetchArray<TrainingCheckin>(QStringLiteral("api/v1/training-checkins")));
    QVERIFY(!checkins.empty());
    for (const TrainingCheckin &checkin : checkins)
        QVERIFY(checkin.completedAt <= *options.now);
    QVERIFY(awaitTask(c.fetchCalendarBusyStatus()).connected);

    // Adjusting names the message in the week; a check-in of a session is added, then replaced.
    const TrainingPlan adjusted = awaitTask(c.adjustTrainingPlan(running.id, QStringLiteral("Dienstag kürzer")));
    QVERIFY(adjusted.weeks.front().coachNote.contains(QStringLiteral("Dienstag kürzer")));
    TrainingCheckin checkin;
    checkin.planId = running.id;
    checkin.week = 4;
    checkin.day = 1;
    checkin.completedAt = *options.now;
    checkin.durationMin = 30;
    checkin.rpe = 6;
    const TrainingCheckin stored = awaitTask(c.addTrainingCheckin(checkin));
    QVERIFY(!stored.id.isEmpty());
    // The second add carries the stored id, so it replaces the first check-in. Two adds therefore
    // raise the count by one, not two.
    checkin.id = stored.id;
    checkin.rpe = 7;
    awaitTask(c.addTrainingCheckin(checkin));
    const auto afterCheckins = awaitTask(c.fetchArray<TrainingCheckin>(QStringLiteral("api/v1/training-checkins")));
    QCOMPARE(afterCheckins.size(), checkins.size() + 1);

    // A new plan ends the running one.
    TrainingPlanRequest request{QStringLiteral("10 km unter 50 Minuten"), 1, 4, 45, QStringLiteral("2026-12-14")};
    const TrainingPlan generated = awaitTask(c.generateTrainingPlan(request));
    QCOMPARE(generated.weeks.size(), 1u);
    QCOMPARE(generated.weeks.front().workouts.size(), 4u);
    plans = awaitTask(c.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans")));
    // The count rises from two plans to three, yet only one is active, so generating the new plan
    // ended the running one.
    QCOMPARE(plans.size(), 3u);
    QCOMPARE(std::count_if(plans.begin(), plans.end(), [](const TrainingPlan &p) { return p.isActive(); }), 1);
    awaitTask(c.endTrainingPlan(generated.id));
    // Deleting a plan takes its check-ins along.
    awaitTask(c.deleteTrainingPlan(running.id));
    plans = awaitTask(c.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans")));
    // Deleting the running plan leaves two of the three plans.
    QCOMPARE(plans.size(), 2u);
    for (const TrainingCheckin &left : awaitTask(c.fetchArray<TrainingCheckin>(QStringLiteral("api/v1/training-checkins"))))
        QVERIFY(left.planId != running.id);

    // Busy upload and its status.
    CalendarBusySyncRequest busy;
    busy.timezone = QStringLiteral("Europe/Berlin");
    busy.rangeStart = *options.now;
    // The range covers 56 days, eight weeks from the fixed clock.
    busy.rangeEnd = *options.now + std::chrono::days(56);
    busy.busy = {{*options.now + std::chrono::hours(1), *options.now + std::chrono::hours(2)}};
    awaitTask(c.uploadCalendarBusy(busy));
    // One busy interval was uploaded, so the count reads 1.
    QCOMPARE(awaitTask(c.fetchCalendarBusyStatus()).intervalCount, qint64(1));

    // The subscription names a webcal address whose https twin serves the feed.
    const TrainingCalendarSubscription subscription = awaitTask(c.createTrainingCalendarSubscription());
    QVERIFY(subscription.webcalUrl.startsWith(QStringLiteral("webcal://127.0.0.1:")));
    QVERIFY(subscription.readOnly);
    // An unknown plan id makes the adjustment fail as an APIClientError.
    QVERIFY_THROWS_EXCEPTION(APIClientError, awaitTask(c.adjustTrainingPlan(QStringLiteral("fehlt"), QStringLiteral("x"))));
}

BREVARO_TEST_GUILESS_MAIN(TestDemoTraining)

} // namespace brevaro::demo

#include "tst_demotraining.moc"
