// The training screen on the demo account's data: its view-model against the golden file, the
// form's rules (steppers, goal draft per account), the day cards' check-ins and the sheets, and
// every state rendered offscreen without a single QML warning. BREVARO_SCREENSHOT_DIR keeps the
// images.
#include "TrainingFixture.h"

#include "support/DemoStore.h"
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "training/TrainingViewModel.h"
#include "ui/ComponentRenderer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QQmlEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace brevaro::test {

namespace {

// The demo account with the training feature attached before its first refresh.
struct TrainingDemo
{
    // Members are built in declaration order, not in initializer order. prompt comes before
    // permission and opener comes before feature, so each reference handed on points to a member
    // that already exists. Moving a field below its user would pass an unconstructed object.
    TrainingDemo()
        : demo(false)
        , permission(*demo.settings, prompt)
        , feature(*demo.store, {permission, std::make_shared<InMemoryCalendar>(), opener})
    {
        // Blocks for up to 30 seconds until the demo store's refresh finishes. The feature was
        // attached before it, so its plans and check-ins are filled before any test reads them.
        awaitTask(demo.store->refreshData(), std::chrono::seconds(30));
    }

    DemoStore demo;
    CalendarAccessPrompt prompt;
    CalendarPermission permission;
    ScriptedOpener opener;
    // Receives the permission, a fresh in-memory calendar and the scripted opener. The page and
    // sheet models in the tests read plans and check-ins from here.
    TrainingFeature feature;
};

// Plan "abc", active, with one week (week 1) of these sessions.
TrainingPlan activePlan(std::vector<TrainingDay> days)
{
    TrainingPlan plan;
    plan.id = QStringLiteral("abc");
    plan.status = QStringLiteral("active");
    TrainingWeek week;
    // Day references built from this plan take the form id:week:day, for example "abc:1:4" for day
    // 4 below.
    week.week = 1;
    week.workouts = std::move(days);
    plan.weeks = {week};
    return plan;
}

// The server's answers to a generation and the reloads after it.
void answerGeneration(TrainingFixture &f)
{
    // The generate POST answers with an empty plan. The tests count only these POSTs; the GETs
    // give the reloads that follow a generation an answer to receive.
    f.server.on("POST", QStringLiteral("api/v1/training-plans/generate"), jsonAnswer(TrainingPlan{}));
    // An empty list for the plan reload, with a 200 status.
    f.server.on("GET", QStringLiteral("api/v1/training-plans"), FakeAnswer::json(200, "[]"));
    ProfileEnvelope envelope;
    envelope.user = testUser();
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot fills the rows for the
// slot of the same name. The engine and the temporary directory are shared by the render and Esc
// tests.
class TestTrainingScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { QmlProblems::uninstall(); }
    void demoDataGolden();
    void formRules();
    void goalDraftPerAccount();
    void generateWritesTheTrimmedGoal();
    void newWeekAsksBeforeEndingTheRunningPlan_data();
    void newWeekAsksBeforeEndingTheRunningPlan();
    void checkinSheetStartsFromTheStoredCheckin();
    void firstOfTwoCheckinsWins();
    void deletionAsksFirst();
    void adjustmentShowsItsProgressAndOutcome_data();
    void adjustmentShowsItsProgressAndOutcome();
    void render_data();
    void render();
    void escapeClosesOnlyTheSheet_data();
    void escapeClosesOnlyTheSheet();

private:
    // Created once in initTestCase with the test object as parent, so every render row reuses the
    // same engine and its import path.
    QQmlEngine *m_engine = nullptr;
    // Holds the PNGs for this run and is removed with the test object. Images survive only when
    // copied to BREVARO_SCREENSHOT_DIR.
    QTemporaryDir m_dir;
};

void TestTrainingScreens::initTestCase()
{
    // German labels such as "00:45:00 pro Einheit" and "Einheiten" are compared literally, so the
    // default locale is pinned first.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // tzset() makes the C runtime reread TZ after qputenv. Without it, the zone already loaded
    // would stay in use for C time functions.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Installed before the engine exists, so warnings from the first component are already
    // collected. cleanupTestCase uninstalls it.
    QmlProblems::install();
    m_engine = new QQmlEngine(this);
    // TrainingView.qml and the Brevaro.Training import are looked up under this qrc root.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestTrainingScreens::demoDataGolden()
{
    TrainingDemo demo;
    // The demo account comes with two plans after its refresh.
    QCOMPARE(demo.feature.trainingPlans().size(), 2u);
    TrainingViewModel page(*demo.demo.store, demo.feature);
    testModels(&page);
    // The first week of the running plan open, as after one tap.
    page.toggleWeek(page.plans().front().weeks.front().key);
    QVERIFY(page.plans().front().weeks.front().expanded);
    QVERIFY(page.showsProgress());
    QVERIFY(!page.showsEmptyState());
    verifyViewModel(&page, goldenFile(QStringLiteral("training")));
}

void TestTrainingScreens::formRules()
{
    TrainingFixture f;
    TrainingViewModel page(*f.store, *f.feature);
    // Defaults before any input: 3 days a week, 45 minutes a session.
    QCOMPARE(page.days(), 3);
    QCOMPARE(page.minutes(), 45);
    QCOMPARE(page.minutesLabel(), QStringLiteral("00:45:00 pro Einheit"));
    // Days clamp to 2..7: 1 becomes 2, and 9 becomes 7.
    page.setDays(1);
    QCOMPARE(page.days(), 2);
    page.setDays(9);
    QCOMPARE(page.days(), 7);
    QCOMPARE(page.daysLabel(), QStringLiteral("7 Tage pro Woche"));
    // Minutes are shown as a clock: 90 minutes is written 01:30:00.
    page.setMinutes(90);
    QCOMPARE(page.minutesLabel(), QStringLiteral("01:30:00 pro Einheit"));
    // Minutes clamp to 15..180: 5 becomes 15, and 500 becomes 180.
    page.setMinutes(5);
    QCOMPARE(page.minutes(), 15);
    page.setMinutes(500);
    QCOMPARE(page.minutes(), 180);
    // A goal of only spaces, a newline and a tab counts as empty, so generating stays off.
    page.setGoal(QStringLiteral(" \n\t"));
    QVERIFY(!page.canGenerate());
    page.setGoal(QStringLiteral("10 km"));
    QVERIFY(page.canGenerate());
    // A demo session blocks generating and the plan actions even with a valid goal. Being busy
    // also blocks generating, and busy stays set for the rest of this test.
    f.store->setIsDemoSession(true);
    QVERIFY(!page.canGenerate());
    QVERIFY(!page.planActionsEnabled());
    f.store->setIsDemoSession(false);
    f.store->setIsBusy(true);
    QVERIFY(!page.canGenerate());

    // No plan: the empty state; check-ins: "1 Einheit", then two with their total.
    QVERIFY(page.showsEmptyState());
    // planId "p" matches no plan, yet the check-in still counts towards progress while the empty
    // state shows.
    TrainingCheckin one;
    one.planId = QStringLiteral("p");
    one.durationMin = 30;
    f.feature->setTrainingCheckins({one});
    // One check-in uses the singular "Einheit".
    QCOMPARE(page.progressCount(), QStringLiteral("1 Einheit"));
    TrainingCheckin two = one;
    two.durationMin = 45;
    // Copy of one with another duration and day. Totals add the durations: 30 + 45 = 75 minutes,
    // written 01:15:00.
    two.day = 2;
    f.feature->setTrainingCheckins({one, two});
    QCOMPARE(page.progressCount(), QStringLiteral("2 Einheiten"));
    QCOMPARE(page.progressDuration(), QStringLiteral("01:15:00"));
}

void TestTrainingScreens::goalDraftPerAccount()
{
    TrainingFixture f;
    UserProfile profile;
    profile.goal = QStringLiteral("Ziel im Profil");
    // A profile goal with no stored draft yet.
    f.store->setProfile(profile);
    {
        TrainingViewModel page(*f.store, *f.feature);
        // Without a draft, the field takes the profile goal and at once stores it as the draft
        // under a key that ends in the account id.
        QCOMPARE(page.goal(), QStringLiteral("Ziel im Profil"));
        QCOMPARE(f.settings->value(QStringLiteral("brevaro.training-goal-draft.user-1")).toString(),
                 QStringLiteral("Ziel im Profil"));
        // Each setGoal writes the draft, so the next page for this account reads it.
        page.setGoal(QStringLiteral("Marathon"));
    }
    {
        // The stored draft wins over the profile.
        TrainingViewModel page(*f.store, *f.feature);
        QCOMPARE(page.goal(), QStringLiteral("Marathon"));
        // A field with text is never replaced.
        page.restoreGoalDraft();
        QCOMPARE(page.goal(), QStringLiteral("Marathon"));
        // Clearing the field stores an empty draft rather than keeping "Marathon".
        page.setGoal(QString());
        QCOMPARE(f.settings->value(QStringLiteral("brevaro.training-goal-draft.user-1")).toString(), QString());
    }
    // After the reset and signing in a second account, that account has no draft and its field
    // starts empty.
    f.store->resetSessionState();
    f.signIn(QStringLiteral("user-2"));
    {
        TrainingViewModel page(*f.store, *f.feature);
        QCOMPARE(page.goal(), QString());
        page.setGoal(QStringLiteral("Radtour"));
    }
    // Checked after that page's scope ended; the draft sits under the second account's own key.
    QCOMPARE(f.settings->value(QStringLiteral("brevaro.training-goal-draft.user-2")).toString(), QStringLiteral("Radtour"));
    // Reset without signing in: drafts go under the key ending in ".local".
    f.store->resetSessionState();
    {
        TrainingViewModel page(*f.store, *f.feature);
        QCOMPARE(page.goalDraftKey(), QStringLiteral("brevaro.training-goal-draft.local"));
        page.setGoal(QStringLiteral("ohne Konto"));
    }
    QCOMPARE(f.settings->value(QStringLiteral("brevaro.training-goal-draft.local")).toString(), QStringLiteral("ohne Konto"));
}

void TestTrainingScreens::generateWritesTheTrimmedGoal()
{
    TrainingFixture f;
    answerGeneration(f);
    TrainingViewModel page(*f.store, *f.feature);
    // Leading spaces and a trailing newline, to show what gets trimmed.
    page.setGoal(QStringLiteral("  10 km entspannt\n"));
    // Busy: the profile takes the goal, nothing is sent.
    f.store->setIsBusy(true);
    awaitTask(page.generatePlanNow());
    QCOMPARE(f.store->profile().goal, QStringLiteral("10 km entspannt"));
    QVERIFY(f.server.requests().empty());
    f.store->setIsBusy(false);
    // Not busy: exactly one generate POST, carrying the trimmed goal and a week count of 1.
    awaitTask(page.generatePlanNow());
    const QList<RecordedRequest> sent = f.server.requestsTo("POST", QStringLiteral("api/v1/training-plans/generate"));
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.front().body.contains("\"goal\":\"10 km entspannt\""));
    QVERIFY(sent.front().body.contains("\"weeks\":1"));
    // Only the written and sent goal is trimmed; the field keeps the user's text as typed.
    QCOMPARE(page.goal(), QStringLiteral("  10 km entspannt\n"));
}

void TestTrainingScreens::newWeekAsksBeforeEndingTheRunningPlan_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("sent");
    // An empty status means no plan is set at all.
    QTest::newRow("no plan: at once") << QString() << false << false << 1;
    QTest::newRow("a completed plan: at once") << u"completed"_qs << false << false << 1;
    QTest::newRow("a running plan, confirmed") << u"active"_qs << true << true << 1;
    // Cancelling must send nothing, so the expected POST count is 0.
    QTest::newRow("a running plan, cancelled") << u"active"_qs << true << false << 0;
}

