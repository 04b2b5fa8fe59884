#include "support/HealthStoreFixture.h"

#include "platform/healthstore/permission/HealthPermissionModel.h"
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

QStringList messages;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        messages << message;
}

} // namespace

class HealthPermissionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersGoToTheStore();
    void closingStoresNothing();
    void reviewShowsEarlierAnswers();
    void pageLoadsWithoutWarnings();
};

void HealthPermissionTest::answersGoToTheStore()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.isActive());
    std::atomic<int> answered{0};
    f.store->requestAuthorization({f.type("HKQuantityTypeIdentifierStepCount"), f.type("HKWorkoutTypeIdentifier")},
                                  {f.type("HKQuantityTypeIdentifierStepCount")},
                                  [&](bool success, std::optional<HealthStoreError>) { answered = success ? 1 : 2; });
    QTRY_VERIFY(model.isActive());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::NameRole).toString(), QStringLiteral("Schritte"));
    QCOMPARE(model.data(model.index(1), HealthPermissionModel::NameRole).toString(), QStringLiteral("Trainings"));
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::SectionRole).toString(), QStringLiteral("Brevaro darf schreiben"));
    QCOMPARE(model.data(model.index(2), HealthPermissionModel::SectionRole).toString(), QStringLiteral("Brevaro darf lesen"));
    QCOMPARE(model.allowAllText(), QStringLiteral("Alle aktivieren"));
    model.toggleAll();
    QVERIFY(model.allAllowed());
    QCOMPARE(model.allowAllText(), QStringLiteral("Alle ausschalten"));
    model.setAllowed(1, false);
    model.confirm();
    QTRY_COMPARE(answered.load(), 1);
    QVERIFY(!model.isActive());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(f.store->authorizationStatus(f.type("HKQuantityTypeIdentifierStepCount")), HealthAuthorizationStatus::sharingAuthorized);
    QCOMPARE(f.store->authorizationStatus(f.type("HKWorkoutTypeIdentifier")), HealthAuthorizationStatus::sharingDenied);
    QVERIFY(f.store->mayRead(QStringLiteral("HKQuantityTypeIdentifierStepCount")));
}

void HealthPermissionTest::closingStoresNothing()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    std::atomic<int> answered{0};
    f.store->requestAuthorization({f.type("HKQuantityTypeIdentifierHeartRate")}, {},
                                  [&](bool success, std::optional<HealthStoreError>) { answered = success ? 1 : 2; });
    QTRY_VERIFY(model.isActive());
    model.cancel();
    QTRY_COMPARE(answered.load(), 2);
    QCOMPARE(f.store->authorizationStatus(f.type("HKQuantityTypeIdentifierHeartRate")), HealthAuthorizationStatus::notDetermined);
}

void HealthPermissionTest::reviewShowsEarlierAnswers()
{
    HealthStoreFixture f;
    f.store->setAuthorization(QStringLiteral("HKQuantityTypeIdentifierStepCount"), HealthAuthorizationStatus::sharingDenied,
                              HealthAuthorizationStatus::sharingAuthorized);
    HealthPermissionModel model(*f.store);
    f.store->reviewAuthorization({f.type("HKQuantityTypeIdentifierStepCount")}, {f.type("HKQuantityTypeIdentifierStepCount")},
                                 [](bool, std::optional<HealthStoreError>) {});
    QTRY_VERIFY(model.isActive());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0), HealthPermissionModel::AllowedRole).toBool(), false);
    QCOMPARE(model.data(model.index(1), HealthPermissionModel::AllowedRole).toBool(), true);
    // A refused type can be allowed later.
    model.setAllowed(0, true);
    model.confirm();
    QTRY_COMPARE(f.store->authorizationStatus(f.type("HKQuantityTypeIdentifierStepCount")),
                 HealthAuthorizationStatus::sharingAuthorized);
    QVERIFY(f.store->mayRead(QStringLiteral("HKQuantityTypeIdentifierStepCount")));
}

void HealthPermissionTest::pageLoadsWithoutWarnings()
{
    HealthStoreFixture f;
    HealthPermissionModel model(*f.store);
    f.store->requestAuthorization({f.type("HKQuantityTypeIdentifierStepCount")}, {f.type("HKCategoryTypeIdentifierSleepAnalysis")},
                                  [](bool, std::optional<HealthStoreError>) {});
    QTRY_VERIFY(model.isActive());
    messages.clear();
    const auto previous = qInstallMessageHandler(collect);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Brevaro.HealthPermission\n"
                          "ApplicationWindow { id: window; width: 400; height: 700; visible: true\n"
                          "  required property HealthPermissionModel permissions\n"
                          "  HealthPermissionPage { anchors.fill: parent; permissions: window.permissions } }",
                          QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> window(component.createWithInitialProperties({{QStringLiteral("permissions"), QVariant::fromValue(&model)}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        QTest::qWait(50);
    }
    qInstallMessageHandler(previous);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
}

BREVARO_TEST_MAIN(HealthPermissionTest)

} // namespace brevaro::test

#include "tst_healthpermission.moc"
