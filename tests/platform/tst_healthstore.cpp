/*
 * Tests HealthStore and the code around it: opening the SQLite file on first use and its file
 * permissions, unit conversion, queries and consent, locked and busy stores, percent values on
 * disk, anchors, the workout and route builders, background delivery, seeding, and the
 * command-line tool run as a separate process. Tests take a store from HealthStoreFixture or build
 * one on a temporary path. Because reading and writing depend on consent, they call grantAll or
 * setAuthorization before saving or reading. Checks go through samples, countSamples or the tool's
 * output. Tests about reopening or other processes reach the same file through store->path(), with
 * a second HealthStore, a raw sqlite3 connection or the tool. BusyWaits counts SQLite's busy
 * sleeps per thread, so one test can show that a deletion waited for a lock instead of failing.
 */
#include "support/HealthStoreFixture.h"

#include "platform/healthstore/HealthBuilders.h"
#include "platform/healthstore/HealthMetadataText.h"
#include "platform/healthstore/HealthSeeder.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <optional>

#include <sqlite3.h>
#include <sys/stat.h>

// std::optional<double> is a column type in unitsConvert_data, and QTest::addColumn and QFETCH
// need it registered with the meta-type system.
Q_DECLARE_METATYPE(std::optional<double>)

namespace brevaro::test {

namespace {

// Counts the waits of SQLite's busy handler on the threads that ask for it: the busy timeout
// sleeps through the file system layer, which this one wraps for the connections opened while it
// lives.
class BusyWaits
{
public:
    // Copies the current default VFS, renames the copy and swaps in a counting xSleep, then
    // registers the copy as the new default. Only connections opened after this point go through
    // it. Because all state is static, two live instances would share one count.
    BusyWaits()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_layer = *s_base;
        s_layer.zName = "brevaro-busy-waits";
        // The lambda captures nothing because it must convert to SQLite's C function pointer,
        // which is why every piece of state it uses is static.
        s_layer.xSleep = [](sqlite3_vfs *, int microseconds) {
            // Counts only on threads that called watchThisThread. It then sleeps through the base
            // VFS, so the wait itself is unchanged.
            if (t_watched)
                ++s_waits;
            return s_base->xSleep(s_base, microseconds);
        };
        // Each new instance starts counting from zero.
        s_waits = 0;
        sqlite3_vfs_register(&s_layer, 1);
    }
    // Makes the base VFS the default again, so connections opened later no longer go through the
    // layer.
    ~BusyWaits()
    {
        // Connections opened meanwhile keep using the layer; it stays valid for them.
        sqlite3_vfs_register(s_base, 1);
    }
    BusyWaits(const BusyWaits &) = delete;
    BusyWaits &operator=(const BusyWaits &) = delete;

    // The waits of the calling thread count from here on.
    static void watchThisThread() { t_watched = true; }
    int count() const { return s_waits; }

private:
    // The default VFS found at construction, to which the layer passes every call.
    static inline sqlite3_vfs *s_base = nullptr;
    // The copy of the base with a new name and the counting sleep.
    static inline sqlite3_vfs s_layer{};
    // Atomic because the sleeps happen on worker threads while the test thread reads count().
    static inline std::atomic<int> s_waits{0};
    // One flag per thread, false until that thread calls watchThisThread.
    static inline thread_local bool t_watched = false;
};

// Every object of a store by its UUID, whatever the app was allowed to read.
std::map<QUuid, HealthSample> everySample(const HealthStoreFixture &f)
{
    // Grants every type first, so samples from other sources are not hidden by missing read
    // consent.
    f.grantAll();
    std::map<QUuid, HealthSample> samples;
    for (const auto &identifier : f.store->types().allIdentifiers()) {
        HealthSampleQuery query;
        query.type = *f.store->types().anyType(identifier);
        // One query per known identifier, with no time window, so every sample of that type comes
        // back.
        for (auto &sample : f.store->samples(query))
            samples.emplace(sample.uuid, std::move(sample));
    }
    return samples;
}

} // namespace

class HealthStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnFirstUse_data();
    void opensOnFirstUse();
    void firstUsesOnSeveralThreadsAllCount();
    void storeIsOwnerOnly_data();
    void storeIsOwnerOnly();
    void unitsConvert_data();
    void unitsConvert();
    void badUnitTextsGiveNothing_data();
    void badUnitTextsGiveNothing();
    void windowQueriesTakeSamplesByStart();
    void refusedReadsGiveOnlyOwnSamples();
    void answersPersistAndRequestStatusFollows();
    void dismissedRequestReportsNoSuccess();
    void lockedStoreFailsWithCodeSix();
    void metadataQueryAndCascadingDelete();
    void syncIdentifierKeepsOneObject_data();
    void syncIdentifierKeepsOneObject();
    void busyStoreIsTransientNotLocked();
    void deletionsWaitForAnotherProcessWriting();
    void percentIsKeptAsAFractionAndOldFilesMigrateOnce();
    void toolTakesAndShowsPercent();
    void anchorsGrowWithEveryInsertion();
    void identifiersComeBackAsSaved();
    void workoutBuilderSumsPartsAndRouteComesInBatches();
    void backgroundDeliveryFailsForRoutesAndListedTypes();
    void missingTypesAreNotFound();
    void anotherProcessWriteIsNoticed();
    void seedingIsDeterministicAndCoversTheStreams();
    void seedingEndsAtItsCutOff_data();
    void seedingEndsAtItsCutOff();
    void toolSeedsNothingLaterThanNow();
};

void HealthStoreTest::opensOnFirstUse_data()
{
    QTest::addColumn<bool>("openable");
    QTest::newRow("openable") << true;
    // No folder can be made under a plain file.
    QTest::newRow("under a file") << false;
}

void HealthStoreTest::opensOnFirstUse()
{
    QFETCH(bool, openable);
    QTemporaryDir dir;
    // A plain file is made in every row. In the unopenable row the store path lies below it.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HealthStoreOptions options;
    options.path = dir.filePath(openable ? QStringLiteral("health.sqlite") : QStringLiteral("file/health.sqlite"));
    HealthStore store(options);
    // Building the store does not touch the disk; the file appears only on first use.
    QVERIFY(!QFileInfo::exists(options.path));
    // The first askers, on several threads at once, all get the answer of the one open.
    std::vector<std::future<bool>> answers;
    // launch::async forces four real threads, so several first uses can run at once.
    for (int i = 0; i < 4; ++i)
        answers.push_back(std::async(std::launch::async, [&store] { return store.isHealthDataAvailable(); }));
    for (auto &answer : answers)
        QCOMPARE(answer.get(), openable);
    QCOMPARE(store.isHealthDataAvailable(), openable);
    // unavailableReason is empty exactly when opening worked.
    QCOMPARE(store.unavailableReason().isEmpty(), openable);
    QCOMPARE(QFileInfo::exists(options.path), openable);
    std::optional<HealthStoreError> refused;
    // On a store that cannot open, the consent request reports an error. waitForIdle makes sure
    // the completion has run before refused is checked.
    store.requestAuthorization({}, {*store.types().anyType(QStringLiteral("HKQuantityTypeIdentifierBodyMass"))},
                               [&refused](bool, std::optional<HealthStoreError> error) { refused = error; });
    store.waitForIdle();
    QCOMPARE(refused.has_value(), !openable);
}

