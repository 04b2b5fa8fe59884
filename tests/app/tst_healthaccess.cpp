// The health store's access page in the app's window, as a new user meets it: a store where nothing
// is decided, the sign-in as the account's sync master, the page over everything, its answer by a
// click, and the bridge going on from there against the demo server. Refusing is kept until the
// review page changes it; the sleep import asks for sleep alone, and gives its button back when the
// request ends without an answer.
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitBridge.h"
#include "support/Literals.h"
#include "support/QmlProblems.h"
#include "support/TestMain.h"
#include "support/WholeApp.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace brevaro::test {

namespace {

const QString sleepType = QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis");
const QString stepsType = QStringLiteral("HKQuantityTypeIdentifierStepCount");

// Another app's samples saved into the store file the app opens, and access changed there as
// `brevaro-health` changes it: from another connection.
struct OtherApp
{
    explicit OtherApp(const QString &path) : store(HealthStoreOptions{path}) {}

    HealthSample sample(const QString &identifier, qint64 start, qint64 end, std::optional<double> value)
    {
        const HealthType type = *store.types().anyType(identifier);
        HealthSample saved = value ? HealthSample::makeQuantity(type, {*value, *HealthUnit::fromString(u"count"_qs)},
                                                                HealthTime(std::chrono::seconds(start)),
                                                                HealthTime(std::chrono::seconds(end)), {})
                                   : HealthSample::makeCategory(type, 3, HealthTime(std::chrono::seconds(start)),
                                                                HealthTime(std::chrono::seconds(end)), {});
        saved.source = std::make_shared<const HealthSource>(
            HealthSource{u"Uhr"_qs, u"com.example.watch"_qs, u"1.0"_qs, {}});
        return saved;
    }

    // Steps of the last hours.
    void saveSteps()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.saveNow({sample(stepsType, now - 7200, now - 6600, 420), sample(stepsType, now - 5400, now - 4800, 380),
                       sample(stepsType, now - 3600, now - 3000, 510)});
    }

    // Core sleep of last night.
    void saveSleep()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.saveNow({sample(sleepType, now - 30000, now - 27000, std::nullopt),
                       sample(sleepType, now - 27000, now - 24000, std::nullopt)});
    }

    void grantAll()
    {
        for (const QString &type : store.types().allIdentifiers())
            store.setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized,
                                   HealthAuthorizationStatus::sharingAuthorized);
    }

    HealthStore store;
};

// Clicks the middle of a shown control of the window (the access page's among them).
bool click(WholeApp &whole, const char *name)
{
    QQuickItem *control = whole.item(QString::fromLatin1(name));
    if (!control || !control->isVisible())
        return false;
    QTest::mouseClick(whole.window(), Qt::LeftButton, {},
                      control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
    return true;
}

// The row of a type in one direction on the access page; -1 when it shows none.
int rowOf(const HealthPermissionModel &page, const QString &type, bool write)
{
    const QString direction = write ? u"schreiben"_qs : u"lesen"_qs;
    for (int row = 0; row < page.rowCount(); ++row) {
        const QModelIndex index = page.index(row);
        if (index.data(HealthPermissionModel::TypeRole).toString() == type
            && index.data(HealthPermissionModel::SectionRole).toString().endsWith(direction))
            return row;
    }
    return -1;
}

} // namespace

class TestHealthAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QmlProblems::install();
        home.emplace();
        QVERIFY(home->isValid());
        startFirstTimeIn(*home);
        healthPath = home->filePath(u"health.sqlite"_qs);
        qputenv("BREVARO_HEALTH_STORE", QFile::encodeName(healthPath));
    }
    void cleanup()
    {
        QmlProblems::uninstall();
        const QStringList problems = std::exchange(QmlProblems::all(), {});
        qunsetenv("BREVARO_HEALTH_STORE");
        home.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void allowingStartsTheBridge();
    void refusalHoldsUntilTheReview();
    void sleepImportAsksForSleep();

private:
    // The window signed in as the account's master (the first device to join); the access page is
    // left to the test.
    static bool signIn(WholeApp &whole)
    {
        whole.answersHealthAccess = false;
        return whole.signIn();
    }
    // The access page is up, whichever asked first: the sync, or "Weiter" on the Apple Health
    // prompt, which the user answers (as the server's consents) on the way.
    static bool pageShown(WholeApp &whole)
    {
        whole.settled();
        QQuickItem *confirm = whole.item(u"confirmAccess"_qs);
        return whole.shell().healthPermission()->isActive() && confirm && confirm->isVisible();
    }
    // Signed in, with the status lines from the start in `statuses`, and the access page up.
    bool signInToThePage(WholeApp &whole)
    {
        recordStatuses(whole);
        return signIn(whole) && QTest::qWaitFor([&] { return pageShown(whole); }, stepLimitMs);
    }
    // Every status line the app writes from now on, in `statuses`.
    void recordStatuses(WholeApp &whole)
    {
        statuses.clear();
        QObject::connect(&whole.store(), &TorvaneStore::statusChanged, &whole.store(),
                         [this, store = &whole.store()] { statuses << store->status(); });
    }

    QStringList statuses;
    std::optional<QTemporaryDir> home;
    QString healthPath;
};

void TestHealthAccess::allowingStartsTheBridge()
{
    OtherApp(healthPath).saveSteps();
    WholeApp whole;
    QVERIFY(signInToThePage(whole));

    // The bridge's request, every type it writes and reads, each switch off.
    HealthPermissionModel *page = whole.shell().healthPermission();
    const HealthTypes &types = whole.app->healthKit().writer().store()->types();
    QCOMPARE(page->rowCount(), healthKitShareTypes(types).size() + healthKitReadTypes(types).size());
    QVERIFY(rowOf(*page, stepsType, true) >= 0 && rowOf(*page, stepsType, false) >= 0);
    QCOMPARE(page->data(page->index(rowOf(*page, stepsType, false)), HealthPermissionModel::NameRole).toString(),
             u"Schritte"_qs);
    QVERIFY(!page->allAllowed());

    QVERIFY(click(whole, "allowAll"));
    QVERIFY(page->allAllowed());
    QVERIFY(click(whole, "confirmAccess"));
    QTRY_VERIFY(!whole.shell().showsHealthPermission());
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"HealthKit-Schreibzugriff freigegeben · Synchronisierung startet"_qs),
                             stepLimitMs);
    // The other app's steps reach the server.
    QTRY_VERIFY_WITH_TIMEOUT(whole.backend.uploads().measurementCount() >= 3, stepLimitMs);
    QVERIFY(!whole.app->healthKit().writer().store()->pendingAuthorizationRequest());
}

void TestHealthAccess::refusalHoldsUntilTheReview()
{
    OtherApp(healthPath).saveSteps();
    WholeApp whole;
    QVERIFY(signInToThePage(whole));
    HealthPermissionModel *page = whole.shell().healthPermission();
    QVERIFY(click(whole, "refuseAccess"));
    QTRY_VERIFY_WITH_TIMEOUT(
        statuses.contains(u"HealthKit-Schreibzugriff abgelehnt · lesbare Daten werden trotzdem synchronisiert"_qs),
        stepLimitMs);
    HealthStore &health = *whole.app->healthKit().writer().store();
    QVERIFY(!health.mayRead(stepsType));

    // The next run asks nothing again: every type has its answer.
    HealthKitBridge &bridge = whole.app->healthKit();
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.state().healthKitSyncRunning(), stepLimitMs);
    auto run = bridge.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.state().healthKitSyncRunning() && whole.settled(), stepLimitMs);
    QVERIFY(!page->isActive());
    QVERIFY(!health.pendingAuthorizationRequest());
    QCOMPARE(whole.backend.uploads().measurementCount(), 0);

    // "HealthKit-Berechtigungen verwalten": every type with its answer, steps allowed for reading there.
    bridge.openHealthKitSettings();
    QTRY_VERIFY_WITH_TIMEOUT(page->isActive() && page->isReview(), stepLimitMs);
    QCOMPARE(page->confirmText(), u"Fertig"_qs);
    QVERIFY(!whole.item(u"refuseAccess"_qs)->isVisible());
    const int steps = rowOf(*page, stepsType, false);
    QVERIFY(steps >= 0);
    QVERIFY(!page->data(page->index(steps), HealthPermissionModel::AllowedRole).toBool());
    QVERIFY(page->setData(page->index(steps), true, HealthPermissionModel::AllowedRole));
    QVERIFY(click(whole, "confirmAccess"));
    QTRY_VERIFY(!page->isActive());
    QVERIFY(health.mayRead(stepsType));
    // Back from the review, the foreground refresh reads the history again, steps now among it.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt"_qs),
                             stepLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(whole.backend.uploads().measurementCount() >= 3, stepLimitMs);
}

