/*
 * Tests HealthPermissionModel, the model behind the permission page, against a
 * HealthStoreFixture's store. Each test makes the store raise a request with requestAuthorization
 * or reviewAuthorization and waits with QTRY until the model turns active. It then sets the
 * switches and answers with confirm or refuse, or lets the request end without an answer.
 * Completions write into atomics because the store calls them asynchronously. Each test then reads
 * back what the store kept through authorizationStatus, mayRead and pendingAuthorizationRequest.
 * The last test loads the QML page on the model and fails if any warning is logged while the page
 * exists.
 */
#include "support/HealthStoreFixture.h"

#include "platform/healthstore/permission/HealthPermissionModel.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

namespace brevaro::test {

namespace {

// Filled by collect and cleared just before use. It must be a plain global because a Qt message
// handler is a bare function pointer with no context of its own.
QStringList messages;

// Keeps warnings, critical and fatal messages and drops debug and info output, so only real
// complaints fail pageLoadsWithoutWarnings.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        messages << message;
}

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class HealthPermissionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersGoToTheStore();
    void refusingIsAnAnswer();
    void requestsComeOneAtATime();
    void unansweredRequestsEndWithoutSuccess();
    void reviewShowsEarlierAnswers_data();
    void reviewShowsEarlierAnswers();
    void pageLoadsWithoutWarnings();
};

namespace {

// Counts a request's answers: 1 for success, 2 for none.
HealthStore::Completion answerInto(std::atomic<int> &answered)
{
    // Stores 1 on success and 2 otherwise, and ignores the error argument. While the atomic still
    // holds 0 the completion has not run, which the tests use to show that a request is still
    // open. The lambda keeps a reference, so the atomic must outlive the request.
    return [&answered](bool success, std::optional<HealthStoreError>) { answered = success ? 1 : 2; };
}

} // namespace

void HealthPermissionTest::answersGoToTheStore()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    // Checks the model's consistency after every change and reports a broken invariant as a QtTest
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.isActive());
    std::atomic<int> answered{0};
    // Two types to write and one to read give three rows. The write rows come first, then the read
    // rows, as the section checks below show.
    f.store->requestAuthorization({f.type("HKQuantityTypeIdentifierStepCount"), f.type("HKWorkoutTypeIdentifier")},
                                  {f.type("HKQuantityTypeIdentifierStepCount")}, answerInto(answered));
    QTRY_VERIFY(model.isActive());
    QVERIFY(!model.isReview());
    QVERIFY(model.explanation().startsWith(u"„Brevaro“ möchte"_qs));
    QCOMPARE(model.confirmText(), u"Erlauben"_qs);
    QVERIFY(model.showsRefuse());
    // Two write rows (steps, workouts) plus one read row (steps) make 3.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::NameRole).toString(), u"Schritte"_qs);
    QCOMPARE(model.data(model.index(1), HealthPermissionModel::NameRole).toString(), u"Trainings"_qs);
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::SectionRole).toString(), u"„Brevaro“ darf Daten schreiben"_qs);
    QCOMPARE(model.data(model.index(2), HealthPermissionModel::SectionRole).toString(), u"„Brevaro“ darf Daten lesen"_qs);
    // Every switch starts off; the "all" switch turns them all on.
    QVERIFY(!model.allAllowed());
    // The all switch follows the rows: setting it turns every row on, and turning row 1 (writing
    // workouts) off makes it false again.
    model.setAllAllowed(true);
    QVERIFY(model.allAllowed());
    model.setAllowed(1, false);
    QVERIFY(!model.allAllowed());
    // The answer stored is: write steps allowed, write workouts refused, read steps allowed. The
    // three checks below follow from that, and answered becomes 1.
    model.confirm();
    QTRY_COMPARE(answered.load(), 1);
    QVERIFY(!model.isActive());
    // The model empties once its request has ended.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(f.store->authorizationStatus(f.type("HKQuantityTypeIdentifierStepCount")), HealthAuthorizationStatus::sharingAuthorized);
    QCOMPARE(f.store->authorizationStatus(f.type("HKWorkoutTypeIdentifier")), HealthAuthorizationStatus::sharingDenied);
    QVERIFY(f.store->mayRead(QStringLiteral("HKQuantityTypeIdentifierStepCount")));
}