// "Woche erstellen" ends the running plan on the server: while one runs, the screen says so and
// sends only after the user confirmed.
void TestTrainingScreens::newWeekAsksBeforeEndingTheRunningPlan()
{
    QFETCH(QString, status);
    QFETCH(bool, asks);
    QFETCH(bool, confirmed);
    QFETCH(int, sent);
    TrainingFixture f;
    answerGeneration(f);
    // A plan is set only for rows with a status. Its title must appear in the confirmation
    // message.
    if (!status.isEmpty()) {
        TrainingPlan plan;
        plan.id = QStringLiteral("p1");
        plan.title = QStringLiteral("Halbmarathon-Block");
        plan.status = status;
        f.feature->setTrainingPlans({plan});
    }
    TrainingViewModel page(*f.store, *f.feature);
    page.setGoal(QStringLiteral("10 km"));
    // generatePlan only asks while a plan is active; with no plan or a completed one it goes
    // straight to sending.
    page.generatePlan();
    QCOMPARE(page.replacementPending(), asks);
    if (asks) {
        // The message quotes the running plan's title in German quotation marks.
        QVERIFY(page.replacementMessage().contains(QStringLiteral("„Halbmarathon-Block“")));
        if (confirmed)
            page.confirmGenerate();
        else
            page.cancelGenerate();
        QVERIFY(!page.replacementPending());
    }
    // Waits until the POST count reaches the expected value. For the cancelled row that is 0 and
    // holds at once.
    QTRY_COMPARE(int(f.server.requestsTo("POST", QStringLiteral("api/v1/training-plans/generate")).size()), sent);
    // Waits until the store is no longer busy, so all work started by the action has settled.
    QTRY_VERIFY(!f.store->isBusy());
    // Counted again after the work settled. A late second send, or a send after cancelling, would
    // raise the count and fail here.
    QCOMPARE(int(f.server.requestsTo("POST", QStringLiteral("api/v1/training-plans/generate")).size()), sent);
}