void TestHealthAccess::sleepImportAsksForSleep()
{
    OtherApp other(healthPath);
    other.grantAll();
    WholeApp whole;
    QVERIFY(signIn(whole));
    HealthKitBridge &bridge = whole.app->healthKit();
    HealthStore &health = *bridge.writer().store();
    // Everything was decided: the first sync runs without a page.
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.state().healthKitSyncRunning() && whole.settled(), stepLimitMs);
    QVERIFY(!whole.shell().showsHealthPermission());

    // Sleep reading undecided again, then a night saved that nothing may read yet.
    other.store.setAuthorization(sleepType, HealthAuthorizationStatus::sharingAuthorized,
                                 HealthAuthorizationStatus::notDetermined);
    QTRY_VERIFY(!health.mayRead(sleepType));
    other.saveSleep();

    whole.shell().tabs()->setSelection(u"dashboard"_qs);
    QObject *overview = nullptr;
    // The button, once a sleep import of the app's own triggers has ended.
    const auto sleepButtonReady = [&] {
        return (overview = whole.shownModel(u"dashboard"_qs)) && overview->property("showsSleepSync").toBool()
            && overview->property("sleepSyncEnabled").toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(sleepButtonReady(), stepLimitMs);
    const qint64 before = whole.backend.uploads().measurementCount();
    QVERIFY(callOn(overview, "syncSleep"));
    // Only sleep, for reading (a sync meanwhile asks for the same, and the one answer serves both).
    HealthPermissionModel *page = whole.shell().healthPermission();
    QTRY_VERIFY_WITH_TIMEOUT(page->isActive(), stepLimitMs);
    QCOMPARE(page->rowCount(), 1);
    QCOMPARE(rowOf(*page, sleepType, false), 0);
    QCOMPARE(page->data(page->index(0), HealthPermissionModel::NameRole).toString(), u"Schlaf"_qs);
    QVERIFY(!overview->property("sleepSyncEnabled").toBool());
    QVERIFY(click(whole, "allowAll"));
    QVERIFY(click(whole, "confirmAccess"));
    QTRY_VERIFY_WITH_TIMEOUT(overview->property("sleepSyncEnabled").toBool(), stepLimitMs);
    QVERIFY(health.mayRead(sleepType));
    QTRY_VERIFY_WITH_TIMEOUT(whole.backend.uploads().measurementCount() >= before + 2, stepLimitMs);
    QCOMPARE(whole.store().healthKitConnectionError(), std::nullopt);

    // A request that ends without an answer gives the button back, with the import's error.
    other.store.setAuthorization(sleepType, HealthAuthorizationStatus::sharingAuthorized,
                                 HealthAuthorizationStatus::notDetermined);
    QTRY_VERIFY(!health.mayRead(sleepType));
    QTRY_VERIFY_WITH_TIMEOUT(sleepButtonReady(), stepLimitMs);
    QVERIFY(callOn(overview, "syncSleep"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isActive(), stepLimitMs);
    QVERIFY(!overview->property("sleepSyncEnabled").toBool());
    // Every request open meanwhile (a sync's too) ends unanswered.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (const auto open = health.pendingAuthorizationRequest())
                health.dismissAuthorization(open->id);
            return overview->property("sleepSyncEnabled").toBool();
        }(),
        stepLimitMs);
    QCOMPARE(whole.store().healthKitConnectionError(), std::optional(u"HealthKit-Freigabe wurde noch nicht erteilt."_qs));
    QVERIFY(!page->isActive());
}

BREVARO_TEST_MAIN(TestHealthAccess)

} // namespace brevaro::test

#include "tst_healthaccess.moc"