void HealthStoreTest::firstUsesOnSeveralThreadsAllCount()
{
    HealthStoreFixture f;
    // The path is kept because the store is reset below.
    const QString path = f.store->path();
    const auto mass = f.type("HKQuantityTypeIdentifierBodyMass");
    // A write on another thread, an answer for access here and a write through the store's own
    // threads: each of them may be the one that opens the store.
    auto saved = std::async(std::launch::async, [&f] { f.store->saveNow({f.quantity("HKQuantityTypeIdentifierBodyMass", 71, "kg", 10)}); });
    f.store->setAuthorization(mass.identifier, HealthAuthorizationStatus::sharingAuthorized,
                              HealthAuthorizationStatus::sharingAuthorized);
    std::atomic<bool> savedInPool{false};
    f.store->save({f.quantity("HKQuantityTypeIdentifierBodyMass", 72, "kg", 20)},
                  [&savedInPool](bool success, std::optional<HealthStoreError>) { savedInPool = success; });
    // get() rethrows any exception from the other thread, so a failed saveNow fails the test here.
    saved.get();
    // Lets the pooled save and its completion finish before savedInPool is read.
    f.store->waitForIdle();
    QVERIFY(savedInPool);
    // Closes the store so the new one reads only what reached the file.
    f.store.reset();
    HealthStoreOptions options;
    options.path = path;
    HealthStore reopened(options);
    QCOMPARE(reopened.authorizationStatus(mass), HealthAuthorizationStatus::sharingAuthorized);
    // Both saves, 71 kg and 72 kg, are counted after reopening.
    QCOMPARE(reopened.countSamples(mass.identifier), qint64(2));
}