void TestTrainingScreens::checkinSheetStartsFromTheStoredCheckin()
{
    TrainingFixture f;
    TrainingDay day;
    day.day = 4;
    day.title = QStringLiteral("Intervalle");
    day.durationMin = 40;
    // Same session on day 5, which gets the stored check-in below.
    TrainingDay next = day;
    next.day = 5;
    f.feature->setTrainingPlans({activePlan({day, next})});
    // Matches plan "abc", week 1, day 5, so only the second day row counts as done.
    TrainingCheckin stored;
    stored.id = QStringLiteral("c9");
    stored.planId = QStringLiteral("abc");
    stored.week = 1;
    stored.day = 5;
    stored.durationMin = 55;
    stored.rpe = 8;
    stored.notes = QStringLiteral("zäh");
    f.feature->setTrainingCheckins({stored});
    TrainingViewModel page(*f.store, *f.feature);
    const TrainingDayRow &open = page.plans().front().weeks.front().days[0];
    const TrainingDayRow &done = page.plans().front().weeks.front().days[1];
    // Reference as plan id, week and day joined by colons.
    QCOMPARE(open.reference, QStringLiteral("abc:1:4"));
    // A day without a check-in offers "Abschließen" and an empty circle; a checked-in day offers
    // "Check-in" and a filled checkmark.
    QCOMPARE(open.buttonText, QStringLiteral("Abschließen"));
    QCOMPARE(open.checkSymbol, QStringLiteral("circle"));
    QCOMPARE(done.buttonText, QStringLiteral("Check-in"));
    QCOMPARE(done.checkSymbol, QStringLiteral("checkmark.circle.fill"));
    // The test expects no divider on this plan's only week.
    QVERIFY(!page.plans().front().weeks.front().divider);

    // One sheet object serves every openCheckin call, so both openings below are read through the
    // same reference.
    CheckinSheetModel &sheet = *page.checkin();
    // A new check-in starts from the planned 40 minutes, RPE 5 and empty notes, with no id and no
    // user id.
    page.openCheckin(open.reference);
    QCOMPARE(sheet.duration(), 40);
    QCOMPARE(sheet.durationLabel(), QStringLiteral("Dauer: 00:40:00"));
    QCOMPARE(sheet.rpe(), 5);
    QCOMPARE(sheet.notes(), QString());
    QCOMPARE(sheet.builtCheckin().id, QString());
    QVERIFY(!sheet.builtCheckin().userId);
    // Duration clamps to 1..600: 0 becomes 1, and 601 becomes 600.
    sheet.setDuration(0);
    QCOMPARE(sheet.duration(), 1);
    sheet.setDuration(601);
    QCOMPARE(sheet.duration(), 600);
    // RPE clamps at 10, so 11 is shown as "10 / 10".
    sheet.setRpe(11);
    QCOMPARE(sheet.rpeLabel(), QStringLiteral("Belastung RPE: 10 / 10"));
    sheet.cancel();
    QVERIFY(!sheet.presented());
    // Opening a checked-in day loads the stored values and keeps id "c9".
    page.openCheckin(done.reference);
    QCOMPARE(sheet.duration(), 55);
    QCOMPARE(sheet.rpe(), 8);
    QCOMPARE(sheet.notes(), QStringLiteral("zäh"));
    QCOMPARE(sheet.builtCheckin().id, QStringLiteral("c9"));
    QCOMPARE(sheet.builtCheckin().notes, std::optional(QStringLiteral("zäh")));
    // Busy blocks saving even with a complete check-in.
    f.store->setIsBusy(true);
    QVERIFY(!sheet.canSave());
}

