/*
 * Writes exported samples into the health store and reports what it could not write.
 * writeQueuedSamples is the main path: it sets the blood-pressure entries apart, then passes each
 * other entry to writeSample. writeSample picks a workout, a sleep stage or a plain quantity.
 * Blood-pressure readings are grouped by their start second and saved as one correlation with two
 * members. Workouts are deduplicated through a ledger of sync identifiers kept in QSettings;
 * during a queue write the ledger is saved only once, at the end. Store calls run through
 * awaitStoreCallback or onWorker, and the same writer also reports access, installs change
 * observers and deletes its own samples.
 */
#include "healthkit/HealthKitWriter.h"

#include "async/Errors.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/StoreCallback.h"
#include "healthkit/WorkerCall.h"
#include "healthkit/WriterError.h"
#include "model/Iso8601.h"
#include "platform/healthstore/HealthBuilders.h"

#include <QCoreApplication>
#include <QPointer>

namespace brevaro {

namespace {

// Result of a store callback that reports success plus an optional error, handed back through
// awaitStoreCallback as one value.
struct StoreAnswer
{
    bool success = false;
    std::optional<HealthStoreError> error;
};

// Result of the request-status callback; an error in it makes authorizationRequestState answer
// unknown whatever the status says.
struct RequestStatusAnswer
{
    HealthRequestStatus status = HealthRequestStatus::unknown;
    std::optional<HealthStoreError> error;
};

// Any metric starting with this prefix is kept out of the single writes and goes through the
// paired blood-pressure path instead.
const QString bloodPressurePrefix = QStringLiteral("blood_pressure_");
const QString systolicMetric = QStringLiteral("blood_pressure_systolic");
const QString diastolicMetric = QStringLiteral("blood_pressure_diastolic");

// Gives a value only when metadata exists, holds the key and the value is a string; a number under
// the key gives nullopt.
std::optional<QString> metadataString(const ExportSample &entry, const char *key)
{
    if (!entry.metadata)
        return std::nullopt;
    const auto found = entry.metadata->find(QString::fromLatin1(key));
    if (found == entry.metadata->end() || !found->second.isString())
        return std::nullopt;
    return found->second.toString();
}

// Same rules as metadataString but for numbers: a numeric string under the key gives nullopt.
std::optional<double> metadataNumber(const ExportSample &entry, const char *key)
{
    if (!entry.metadata)
        return std::nullopt;
    const auto found = entry.metadata->find(QString::fromLatin1(key));
    if (found == entry.metadata->end() || !found->second.isNumber())
        return std::nullopt;
    return found->second.toNumber();
}

// The text of a failure as it goes into the acknowledgement.
QString failureText(const std::exception_ptr &error)
{
    // Rethrows to inspect the type; the store and writer errors are caught first so their own
    // message() is used, and a throw not derived from std::exception gets the fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const HealthStoreError &failure) {
        return failure.message();
    } catch (const WriterError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler.");
    }
}

// Only a HealthStoreError with databaseInaccessible counts; writeQueuedSamples sends those entries
// to waitingForUnlock rather than failed.
bool isLockedStore(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HealthStoreError &failure) {
        return failure.code() == HealthStoreError::databaseInaccessible;
    } catch (...) {
        return false;
    }
}

// Walking/running is the default for any activity value not listed. `found` tells whether the
// store knows the chosen type; when it does not, the returned default HealthType must not be used.
// Example: activity 13 selects the cycling identifier.
HealthType distanceType(const HealthTypes &types, unsigned activity, bool &found)
{
    const char *identifier = "HKQuantityTypeIdentifierDistanceWalkingRunning";
    switch (activity) {
    case 46: case 53: case 54: case 55:
        identifier = "HKQuantityTypeIdentifierDistanceSwimming";
        break;
    case 70: case 71:
        identifier = "HKQuantityTypeIdentifierDistanceWheelchair";
        break;
    case 13: case 74:
        identifier = "HKQuantityTypeIdentifierDistanceCycling";
        break;
    default:
        break;
    }
    const auto type = types.quantityType(QString::fromLatin1(identifier));
    found = type.has_value();
    return type.value_or(HealthType{});
}

