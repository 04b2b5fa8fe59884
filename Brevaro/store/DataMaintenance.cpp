#include "async/Errors.h"
#include "model/StatusRecords.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"

namespace brevaro {

namespace {

struct MaintenanceRun
{
    QPointer<TorvaneStore> store;
    QUuid generation;
    std::optional<QString> userID;
    std::stop_token stop;

    bool goesOn() const
    {
        return !stop.stop_requested() && store && store->sessionGeneration == generation;
    }
};

// Runs one optional step; its own outcome is its business, the maintenance goes on.
QCoro::Task<void> step(AsyncHook hook)
{
    if (!hook)
        co_return;
    try {
        co_await hook();
    } catch (...) {
    }
}

QCoro::Task<void> runDataMaintenance(MaintenanceRun run)
{
    if (!run.store)
        co_return;
    if (run.store->sourceRefreshAfterLogin && !run.store->isDemoSession()) {
        // Once per sign-in: cleared before sending, so a failure is not repeated.
        run.store->sourceRefreshAfterLogin = false;
        APIClient client = run.store->apiClient();
        client.stopToken = run.stop;
        try {
            co_await client.refreshSync();
        } catch (...) {
        }
    }
    if (!run.goesOn())
        co_return;
    {
        const AsyncHook hook = run.store->attachments().session.joinPendingGroupInvitation;
        co_await step(hook);
    }
    if (!run.goesOn())
        co_return;
    {
        const AsyncHook hook = run.store->attachments().healthKit.loadHealthKitDevices;
        co_await step(hook);
    }
    if (!run.goesOn())
        co_return;
    {
        const AsyncHook hook = run.store->attachments().session.refreshPushAuthorization;
        co_await step(hook);
    }
    if (!run.goesOn())
        co_return;
    if (const auto provision = run.store->attachments().session.provisionBridgeTokenIfNeeded) {
        try {
            co_await provision();
        } catch (...) {
            const auto error = std::current_exception();
            // Only a failure of this session and user is shown.
            if (!isCancellation(error) && run.store && run.store->isCurrent(run.generation, run.userID))
                run.store->setHealthKitConnectionError(describeError(error));
        }
    }
}

} // namespace

void TorvaneStore::startDataMaintenance()
{
    // A run of an ended session is winding down and no longer counts.
    if (dataMaintenanceTask.isRunning() && m_maintenanceGeneration == sessionGeneration)
        return;
    m_maintenanceGeneration = sessionGeneration;
    MaintenanceRun run{this, sessionGeneration, currentUserID(), {}};
    dataMaintenanceTask.start([run](std::stop_token stop) mutable {
        run.stop = stop;
        return runDataMaintenance(run);
    });
}

} // namespace brevaro