// Two check-ins for one session: the sheet shows and edits the first in the store's list.
void TestTrainingScreens::firstOfTwoCheckinsWins()
{
    TrainingFixture f;
    TrainingDay day;
    day.day = 2;
    day.durationMin = 30;
    f.feature->setTrainingPlans({activePlan({day})});
    TrainingCheckin first;
    first.id = QStringLiteral("c1");
    first.planId = QStringLiteral("abc");
    first.week = 1;
    first.day = 2;
    first.durationMin = 35;
    first.rpe = 6;
    // Same plan, week and day as first; only id, duration and RPE differ.
    TrainingCheckin second = first;
    second.id = QStringLiteral("c2");
    second.durationMin = 50;
    second.rpe = 9;
    f.feature->setTrainingCheckins({first, second});
    TrainingViewModel page(*f.store, *f.feature);
    CheckinSheetModel &sheet = *page.checkin();
    // The reference is written by hand in the plan:week:day form the rows use.
    page.openCheckin(QStringLiteral("abc:1:2"));
    // c1 comes first in the list passed to the feature, and its values win over c2's 50 minutes
    // and RPE 9.
    QCOMPARE(sheet.builtCheckin().id, QStringLiteral("c1"));
    QCOMPARE(sheet.duration(), 35);
    QCOMPARE(sheet.rpe(), 6);
}

