// The training feature against the fake server: the request of every operation, their status
// texts, the demo refusals, a reload that fails after a successful write, answers for an account
// that has signed out, the busy-time merge and its range, the calendar permission in all five
// states, what leaves the device, and the training calendar subscription's schemes.
#include "TrainingFixture.h"

#include "model/Iso8601.h"
#include "platform/calendar/IcsFolderCalendar.h"
#include "store/TorvaneAppError.h"
#include "training/CalendarBusyReader.h"
#include "training/TrainingSheets.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace brevaro::test {
using std::chrono::sys_seconds;

namespace {

// Status and error text the store shows when a demo session refuses adjusting, ending or deleting
// a plan, or opening the subscription; the demo test checks it both as status and as error
// message.
const QString demoText = QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
// Status after the subscription address is rejected or the opener declines it; `subscription`
// expects it in both of those cases.
const QString cannotOpen = QStringLiteral("Das iOS-Kalender-Abonnement konnte nicht geöffnet werden.");

// Builds a minimal active plan whose id also names it. The write answer for generation uses id
// "new" and the list read uses "p1", so a test can tell which answer the feature's list came from.
TrainingPlan plan(const QString &id)
{
    TrainingPlan plan;
    plan.id = id;
    plan.title = QStringLiteral("Plan ") + id;
    plan.status = QStringLiteral("active");
    return plan;
}

// Turns Berlin wall-clock time in 2026 into a timestamp, so rows can be written in local hours.
// For example, berlin(3, 6, 9) is 08:00Z, because Berlin is UTC+1 before the switch to summer
// time.
Timestamp berlin(int month, int day, int hour, int minute = 0)
{
    return fromQDateTime(QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin")));
}

sys_seconds seconds(Timestamp time)
{
    // Rounds down to whole seconds, because CalendarEvent holds sys_seconds. The inputs here are
    // whole minutes, so nothing is lost.
    return std::chrono::floor<std::chrono::seconds>(time);
}

// By default the event counts as busy; the merge rows pass free or tentative explicitly.
CalendarEvent busyEvent(Timestamp start, Timestamp end, CalendarEventAvailability availability = CalendarEventAvailability::busy)
{
    return {seconds(start), seconds(end), availability};
}

// The fake server answers every training write and read.
void serveTraining(TrainingFixture &f)
{
    // The generation answer is plan "new", unlike the "p1" list below, so `operations` can show
    // that the shown plans come from the reload and not from the write's answer.
    f.server.on("POST", QStringLiteral("api/v1/training-plans/generate"), jsonAnswer(plan(QStringLiteral("new"))));
    f.server.on("POST", QStringLiteral("api/v1/training-plans/p1/adjust"), jsonAnswer(plan(QStringLiteral("p1"))));
    f.server.on("POST", QStringLiteral("api/v1/training-plans/p1/end"), FakeAnswer::json(200, R"({"status":"ok"})"));
    // Deletion answers 204 with an empty body.
    f.server.on("DELETE", QStringLiteral("api/v1/training-plans/p1"), FakeAnswer::json(204, ""));
    // The check-in write answers with an empty check-in; the stored one, "c1", only comes from the
    // list read.
    f.server.on("POST", QStringLiteral("api/v1/training-checkins"), jsonAnswer(TrainingCheckin{}));
    f.server.on("GET", QStringLiteral("api/v1/training-plans"),
                jsonAnswer(std::vector<TrainingPlan>{plan(QStringLiteral("p1"))}));
    TrainingCheckin stored;
    stored.id = QStringLiteral("c1");
    stored.planId = QStringLiteral("p1");
    f.server.on("GET", QStringLiteral("api/v1/training-checkins"), jsonAnswer(std::vector<TrainingCheckin>{stored}));
    ProfileEnvelope envelope;
    envelope.user = testUser();
    // A goal that only a profile reload can bring in; tests check for it, or for its absence, to
    // see whether the profile was read again.
    envelope.profile.goal = QStringLiteral("vom Server");
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
    CalendarBusyStatus status;
    status.connected = true;
    // The interval count 3 is checked later by the refresh and permission tests, to show the busy
    // status was read from the server.
    status.intervalCount = 3;
    f.server.on("GET", QStringLiteral("api/v1/calendar/busy/status"), jsonAnswer(status));
    f.server.on("PUT", QStringLiteral("api/v1/calendar/busy"), FakeAnswer::json(200, R"({"status":"ok"})"));
}

TorvaneStore::Operation checkinSave(TrainingFeature &feature, TrainingCheckin checkin)
{
    // The check-in is captured by value, so the operation owns its copy after the caller's local
    // is gone. The feature is captured by reference and must outlive the operation.
    return [&feature, checkin] { return feature.saveTrainingCheckin(checkin); };
}

} // namespace

class TestTrainingOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Sets the process time zone to Berlin before any test runs, and tzset makes the C runtime
        // read it again. The busy range, its local midnights and the zone name in the upload are
        // then the same on every machine.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void operations_data();
    void operations();
    void demoRefusesAdjustEndAndDelete();
    void failedReloadAfterWriteClosesTheSheet();
    void failedWriteKeepsTheSheetOpen();
    void answersForASignedOutAccountAreDropped();
    void refreshLoadsPlansCheckinsAndBusyStatus();
    void busyMerge_data();
    void busyMerge();
    void rangeAcrossSummerTime();
    void permissionStates_data();
    void permissionStates();
    void accessPrompt_data();
    void accessPrompt();
    void syncSkipsWithoutUserOrInDemo();
    void onlyTimesLeaveTheDevice();
    void subscription_data();
    void subscription();
};