namespace {

int modeOf(const QString &path)
{
    // Returns the permission bits, including setuid, setgid and sticky, or -1 when stat fails. A
    // missing file therefore fails the mode comparisons instead of matching by chance.
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

void HealthStoreTest::storeIsOwnerOnly_data()
{
    QTest::addColumn<QString>("path"); // below the test's folder; empty: the standard place
    QTest::addColumn<bool>("leftOpen"); // an older build's store and folder, open to all, exist
    QTest::newRow("new, standard place") << QString() << false;
    QTest::newRow("older build's, standard place") << QString() << true;
    QTest::newRow("new, own path") << QStringLiteral("own/store/health.sqlite") << false;
}

void HealthStoreTest::storeIsOwnerOnly()
{
    QFETCH(QString, path);
    QFETCH(bool, leftOpen);
    QTemporaryDir dir;
    // The standard place below a data folder of the test's own.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The check requires BREVARO_HEALTH_STORE to be unset, so XDG_DATA_HOME alone decides where
    // the standard place lies.
    QVERIFY(!qEnvironmentVariableIsSet("BREVARO_HEALTH_STORE"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    HealthStoreOptions options;
    // An empty path in the options leaves the store at the standard place.
    options.path = path.isEmpty() ? QString() : dir.filePath(path);
    const QString file = path.isEmpty() ? dir.filePath(QStringLiteral("data/brevaro/health-store.sqlite")) : options.path;
    const QString folder = QFileInfo(file).absolutePath();
    const auto mass = [](const HealthStore &store) {
        return *store.types().anyType(QStringLiteral("HKQuantityTypeIdentifierBodyMass"));
    };
    const auto save = [&](HealthStore &store) {
        store.setAuthorization(mass(store).identifier, HealthAuthorizationStatus::sharingAuthorized,
                               HealthAuthorizationStatus::sharingAuthorized);
        store.saveNow({HealthSample::makeQuantity(mass(store), {71, *HealthUnit::fromString(QStringLiteral("kg"))},
                                                  at(10), at(10))});
    };
    // Builds a store the way an older build left it. A store is created, one sample is saved and
    // the store closed. Then the folder is set to 0755, the file to 0644, and side files are
    // written with 0644 (owner read and write, group and others read).
    if (leftOpen) {
        {
            HealthStore older(options);
            save(older);
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        for (const char *suffix : {"-wal", "-shm"}) {
            QFile side(file + QLatin1String(suffix));
            QVERIFY(side.open(QIODevice::WriteOnly));
            side.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    // Opening must tighten every mode that was left open, while keeping the earlier sample.
    HealthStore store(options);
    save(store);
    QCOMPARE(store.path(), file);
    // The leftover store's sample makes the count 2.
    QCOMPARE(store.countSamples(mass(store).identifier), qint64(leftOpen ? 2 : 1));
    QCOMPARE(modeOf(folder), 0700);
    // For an own path, the intermediate folder created above the store's folder must be owner-only
    // too.
    if (!path.isEmpty())
        QCOMPARE(modeOf(QFileInfo(folder).absolutePath()), 0700);
    // The main file and both side files must end up 0600.
    for (const char *suffix : {"", "-wal", "-shm"})
        QCOMPARE(modeOf(file + QLatin1String(suffix)), 0600);
}

void HealthStoreTest::unitsConvert_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<double>>("expected");
    // Metric prefixes: 1.5 kg is 1500 g, and 2 mg is 2000 mcg.
    QTest::newRow("kg to g") << "kg" << "g" << 1.5 << std::optional<double>(1500);
    QTest::newRow("mg to mcg") << "mg" << "mcg" << 2.0 << std::optional<double>(2000);
    // 100 × 9/5 + 32 = 212, and 32 °F converts back to 0.
    QTest::newRow("degC to degF") << "degC" << "degF" << 100.0 << std::optional<double>(212);
    QTest::newRow("degF to degC") << "degF" << "degC" << 32.0 << std::optional<double>(0);
    // 1 kcal is 4.184 kJ.
    QTest::newRow("kcal to kJ") << "kcal" << "kJ" << 1.0 << std::optional<double>(4.184);
    // 60 per minute is 1 per second.
    QTest::newRow("count/min to count/s") << "count/min" << "count/s" << 60.0 << std::optional<double>(1);
    // Two spellings of the same unit parse to equal units, so the value does not change.
    QTest::newRow("vo2max forms") << "mL/kg/min" << "ml/kg*min" << 44.0 << std::optional<double>(44);
    QTest::newRow("ms to s") << "ms" << "s" << 250.0 << std::optional<double>(0.25);
    // 1000 W is 1000 J/s. Multiplied by 3600 s per hour and divided by 4184 J per kcal, that gives
    // 860.4206… kcal/hr.
    QTest::newRow("W to kcal/hr") << "W" << "kcal/hr" << 1000.0 << std::optional<double>(860.4206500956023);
    // A percent is held as a fraction, so % to % leaves 0.97 as it is.
    QTest::newRow("percent stays") << "%" << "%" << 0.97 << std::optional<double>(0.97);
    // Incompatible dimensions, or a value that is not finite, give an empty optional instead of a
    // number.
    QTest::newRow("count is not percent") << "count" << "%" << 1.0 << std::optional<double>();
    QTest::newRow("mass is not length") << "kg" << "m" << 1.0 << std::optional<double>();
    QTest::newRow("not finite") << "kg" << "g" << std::nan("") << std::optional<double>();
}

void HealthStoreTest::unitsConvert()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, value);
    QFETCH(std::optional<double>, expected);
    const auto source = HealthUnit::fromString(from);
    const auto target = HealthUnit::fromString(to);
    // Both texts must parse; if not, the row itself is wrong.
    QVERIFY(source && target);
    const auto result = source->convert(value, *target);
    QCOMPARE(result.has_value(), expected.has_value());
    if (expected)
        QVERIFY2(std::abs(*result - *expected) < 1e-9, qPrintable(QString::number(*result, 'g', 17)));
}

void HealthStoreTest::badUnitTextsGiveNothing_data()
{
    QTest::addColumn<QString>("text");
    // A test row's name cannot be empty, so the empty text gets the row name "empty".
    for (const char *text : {"", "foo", "degC/min", "m^9", "kg**g", "/", "count/", "kcal/", "°C", "mmHg/"})
        QTest::newRow(text[0] ? text : "empty") << QString::fromUtf8(text);
}

void HealthStoreTest::badUnitTextsGiveNothing()
{
    QFETCH(QString, text);
    // Each text must give an empty optional instead of a unit.
    QVERIFY(!HealthUnit::fromString(text));
}

void HealthStoreTest::windowQueriesTakeSamplesByStart()
{
    HealthStoreFixture f;
    f.grantAll();
    // Samples by (start, end): sample 1 is 99–150, 2 is 100–101, 3 is 150–250 and 4 is 200–200.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 1, "count", 99, 150),
                      f.quantity("HKQuantityTypeIdentifierStepCount", 2, "count", 100, 101),
                      f.quantity("HKQuantityTypeIdentifierStepCount", 3, "count", 150, 250),
                      f.quantity("HKQuantityTypeIdentifierStepCount", 4, "count", 200, 200)});
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierStepCount");
    query.start = at(100);
    query.end = at(200);
    // With a strict start the sample's start must lie in the window, from 100 inclusive to 200
    // exclusive. That keeps samples 2 and 3, in order of start, even though 3 ends after the
    // window. Sample 1 starts before the window and sample 4 starts at its end.
    query.strictStart = true;
    const auto strict = f.store->samples(query);
    QCOMPARE(strict.size(), size_t(2));
    QCOMPARE(strict[0].quantity, 2.0);
    QCOMPARE(strict[1].quantity, 3.0);
    // The source name comes from the fixture's quantity helper.
    QCOMPARE(strict[0].source->name, QStringLiteral("Uhr"));
    // Without the strict start any overlap counts.
    query.strictStart = false;
    // Counting overlaps gives samples 1, 2 and 3; sample 4 at 200 still falls outside.
    QCOMPARE(f.store->samples(query).size(), size_t(3));
}

void HealthStoreTest::refusedReadsGiveOnlyOwnSamples()
{
    HealthStoreFixture f;
    const auto steps = f.type("HKQuantityTypeIdentifierStepCount");
    // Built directly with makeQuantity instead of the fixture's helper; this is the sample the app
    // counts as its own.
    auto own = HealthSample::makeQuantity(steps, {5, HealthUnit::count()}, at(10), at(20));
    // Saving needs the consent to write the type; reading stays undecided.
    QVERIFY_THROWS_EXCEPTION(HealthStoreError, f.store->saveNow({own}));
    f.store->setAuthorization(steps.identifier, HealthAuthorizationStatus::sharingAuthorized,
                              HealthAuthorizationStatus::notDetermined);
    // One sample from the fixture helper and the app's own sample are saved together.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 7, "count", 10), own});
    HealthSampleQuery query;
    query.type = steps;
    const auto visible = f.store->samples(query);
    // With reading undecided, only the app's own sample is visible.
    QCOMPARE(visible.size(), size_t(1));
    QCOMPARE(visible[0].uuid, own.uuid);
    // Reading is now allowed and writing refused: both samples become visible, because refusing
    // writes does not hide reads.
    f.store->setAuthorization(steps.identifier, HealthAuthorizationStatus::sharingDenied,
                              HealthAuthorizationStatus::sharingAuthorized);
    QCOMPARE(f.store->samples(query).size(), size_t(2));
}

void HealthStoreTest::answersPersistAndRequestStatusFollows()
{
    HealthStoreFixture f;
    const QList<HealthType> share{f.type("HKQuantityTypeIdentifierStepCount"), f.type("HKWorkoutTypeIdentifier")};
    const QList<HealthType> read{f.type("HKQuantityTypeIdentifierStepCount"), f.type("HKQuantityTypeIdentifierHeartRate")};
    // The spy records authorizationRequested, which the store emits when a request opens.
    QSignalSpy requested(f.store.get(), &HealthStore::authorizationRequested);
    std::atomic<int> answers{0};
    std::atomic<bool> succeeded{false};
    // succeeded requires both a success flag and no error.
    f.store->requestAuthorization(share, read, [&](bool success, std::optional<HealthStoreError> error) {
        succeeded = success && !error;
        ++answers;
    });
    QTRY_COMPARE(requested.size(), 1);
    const auto pending = f.store->pendingAuthorizationRequest();
    QVERIFY(pending);
    // The pending request lists its types to write in the order given.
    QCOMPARE(pending->shareTypes, QStringList({share[0].identifier, share[1].identifier}));
    // Allows writing steps and reading heart rate. Every other type in the request is stored as
    // refused, as the four checks below show.
    f.store->answerAuthorization(pending->id, {share[0].identifier}, {read[1].identifier});
    QTRY_COMPARE(answers.load(), 1);
    QVERIFY(succeeded);
    QCOMPARE(f.store->authorizationStatus(share[0]), HealthAuthorizationStatus::sharingAuthorized);
    QCOMPARE(f.store->authorizationStatus(share[1]), HealthAuthorizationStatus::sharingDenied);
    QVERIFY(!f.store->mayRead(read[0].identifier));
    QVERIFY(f.store->mayRead(read[1].identifier));

    // A new start of the app sees the same answers, and asking again shows nothing.
    HealthStoreOptions options;
    // A second store is opened on the same file while the first is still open.
    options.path = f.store->path();
    HealthStore reopened(options);
    QCOMPARE(reopened.authorizationStatus(share[1]), HealthAuthorizationStatus::sharingDenied);
    std::atomic<int> status{-1};
    reopened.getRequestStatus(share, read, [&](HealthRequestStatus answer, std::optional<HealthStoreError>) {
        // Every type was already answered, so the status must be unnecessary.
        status = static_cast<int>(answer);
    });
    QTRY_COMPARE(status.load(), static_cast<int>(HealthRequestStatus::unnecessary));
    // A failure would add 10, so only an immediate success gives exactly 2.
    reopened.requestAuthorization(share, read, [&](bool success, std::optional<HealthStoreError>) { answers += success ? 1 : 10; });
    QTRY_COMPARE(answers.load(), 2);
    QVERIFY(!reopened.pendingAuthorizationRequest());
}

void HealthStoreTest::dismissedRequestReportsNoSuccess()
{
    HealthStoreFixture f;
    std::atomic<int> outcome{0};
    f.store->requestAuthorization({f.type("HKWorkoutTypeIdentifier")}, {}, [&](bool success, std::optional<HealthStoreError> error) {
        // 1 means success, 2 means an error, and 3 means neither. A dismissal must give 3.
        outcome = success ? 1 : error ? 2 : 3;
    });
    QTRY_VERIFY(f.store->pendingAuthorizationRequest());
    f.store->dismissAuthorization(f.store->pendingAuthorizationRequest()->id);
    QTRY_COMPARE(outcome.load(), 3);
    QCOMPARE(f.store->authorizationStatus(f.type("HKWorkoutTypeIdentifier")), HealthAuthorizationStatus::notDetermined);
}

void HealthStoreTest::lockedStoreFailsWithCodeSix()
{
    HealthStoreFixture f;
    f.grantAll();
    QSignalSpy changed(f.store.get(), &HealthStore::protectedDataAvailabilityChanged);
    // The signal fires during the call itself, so its count is checked without waiting.
    f.store->setProtectedDataAvailable(false);
    QCOMPARE(changed.size(), 1);
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierStepCount");
    // Attempt 0 reads and attempt 1 writes. Each must throw the same code and domain; if it does
    // not, QFAIL ends the test.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                f.store->samples(query);
            else
                f.store->saveNow({f.quantity("HKQuantityTypeIdentifierStepCount", 1, "count", 1)});
            QFAIL("a locked store must refuse");
        } catch (const HealthStoreError &error) {
            QCOMPARE(error.code(), 6);
            QCOMPARE(error.errorDomain(), QStringLiteral("com.apple.healthkit"));
        }
    }
    f.store->setProtectedDataAvailable(true);
    // The store is readable again, and the write attempted while locked left nothing behind.
    QVERIFY(f.store->samples(query).empty());
    // A refused write of an open store is no locked device: the same object twice.
    const auto sample = f.quantity("HKQuantityTypeIdentifierStepCount", 1, "count", 1);
    // The second save of the same object is refused with databaseError, a different code from the
    // locked case.
    f.store->saveNow({sample});
    try {
        f.store->saveNow({sample});
        QFAIL("a second object with the same UUID must be refused");
    } catch (const HealthStoreError &error) {
        QCOMPARE(error.code(), int(HealthStoreError::databaseError));
    }
}