void TestTrainingScreens::deletionAsksFirst()
{
    TrainingFixture f;
    TrainingViewModel page(*f.store, *f.feature);
    // Asking only sets the pending question; nothing is sent yet.
    page.askToDeleteWeek(QStringLiteral("p1"));
    QVERIFY(page.deletionPending());
    page.cancelDeleteWeek();
    QVERIFY(!page.deletionPending());
    // Gives any queued request 20 ms to reach the fake server, so a send caused by the cancelled
    // question would show below.
    QTest::qWait(20);
    QVERIFY(f.server.requests().empty());
    // The DELETE answers 204 with an empty body. The plan and check-in GETs answer the reloads
    // after the deletion.
    f.server.on("DELETE", QStringLiteral("api/v1/training-plans/p1"), FakeAnswer::json(204, ""));
    f.server.on("GET", QStringLiteral("api/v1/training-plans"), FakeAnswer::json(200, "[]"));
    f.server.on("GET", QStringLiteral("api/v1/training-checkins"), FakeAnswer::json(200, "[]"));
    page.askToDeleteWeek(QStringLiteral("p1"));
    page.confirmDeleteWeek();
    QVERIFY(!page.deletionPending());
    // QTRY polls until the store reports the deletion, since the deletion runs asynchronously.
    QTRY_COMPARE(f.store->status(), QStringLiteral("Trainingswoche gelöscht · bereit für einen neuen Plan"));
}