// Each row gives the operation, its first request, the JSON body sent, the status text afterwards
// and the set of paths read again after the write.
void TestTrainingOperations::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("reloads");

    QTest::newRow("generate") << "generate" << QByteArray("POST") << "/api/v1/training-plans/generate"
                              << R"({"days_per_week":4,"goal":"10 km","session_minutes":45,"start_date":"2026-03-05","weeks":1})"
                              << "Plan erstellt · Ernährungsziele automatisch aktualisiert"
                              << QStringList{"/api/v1/training-plans", "/api/v1/profile"};
    // In the raw string, \n is a JSON escape, so the expected message keeps its trailing newline.
    // The text is sent exactly as typed, not trimmed.
    QTest::newRow("adjust") << "adjust" << QByteArray("POST") << "/api/v1/training-plans/p1/adjust"
                            << R"({"message":"Dienstag kürzer\n"})" << "Coach hat die Trainingswoche angepasst"
                            << QStringList{"/api/v1/training-plans", "/api/v1/profile"};
    // Ending sends an empty JSON object and reads only the plans again.
    QTest::newRow("end") << "end" << QByteArray("POST") << "/api/v1/training-plans/p1/end" << "{}"
                         << "Trainingsplan beendet" << QStringList{"/api/v1/training-plans"};
    // Deleting a week sends no body and reads both plans and check-ins again, but not the profile.
    QTest::newRow("delete week") << "delete" << QByteArray("DELETE") << "/api/v1/training-plans/p1" << ""
                                 << "Trainingswoche gelöscht · bereit für einen neuen Plan"
                                 << QStringList{"/api/v1/training-plans", "/api/v1/training-checkins"};
    // The empty id and notes are sent as empty strings, not left out. completed_at is the
    // fixture's now, 09:15 UTC.
    QTest::newRow("check-in") << "checkin" << QByteArray("POST") << "/api/v1/training-checkins"
                              << R"({"completed_at":"2026-03-05T09:15:00Z","day":3,"duration_min":40,"id":"","notes":"","plan_id":"p1","rpe":5,"week":2})"
                              << "Trainingseintrag abgeschlossen" << QStringList{"/api/v1/training-checkins"};
}

