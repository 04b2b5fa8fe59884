#include "async/Errors.h"
#include "model/StatusRecords.h"
#include "store/TorvaneStore.h"


// When the data refresh runs outside a user action, and the server's pull from the user's sources.
namespace brevaro {

namespace {

// The server's pull from the user's sources; its answer and failure do not matter here.
QCoro::Task<void> askServerToSyncThrough(APIClient client)
{
    try {
        co_await client.refreshSync();
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> TorvaneStore::refreshDataIfIdle()
{
    if (!user() || isBusy())
        co_return;
    QPointer<TorvaneStore> self(this);
    try {
        co_await refreshData();
    } catch (...) {
        // Nobody asked for this refresh: a failure is only a quiet hint, never an error message.
        if (self && !isCancellation(std::current_exception()))
            setStatus(QStringLiteral("Hintergrundaktualisierung wird später fortgesetzt"));
    }
}

QCoro::Task<void> TorvaneStore::refreshDataTaskBody()
{
    QPointer<TorvaneStore> self(this);
    const QUuid generation = m_sessionGeneration;
    try {
        co_await refreshData();
    } catch (...) {
        if (self && self->m_sessionGeneration == generation)
            handleError(std::current_exception());
    }
}

QCoro::Task<void> TorvaneStore::retryBridgeProvisioning()
{
    if (m_session)
        m_session->forgetBridgeProvisioningFailure();
    co_await refreshDataTaskBody();
}

QCoro::Task<void> TorvaneStore::askServerToSync()
{
    const APIClient client = apiClient();
    co_await askServerToSyncThrough(client);
}

} // namespace brevaro