void TestTrainingScreens::adjustmentShowsItsProgressAndOutcome_data()
{
    QTest::addColumn<int>("answer");
    // 200 answers with the plan; any other code answers with an error body.
    QTest::newRow("adjusted") << 200;
    QTest::newRow("refused") << 500;
}

// "Senden & anpassen" shows in the sheet that it sends (the window's busy layer lies under the
// sheet) and why the sheet stays open; once adjusted, the screen says so.
void TestTrainingScreens::adjustmentShowsItsProgressAndOutcome()
{
    QFETCH(int, answer);
    TrainingFixture f;
    TrainingPlan plan;
    plan.id = QStringLiteral("p1");
    plan.status = QStringLiteral("active");
    f.server.on("POST", QStringLiteral("api/v1/training-plans/p1/adjust"),
                answer == 200 ? jsonAnswer(plan) : FakeAnswer::json(answer, R"({"detail":"kaputt"})"));
    // The plan list reload returns the one adjusted plan.
    f.server.on("GET", QStringLiteral("api/v1/training-plans"), jsonAnswer(std::vector<TrainingPlan>{plan}));
    ProfileEnvelope envelope;
    envelope.user = testUser();
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
    TrainingViewModel page(*f.store, *f.feature);
    PlanAdjustmentSheetModel &sheet = *page.adjustment();
    page.openAdjustment(QStringLiteral("p1"));
    QVERIFY(sheet.note().isEmpty());
    sheet.setMessage(QStringLiteral("Samstag länger"));
    // The task is held and not yet awaited. The sheet must already report sending and its progress
    // note as soon as sendNow returns.
    QCoro::Task<void> sending = sheet.sendNow();
    QVERIFY(sheet.sending());
    QCOMPARE(sheet.note(), QStringLiteral("Trainingsplan anpassen läuft …"));
    awaitTask(std::move(sending));
    QVERIFY(!sheet.sending());
    // Success closes the sheet; a refused adjustment keeps it open to show why.
    QCOMPARE(sheet.presented(), answer != 200);
    // After success, the screen's action note reports the adjustment.
    if (answer == 200) {
        QCOMPARE(page.actionNote(), QStringLiteral("Coach hat die Trainingswoche angepasst"));
    } else {
        // On failure the store carries an error, and the sheet's note mirrors the store status,
        // which no longer ends in the progress text.
        QVERIFY(f.store->errorMessage());
        QCOMPARE(sheet.note(), f.store->status());
        QVERIFY(!sheet.note().isEmpty() && !sheet.note().endsWith(QStringLiteral("läuft …")));
    }
}

void TestTrainingScreens::render_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("empty") << "empty";
    QTest::newRow("demo") << "demo";
    QTest::newRow("open weeks") << "weeks";
    QTest::newRow("adjustment sheet") << "adjustment";
    QTest::newRow("check-in sheet") << "checkin";
    QTest::newRow("delete question") << "delete";
    QTest::newRow("calendar prompt") << "prompt";
}