void TestTrainingOperations::operations()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, status);
    QFETCH(QStringList, reloads);
    TrainingFixture f;
    serveTraining(f);
    TrainingFeature &feature = *f.feature;
    // The row picks both the operation and the action label handed to the fixture's run, and the
    // status text depends on that label.
    TorvaneStore::Operation run;
    QString label;
    if (operation == u"generate") {
        label = QStringLiteral("Trainingsplan");
        run = [&feature] { return feature.generateTrainingPlan(QStringLiteral("10 km"), 1, 4, 45); };
    } else if (operation == u"adjust") {
        label = QStringLiteral("Trainingsplan anpassen");
        run = [&feature] { return feature.adjustTrainingPlan(QStringLiteral("p1"), QStringLiteral("Dienstag kürzer\n")); };
    } else if (operation == u"end") {
        label = QStringLiteral("Trainingsplan beenden");
        run = [&feature] { return feature.endTrainingPlan(QStringLiteral("p1")); };
    } else if (operation == u"delete") {
        label = QStringLiteral("Trainingswoche löschen");
        run = [&feature] { return feature.deleteTrainingWeek(QStringLiteral("p1")); };
    } else {
        label = QStringLiteral("Trainingseintrag");
        TrainingCheckin checkin;
        checkin.planId = QStringLiteral("p1");
        checkin.week = 2;
        checkin.day = 3;
        checkin.completedAt = fromQDateTime(TrainingFixture::now());
        checkin.durationMin = 40;
        checkin.rpe = 5;
        checkin.notes = QString();
        run = checkinSave(feature, checkin);
    }
    // f.run reports whether the action succeeded; every row expects success.
    QVERIFY(f.run(label, run));
    QCOMPARE(f.store->status(), status);
    const std::vector<RecordedRequest> &requests = f.server.requests();
    QVERIFY(!requests.empty());
    // The first recorded request is always the write itself, and everything after it counts as a
    // reload.
    QCOMPARE(requests.front().method, method);
    QCOMPARE(requests.front().path, path);
    if (body.isEmpty())
        QVERIFY(requests.front().body.isEmpty());
    else
        QCOMPARE(QJsonDocument::fromJson(requests.front().body), QJsonDocument::fromJson(body.toUtf8()));
    QStringList reloaded;
    // Both lists are sorted before comparing, so the order of the reloads is not part of the
    // check, only which paths were read and that each was read once.
    for (std::size_t i = 1; i < requests.size(); ++i)
        reloaded << requests[i].path;
    reloaded.sort();
    QStringList expected = reloads;
    expected.sort();
    QCOMPARE(reloaded, expected);
    // The lists are the reloaded ones, never the write's answer.
    if (reloads.contains(QStringLiteral("/api/v1/training-plans"))) {
        // Generation answered with plan "new", so finding "p1" here proves the shown list came
        // from the reload.
        QCOMPARE(feature.trainingPlans().size(), 1u);
        QCOMPARE(feature.trainingPlans().front().id, QStringLiteral("p1"));
    }
    if (reloads.contains(QStringLiteral("/api/v1/profile")))
        QCOMPARE(f.store->profile().goal, QStringLiteral("vom Server"));
    if (reloads.contains(QStringLiteral("/api/v1/training-checkins")))
        QCOMPARE(feature.trainingCheckins().front().id, QStringLiteral("c1"));
}

void TestTrainingOperations::demoRefusesAdjustEndAndDelete()
{
    TrainingFixture f;
    serveTraining(f);
    // From here on, every action runs as a demo session.
    f.store->setIsDemoSession(true);
    TrainingFeature &feature = *f.feature;
    // Adjusting is refused before any request and reports false.
    QVERIFY(!f.run(QStringLiteral("Trainingsplan anpassen"),
                   [&feature] { return feature.adjustTrainingPlan(QStringLiteral("p1"), QStringLiteral("x")); }));
    QCOMPARE(f.store->status(), demoText);
    QVERIFY(!f.run(QStringLiteral("Trainingsplan beenden"), [&feature] { return feature.endTrainingPlan(QStringLiteral("p1")); }));
    QVERIFY(!f.run(QStringLiteral("Trainingswoche löschen"), [&feature] { return feature.deleteTrainingWeek(QStringLiteral("p1")); }));
    QVERIFY(!f.run(QStringLiteral("Trainingskalender"), [&feature] { return feature.openTrainingCalendarSubscription(); }));
    // The error message still holds the demo text after the last of the four refusals.
    QCOMPARE(f.store->errorMessage(), std::optional(demoText));
    // None of the four refused actions sent anything to the server.
    QVERIFY(f.server.requests().empty());
    // Generation and check-ins are the server's to refuse.
    QVERIFY(f.run(QStringLiteral("Trainingsplan"), [&feature] { return feature.generateTrainingPlan(QStringLiteral("x"), 1, 3, 45); }));
    // The same demo session lets generation through to the server, exactly once.
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/training-plans/generate")), 1);
}