void HealthStoreTest::metadataQueryAndCascadingDelete()
{
    HealthStoreFixture f;
    f.grantAll();
    const HealthMetadata mine{{QStringLiteral("BrevaroSource"), QStringLiteral("garmin")}};
    HealthSample correlation;
    correlation.uuid = QUuid::createUuid();
    // A correlation with no quantity of its own. Its member points to it through parent.
    correlation.type = f.type("HKCorrelationTypeIdentifierBloodPressure");
    correlation.startDate = correlation.endDate = at(50);
    correlation.metadata = std::make_shared<const HealthMetadata>(mine);
    auto systolic = f.quantity("HKQuantityTypeIdentifierBloodPressureSystolic", 120, "mmHg", 50, 50, mine);
    systolic.parent = correlation.uuid;
    auto other = f.quantity("HKQuantityTypeIdentifierBloodPressureSystolic", 130, "mmHg", 60, 60,
                            {{QStringLiteral("BrevaroSource"), QStringLiteral("withings")}});
    f.store->saveNow({correlation, systolic, other});
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierBloodPressureSystolic");
    query.metadataEquals = std::make_pair(QStringLiteral("BrevaroSource"), QStringLiteral("garmin"));
    // Only the systolic sample from one source matches; the correlation is a different type and is
    // not counted.
    QCOMPARE(f.store->samples(query).size(), size_t(1));
    // A key that would change the JSON path is refused, not run.
    query.metadataEquals = std::make_pair(QStringLiteral("a\".\"b"), QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(HealthStoreError, f.store->samples(query));
    // Deleting the correlation takes its member along, nothing else.
    QCOMPARE(f.store->deleteNow({correlation.uuid}), 1);
    query.metadataEquals.reset();
    const auto left = f.store->samples(query);
    // Only the sample from the other source is left.
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left[0].uuid, other.uuid);
}

void HealthStoreTest::syncIdentifierKeepsOneObject_data()
{
    QTest::addColumn<double>("storedVersion");
    QTest::addColumn<double>("savedVersion");
    QTest::addColumn<QString>("savedSource");
    QTest::addColumn<QList<double>>("values");
    const QString same = QStringLiteral("Uhr");
    // Rows give the stored and saved sync versions, the source of the second save, and the
    // quantities expected afterwards in order of start.
    QTest::newRow("higher version replaces") << 1.0 << 2.0 << same << QList<double>{75};
    QTest::newRow("equal version replaces") << 1.0 << 1.0 << same << QList<double>{75};
    QTest::newRow("lower version is dropped") << 2.0 << 1.0 << same << QList<double>{70};
    QTest::newRow("another source keeps its own") << 1.0 << 1.0 << QStringLiteral("Waage") << QList<double>{70, 75};
}