// Steps before saving a workout: configuration, part samples and metadata.
HealthWorkoutBuilder prepareWorkout(HealthStore &store, const ExportSample &entry)
{
    const auto &types = store.types();
    // The slug comes from textValue first, then the "activity_type" metadata, then "other".
    const QString slug = entry.textValue ? *entry.textValue
                                         : metadataString(entry, "activity_type").value_or(QStringLiteral("other"));
    HealthWorkoutConfiguration configuration;
    configuration.activityType = workoutActivityType(slug);
    // Indoor is true only when the key exists and holds a JSON bool true; a string "true" leaves
    // it false.
    configuration.indoor = entry.metadata && entry.metadata->contains(QStringLiteral("indoor"))
        && entry.metadata->at(QStringLiteral("indoor")).isBool() && entry.metadata->at(QStringLiteral("indoor")).toBool();

    HealthWorkoutBuilder builder(store, configuration);
    builder.beginCollection(entry.startAt);
    std::vector<HealthSample> parts;
    const auto energy = metadataNumber(entry, "active_energy_kcal");
    const auto energyType = types.quantityType(QStringLiteral("HKQuantityTypeIdentifierActiveEnergyBurned"));
    // Energy is added only when positive and sharing is authorized; otherwise the workout is still
    // saved, just without that part. The ":energy" part suffix keeps its sync identifier apart
    // from the workout's.
    if (energy && *energy > 0 && energyType
        && store.authorizationStatus(*energyType) == HealthAuthorizationStatus::sharingAuthorized)
        parts.push_back(HealthSample::makeQuantity(*energyType, {*energy, *HealthUnit::fromString(QStringLiteral("kcal"))},
                                                   entry.startAt, entry.endAt,
                                                   HealthKitWriter::writtenSampleMetadata(entry, QStringLiteral("energy"))));
    const auto distance = metadataNumber(entry, "distance_meters");
    bool hasDistanceType = false;
    // The distance type follows the activity parsed from the slug: "Road-Cycling" becomes
    // "road_cycling", matches "cycl", gives 13 and so the cycling distance type.
    const auto distanceKind = distanceType(types, configuration.activityType, hasDistanceType);
    if (distance && *distance > 0 && hasDistanceType
        && store.authorizationStatus(distanceKind) == HealthAuthorizationStatus::sharingAuthorized)
        parts.push_back(HealthSample::makeQuantity(distanceKind, {*distance, *HealthUnit::fromString(QStringLiteral("m"))},
                                                   entry.startAt, entry.endAt,
                                                   HealthKitWriter::writtenSampleMetadata(entry, QStringLiteral("distance"))));
    if (!parts.empty())
        builder.addSamples(std::move(parts));
    // The workout itself carries metadata without a part suffix; the name and device are added
    // only when non-empty, and the external UUID is the measurementId.
    auto metadata = HealthKitWriter::writtenSampleMetadata(entry);
    if (const auto name = metadataString(entry, "name"); name && !name->isEmpty())
        metadata.insert_or_assign(QString::fromLatin1(HealthMetadataKey::workoutBrandName), *name);
    if (const auto device = metadataString(entry, "device_name"); device && !device->isEmpty())
        metadata.insert_or_assign(QStringLiteral("BrevaroDevice"), *device);
    metadata.insert_or_assign(QString::fromLatin1(HealthMetadataKey::externalUUID), entry.measurementId);
    builder.addMetadata(metadata);
    // The collection is closed here, but the builder is finished later on a worker thread in
    // writeWorkout.
    builder.endCollection(entry.endAt);

    return builder;
}

// Matching ignores case; any unrecognised text, an empty one included, gives 1. Example: "REM"
// gives 5, "In_Bed" gives 0, and "core" and "light" share 3.
int sleepCategoryValue(const QString &textValue)
{
    const QString text = textValue.toLower();
    int value = 1;
    if (text == QLatin1String("awake"))
        value = 2;
    else if (text == QLatin1String("light") || text == QLatin1String("core"))
        value = 3;
    else if (text == QLatin1String("deep"))
        value = 4;
    else if (text == QLatin1String("rem"))
        value = 5;
    else if (text == QLatin1String("inbed") || text == QLatin1String("in_bed"))
        value = 0;
    return value;
}

const QString workoutKind = QStringLiteral("workout");
const QString categoryKind = QStringLiteral("category");
const QString percentText = QStringLiteral("%");
const QString routePart = QStringLiteral("route");
const QString mmHgText = QStringLiteral("mmHg");
const QString brevaroSourceKey = QStringLiteral("BrevaroSource");
// Set as lastError for each reading of a group beyond the first systolic and diastolic pair.
const QString extraBloodPressureText = QStringLiteral(
    "Weiterer Blutdruckwert derselben Messung: Nur der erste systolische und der erste diastolische "
    "Wert wurden in HealthKit geschrieben.");

} // namespace

