// The demo account's values waiting for Apple Health are values the app's writer takes: every
// entry of the queue is written, whatever day of the week and hour the server starts at.

#include "demo-server/DemoDataset.h"

#include "healthkit/HealthKitWriter.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"
#include "support/HealthStoreFixture.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QTest>

namespace brevaro::demo {

class DemoQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theAppWritesEveryEntry_data()
    {
        QTest::addColumn<QString>("now");
        // A week of starts, mornings and evenings: the newest readings differ from day to day
        // (weighings every third day, blood pressure once a week in the evening).
        for (int day = 1; day <= 7; ++day) {
            for (const char *time : {"06:00", "19:31", "23:00"}) {
                const QString now = QStringLiteral("2026-06-%1T%2:00Z").arg(day, 2, 10, QLatin1Char('0')).arg(QLatin1String(time));
                QTest::newRow(qPrintable(now)) << now;
            }
        }
    }
    void theAppWritesEveryEntry()
    {
        QFETCH(QString, now);
        const DemoDataset data = makeDemoDataset(DemoOptions{}, *parseIso8601(QStringView(now)));
        QVERIFY(!data.queue.empty());
        test::HealthStoreFixture health;
        health.grantAll();
        QSettings settings(health.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        HealthKitWriter writer(health.store, settings);
        const HealthKitQueueWriteResult result = test::awaitTask(writer.writeQueuedSamples(data.queue));
        QVERIFY2(result.failed.empty(), qPrintable(result.lastError));
        QCOMPARE(result.written.size(), data.queue.size());
    }
};

BREVARO_TEST_GUILESS_MAIN(DemoQueueTest)

} // namespace brevaro::demo

#include "tst_demoqueue.moc"