void HealthPermissionTest::refusingIsAnAnswer()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    const QList<HealthType> types{f.type("HKQuantityTypeIdentifierHeartRate")};
    std::atomic<int> answered{0};
    // The same list for writing and reading gives two heart-rate rows.
    f.store->requestAuthorization(types, types, answerInto(answered));
    QTRY_VERIFY(model.isActive());
    // The switches are turned on first to show that refuse ignores them.
    model.setAllAllowed(true);
    model.refuse();
    // The request succeeds, as the system's does, and every type is refused and stored so.
    QTRY_COMPARE(answered.load(), 1);
    QCOMPARE(f.store->authorizationStatus(types.first()), HealthAuthorizationStatus::sharingDenied);
    QVERIFY(!f.store->mayRead(QStringLiteral("HKQuantityTypeIdentifierHeartRate")));
    // Asking again shows nothing: the answer stands until the review changes it.
    std::atomic<int> again{0};
    // The stored refusal answers this request, so the completion succeeds without the page
    // becoming active and no request stays pending.
    f.store->requestAuthorization(types, types, answerInto(again));
    QTRY_COMPARE(again.load(), 1);
    QVERIFY(!model.isActive());
    QVERIFY(!f.store->pendingAuthorizationRequest());
}

// Two requests open at once: the page shows the first; the second then asks only for what is still
// unanswered, and one with nothing left succeeds without showing.
void HealthPermissionTest::requestsComeOneAtATime()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    const HealthType sleep = f.type("HKCategoryTypeIdentifierSleepAnalysis");
    const HealthType steps = f.type("HKQuantityTypeIdentifierStepCount");
    std::atomic<int> sleepAnswer{0};
    std::atomic<int> bridgeAnswer{0};
    std::atomic<int> sleepAgain{0};
    // Three requests are queued before any answer. The first reads sleep, the second writes steps
    // and reads steps and sleep, and the third repeats the first.
    f.store->requestAuthorization({}, {sleep}, answerInto(sleepAnswer));
    f.store->requestAuthorization({steps}, {steps, sleep}, answerInto(bridgeAnswer));
    f.store->requestAuthorization({}, {sleep}, answerInto(sleepAgain));
    QTRY_VERIFY(model.isActive());
    // Only the first request is shown, and it has a single read row for sleep.
    QCOMPARE(model.rowCount(), 1);
    model.setAllAllowed(true);
    model.confirm();
    QTRY_COMPARE(sleepAnswer.load(), 1);
    // Once sleep's read is answered, the third request asks nothing new and succeeds without being
    // shown. The second request is still unanswered, so bridgeAnswer stays 0.
    QTRY_COMPARE(sleepAgain.load(), 1);
    QCOMPARE(bridgeAnswer.load(), 0);
    // The second request now shows 2 rows instead of 3, because sleep is already answered. Both
    // remaining rows are steps: writing it and reading it.
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::TypeRole).toString(), steps.identifier);
    QCOMPARE(model.data(model.index(1), HealthPermissionModel::TypeRole).toString(), steps.identifier);
    // Refusing affects only the rows shown, so sleep stays readable from the first answer.
    model.refuse();
    QTRY_COMPARE(bridgeAnswer.load(), 1);
    QVERIFY(f.store->mayRead(sleep.identifier));
    QVERIFY(!f.store->mayRead(steps.identifier));
    QVERIFY(!model.isActive());
}