// Loads the ledger saved in earlier runs, so workouts written then are skipped without asking the
// store again.
HealthKitWriter::HealthKitWriter(std::shared_ptr<HealthStore> store, QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_settings(settings)
{
    const auto stored = m_settings.value(QString::fromLatin1(workoutLedgerKey)).toStringList();
    m_importedWorkoutIDs.insert(stored.begin(), stored.end());
}

// ---- access ---------------------------------------------------------------------------------------

HealthKitAccessState HealthKitWriter::accessState() const
{
    // With no share types the answer is unavailable; this also keeps authorized == all from
    // matching at zero.
    if (!m_store->isHealthDataAvailable())
        return HealthKitAccessState::unavailable;
    const auto types = healthKitShareTypes(m_store->types());
    if (types.isEmpty())
        return HealthKitAccessState::unavailable;
    // Counts statuses over all share types. Example with five types: 5 authorized gives
    // authorized; 2 authorized and 3 denied gives partiallyAuthorized; 1 undetermined and 4 denied
    // gives notDetermined; 5 denied gives denied.
    int authorized = 0;
    int undetermined = 0;
    for (const auto &type : types) {
        const auto status = m_store->authorizationStatus(type);
        authorized += status == HealthAuthorizationStatus::sharingAuthorized;
        undetermined += status == HealthAuthorizationStatus::notDetermined;
    }
    const auto all = static_cast<int>(types.size());
    if (authorized == all)
        return HealthKitAccessState::authorized;
    if (undetermined == all)
        return HealthKitAccessState::notDetermined;
    if (authorized > 0)
        return HealthKitAccessState::partiallyAuthorized;
    if (undetermined > 0)
        return HealthKitAccessState::notDetermined;
    return HealthKitAccessState::denied;
}

QCoro::Task<HealthKitAuthorizationRequestState> HealthKitWriter::authorizationRequestState() const
{
    if (!m_store->isHealthDataAvailable())
        co_return HealthKitAuthorizationRequestState::unknown;
    // The store pointer and the type lists are captured by value, so the callback does not reach
    // back into this writer.
    auto store = m_store;
    const auto share = healthKitShareTypes(store->types());
    const auto read = healthKitReadTypes(store->types());
    std::function<void(std::function<void(RequestStatusAnswer)>)> start = [store, share, read](auto deliver) {
        store->getRequestStatus(share, read, [deliver](HealthRequestStatus status, std::optional<HealthStoreError> error) {
            deliver(RequestStatusAnswer{status, std::move(error)});
        });
    };
    const RequestStatusAnswer answer = co_await awaitStoreCallback<RequestStatusAnswer>(std::move(start));
    if (answer.error)
        co_return HealthKitAuthorizationRequestState::unknown;
    // Any status other than these two, like any store error, is reported as unknown.
    switch (answer.status) {
    case HealthRequestStatus::shouldRequest:
        co_return HealthKitAuthorizationRequestState::shouldRequest;
    case HealthRequestStatus::unnecessary:
        co_return HealthKitAuthorizationRequestState::unnecessary;
    default:
        co_return HealthKitAuthorizationRequestState::unknown;
    }
}

QCoro::Task<void> HealthKitWriter::requestSleepReadAuthorization()
{
    const auto sleep = m_store->types().categoryType(QString::fromLatin1(HealthTypeID::sleepAnalysis));
    if (!sleep)
        throw WriterError::unavailable();
    auto store = m_store;
    // Only read access to sleep is asked for, with an empty share list.
    const QList<HealthType> read{*sleep};
    std::function<void(std::function<void(StoreAnswer)>)> start = [store, read](auto deliver) {
        store->requestAuthorization({}, read, [deliver](bool success, std::optional<HealthStoreError> error) {
            deliver(StoreAnswer{success, std::move(error)});
        });
    };
    const StoreAnswer answer = co_await awaitStoreCallback<StoreAnswer>(std::move(start), StoreAnswerFrom::user);
    // A store error is rethrown as it came; a plain refusal without an error becomes
    // notAuthorized.
    if (answer.error)
        throw *answer.error;
    if (!answer.success)
        throw WriterError::notAuthorized();
}

void HealthKitWriter::requireSharingAuthorization(const HealthType &type) const
{
    // Turns the status into an exception so the write paths can call this before building a
    // sample: undetermined throws notAuthorized, denied throws denied.
    switch (m_store->authorizationStatus(type)) {
    case HealthAuthorizationStatus::sharingAuthorized:
        return;
    case HealthAuthorizationStatus::notDetermined:
        throw WriterError::notAuthorized();
    case HealthAuthorizationStatus::sharingDenied:
        throw WriterError::denied();
    }
}

// ---- change notices and background delivery ------------------------------------------------------

QList<HealthType> HealthKitWriter::observedSampleTypes() const
{
    // Only quantity, category and workout types among the read types get an observer; every other
    // kind is left out.
    QList<HealthType> observed;
    for (const auto &type : healthKitReadTypes(m_store->types()))
        if (type.kind == HealthObjectKind::quantity || type.kind == HealthObjectKind::category
            || type.kind == HealthObjectKind::workout)
            observed << type;
    return observed;
}

void HealthKitWriter::startObserving(std::function<QCoro::Task<void>()> onUpdate, std::function<void()> completion)
{
    // Runs only once: a non-empty query list means observers already exist, and then neither
    // completion nor background delivery runs again.
    if (!m_store->isHealthDataAvailable() || !m_observerQueries.empty())
        return;
    for (const auto &type : observedSampleTypes()) {
        // Runs on a store thread: moves the notice to the main thread and completes it only
        // after the store's reaction has finished.
        auto handler = [onUpdate](std::function<void()> done, std::optional<HealthStoreError> error) {
            // A store error completes the notice at once, without calling onUpdate.
            if (error) {
                done();
                return;
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), [onUpdate, done] {
                // Any exception from the update is swallowed, so `finished` is always called and
                // the store is never left waiting for completion.
                auto react = [](std::function<QCoro::Task<void>()> update, std::function<void()> finished) -> QCoro::Task<void> {
                    try {
                        if (update)
                            co_await update();
                    } catch (...) {
                    }
                    finished();
                };
                react(onUpdate, done);
            }, Qt::QueuedConnection);
        };
        m_observerQueries.push_back(m_store->startObserving(type, std::move(handler)));
    }
    // Called after every observer query is registered and before background delivery is asked for.
    if (completion)
        completion();
    enableBackgroundDelivery();
}