// A write the server took is reported as done even when the reload after it fails; the sheet
// closes, so pressing again cannot store the session twice.
void TestTrainingOperations::failedReloadAfterWriteClosesTheSheet()
{
    TrainingFixture f;
    serveTraining(f);
    // With this answer, the check-in list read after the save fails with a 500 while the write
    // itself succeeds.
    f.server.on("GET", QStringLiteral("api/v1/training-checkins"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    CheckinSheetModel sheet(*f.store, *f.feature);
    TrainingDay day;
    day.day = 2;
    day.title = QStringLiteral("Lauf");
    day.durationMin = 40;
    // Opens the sheet for plan "p1", week 1, on the day built above.
    sheet.open({QStringLiteral("p1"), 1, day, std::nullopt});
    awaitTask(sheet.saveNow());
    // The sheet is closed even though the reload failed, because the server has already stored the
    // check-in.
    QVERIFY(!sheet.presented());
    QVERIFY(f.store->status().startsWith(QStringLiteral("Trainingseintrag gespeichert · Neu laden fehlgeschlagen: ")));
    QVERIFY(f.store->errorMessage()->startsWith(QStringLiteral("Die Änderung ist gespeichert, die Anzeige konnte aber nicht neu geladen werden: ")));
    // Saving again through both entry points on the closed sheet, and waiting 50 ms for anything
    // queued, still leaves exactly one check-in POST.
    awaitTask(sheet.saveNow());
    sheet.save();
    QTest::qWait(50);
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/training-checkins")), 1);

    // Generation: the plans already shown stay, the profile keeps its goal.
    f.server.on("GET", QStringLiteral("api/v1/profile"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    TrainingFeature &feature = *f.feature;
    QVERIFY(f.run(QStringLiteral("Trainingsplan"), [&feature] { return feature.generateTrainingPlan(QStringLiteral("x"), 1, 3, 45); }));
    // One plan is still listed after the generation, even though the profile reload failed.
    QCOMPARE(feature.trainingPlans().size(), 1u);
    QVERIFY(f.store->status().startsWith(QStringLiteral("Plan erstellt · Ernährungsziele automatisch aktualisiert · Neu laden fehlgeschlagen: ")));
    // The goal stays empty because the profile read failed; "vom Server" never arrived.
    QCOMPARE(f.store->profile().goal, QString());
}

void TestTrainingOperations::failedWriteKeepsTheSheetOpen()
{
    TrainingFixture f;
    serveTraining(f);
    // The adjustment write itself fails, so there is nothing to reload.
    f.server.on("POST", QStringLiteral("api/v1/training-plans/p1/adjust"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    PlanAdjustmentSheetModel sheet(*f.store, *f.feature);
    sheet.open(QStringLiteral("p1"));
    // A message of only spaces and newlines cannot be sent.
    sheet.setMessage(QStringLiteral(" \n "));
    QVERIFY(!sheet.canSend());
    // Text with a trailing newline can be sent; the newline is kept.
    sheet.setMessage(QStringLiteral("Samstag länger\n"));
    QVERIFY(sheet.canSend());
    awaitTask(sheet.sendNow());
    // After the failed send the sheet stays open and keeps the typed message, so the user can try
    // again.
    QVERIFY(sheet.presented());
    QCOMPARE(sheet.message(), QStringLiteral("Samstag länger\n"));
    QVERIFY(f.store->errorMessage());
    // A failed write reads no plans again.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/training-plans")), 0);
    sheet.cancel();
    sheet.open(QStringLiteral("p1"));
    // Cancelling clears the message, so the next opening starts empty.
    QCOMPARE(sheet.message(), QString());
}

// After a sign-out while a write waited, what it reloads does not reach the next account.
void TestTrainingOperations::answersForASignedOutAccountAreDropped()
{
    TrainingFixture f;
    serveTraining(f);
    // The plan list read is answered late, so the sign-out below happens while the reload is still
    // in flight.
    f.server.on("GET", QStringLiteral("api/v1/training-plans"),
                jsonAnswer(std::vector<TrainingPlan>{plan(QStringLiteral("p1"))}).after(lateAnswer));
    TrainingFeature &feature = *f.feature;
    auto running = f.store->runAction(QStringLiteral("Trainingsplan beenden"), true,
                                      [&feature] { return feature.endTrainingPlan(QStringLiteral("p1")); });
    // Two requests mean the end POST has been answered and the plan reload has started.
    QVERIFY(f.server.waitForRequests(2));
    // Signing out and signing in as another user happens before the late plan list arrives.
    f.store->resetSessionState();
    f.signIn(QStringLiteral("user-2"), QStringLiteral("tok-2"));
    // The action reports failure instead of success for the account that started it.
    QVERIFY(!awaitTask(std::move(running)));
    // The late "p1" list is dropped and never reaches the new account.
    QVERIFY(feature.trainingPlans().empty());
}

void TestTrainingOperations::refreshLoadsPlansCheckinsAndBusyStatus()
{
    TrainingFixture f;
    // Routes for the general refresh are registered first and the training routes after them.
    f.serveRefresh();
    serveTraining(f);
    awaitTask(f.store->refreshData());
    // Each training path is read exactly once per refresh.
    for (const QString &path : trainingRefreshPaths)
        QCOMPARE(f.requestCount("GET", path), 1);
    QCOMPARE(f.feature->trainingPlans().size(), 1u);
    QCOMPARE(f.feature->trainingCheckins().size(), 1u);
    QCOMPARE(f.feature->calendarBusyStatus()->intervalCount, qint64(3));
    // A sign-out empties the lists and keeps the permission.
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    f.feature->setCalendarAccess(CalendarAccessState::authorized);
    f.store->resetSessionState();
    QVERIFY(f.feature->trainingPlans().empty() && f.feature->trainingCheckins().empty());
    QVERIFY(!f.feature->calendarBusyStatus());
    QCOMPARE(f.feature->calendarAccess(), CalendarAccessState::authorized);
}

// Each row lists calendar events and the merged busy intervals expected in UTC. The range runs
// from berlin(3, 5, 0), 2026-03-04T23:00Z, to berlin(4, 30, 0), 2026-04-29T22:00Z, in summer time.
void TestTrainingOperations::busyMerge_data()
{
    QTest::addColumn<std::vector<CalendarEvent>>("events");
    QTest::addColumn<QStringList>("expected");
    using A = CalendarEventAvailability;
    QTest::newRow("empty calendar") << std::vector<CalendarEvent>{} << QStringList{};
    // Berlin 23:00 on 4 March to 01:00 on 5 March is 22:00Z to 00:00Z; cut at the range start of
    // 23:00Z, it leaves 23:00Z to 00:00Z.
    QTest::newRow("from yesterday into today")
        << std::vector{busyEvent(berlin(3, 4, 23), berlin(3, 5, 1))} << QStringList{"2026-03-04T23:00:00Z 2026-03-05T00:00:00Z"};
    // An end equal to the next start joins the two: 09–10 and 10–11 Berlin become one span, 08:00Z
    // to 10:00Z.
    QTest::newRow("touching ones joined")
        << std::vector{busyEvent(berlin(3, 6, 9), berlin(3, 6, 10)), busyEvent(berlin(3, 6, 10), berlin(3, 6, 11))}
        << QStringList{"2026-03-06T08:00:00Z 2026-03-06T10:00:00Z"};
    // With a one-minute gap, 10:00 to 10:01, the two intervals stay apart.
    QTest::newRow("a minute apart stay two")
        << std::vector{busyEvent(berlin(3, 6, 9), berlin(3, 6, 10)), busyEvent(berlin(3, 6, 10, 1), berlin(3, 6, 11))}
        << QStringList{"2026-03-06T08:00:00Z 2026-03-06T09:00:00Z", "2026-03-06T09:01:00Z 2026-03-06T10:00:00Z"};
    // The events are given with the inner one first, and the outer span 09–12 Berlin, 08:00Z to
    // 11:00Z, swallows it whatever the input order.
    QTest::newRow("contained in any order")
        << std::vector{busyEvent(berlin(3, 6, 10), berlin(3, 6, 11)), busyEvent(berlin(3, 6, 9), berlin(3, 6, 12))}
        << QStringList{"2026-03-06T08:00:00Z 2026-03-06T11:00:00Z"};
    // Only the tentative event on 7 March remains; free time is never uploaded.
    QTest::newRow("free dropped, tentative kept")
        << std::vector{busyEvent(berlin(3, 6, 9), berlin(3, 6, 10), A::free), busyEvent(berlin(3, 7, 9), berlin(3, 7, 10), A::tentative)}
        << QStringList{"2026-03-07T08:00:00Z 2026-03-07T09:00:00Z"};
    // 22:00 to 02:00 Berlin in summer time is 20:00Z to 00:00Z, cut to 22:00Z. The second event
    // starts exactly at the range end, 00:00 Berlin, and is dropped.
    QTest::newRow("cut at the range end, one at the end dropped")
        << std::vector{busyEvent(berlin(4, 29, 22), berlin(4, 30, 2)), busyEvent(berlin(4, 30, 0), berlin(4, 30, 1))}
        << QStringList{"2026-04-29T20:00:00Z 2026-04-29T22:00:00Z"};
    // An event ending exactly at the range start is dropped, so the range is open at the end.
    QTest::newRow("ending at the range start dropped")
        << std::vector{busyEvent(berlin(3, 4, 22), berlin(3, 5, 0))} << QStringList{};
    // The week of the change to summer time: wall-clock hours on both sides of it.
    QTest::newRow("summer time week")
        << std::vector{busyEvent(berlin(3, 28, 9), berlin(3, 28, 10)), busyEvent(berlin(3, 29, 9), berlin(3, 29, 10))}
        << QStringList{"2026-03-28T08:00:00Z 2026-03-28T09:00:00Z", "2026-03-29T07:00:00Z 2026-03-29T08:00:00Z"};
}

void TestTrainingOperations::busyMerge()
{
    QFETCH(std::vector<CalendarEvent>, events);
    QFETCH(QStringList, expected);
    // The reader gets the rows' events through an in-memory calendar, with no file or permission
    // involved.
    const InMemoryCalendar calendar(events);
    const BusyRead read = CalendarBusyReader::readBusy(calendar, TrainingFixture::now());
    QStringList intervals;
    for (const CalendarBusyInterval &interval : read.request.busy)
        intervals << formatIso8601(interval.startAt) + u' ' + formatIso8601(interval.endAt);
    QCOMPARE(intervals, expected);
    // The request names Europe/Berlin, the zone this test process runs in.
    QCOMPARE(read.request.timezone, QStringLiteral("Europe/Berlin"));
}

void TestTrainingOperations::rangeAcrossSummerTime()
{
    // The range comes from the fixture's now, 5 March 2026, and starts at that day's local
    // midnight.
    const BusyRange range = busyRangeFor(TrainingFixture::now());
    // Local midnight in March, before the switch, is 23:00Z on the day before.
    QCOMPARE(range.start, berlin(3, 5, 0));
    QCOMPARE(range.end, berlin(4, 30, 0));
    // 56 calendar days, one of them an hour short.
    QCOMPARE(range.end - range.start, std::chrono::hours(56 * 24 - 1));
}

void TestTrainingOperations::permissionStates_data()
{
    QTest::addColumn<CalendarAuthorizationStatus>("stored");
    QTest::addColumn<CalendarAccessState>("access");
    // Five stored states map to three access states: only fullAccess authorizes, while restricted,
    // denied and writeOnly all count as denied.
    QTest::newRow("not determined") << CalendarAuthorizationStatus::notDetermined << CalendarAccessState::notDetermined;
    QTest::newRow("restricted") << CalendarAuthorizationStatus::restricted << CalendarAccessState::denied;
    QTest::newRow("denied") << CalendarAuthorizationStatus::denied << CalendarAccessState::denied;
    QTest::newRow("full access") << CalendarAuthorizationStatus::fullAccess << CalendarAccessState::authorized;
    QTest::newRow("write only") << CalendarAuthorizationStatus::writeOnly << CalendarAccessState::denied;
}

void TestTrainingOperations::permissionStates()
{
    QFETCH(CalendarAuthorizationStatus, stored);
    QFETCH(CalendarAccessState, access);
    // The calendar holds one busy event, so an authorized sync has something to upload.
    TrainingFixture f(std::make_shared<InMemoryCalendar>(std::vector{busyEvent(berlin(3, 6, 9), berlin(3, 6, 10))}));
    serveTraining(f);
    f.permission.setStatus(stored);
    // Setting the status stores its text under the permission's settings key.
    QCOMPARE(f.settings->value(QLatin1String(CalendarPermission::settingsKey)).toString(), calendarAuthorizationText(stored));
    awaitTask(f.feature->syncCalendarBusyTimes(false));
    QCOMPARE(f.feature->calendarAccess(), access);
    QVERIFY(!f.prompt.pending());
    const bool uploads = access == CalendarAccessState::authorized;
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/calendar/busy")), uploads ? 1 : 0);
    if (uploads) {
        QCOMPARE(f.store->status(), QStringLiteral("Belegte Kalenderzeiten aktualisiert"));
        // After a successful upload, the busy status is read again and brings in the server's
        // count of 3.
        QCOMPARE(f.feature->calendarBusyStatus()->intervalCount, qint64(3));
        // A successful sync also leaves the plan list loaded.
        QCOMPARE(f.feature->trainingPlans().size(), 1u);
    } else {
        // Without access, nothing is sent and the status stays at its starting text.
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    }
    // A stored value the app does not know reads as not determined.
    f.settings->setValue(QLatin1String(CalendarPermission::settingsKey), QStringLiteral("fullaccess"));
    // The permission reads the stored setting each time, so a changed settings value takes effect
    // without setStatus.
    QCOMPARE(f.permission.status(), CalendarAuthorizationStatus::notDetermined);
}

void TestTrainingOperations::accessPrompt_data()
{
    QTest::addColumn<bool>("granted");
    QTest::newRow("allowed") << true;
    QTest::newRow("refused") << false;
}

void TestTrainingOperations::accessPrompt()
{
    QFETCH(bool, granted);
    TrainingFixture f;
    serveTraining(f);
    // With true the sync raises the prompt and waits for the answer before going on.
    auto sync = f.feature->syncCalendarBusyTimes(true);
    QVERIFY(QTest::qWaitFor([&] { return f.prompt.pending(); }));
    // The answer is stored as fullAccess or denied and decides whether the upload happens.
    f.prompt.answer(granted);
    awaitTask(std::move(sync));
    QCOMPARE(f.permission.status(), granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
    QCOMPARE(f.feature->calendarAccess(), granted ? CalendarAccessState::authorized : CalendarAccessState::denied);
    QCOMPARE(f.store->status(), granted ? QStringLiteral("Belegte Kalenderzeiten aktualisiert")
                                        : QStringLiteral("Kalenderzugriff wurde nicht freigegeben"));
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/calendar/busy")), granted ? 1 : 0);
    // Decided once, the question is not asked again.
    awaitTask(f.feature->requestCalendarAccess());
    QVERIFY(!f.prompt.pending());
}

void TestTrainingOperations::syncSkipsWithoutUserOrInDemo()
{
    TrainingFixture f;
    serveTraining(f);
    // Granted after the feature read the permission: a sync that runs would take it up.
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    f.store->setIsDemoSession(true);
    awaitTask(f.feature->syncCalendarBusyTimes(true));
    // In a demo session the sync stops before it reads the permission, so access stays
    // notDetermined.
    QCOMPARE(f.feature->calendarAccess(), CalendarAccessState::notDetermined);
    f.store->setIsDemoSession(false);
    // Without a signed-in user the sync stops in the same way.
    f.store->setUser(std::nullopt);
    awaitTask(f.feature->syncCalendarBusyTimes(true));
    QCOMPARE(f.feature->calendarAccess(), CalendarAccessState::notDetermined);
    QVERIFY(!f.prompt.pending());
    // Neither skipped sync sends any request.
    QVERIFY(f.server.requests().empty());
    QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
}

// Titles, places, attendees and notes of the calendar never reach the server; a broken file is
// named in the status and the others still count.
void TestTrainingOperations::onlyTimesLeaveTheDevice()
{
    QTemporaryDir dir;
    QFile good(dir.filePath(QStringLiteral("privat.ics")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    // One event repeated weekly three times (COUNT=3), carrying a title, place, description,
    // attendee and UID that must not leave the device.
    good.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//DE\r\nBEGIN:VEVENT\r\nUID:geheim-uid\r\n"
               "DTSTAMP:20260101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20260306T090000\r\n"
               "DTEND;TZID=Europe/Berlin:20260306T100000\r\nSUMMARY:Therapie bei Dr. Geheim\r\n"
               "LOCATION:Praxis Geheimweg 7\r\nDESCRIPTION:Befund mitbringen\r\n"
               "ATTENDEE;CN=Erika Muster:mailto:erika@example.org\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n");
    good.close();
    QFile broken(dir.filePath(QStringLiteral("kaputt.ics")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A file that ends early with an invalid start time, to show that the other files are still
    // read.
    broken.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:nicht-gueltig\r\n");
    broken.close();
    // The fixture reads from the temporary folder holding the two files.
    TrainingFixture f(std::make_shared<IcsFolderCalendar>(dir.path(), 1, IcsFolderCalendar::Limits{},
                                                          QStringLiteral(BREVARO_CALENDAR_READER)));
    serveTraining(f);
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    awaitTask(f.feature->syncCalendarBusyTimes(false));
    const auto uploads = f.server.requestsTo("PUT", QStringLiteral("api/v1/calendar/busy"));
    QCOMPARE(uploads.size(), 1);
    // Every request is checked, reloads included, across body, query and path, ignoring case.
    for (const RecordedRequest &request : f.server.requests()) {
        const QString all = QString::fromUtf8(request.body + request.query.toUtf8() + request.path.toUtf8());
        for (const char *secret : {"Geheim", "Therapie", "Praxis", "Befund", "Erika", "erika@example.org", "geheim-uid"})
            QVERIFY2(!all.contains(QString::fromLatin1(secret), Qt::CaseInsensitive), secret);
    }
    const QJsonObject body = bodyOf(uploads.front());
    // QJsonObject returns its keys sorted, so this checks that the upload has exactly these four
    // fields.
    QCOMPARE(body.keys(), (QStringList{"busy", "range_end", "range_start", "timezone"}));
    // The weekly rule with COUNT=3 gives three separate busy intervals.
    QCOMPARE(body.value(QStringLiteral("busy")).toArray().size(), 3);
    // Each interval carries only its start and end.
    QCOMPARE(body.value(QStringLiteral("busy")).toArray().first().toObject().keys(), (QStringList{"end_at", "start_at"}));
    // The status names the broken file after the success text.
    QCOMPARE(f.store->status(), QStringLiteral("Belegte Kalenderzeiten aktualisiert · Die Kalenderdatei „kaputt.ics“ ist "
                                               "fehlerhaft und wurde übersprungen."));
    // Only the broken file is listed as a problem.
    QCOMPARE(f.feature->calendarProblems().size(), 1);
}

void TestTrainingOperations::subscription_data()
{
    // Each row is the webcal address the server returns and whether it is handed to the opener.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handed");
    QTest::newRow("webcal") << "webcal://cal.example.org/t/abc.ics" << true;
    QTest::newRow("webcals") << "webcals://cal.example.org/t/abc.ics" << true;
    // The scheme is compared without regard to case.
    QTest::newRow("upper case scheme") << "WEBCAL://cal.example.org/t/abc.ics" << true;
    QTest::newRow("https") << "https://cal.example.org/t/abc.ics" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("program") << "javascript:alert(1)" << false;
    // A webcal address without a host is rejected.
    QTest::newRow("without host") << "webcal:abc.ics" << false;
    QTest::newRow("empty") << "" << false;
    // An address that is not a valid URL is rejected even though its scheme is webcal.
    QTest::newRow("not an address") << "webcal://exa mple.org/%zz" << false;
}

void TestTrainingOperations::subscription()
{
    QFETCH(QString, address);
    QFETCH(bool, handed);
    TrainingFixture f;
    TrainingCalendarSubscription answer;
    answer.webcalUrl = address;
    // A valid https address is always present too, yet the rows where the webcal address is
    // rejected ask the opener nothing, so it is never used in its place.
    answer.httpsUrl = QStringLiteral("https://cal.example.org/t/abc.ics");
    f.server.on("POST", QStringLiteral("api/v1/training-calendar/subscription"), jsonAnswer(answer));
    TrainingFeature &feature = *f.feature;
    const auto subscribe = [&feature] { return feature.openTrainingCalendarSubscription(); };
    const bool done = f.run(QStringLiteral("Trainingskalender"), subscribe);
    QCOMPARE(done, handed);
    // The opener is asked only when the webcal address is accepted, and then exactly once.
    QCOMPARE(f.opener.asked.size(), handed ? 1 : 0);
    QCOMPARE(f.store->status(), handed ? QStringLiteral("Kalender-Abonnement in iOS geöffnet") : cannotOpen);
    // The subscription request sends an empty JSON object.
    QCOMPARE(bodyOf(f.server.requests().front()), QJsonObject());
    // No handler for the scheme: not opened.
    if (handed) {
        // Now the opener declines, so an accepted address still fails with the same status.
        f.opener.opens = false;
        QVERIFY(!f.run(QStringLiteral("Trainingskalender"), subscribe));
        QCOMPARE(f.store->status(), cannotOpen);
    }
}

BREVARO_TEST_GUILESS_MAIN(TestTrainingOperations)

} // namespace brevaro::test

#include "tst_trainingoperations.moc"