// Closed without an answer, or left open when the store goes with the app: the request ends
// without success and nothing is stored.
void HealthPermissionTest::unansweredRequestsEndWithoutSuccess()
{
    // Both atomics are declared outside the block because leftOpen's completion runs only when the
    // fixture and its store are destroyed at the block's end.
    std::atomic<int> dismissed{0};
    std::atomic<int> leftOpen{0};
    {
        HealthStoreFixture f;
        HealthPermissionModel model(*f.store);
        const QList<HealthType> types{f.type("HKQuantityTypeIdentifierHeartRate")};
        // One request writes heart rate and the other reads it. The first is the one the page
        // shows.
        f.store->requestAuthorization(types, {}, answerInto(dismissed));
        f.store->requestAuthorization({}, types, answerInto(leftOpen));
        QTRY_VERIFY(model.isActive());
        // Dismissing by the pending request's id ends it with 2 (no success) and stores nothing,
        // as the status check shows.
        f.store->dismissAuthorization(f.store->pendingAuthorizationRequest()->id);
        QTRY_COMPARE(dismissed.load(), 2);
        QCOMPARE(f.store->authorizationStatus(types.first()), HealthAuthorizationStatus::notDetermined);
        // The second request then takes the page with its single read row and is never answered.
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(leftOpen.load(), 0);
    }
    // The store is gone here, and its open request finished without success.
    QCOMPARE(leftOpen.load(), 2);
}

// Three types, each direction allowed ('+'), refused ('-') or undecided ('?') at the start as the
// untouched row shows, in the review's row order: writing steps, workouts, heart rate, then reading them.
void HealthPermissionTest::reviewShowsEarlierAnswers_data()
{
    // touches lists the rows to flip, in order. stored is the six status characters expected once
    // the review is confirmed.
    QTest::addColumn<QList<int>>("touches");
    QTest::addColumn<QString>("stored");
    // A touch flips the switch of that row; -1 is the "all" switch.
    QTest::newRow("untouched") << QList<int>{} << u"+-?-?+"_qs;
    // Row 0 (write steps) goes from on to off, giving '-'. Row 1 (write workouts) goes from off to
    // on, giving '+'. Row 4 (read workouts) is undecided and shown off, and is turned on, giving
    // '+'. The other rows keep their answers.
    QTest::newRow("one of each changed") << QList<int>{0, 1, 4} << u"-+?-++"_qs;
    // Each switch is flipped twice, so it ends where it started and nothing is stored. The
    // undecided ones stay '?'.
    QTest::newRow("undecided on and off again") << QList<int>{2, 2, 4, 4} << u"+-?-?+"_qs;
    QTest::newRow("all on") << QList<int>{-1} << u"++++++"_qs;
    // Row 2 (write heart rate) is undecided and shown off. After all on and back off it ends as it
    // started, so it stays '?' while every other switch is stored as on.
    QTest::newRow("all on, one back off") << QList<int>{-1, 2} << u"++?+++"_qs;
    // All switches end off. Only those that started on change (rows 0 and 5 become '-'). The
    // undecided ones end as they started and stay '?'.
    QTest::newRow("all on and off again") << QList<int>{-1, -1} << u"--?-?-"_qs;
}