void HealthKitWriter::enableBackgroundDelivery()
{
    // One enabling task at a time; a call while it runs does nothing.
    if (!m_store->isHealthDataAvailable() || backgroundDeliveryTask.isRunning())
        return;
    QPointer<HealthKitWriter> self(this);
    const auto types = observedSampleTypes();
    // The task holds only a QPointer, so a writer deleted meanwhile is seen after each await
    // instead of being touched.
    backgroundDeliveryTask.start([self, types](std::stop_token stop) { return runBackgroundDelivery(self, types, stop); });
}

QCoro::Task<void> HealthKitWriter::runBackgroundDelivery(QPointer<HealthKitWriter> self, QList<HealthType> types,
                                                         std::stop_token stop)
{
    if (!self)
        co_return;
    auto store = self->m_store;
    bool allEnabled = true;
    // A failed type clears allEnabled but the loop goes on with the rest; a stop request or a
    // deleted writer ends it without any report.
    for (const auto &type : types) {
        if (stop.stop_requested())
            co_return;
        std::function<void(std::function<void(StoreAnswer)>)> start = [store, type](auto deliver) {
            store->enableBackgroundDelivery(type, [deliver](bool success, std::optional<HealthStoreError> error) {
                deliver(StoreAnswer{success, std::move(error)});
            });
        };
        const StoreAnswer answer = co_await awaitStoreCallback<StoreAnswer>(std::move(start));
        if (!self || stop.stop_requested())
            co_return;
        if (!answer.success)
            allEnabled = false;
    }
    // Reported once, only when every type was tried; the callback may be empty.
    if (self->backgroundDeliveryStatusChanged)
        self->backgroundDeliveryStatusChanged(allEnabled);
}

// ---- writing ------------------------------------------------------------------------------------

HealthMetadata HealthKitWriter::writtenSampleMetadata(const ExportSample &entry, const QString &part)
{
    // Example: measurementId "abc" with part "route" gives the prefix followed by "abc:route".
    // BrevaroSource is the key that deleteOwnSamples later matches.
    QString syncID = QLatin1String(ownSyncIdentifierPrefix) + entry.measurementId;
    if (!part.isEmpty())
        syncID += u':' + part;
    return {{QString::fromLatin1(HealthMetadataKey::syncIdentifier), syncID},
            {QString::fromLatin1(HealthMetadataKey::syncVersion), 1.0},
            {QStringLiteral("BrevaroSource"), entry.source},
            {QStringLiteral("BrevaroMetric"), entry.metric}};
}

QCoro::Task<void> HealthKitWriter::saveSamples(std::vector<HealthSample> samples) const
{
    auto store = m_store;
    // The samples are moved into the worker lambda, and the copied store pointer keeps the store
    // alive for that work.
    auto work = [store, samples = std::move(samples)]() mutable { store->saveNow(std::move(samples)); };
    co_await onWorker(std::move(work));
}

