#include "healthkit/HealthKitSleepImport.h"

#include "async/Errors.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

namespace brevaro {

namespace {

Timestamp toTimestamp(const QDateTime &at)
{
    return Timestamp(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

} // namespace

HealthKitSleepImport::HealthKitSleepImport(TorvaneStore &store, HealthKitState &state, HealthKitSyncEngine &engine, HealthKitWriter &writer,
                                           HealthKitReader &reader, HealthKitSyncMaster &syncMaster,
                                           HealthKitAccess &access, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_state(state)
    , m_engine(engine)
    , m_writer(writer)
    , m_reader(reader)
    , m_syncMaster(syncMaster)
    , m_access(access)
{
}

HealthKitSleepImport::~HealthKitSleepImport()
{
    m_stop.request_stop();
}

QCoro::Task<void> HealthKitSleepImport::syncSleep(bool force)
{
    // The platform's own report of Apple Health: the import asks for its access itself.
    SyncConditions conditions = m_syncMaster.syncConditions(SyncStart::sleepImport);
    conditions.access->unavailable = !m_writer.store()->isHealthDataAvailable();
    if (syncRefusal(conditions) != SyncRefusal::none || m_state.sleepSyncRunning()
        || !m_access.isProtectedHealthDataAvailable())
        co_return;
    QPointer<HealthKitSleepImport> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    m_state.setSleepSyncRunning(true);
    const auto current = [&] { return self && self->m_store.isCurrent(generation, userID); };

    std::exception_ptr failure;
    try {
        if (force) {
            co_await m_writer.requestSleepReadAuthorization();
            if (!self)
                co_return;
        }
        const APIClient bridge = co_await self->m_engine.makeBridgeAPIClient(self->m_stop.get_token());
        if (!self)
            co_return;
        const Timestamp end = std::chrono::floor<std::chrono::milliseconds>(self->m_engine.wallClock.now());
        const QDateTime endAt = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(end.time_since_epoch()).count(), Qt::UTC);
        const QDateTime startAt = endAt.toLocalTime().addDays(-31);
        const Timestamp start = startAt.isValid() ? toTimestamp(startAt) : end - std::chrono::seconds(2'678'400);
        std::optional<QSet<QString>> streams = QSet<QString>{sleepStreamID};
        HealthKitImport sleep = co_await self->m_reader.readSamples(std::move(streams), start, end);
        if (!self)
            co_return;
        if (!current()) {
            if (self->m_store.sessionGeneration() == generation)
                self->m_state.setSleepSyncRunning(false);
            co_return;
        }
        const bool empty = sleep.measurements.empty();
        co_await bridge.importHealthKit(std::move(sleep));
        if (!self)
            co_return;
        const QString timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        const APIClient client = self->m_store.apiClient();
        SleepNights nights = co_await client.fetchSleepNights(start, end, timezone);
        if (!self)
            co_return;
        const APIClient summaryClient = self->m_store.apiClient();
        HealthSummary summary = co_await summaryClient.fetchSummary(timezone);
        if (!self)
            co_return;
        if (current()) {
            self->m_store.setSleepNights(std::move(nights.nights));
            self->m_store.setSummary(std::move(summary));
            self->m_store.setHealthKitConnectionError(empty ? std::optional<QString>(QString::fromUtf8(noSleepMessage))
                                                            : std::nullopt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && current() && !isCancellation(failure) && !self->m_access.handleProtectedHealthDataError(failure))
        self->m_store.setHealthKitConnectionError(describeError(failure));
    if (self->m_store.sessionGeneration() == generation)
        self->m_state.setSleepSyncRunning(false);
}

} // namespace brevaro
