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
        return !stop.stop_requested() && store && store->sessionGeneration() == generation;
    }
};

// Runs one step; its own outcome is its business, the maintenance goes on.
template <class Hooks>
QCoro::Task<void> step(Hooks *hooks, QCoro::Task<void> (Hooks::*operation)())
{
    if (!hooks)
        co_return;
    try {
        co_await (hooks->*operation)();
    } catch (...) {
    }
}

QCoro::Task<void> runDataMaintenance(MaintenanceRun run)
{
    if (!run.store)
        co_return;
    if (run.store->sourceRefreshAfterLogin() && !run.store->isDemoSession()) {
        // Once per sign-in: cleared before sending, so a failure is not repeated.
        run.store->setSourceRefreshAfterLogin(false);
        APIClient client = run.store->apiClient();
        client.stopToken = run.stop;
        try {
            co_await client.refreshSync();
        } catch (...) {
        }
    }
    if (!run.goesOn())
        co_return;
    co_await step(run.store->sessionHooks(), &SessionHooks::joinPendingGroupInvitation);
    if (!run.goesOn())
        co_return;
    co_await step(run.store->healthKitHooks(), &HealthKitHooks::loadHealthKitDevices);
    if (!run.goesOn())
        co_return;
    co_await step(run.store->sessionHooks(), &SessionHooks::refreshPushAuthorization);
    if (!run.goesOn())
        co_return;
    if (SessionHooks *session = run.store->sessionHooks()) {
        try {
            co_await session->provisionBridgeTokenIfNeeded();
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
    if (m_dataMaintenanceTask.isRunning() && m_maintenanceGeneration == m_sessionGeneration)
        return;
    m_maintenanceGeneration = m_sessionGeneration;
    MaintenanceRun run{this, m_sessionGeneration, currentUserID(), {}};
    m_dataMaintenanceTask.start([run](std::stop_token stop) mutable {
        run.stop = stop;
        return runDataMaintenance(run);
    });
}

} // namespace brevaro