void HealthStoreTest::syncIdentifierKeepsOneObject()
{
    QFETCH(double, storedVersion);
    QFETCH(double, savedVersion);
    QFETCH(QString, savedSource);
    QFETCH(QList<double>, values);
    HealthStoreFixture f;
    f.grantAll();
    // Both saves carry the same sync identifier; only the version differs.
    const auto synced = [](double version) {
        return HealthMetadata{{QString::fromLatin1(HealthMetadataKey::syncIdentifier), QStringLiteral("brevaro:m1")},
                              {QString::fromLatin1(HealthMetadataKey::syncVersion), version}};
    };
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierBodyMass", 70, "kg", 100, 100, synced(storedVersion))});
    // The second save is later and may come from another source, which decides whether it replaces
    // the first sample or stands beside it.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierBodyMass", 75, "kg", 200, 200, synced(savedVersion), savedSource)});
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierBodyMass");
    QList<double> stored;
    for (const auto &sample : f.store->samples(query))
        stored << sample.quantity;
    // In the last row the first save (start 100) and the second (start 200) both remain, so the
    // values read 70 then 75.
    QCOMPARE(stored, values);
}

void HealthStoreTest::busyStoreIsTransientNotLocked()
{
    QTemporaryDir dir;
    HealthStoreOptions options;
    options.path = dir.filePath(QStringLiteral("health.sqlite"));
    // A short busy timeout, so the held lock outlasts it quickly.
    options.busyTimeout = std::chrono::milliseconds(100);
    HealthStore store(options);
    const auto sample = HealthSample::makeQuantity(*store.types().anyType(QStringLiteral("HKQuantityTypeIdentifierBodyMass")),
                                                   {70, *HealthUnit::fromString(QStringLiteral("kg"))}, at(10), at(10));
    auto withSource = sample;
    withSource.source = std::make_shared<const HealthSource>(HealthSource{QStringLiteral("Waage"), QStringLiteral("com.example.scale"), {}, {}});
    store.saveNow({withSource});
    // Another program holds the write lock past the timeout.
    sqlite3 *other = nullptr;
    // A raw connection on the same file acts as another program.
    QCOMPARE(sqlite3_open(options.path.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it until ROLLBACK.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A store first used meanwhile opens all the same: opening a file in the current format only reads.
    HealthStore opener(options);
    // Opening a store while the write lock is held still succeeds, and reading still works.
    QVERIFY(opener.isHealthDataAvailable());
    QCOMPARE(opener.countSamples(withSource.type.identifier), qint64(1));
    try {
        // A deletion needs the write lock, so it must give up after the 100 ms timeout.
        store.deleteNow({withSource.uuid});
        QFAIL("the delete went through a held write lock");
    } catch (const HealthStoreError &error) {
        QCOMPARE(error.code(), int(HealthStoreError::databaseBusy));
        // Reported as transient, which means a later attempt can succeed.
        QVERIFY(error.isTransient());
    }
    // Releases the lock so the retry below can go through.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing was lost: the next attempt deletes it.
    QCOMPARE(store.deleteNow({withSource.uuid}), 1);
}

void HealthStoreTest::deletionsWaitForAnotherProcessWriting()
{
    HealthStoreFixture f;
    f.grantAll();
    std::vector<HealthSample> samples;
    // 3000 samples, each with its own start, so one can be deleted per transaction below.
    for (int i = 0; i < 3000; ++i)
        samples.push_back(f.quantity("HKQuantityTypeIdentifierBodyMass", 70, "kg", 1000 + i));
    f.store->saveNow(samples);
    // Another writer holds the write lock: a deletion started meanwhile waits for it and goes
    // through once it commits, instead of being refused.
    {
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(f.store->path().toUtf8().constData(), &other), SQLITE_OK);
        // The guard closes the raw connection on every exit, including a failed check after BEGIN.
        const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // Created after the raw connection opens, so only connections the store opens from here on
        // go through the counting layer.
        const BusyWaits waits;
        // The future's destructor waits for this thread, so the captured references stay valid.
        auto deletion = std::async(std::launch::async, [&] {
            // The thread's connection opens first (a read passes the lock), so that only the
            // deletion's own waits count.
            f.store->countSamples(QStringLiteral("HKQuantityTypeIdentifierBodyMass"));
            BusyWaits::watchThisThread();
            return f.store->deleteNow({samples.front().uuid});
        });
        // wait_for(0) only polls whether the deletion has ended; it does not block.
        const auto finished = [&deletion] { return deletion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        // The deletion reaches the held lock and waits there, or ends without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(waits.count() > 0 || finished(), 60'000);
        // Finishing while the lock was still held would mean the deletion did not wait for it.
        QVERIFY2(!finished(), "the deletion ended while the write lock was held");
        // The commit frees the lock, and the waiting deletion must then delete one object.
        QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        try {
            // get() rethrows the store's error, which the catch turns into a readable failure.
            QCOMPARE(deletion.get(), 1);
        } catch (const HealthStoreError &error) {
            QFAIL(qPrintable(QStringLiteral("deletion behind a held lock refused: %1").arg(error.message())));
        }
    }
    // The tool writes large transactions one after another while this process deletes one object
    // per transaction until the tool ends; each deletion reads before it writes.
    QProcess tool;
    // A separate process seeds 120 days into the same file while this process deletes.
    tool.start(QStringLiteral(BREVARO_HEALTH_TOOL), {QStringLiteral("--store"), f.store->path(), QStringLiteral("seed"),
                                                      QStringLiteral("--days"), QStringLiteral("120")});
    QVERIFY(tool.waitForStarted());
    const QString toolType = QStringLiteral("HKQuantityTypeIdentifierStepCount");
    // Starts at 1 because samples[0] was deleted above.
    size_t deleted = 1;
    // Each pass deletes one object, until the tool ends or every object is gone.
    while (tool.state() != QProcess::NotRunning && deleted < samples.size()) {
        try {
            QCOMPARE(f.store->deleteNow({samples[deleted].uuid}), 1);
        } catch (const HealthStoreError &error) {
            QFAIL(qPrintable(QStringLiteral("deletion %1 refused: %2").arg(deleted).arg(error.message())));
        }
        ++deleted;
        // A pause as between two deletion orders, so that the tool's waits find the lock free.
        tool.waitForFinished(2);
    }
    if (tool.state() != QProcess::NotRunning)
        QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    // The tool's error output becomes the failure message.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    // Nothing lost on either side: exactly the deleted objects are gone, and the store holds what
    // the tool says it wrote.
    HealthSampleQuery masses;
    masses.type = f.type("HKQuantityTypeIdentifierBodyMass");
    QSet<QUuid> stored;
    // Collects every body-mass sample still in the store.
    for (const auto &sample : f.store->samples(masses))
        stored.insert(sample.uuid);
    for (size_t i = 0; i < samples.size(); ++i)
        QCOMPARE(stored.contains(samples[i].uuid), i >= deleted);
    std::optional<qint64> written;
    // The tool's output has lines of the form identifier, tab, count. The last steps line wins,
    // and one must exist.
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n'))
        if (line.startsWith(toolType.toLatin1() + '\t'))
            written = line.mid(toolType.size() + 1).toLongLong();
    QVERIFY(written.has_value());
    // The store must hold as many steps samples as the tool says it wrote.
    QCOMPARE(f.store->countSamples(toolType), *written);
}

void HealthStoreTest::percentIsKeptAsAFractionAndOldFilesMigrateOnce()
{
    HealthStoreFixture f;
    f.grantAll();
    // An older file: the seeding tool wrote 96 for 96 %; the app's own writes were fractions already.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierOxygenSaturation", 96, "%", 10),
                      f.quantity("HKQuantityTypeIdentifierOxygenSaturation", 0.97, "%", 20),
                      f.quantity("HKQuantityTypeIdentifierBodyFatPercentage", 22.5, "%", 30),
                      f.quantity("HKQuantityTypeIdentifierBodyMass", 72, "kg", 40)});
    const QString path = f.store->path();
    // Closes the store so only the raw connection uses the file.
    f.store.reset();
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // Setting user_version to 0 makes the next open treat the file as the older format.
        QCOMPARE(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Each call opens a new store on the file, grants the type, and returns its quantities in
    // order of start.
    const auto values = [&path](const char *type) {
        HealthStoreOptions options;
        options.path = path;
        HealthStore store(options);
        store.setAuthorization(QString::fromLatin1(type), HealthAuthorizationStatus::sharingAuthorized,
                               HealthAuthorizationStatus::sharingAuthorized);
        HealthSampleQuery query;
        query.type = *store.types().anyType(QString::fromLatin1(type));
        QList<double> found;
        for (const auto &sample : store.samples(query))
            found << sample.quantity;
        return found;
    };
    // As the lists show, 96 comes back as 0.96 while 0.97 is unchanged, 22.5 becomes 0.225, and
    // kilograms are untouched.
    QCOMPARE(values("HKQuantityTypeIdentifierOxygenSaturation"), (QList<double>{0.96, 0.97}));
    QCOMPARE(values("HKQuantityTypeIdentifierBodyFatPercentage"), QList<double>{0.225});
    QCOMPARE(values("HKQuantityTypeIdentifierBodyMass"), QList<double>{72});
    // Opened again, a migrated file stays as it is.
    QCOMPARE(values("HKQuantityTypeIdentifierOxygenSaturation"), (QList<double>{0.96, 0.97}));
    // Seeded values are fractions.
    HealthStoreFixture seeded;
    seeded.grantAll();
    HealthSeedOptions options;
    options.days = 7;
    seedHealthStore(*seeded.store, options);
    HealthSampleQuery query;
    query.type = seeded.type("HKQuantityTypeIdentifierOxygenSaturation");
    const auto spo2 = seeded.store->samples(query);
    QVERIFY(!spo2.empty());
    for (const auto &sample : spo2)
        QVERIFY2(sample.quantity > 0.85 && sample.quantity <= 1, qPrintable(QString::number(sample.quantity)));
}

void HealthStoreTest::toolTakesAndShowsPercent()
{
    HealthStoreFixture f;
    // Runs the tool on the fixture's file, waits up to 20 s, and returns the exit code with
    // standard output and error joined.
    const auto tool = [&f](QStringList arguments) {
        QProcess process;
        process.start(QStringLiteral(BREVARO_HEALTH_TOOL), QStringList{QStringLiteral("--store"), f.store->path()} + arguments);
        process.waitForFinished(20000);
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    };
    const auto [granted, grantText] = tool({QStringLiteral("grant"), QStringLiteral("all")});
    QCOMPARE(granted, 0);
    QVERIFY2(grantText.contains(QStringLiteral("erteilt")), qPrintable(grantText));
    // 96 % is accepted, with exit code 0.
    QCOMPARE(tool({QStringLiteral("add"), QStringLiteral("HKQuantityTypeIdentifierOxygenSaturation"), QStringLiteral("96"),
                   QStringLiteral("%")})
                 .first,
             0);
    // 960 % is outside 0 to 100, so the tool exits with 1 and names the range.
    const auto [refused, refusedText] = tool({QStringLiteral("add"), QStringLiteral("HKQuantityTypeIdentifierOxygenSaturation"),
                                              QStringLiteral("960"), QStringLiteral("%")});
    QCOMPARE(refused, 1);
    QVERIFY2(refusedText.contains(QStringLiteral("zwischen 0 und 100")), qPrintable(refusedText));
    f.store->setAuthorization(QStringLiteral("HKQuantityTypeIdentifierOxygenSaturation"), HealthAuthorizationStatus::sharingAuthorized,
                              HealthAuthorizationStatus::sharingAuthorized);
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierOxygenSaturation");
    const auto stored = f.store->samples(query);
    QCOMPARE(stored.size(), size_t(1));
    // The 96 % written by the tool is stored as 0.96.
    QCOMPARE(stored[0].quantity, 0.96);
    const auto [listed, listing] = tool({QStringLiteral("list"), QStringLiteral("HKQuantityTypeIdentifierOxygenSaturation")});
    QCOMPARE(listed, 0);
    // The tool lists it back as 96 %, between tabs.
    QVERIFY2(listing.contains(QStringLiteral("\t96 %\t")), qPrintable(listing));
}

void HealthStoreTest::anchorsGrowWithEveryInsertion()
{
    HealthStoreFixture f;
    f.grantAll();
    // The first sample starts at 300.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierHeartRate", 60, "count/min", 300)});
    // The anchor is taken after the first insertion.
    const qint64 anchor = f.store->latestAnchor();
    // Two later insertions have earlier starts, 100 and 200.
    f.store->saveNow({f.quantity("HKQuantityTypeIdentifierHeartRate", 61, "count/min", 100),
                      f.quantity("HKQuantityTypeIdentifierHeartRate", 62, "count/min", 200)});
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierHeartRate");
    query.addedAfter = anchor;
    const auto added = f.store->samples(query);
    QCOMPARE(added.size(), size_t(2));
    // Anchors follow the order of insertion, not start dates, and come back ascending.
    QVERIFY(added[0].anchor > anchor && added[1].anchor > added[0].anchor);
    // 61 per minute is 61/60 per second, and times 60 that is 61 again.
    QCOMPARE(added[0].quantityIn(*HealthUnit::fromString(QStringLiteral("count/s"))).value() * 60, 61.0);
}

void HealthStoreTest::identifiersComeBackAsSaved()
{
    // Each of the sixteen digits in every position, and the highest (a null one gets a new id).
    HealthStoreFixture f;
    f.grantAll();
    std::vector<QUuid> saved{QUuid::fromString(QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"))};
    for (int shift = 0; shift < 16; ++shift) {
        // Each byte's high nibble is (i + shift) % 16 and its low nibble is 15 minus that; for
        // example shift 0 gives 0x0F at i 0 and 0x1E at i 1. Over the 16 shifts, every hex digit
        // appears in every position.
        QByteArray bytes(16, Qt::Uninitialized);
        for (int i = 0; i < 16; ++i)
            bytes[i] = char(((i + shift) % 16) << 4 | (15 - (i + shift) % 16));
        saved.push_back(QUuid::fromRfc4122(bytes));
    }
    std::vector<HealthSample> samples;
    for (size_t i = 0; i < saved.size(); ++i) {
        // Start times of 100 + i make reading order match saving order, so read[i] pairs with
        // saved[i].
        samples.push_back(f.quantity("HKQuantityTypeIdentifierHeartRate", 60, "count/min", 100 + qint64(i)));
        samples.back().uuid = saved[i];
    }
    f.store->saveNow(std::move(samples));
    HealthSampleQuery query;
    query.type = f.type("HKQuantityTypeIdentifierHeartRate");
    const auto read = f.store->samples(query);
    QCOMPARE(read.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        QCOMPARE(read[i].uuid, saved[i]);
        // The stored text form must equal healthUuidText for the same UUID.
        QCOMPARE(read[i].uuidText, healthUuidText(saved[i]));
    }
}

void HealthStoreTest::workoutBuilderSumsPartsAndRouteComesInBatches()
{
    HealthStoreFixture f;
    f.grantAll();
    HealthWorkoutBuilder builder(*f.store, {13, true});
    builder.beginCollection(at(1000));
    // Energy and distance samples inside the collection are summed into the workout's totals.
    builder.addSamples({f.quantity("HKQuantityTypeIdentifierActiveEnergyBurned", 300, "kcal", 1000, 2000),
                        f.quantity("HKQuantityTypeIdentifierDistanceCycling", 12, "km", 1000, 2000)});
    builder.addMetadata({{QStringLiteral("HKMetadataKeyWorkoutBrandName"), QStringLiteral("Abendrunde")}});
    builder.endCollection(at(2000));
    const auto workout = builder.finishNow();
    QCOMPARE(workout.workout->totalEnergyKcal.value(), 300.0);
    // 12 km comes back as 12000 m.
    QCOMPARE(workout.workout->totalDistanceMeters.value(), 12000.0);
    // The indoor key is set to 1 by the builder itself; addMetadata only added the brand name.
    QCOMPARE(workout.metadataNumber(QStringLiteral("HKMetadataKeyIndoorWorkout")).value(), 1.0);

    HealthRouteBuilder route(*f.store);
    // 1201 points, one per second starting at 1000.
    std::vector<HealthLocation> points(1201);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].timestamp = at(1000 + static_cast<qint64>(i));
    route.insertRouteData(points);
    // Saves the route and attaches it to the workout finished above.
    const auto saved = route.finishNow(workout, {});
    std::atomic<int> batches{0};
    std::atomic<size_t> total{0};
    std::atomic<bool> done{false};
    // The callback runs once per batch, and last marks the final one.
    f.store->executeRouteQuery(saved.uuid, [&](std::vector<HealthLocation> batch, bool last, std::optional<HealthStoreError>) {
        ++batches;
        total += batch.size();
        done = last;
    });
    QTRY_VERIFY(done.load());
    // The 1201 points arrive in three batches and none is lost.
    QCOMPARE(batches.load(), 3);
    QCOMPARE(total.load(), points.size());
}

void HealthStoreTest::backgroundDeliveryFailsForRoutesAndListedTypes()
{
    HealthStoreFixture f;
    // Heart rate is listed to fail.
    f.store->setBackgroundDeliveryFailures({QStringLiteral("HKQuantityTypeIdentifierHeartRate")});
    std::atomic<int> results{0};
    std::atomic<int> failures{0};
    // Steps are expected to succeed, heart rate fails because it is listed, and the route type
    // fails because it is a route.
    for (const char *type : {"HKQuantityTypeIdentifierStepCount", "HKQuantityTypeIdentifierHeartRate",
                             "HKWorkoutRouteTypeIdentifier"})
        f.store->enableBackgroundDelivery(f.type(type), [&](bool success, std::optional<HealthStoreError>) {
            failures += success ? 0 : 1;
            ++results;
        });
    QTRY_COMPARE(results.load(), 3);
    QCOMPARE(failures.load(), 2);
    // Only the successful type is recorded as enabled.
    QVERIFY(f.store->isBackgroundDeliveryEnabled(QStringLiteral("HKQuantityTypeIdentifierStepCount")));
}

void HealthStoreTest::missingTypesAreNotFound()
{
    // The fixture is told to leave this identifier out of its types.
    HealthStoreFixture f({QStringLiteral("HKQuantityTypeIdentifierUnderwaterDepth")});
    QVERIFY(!f.store->types().quantityType(QStringLiteral("HKQuantityTypeIdentifierUnderwaterDepth")));
    // Sleep analysis exists, but as a category type, not a quantity type.
    QVERIFY(!f.store->types().quantityType(QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis")));
    QVERIFY(!f.store->types().anyType(QStringLiteral("HKQuantityTypeIdentifierNothing")));
    QVERIFY(f.store->types().categoryType(QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis")));
}

void HealthStoreTest::anotherProcessWriteIsNoticed()
{
    HealthStoreFixture f;
    std::atomic<int> notices{0};
    // The observer is the store's first use: the store opens for it, so the tool's write is new to it.
    f.store->startObserving(f.type("HKQuantityTypeIdentifierBodyMass"), [&](std::function<void()> done, std::optional<HealthStoreError>) {
        ++notices;
        done();
    });
    QProcess tool;
    // A separate process adds one body-mass sample to the same file.
    tool.start(QStringLiteral(BREVARO_HEALTH_TOOL),
               {QStringLiteral("--store"), f.store->path(), QStringLiteral("add"), QStringLiteral("HKQuantityTypeIdentifierBodyMass"),
                QStringLiteral("72.5"), QStringLiteral("kg"), QStringLiteral("--start"), QStringLiteral("2026-12-01T07:00:00Z")});
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 0);
    // The store must notice the other process's write within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(notices.load(), 1, 10000);
}

void HealthStoreTest::seedingIsDeterministicAndCoversTheStreams()
{
    HealthSeedOptions options;
    options.days = 14;
    options.seed = 42;
    HealthStoreFixture first;
    HealthStoreFixture second;
    // Counts per type identifier. Equal counts from a second store show that the same seed gives
    // the same history.
    const auto counts = seedHealthStore(*first.store, options);
    QCOMPARE(seedHealthStore(*second.store, options), counts);
    // Every read quantity type of the app, sleep, workouts with routes and meals are there.
    for (const char *type : {"HKQuantityTypeIdentifierStepCount", "HKQuantityTypeIdentifierCyclingPower",
                             "HKQuantityTypeIdentifierUnderwaterDepth", "HKQuantityTypeIdentifierBloodPressureDiastolic",
                             "HKCategoryTypeIdentifierSleepAnalysis", "HKWorkoutTypeIdentifier",
                             "HKWorkoutRouteTypeIdentifier", "HKQuantityTypeIdentifierDietaryWater"})
        QVERIFY2(counts.count(QString::fromLatin1(type)), type);
    // Read consent is needed to query the seeded samples.
    first.grantAll();
    second.grantAll();
    HealthSampleQuery query;
    query.type = first.type("HKQuantityTypeIdentifierHeartRate");
    const auto a = first.store->samples(query);
    const auto b = second.store->samples(query);
    QCOMPARE(a.size(), b.size());
    // Same UUIDs, values and starts pair by pair: the seed fixes the samples themselves, not just
    // their counts.
    for (size_t i = 0; i < a.size(); ++i) {
        QCOMPARE(a[i].uuid, b[i].uuid);
        QCOMPARE(a[i].quantity, b[i].quantity);
        QCOMPARE(a[i].startDate, b[i].startDate);
    }
    // A dense history: heart rate every 5 s for the 16 waking hours, steps every minute.
    HealthSeedOptions dense;
    dense.days = 2;
    dense.seed = 42;
    dense.heartRateEvery = std::chrono::seconds(5);
    dense.stepsEvery = std::chrono::minutes(1);
    HealthStoreFixture third;
    HealthStoreFixture fourth;
    const auto denseCounts = seedHealthStore(*third.store, dense);
    QCOMPARE(seedHealthStore(*fourth.store, dense), denseCounts);
    // One heart-rate reading every 5 s is 720 an hour; over 16 hours that is 11520, which is 96 ×
    // 120 per day, for two days. The check sets a floor, not an exact count.
    QVERIFY(denseCounts.at(QStringLiteral("HKQuantityTypeIdentifierHeartRate")) >= 2 * (96 * 120 + 48));
    // One steps sample per minute over 16 hours is 960 a day, exactly, for two days.
    QCOMPARE(denseCounts.at(QStringLiteral("HKQuantityTypeIdentifierStepCount")), qint64(2 * 16 * 60));
}

void HealthStoreTest::seedingEndsAtItsCutOff_data()
{
    QTest::addColumn<QDate>("lastDay");
    QTest::addColumn<QDateTime>("until");
    QTest::newRow("in the night") << QDate(2026, 12, 16) << QDateTime(QDate(2026, 12, 16), QTime(0, 30));
    // Sunday's ride starts about 18:00 and lasts about two hours.
    QTest::newRow("during a ride") << QDate(2026, 11, 29) << QDateTime(QDate(2026, 11, 29), QTime(19, 0));
    // The cut-off comes after the last day is over, so nothing is cut.
    QTest::newRow("after a past last day") << QDate(2026, 12, 1) << QDate(2026, 12, 2).startOfDay();
}

void HealthStoreTest::seedingEndsAtItsCutOff()
{
    QFETCH(QDate, lastDay);
    QFETCH(QDateTime, until);
    const HealthTime cutOff(std::chrono::milliseconds(until.toMSecsSinceEpoch()));
    HealthSeedOptions options;
    options.days = 3;
    options.seed = 7;
    options.lastDay = lastDay;
    HealthStoreFixture whole;
    // The same options without a cut-off give the full history to compare against.
    seedHealthStore(*whole.store, options);
    // The cut-off is the only difference between the two stores.
    options.until = cutOff;
    HealthStoreFixture cut;
    seedHealthStore(*cut.store, options);
    // As a phone's store holds it at that moment: what has ended, the same as without a cut-off,
    // and a night in progress up to then; no workout or route still going on, nothing later.
    const auto kept = everySample(cut);
    size_t expected = 0;
    for (const auto &[uuid, sample] : everySample(whole)) {
        // A sleep sample that started before the cut-off is kept even though it ends later.
        const bool night = sample.type.identifier == QLatin1String(HealthTypeID::sleepAnalysis) && sample.startDate < cutOff;
        const auto found = kept.find(uuid);
        // Anything else ending after the cut-off must be missing from the cut store.
        if (sample.endDate > cutOff && !night) {
            QVERIFY2(found == kept.end(), qPrintable(sample.type.identifier));
            continue;
        }
        QVERIFY2(found != kept.end(), qPrintable(sample.type.identifier));
        ++expected;
        QCOMPARE(found->second.startDate, sample.startDate);
        // A kept night ends at the cut-off; every other kept sample keeps its own end.
        QCOMPARE(found->second.endDate, std::min(sample.endDate, cutOff));
        QCOMPARE(found->second.quantity, sample.quantity);
        QCOMPARE(found->second.categoryValue, sample.categoryValue);
        // Kept workouts have routes of the same length in both stores.
        QCOMPARE(cut.store->routeLocations(uuid).size(), whole.store->routeLocations(uuid).size());
    }
    // The cut store holds nothing beyond the samples counted as expected.
    QCOMPARE(kept.size(), expected);
}

void HealthStoreTest::toolSeedsNothingLaterThanNow()
{
    HealthStoreFixture f;
    QProcess tool;
    // Seeds two days in a separate process.
    tool.start(QStringLiteral(BREVARO_HEALTH_TOOL), {u"--store"_s, f.store->path(), u"seed"_s, u"--days"_s, u"2"_s});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    // Taken after the tool has finished, so any end later than this lies in the future.
    const HealthTime now(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()));
    const auto samples = everySample(f);
    QVERIFY(!samples.empty());
    for (const auto &[uuid, sample] : samples)
        QVERIFY2(sample.endDate <= now, qPrintable(sample.type.identifier + u' ' + healthTimeToText(sample.endDate)));
}

BREVARO_TEST_GUILESS_MAIN(HealthStoreTest)

} // namespace brevaro::test

#include "tst_healthstore.moc"