// The review shows each type's current answer, an undecided one off. "Fertig" stores only the
// switches that end other than they started: the rest keep their answers, and undecided types are
// still asked for next time.
void HealthPermissionTest::reviewShowsEarlierAnswers()
{
    QFETCH(QList<int>, touches);
    QFETCH(QString, stored);
    HealthStoreFixture f;
    const QList<HealthType> types{f.type("HKQuantityTypeIdentifierStepCount"), f.type("HKWorkoutTypeIdentifier"),
                                  f.type("HKQuantityTypeIdentifierHeartRate")};
    using enum HealthAuthorizationStatus;
    // The start states are set before the model is built, and they give the untouched row
    // "+-?-?+".
    f.store->setAuthorization(types[0].identifier, sharingAuthorized, sharingDenied);
    f.store->setAuthorization(types[1].identifier, sharingDenied, notDetermined);
    f.store->setAuthorization(types[2].identifier, notDetermined, sharingAuthorized);
    HealthPermissionModel model(*f.store);
    // The completion is ignored; the test judges the review only by what the store keeps.
    f.store->reviewAuthorization(types, types, [](bool, std::optional<HealthStoreError>) {});
    QTRY_VERIFY(model.isActive());
    // In review mode the title and confirm text differ and no refuse button is offered.
    QVERIFY(model.isReview());
    QCOMPARE(model.title(), u"Berechtigungen von „Brevaro“"_qs);
    QCOMPARE(model.confirmText(), u"Fertig"_qs);
    QVERIFY(!model.showsRefuse());
    QString shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown += model.data(model.index(row), HealthPermissionModel::AllowedRole).toBool() ? u'+' : u'-';
    // An undecided type is shown off, so only writing steps and reading heart rate are on.
    QCOMPARE(shown, u"+----+"_qs);

    // Rows are flipped through setData with AllowedRole, the same way a view's switch would change
    // them. setData must return true for a valid row.
    for (const int row : touches) {
        if (row < 0)
            model.setAllAllowed(!model.allAllowed());
        else
            QVERIFY(model.setData(model.index(row), !model.data(model.index(row), HealthPermissionModel::AllowedRole).toBool(),
                                  HealthPermissionModel::AllowedRole));
    }
    // Confirming ends the review, so no request is left pending.
    model.confirm();
    QVERIFY(!f.store->pendingAuthorizationRequest());

    // What is undecided now, a request asks for again.
    f.store->requestAuthorization(types, types, [](bool, std::optional<HealthStoreError>) {});
    // When every answer is decided, no request becomes pending. value_or then gives an empty
    // request, so no type counts as asked for.
    const auto asked = f.store->pendingAuthorizationRequest().value_or(HealthAuthorizationRequest{});
    QString answers;
    for (const auto &type : types) {
        const auto status = f.store->authorizationStatus(type);
        answers += status == sharingAuthorized ? u'+' : status == sharingDenied ? u'-' : u'?';
        // The new request must ask to write exactly the types whose status is still notDetermined.
        QCOMPARE(asked.shareTypes.contains(type.identifier), status == notDetermined);
    }
    for (const auto &type : types)
        answers += f.store->mayRead(type.identifier) ? u'+' : asked.readTypes.contains(type.identifier) ? u'?' : u'-';
    QCOMPARE(answers, stored);
}

void HealthPermissionTest::pageLoadsWithoutWarnings()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    // A request is made active before the page loads, so the page has rows and both sections to
    // show.
    f.store->requestAuthorization({f.type("HKQuantityTypeIdentifierStepCount")}, {f.type("HKCategoryTypeIdentifierSleepAnalysis")},
                                  [](bool, std::optional<HealthStoreError>) {});
    QTRY_VERIFY(model.isActive());
    messages.clear();
    // The previous handler is kept so it can be put back afterwards.
    const auto previous = qInstallMessageHandler(collect);
    {
        QQmlEngine engine;
        // The path where the module's QML files are found inside the resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The inline window passes the model to HealthPermissionPage through a required property.
        // The URL gives the inline document a location for resolving imports and for error
        // messages.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Brevaro.HealthPermission\n"
                          "ApplicationWindow { id: window; width: 400; height: 700; visible: true\n"
                          "  required property HealthPermissionModel permissions\n"
                          "  HealthPermissionPage { anchors.fill: parent; permissions: window.permissions } }",
                          QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The required property is set at creation. The unique_ptr deletes the window at the end
        // of the block, while collect is still installed, so warnings raised during teardown count
        // too.
        std::unique_ptr<QObject> window(component.createWithInitialProperties({{QStringLiteral("permissions"), QVariant::fromValue(&model)}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        // Runs the event loop briefly so bindings and layout are evaluated and any warnings they
        // raise are logged.
        QTest::qWait(50);
    }
    // The previous handler is restored before the check, so the failure message goes through the
    // usual output.
    qInstallMessageHandler(previous);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
}

BREVARO_TEST_MAIN(HealthPermissionTest)

} // namespace brevaro::test

#include "tst_healthpermission.moc"
