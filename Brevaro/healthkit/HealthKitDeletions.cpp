#include "healthkit/HealthKitDeletions.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "healthkit/HealthKitWriter.h"
#include "platform/healthstore/HealthStoreError.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

namespace {

const QString deletionsAckPath = QStringLiteral("api/v1/bridge/deletions/ack");

AckRequest acknowledgement(const QString &id, bool success, const QString &error)
{
    AckRequest ack;
    ack.ids.push_back(id);
    ack.success = success;
    ack.error = error;
    return ack;
}

// A failed acknowledgement's own failure is dropped: the step already ends with an error.
QCoro::Task<void> acknowledgeFailure(APIClient client, QString id, QString error)
{
    const AckRequest body = acknowledgement(id, false, error);
    try {
        co_await client.sendJSON(deletionsAckPath, "POST", body);
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> syncHealthKitDeletions(HealthKitWriter &writer, APIClient client)
{
    QPointer<HealthKitWriter> self(&writer);
    const std::vector<HealthKitDeletion> orders = co_await client.fetchBridgeDeletions();
    for (const auto &order : orders) {
        if (!self)
            throw CancelledError();
        std::exception_ptr deletionFailure;
        try {
            co_await self->deleteOwnSamples(order.source);
        } catch (...) {
            deletionFailure = std::current_exception();
        }
        if (deletionFailure) {
            // A store that another program held past the busy timeout is no failed order: it stays
            // queued on the server, and the next run deletes it.
            if (!isTransientHealthStoreFailure(deletionFailure)) {
                const QString text = describeError(deletionFailure);
                co_await acknowledgeFailure(client, order.id, text);
            }
            std::rethrow_exception(deletionFailure);
        }
        std::exception_ptr ackFailure;
        try {
            const AckRequest body = acknowledgement(order.id, true, QString());
            co_await client.sendJSON(deletionsAckPath, "POST", body);
        } catch (...) {
            ackFailure = std::current_exception();
        }
        if (ackFailure) {
            const QString text = describeError(ackFailure);
            co_await acknowledgeFailure(client, order.id, text);
            std::rethrow_exception(ackFailure);
        }
    }
}

void checkHealthKitSyncContinues(const TorvaneStore &store, const QUuid &generation, bool isMasterDevice,
                                 std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancelledError();
    if (store.sessionGeneration() != generation || !store.user() || !isMasterDevice)
        throw CancelledError();
}

} // namespace brevaro