QCoro::Task<HealthKitQueueWriteResult> HealthKitWriter::writeQueuedSamples(std::vector<ExportSample> entries)
{
    QPointer<HealthKitWriter> self(this);
    HealthKitQueueWriteResult result;
    // A locked store wins over a transient failure. lastError only records failures that go to
    // `failed`, so one of those leaves the last such text.
    auto classify = [&result](const std::vector<QString> &ids, const std::exception_ptr &error) {
        const bool locked = isLockedStore(error);
        const bool transient = isTransientHealthStoreFailure(error);
        auto &list = locked ? result.waitingForUnlock : transient ? result.retryLater : result.failed;
        list.insert(list.end(), ids.begin(), ids.end());
        if (!locked && !transient)
            result.lastError = failureText(error);
    };
    std::vector<ExportSample> bloodPressure;
    std::vector<ExportSample> single;
    // The entries are moved out of the parameter; singles are written before any blood-pressure
    // group.
    for (auto &entry : entries)
        (entry.metric.startsWith(bloodPressurePrefix) ? bloodPressure : single).push_back(std::move(entry));

    // While this is set, rememberWorkout only marks the ledger dirty; it is saved once after the
    // loops.
    m_batchingLedger = true;
    for (const auto &entry : single) {
        std::exception_ptr failure;
        try {
            co_await writeSample(entry);
        } catch (...) {
            failure = std::current_exception();
        }
        // The writer may have been deleted during the await; then nothing more is touched and the
        // whole batch ends with CancelledError.
        if (!self)
            throw CancelledError();
        if (failure)
            classify({entry.queueId}, failure);
        else
            result.written.push_back(entry.queueId);
    }
    // Groups come in ascending order of their start second.
    for (const auto &[second, group] : groupBloodPressureSamples(bloodPressure)) {
        std::vector<QString> ids;
        for (const auto &entry : group)
            ids.push_back(entry.queueId);
        std::exception_ptr failure;
        std::vector<QString> writtenIDs;
        try {
            writtenIDs = co_await writeBloodPressure(group);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            throw CancelledError();
        // A failure of the group puts all of its ids into one bucket, extra readings included.
        if (failure) {
            classify(ids, failure);
            continue;
        }
        for (const auto &id : ids) {
            if (std::find(writtenIDs.begin(), writtenIDs.end(), id) != writtenIDs.end()) {
                result.written.push_back(id);
            } else {
                // A further reading of the same second has no place in the pair: it was not written.
                result.failed.push_back(id);
                result.lastError = extraBloodPressureText;
            }
        }
    }
    m_batchingLedger = false;
    // Saves the ledger only when a workout was remembered during the batch.
    if (m_ledgerDirty)
        saveLedger();
    co_return result;
}

QCoro::Task<void> HealthKitWriter::writeSample(ExportSample entry)
{
    // The kind text decides the path; any other kind is written as a quantity.
    if (entry.healthkitKind == workoutKind) {
        co_await writeWorkout(std::move(entry));
        co_return;
    }
    if (entry.healthkitKind == categoryKind) {
        co_await writeSleepStage(std::move(entry));
        co_return;
    }
    const auto type = m_store->types().quantityType(entry.healthkitIdentifier);
    if (!type)
        throw WriterError::unsupported(entry.metric);
    requireSharingAuthorization(*type);
    double value = entry.value;
    // A percentage is stored as a fraction: 85 with unit "%" becomes 0.85.
    if (entry.healthkitUnit && *entry.healthkitUnit == percentText)
        value /= 100;
    // A unit text nothing can be read from fails this entry only.
    const auto unit = healthKitUnit(entry.healthkitUnit);
    if (!unit)
        throw WriterError::unsupported(entry.metric);
    auto sample = HealthSample::makeQuantity(*type, HealthQuantity{value, *unit}, entry.startAt, entry.endAt, HealthKitWriter::writtenSampleMetadata(entry));
    std::vector<HealthSample> samples;
    samples.push_back(std::move(sample));
    co_await saveSamples(std::move(samples));
}

QCoro::Task<void> HealthKitWriter::writeSleepStage(ExportSample entry)
{
    const auto type = m_store->types().categoryType(QString::fromLatin1(HealthTypeID::sleepAnalysis));
    if (!type)
        throw WriterError::unsupported(entry.metric);
    requireSharingAuthorization(*type);
    // A missing text becomes an empty one and so value 1.
    const int value = sleepCategoryValue(entry.textValue.value_or(QString()));
    auto sample = HealthSample::makeCategory(*type, value, entry.startAt, entry.endAt, HealthKitWriter::writtenSampleMetadata(entry));
    std::vector<HealthSample> samples;
    samples.push_back(std::move(sample));
    co_await saveSamples(std::move(samples));
}

QCoro::Task<std::vector<QString>> HealthKitWriter::writeBloodPressure(std::vector<ExportSample> group)
{
    const ExportSample *systolic = nullptr;
    const ExportSample *diastolic = nullptr;
    // The first systolic and the first diastolic in group order are used; any later reading of
    // either metric is left out.
    for (const auto &entry : group) {
        if (!systolic && entry.metric == systolicMetric)
            systolic = &entry;
        if (!diastolic && entry.metric == diastolicMetric)
            diastolic = &entry;
    }
    const auto &types = m_store->types();
    const auto systolicType = types.quantityType(QString::fromLatin1(HealthTypeID::bloodPressureSystolic));
    const auto diastolicType = types.quantityType(QString::fromLatin1(HealthTypeID::bloodPressureDiastolic));
    const auto correlationType = types.correlationType(QString::fromLatin1(HealthTypeID::bloodPressure));
    // A missing reading or type fails the whole group with incompleteBloodPressure.
    if (!systolic || !diastolic || !systolicType || !diastolicType || !correlationType)
        throw WriterError::incompleteBloodPressure();
    requireSharingAuthorization(*systolicType);
    requireSharingAuthorization(*diastolicType);
    const auto mmHg = *HealthUnit::fromString(mmHgText);
    // The members carry their own entry's marks: the reader skips them and deletions find them.
    std::vector<HealthSample> members;
    members.push_back(HealthSample::makeQuantity(*systolicType, HealthQuantity{systolic->value, mmHg}, systolic->startAt,
                                                 systolic->endAt, writtenSampleMetadata(*systolic)));
    members.push_back(HealthSample::makeQuantity(*diastolicType, HealthQuantity{diastolic->value, mmHg},
                                                 diastolic->startAt, diastolic->endAt, writtenSampleMetadata(*diastolic)));
    // The correlation takes the systolic reading's times and metadata; each member's parent is set
    // to its uuid, and it goes first in the single save.
    HealthSample correlation;
    correlation.uuid = QUuid::createUuid();
    correlation.type = *correlationType;
    correlation.startDate = systolic->startAt;
    correlation.endDate = systolic->endAt;
    correlation.metadata = std::make_shared<const HealthMetadata>(writtenSampleMetadata(*systolic));
    for (auto &member : members)
        member.parent = correlation.uuid;
    members.insert(members.begin(), std::move(correlation));
    // Only the two used queue ids are returned; writeQueuedSamples marks every other id of the
    // group as failed.
    std::vector<QString> written;
    written.push_back(systolic->queueId);
    written.push_back(diastolic->queueId);
    co_await saveSamples(std::move(members));
    co_return written;
}

QCoro::Task<bool> HealthKitWriter::hasOverlappingWorkout(Timestamp from, Timestamp to) const
{
    HealthSampleQuery query;
    query.type = m_store->types().workoutType();
    query.start = from;
    // The window is at least one second long, so a zero-length or reversed range still gets a
    // query: from 10:00:00 and to 10:00:00 searches up to 10:00:01.
    query.end = std::max(to, from + std::chrono::seconds(1));
    // One hit is enough, since only existence matters.
    query.limit = 1;
    query.sortByStart = false;
    auto store = m_store;
    auto work = [store, query] { return !store->samples(query).empty(); };
    const bool found = co_await onWorker(std::move(work));
    co_return found;
}

QCoro::Task<void> HealthKitWriter::writeWorkout(ExportSample entry)
{
    QPointer<HealthKitWriter> self(this);
    const QString syncID = QLatin1String(ownSyncIdentifierPrefix) + entry.measurementId;
    // The ledger is checked before any store access; a known workout counts as written.
    if (m_importedWorkoutIDs.contains(syncID))
        co_return;
    const auto &types = m_store->types();
    requireSharingAuthorization(types.workoutType());
    const bool overlapping = co_await hasOverlappingWorkout(entry.startAt, entry.endAt);
    if (!self)
        throw CancelledError();
    // An overlapping workout already in the store is entered in the ledger and reported as
    // written, so it is not queried again.
    if (overlapping) {
        rememberWorkout(syncID);
        co_return;
    }
    HealthWorkoutBuilder builder = prepareWorkout(*m_store, entry);
    // The builder is copied into the lambda and finished on a worker, which returns the saved
    // workout sample.
    auto finish = [builder]() mutable { return builder.finishNow(); };
    const HealthSample workout = co_await onWorker(std::move(finish));
    if (!self)
        throw CancelledError();

    const auto locations = trackLocations(entry);
    const auto routeType = types.workoutRouteType();
    // Without track points or route sharing, the workout is kept without a route.
    if (!locations.empty() && m_store->authorizationStatus(routeType) == HealthAuthorizationStatus::sharingAuthorized) {
        auto store = m_store;
        auto routeMetadata = HealthKitWriter::writtenSampleMetadata(entry, routePart);
        auto saveRoute = [store, locations, workout, routeMetadata] {
            HealthRouteBuilder route(*store);
            route.insertRouteData(locations);
            route.finishNow(workout, routeMetadata);
        };
        std::exception_ptr routeFailure;
        try {
            co_await onWorker(std::move(saveRoute));
        } catch (...) {
            routeFailure = std::current_exception();
        }
        if (routeFailure) {
            // Without this, the next attempt would find the bare workout and never add its route.
            auto undo = [store, id = workout.uuid] { store->deleteNow(std::vector<QUuid>(1, id)); };
            // A failed delete is ignored; the route error is rethrown so the entry is classified
            // by it, and the ledger stays unchanged so a later attempt writes the workout again.
            try {
                co_await onWorker(std::move(undo));
            } catch (...) {
            }
            std::rethrow_exception(routeFailure);
        }
        if (!self)
            throw CancelledError();
    }
    rememberWorkout(syncID);
}

void HealthKitWriter::rememberWorkout(const QString &syncIdentifier)
{
    m_importedWorkoutIDs.insert(syncIdentifier);
    // The set is kept sorted, so trimming drops the first texts without sorting anew.
    while (m_importedWorkoutIDs.size() > workoutLedgerLimit)
        m_importedWorkoutIDs.erase(m_importedWorkoutIDs.begin());
    // Outside a batch each new identifier is saved at once.
    m_ledgerDirty = true;
    if (!m_batchingLedger)
        saveLedger();
}

void HealthKitWriter::saveLedger()
{
    // The whole set is written in its sorted order, replacing the stored list.
    QStringList list;
    list.reserve(static_cast<qsizetype>(m_importedWorkoutIDs.size()));
    for (const auto &id : m_importedWorkoutIDs)
        list << id;
    m_settings.setValue(QString::fromLatin1(workoutLedgerKey), list);
    m_ledgerDirty = false;
}

// ---- deletions ----------------------------------------------------------------------------------

QCoro::Task<int> HealthKitWriter::deleteOwnSamples(QString source)
{
    QPointer<HealthKitWriter> self(this);
    auto store = m_store;
    // The sweep covers every share type, and the correlation type too when the store knows it.
    auto types = healthKitShareTypes(store->types());
    // The writer also saves blood-pressure correlations; without them in the sweep an empty
    // correlation would stay behind once its members are gone.
    if (const auto correlation = store->types().correlationType(QString::fromLatin1(HealthTypeID::bloodPressure)))
        types << *correlation;
    auto work = [store, types, source] {
        int count = 0;
        for (const auto &type : types) {
            HealthSampleQuery query;
            query.type = type;
            // Only samples whose BrevaroSource metadata equals `source` are found; sampled and
            // deleted per type on a worker, counts summed.
            query.metadataEquals = std::make_pair(brevaroSourceKey, source);
            query.sortByStart = false;
            std::vector<QUuid> found;
            for (const auto &sample : store->samples(query))
                found.push_back(sample.uuid);
            if (found.empty())
                continue;
            store->deleteNow(found);
            count += static_cast<int>(found.size());
        }
        return count;
    };
    const int count = co_await onWorker(std::move(work));
    if (!self)
        throw CancelledError();
    // The whole ledger is cleared whatever the source, so any workout can be written again later.
    m_importedWorkoutIDs.clear();
    m_ledgerDirty = false;
    m_settings.remove(QString::fromLatin1(workoutLedgerKey));
    co_return count;
}

// ---- helpers ------------------------------------------------------------------------------------

std::map<qint64, std::vector<ExportSample>> groupBloodPressureSamples(const std::vector<ExportSample> &entries)
{
    // Example: starts at 12:00:00.3 and 12:00:00.9 share key 12:00:00, while 12:00:01.0 opens a
    // new group.
    std::map<qint64, std::vector<ExportSample>> groups;
    for (const auto &entry : entries) {
        // Integral time: cutting the fraction towards zero cannot overflow or meet a non-finite value.
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(entry.startAt.time_since_epoch()).count();
        groups[second].push_back(entry);
    }
    return groups;
}

std::optional<HealthUnit> healthKitUnit(const std::optional<QString> &text)
{
    // An absent unit text means a plain count.
    if (!text)
        return HealthUnit::count();
    // Only "mL/kg/min" is rewritten, to "ml/kg*min"; every other text, listed or not, goes to
    // fromString as it is.
    static const std::map<QString, QString> table{
        {QStringLiteral("count"), QStringLiteral("count")},   {QStringLiteral("count/min"), QStringLiteral("count/min")},
        {QStringLiteral("kcal"), QStringLiteral("kcal")},     {QStringLiteral("m"), QStringLiteral("m")},
        {QStringLiteral("ms"), QStringLiteral("ms")},         {QStringLiteral("%"), QStringLiteral("%")},
        {QStringLiteral("degC"), QStringLiteral("degC")},     {QStringLiteral("kg"), QStringLiteral("kg")},
        {QStringLiteral("g"), QStringLiteral("g")},           {QStringLiteral("mg"), QStringLiteral("mg")},
        {QStringLiteral("mmHg"), QStringLiteral("mmHg")},     {QStringLiteral("mL/kg/min"), QStringLiteral("ml/kg*min")},
    };
    const auto found = table.find(*text);
    return HealthUnit::fromString(found != table.end() ? found->second : *text);
}

unsigned workoutActivityType(const QString &slug)
{
    // Matching ignores case and treats '-' and ' ' as '_'.
    QString key = slug.toLower();
    key.replace(u'-', u'_').replace(u' ', u'_');
    struct Row
    {
        const char *pieces[2];
        unsigned type;
    };
    // Rows are tried in order and the first whose pieces all occur in the key wins, so the
    // two-piece ski row must come before the plain ski row. Example: "Mountain Bike" becomes
    // "mountain_bike", matches "bike" and gives 13.
    static const Row rows[] = {
        {{"run"}, 37},        {{"jog"}, 37},        {{"treadmill"}, 37},  {{"walk"}, 52},      {{"hike"}, 24},
        {{"mountaineer"}, 24}, {{"cycl"}, 13},      {{"bike"}, 13},       {{"biking"}, 13},    {{"swim"}, 46},
        {{"row"}, 35},        {{"elliptical"}, 16}, {{"stair"}, 44},      {{"strength"}, 50},  {{"weight"}, 50},
        {{"functional"}, 20}, {{"crossfit"}, 20},   {{"hiit"}, 63},       {{"interval"}, 63},  {{"yoga"}, 57},
        {{"pilates"}, 66},    {{"soccer"}, 41},     {{"football"}, 41},   {{"tennis"}, 48},    {{"golf"}, 21},
        {{"ski", "cross"}, 60}, {{"ski"}, 61},      {{"snowboard"}, 67},  {{"kayak"}, 31},     {{"canoe"}, 31},
        {{"paddle"}, 31},     {{"climb"}, 9},       {{"boulder"}, 9},     {{"boxing"}, 8},     {{"martial"}, 28},
        {{"dance"}, 77},      {{"wheelchair"}, 70},
    };
    for (const auto &row : rows) {
        bool all = true;
        // An unused second piece is null and counts as matched.
        for (const char *piece : row.pieces)
            all = all && (!piece || key.contains(QLatin1String(piece)));
        if (all)
            return row.type;
    }
    // No row matched.
    return 3000;
}

std::vector<HealthLocation> trackLocations(const ExportSample &entry)
{
    std::vector<HealthLocation> locations;
    if (!entry.metadata)
        return locations;
    const auto found = entry.metadata->find(QStringLiteral("gps_track"));
    if (found == entry.metadata->end() || !found->second.isArray())
        return locations;
    for (const auto &element : found->second.toArray()) {
        // A point without numeric latitude and longitude is skipped, not failed.
        if (!element.isObject() || !element[QStringLiteral("latitude")].isNumber()
            || !element[QStringLiteral("longitude")].isNumber())
            continue;
        HealthLocation location;
        location.latitude = element[QStringLiteral("latitude")].toNumber();
        location.longitude = element[QStringLiteral("longitude")].toNumber();
        // Missing altitude is taken as 0, and then its vertical accuracy is -1.
        location.altitude = element[QStringLiteral("altitude_meters")].toNumber(0);
        location.horizontalAccuracy = 10;
        location.verticalAccuracy = location.altitude == 0 ? -1 : 10;
        location.course = -1;
        // Missing speed defaults to -1, as course always does.
        location.speed = element[QStringLiteral("speed_mps")].toNumber(-1);
        const auto recorded = parseIso8601(element[QStringLiteral("recorded_at")].toString());
        // A missing or unreadable recorded_at gives the workout's start time.
        location.timestamp = recorded.value_or(entry.startAt);
        locations.push_back(location);
    }
    return locations;
}

} // namespace brevaro