void TestTrainingScreens::render()
{
    QFETCH(QString, state);
    TrainingDemo demo;
    // Clears the plans and check-ins loaded by the demo refresh, so the empty state renders.
    if (state == u"empty") {
        demo.feature.setTrainingPlans({});
        demo.feature.setTrainingCheckins({});
    }
    TrainingViewModel page(*demo.demo.store, demo.feature);
    if (state == u"weeks") {
        // Iterates over a copy of the week rows. Toggling updates those rows, and the loop's
        // sequence stays untouched.
        for (const TrainingWeekRow &week : std::vector(page.plans().front().weeks))
            page.toggleWeek(week.key);
    }
    if (state == u"adjustment")
        page.openAdjustment(page.plans().front().id);
    if (state == u"checkin")
        page.openCheckin(page.plans().front().weeks.front().days.front().reference);
    if (state == u"delete")
        page.askToDeleteWeek(page.plans().front().id);
    // Kept pending so the calendar prompt is on screen while rendering. It is answered with false
    // and awaited after the image is taken, so the request finishes before the test returns.
    std::optional<QCoro::Task<void>> asking;
    if (state == u"prompt")
        asking.emplace(demo.permission.requestFullAccess());
    // Drops warnings collected earlier, so only those from this render count.
    QmlProblems::all().clear();
    const QString file = m_dir.filePath(state + QStringLiteral(".png"));
    // Renders TrainingView with the page as its model property; the size passed is a width of 390
    // with a second value of 0.
    const auto error = renderComponentToPng(
        *m_engine, {QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Training/TrainingView.qml")),
                    {{QStringLiteral("model"), QVariant::fromValue(&page)}}, {390, 0}},
        file);
    // An empty optional means the PNG was written.
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(QmlProblems::all().isEmpty(), qPrintable(QmlProblems::all().join(u'\n')));
    const QImage image(file);
    QVERIFY(!image.isNull());
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        // QFile::copy never overwrites an existing file, so any older image of this state is
        // removed first.
        QFile::remove(keep + QStringLiteral("/training-") + state + QStringLiteral(".png"));
        QFile::copy(file, keep + QStringLiteral("/training-") + state + QStringLiteral(".png"));
    }
    if (asking) {
        demo.prompt.answer(false);
        awaitTask(std::move(*asking));
    }
}

void TestTrainingScreens::escapeClosesOnlyTheSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("adjustment sheet") << "adjustment";
    QTest::newRow("check-in sheet") << "checkin";
    QTest::newRow("delete question") << "delete";
}

// Esc on an open sheet or question closes it, and only it: the screen behind stays, where Esc
// would otherwise lead back.
void TestTrainingScreens::escapeClosesOnlyTheSheet()
{
    QFETCH(QString, sheet);
    TrainingDemo demo;
    TrainingViewModel page(*demo.demo.store, demo.feature);
    // Reports whether the sheet of this row is showing. For the delete row that is the pending
    // question.
    const auto shown = [&] {
        if (sheet == u"adjustment")
            return page.adjustment()->presented();
        if (sheet == u"checkin")
            return page.checkin()->presented();
        return page.deletionPending();
    };
    // The tab view that holds the screen goes back on the Esc nothing above it took.
    QQmlComponent component(m_engine);
    // The focused outer Item counts in backs every Escape that reaches it, as the tab view would
    // go back on it. backs must stay 0.
    component.setData("import QtQuick\nimport Brevaro.Training\n"
                      "Item { id: tabs; required property TrainingViewModel screenModel; property int backs: 0\n"
                      "  focus: true; Keys.onEscapePressed: tabs.backs++\n"
                      "  TrainingView { anchors.fill: parent; model: tabs.screenModel } }",
                      QUrl());
    // Owned here; the window only gets it as a child item below.
    std::unique_ptr<QQuickItem> tabs(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("screenModel"), QVariant::fromValue(&page)}})));
    QVERIFY2(tabs, qPrintable(component.errorString()));
    QQuickWindow window;
    // Phone-sized window, 390 by 844, matching the item's size.
    window.resize(390, 844);
    tabs->setParentItem(window.contentItem());
    tabs->setSize(QSizeF(390, 844));
    window.show();
    window.requestActivate();
    // Key clicks go to the active window, so the test waits for activation before sending Esc.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The sheet is opened only after the window is shown, as a tap would open it.
    if (sheet == u"adjustment")
        page.openAdjustment(page.plans().front().id);
    else if (sheet == u"checkin")
        page.openCheckin(page.plans().front().weeks.front().days.front().reference);
    else
        page.askToDeleteWeek(page.plans().front().id);
    QVERIFY(shown());
    // Gives QML 50 ms to react to the opened sheet before the key arrives.
    QTest::qWait(50);
    QTest::keyClick(&window, Qt::Key_Escape);
    // Ends the wait on either outcome, the sheet closed or a back counted. The next two checks
    // then tell which one happened.
    QTRY_VERIFY(!shown() || tabs->property("backs").toInt() > 0);
    QVERIFY(!shown());
    QCOMPARE(tabs->property("backs").toInt(), 0);
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestTrainingScreens)

} // namespace brevaro::test

#include "tst_trainingscreens.moc"
