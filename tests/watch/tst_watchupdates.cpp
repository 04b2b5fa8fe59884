// The watch program's release check, as the program names itself, against the demo server's
// catalog: no alert for the build the catalog lists, the alert and the instructions sheet for an
// older one.
#include "BrevaroWatch/BrevaroWatchApp.h"
#include "app/ProgramIdentity.h"
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

namespace brevaro {

class WatchUpdatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkAgainstTheDemoCatalog_data();
    void checkAgainstTheDemoCatalog();
};

void WatchUpdatesTest::checkAgainstTheDemoCatalog_data()
{
    QTest::addColumn<QString>("installed"); // empty: the version the program names itself with
    QTest::addColumn<bool>("accept"); // "Aktualisieren", else "Später"
    QTest::addColumn<QString>("message");
    const QString current = QStringLiteral(BREVARO_RELEASE_VERSION);
    const QString announced = QStringLiteral("Brevaro %1 (Build %2) ist verfügbar. Die Watch-App wird zusammen mit der "
                                             "iPhone-App aktualisiert.")
                                  .arg(current, QStringLiteral(BREVARO_BUILD_NUMBER));
    QTest::newRow("this build") << QString() << false << QString();
    QTest::newRow("older build, Aktualisieren") << QStringLiteral("0.9") << true << announced;
    QTest::newRow("older build, Später") << QStringLiteral("0.9") << false << announced;
}

void WatchUpdatesTest::checkAgainstTheDemoCatalog()
{
    QFETCH(QString, installed);
    QFETCH(bool, accept);
    QFETCH(QString, message);
    demo::DemoBackend backend{demo::DemoOptions{}};
    demo::DemoHttpServer server(backend);
    server.listenOnLoopback();
    qputenv("BREVARO_SERVER_URL", server.baseUrl().toString().toUtf8());
    identifyProgram(QStringLiteral("BrevaroWatch"));
    const auto restore = qScopeGuard([] { QCoreApplication::setApplicationVersion({}); });
    if (!installed.isEmpty())
        QCoreApplication::setApplicationVersion(installed);

    BrevaroWatchApp watchApp(nullptr, nullptr);
    WatchAppViewModel &app = watchApp.viewModel();
    app.rootShown();
    QTRY_VERIFY(watchApp.updates().hasChecked() && !watchApp.updates().isChecking());
    if (message.isEmpty()) {
        QCOMPARE(watchApp.updates().checkMessage(), QStringLiteral("Kein neueres Update verfügbar."));
        QVERIFY(!app.showsUpdateAlert());
        return;
    }
    QVERIFY(app.showsUpdateAlert());
    QCOMPARE(app.updateMessage(), message);
    if (accept)
        app.acceptUpdate();
    else
        app.postponeUpdate();
    QVERIFY(!app.showsUpdateAlert());
    QCOMPARE(app.showsInstructions(), accept);
    app.closeInstructions();
    QVERIFY(!app.showsInstructions());
    // Shown again in the same run: no second check, no second alert.
    app.rootShown();
    QVERIFY(!watchApp.updates().isChecking());
    QVERIFY(!app.showsUpdateAlert());
}

BREVARO_TEST_MAIN(WatchUpdatesTest)

} // namespace brevaro

#include "tst_watchupdates.moc"
