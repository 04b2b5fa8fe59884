/*
 * Runs the connector operations as coroutines against the store's API client and writes their
 * results back into the store. Each flow holds a QPointer to itself and throws CancelledError if
 * the object vanished during an await, so no store update follows a destroyed flow object.
 * Authorisation, the Garmin import and sync refuse demo sessions before any request. A sync that
 * the server reports as still running schedules one delayed reload of the connector list. That
 * reload is counted in m_backgroundReloads and applied only while the session and user match those
 * at sync time.
 */
#include "dashboard/ConnectorFlows.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "dashboard/ConnectorRules.h"
#include "dashboard/MetricRules.h"
#include "model/StatusRecords.h"
#include "platform/AuthenticationError.h"
#include "platform/AuthenticationSession.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

namespace brevaro {

namespace {

void refuseInDemo(const TorvaneStore &store)
{
    // Thrown before any request, so a demo session sends nothing to the server.
    if (store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
}

} // namespace

ConnectorFlows::ConnectorFlows(TorvaneStore &store, AuthenticationSession *authentication, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_authentication(authentication)
{
}

QCoro::Task<void> ConnectorFlows::reloadConnectors()
{
    QPointer<ConnectorFlows> self(this);
    const APIClient client = m_store.apiClient();
    std::vector<ConnectorStatus> connectors = co_await client.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors"));
    // This check follows every await, because the object may have been destroyed while the request
    // ran.
    if (!self)
        throw CancelledError();
    m_store.setConnectors(std::move(connectors));
}

QCoro::Task<void> ConnectorFlows::connectConnector(QString name)
{
    using namespace dashboard;
    refuseInDemo(m_store);
    QPointer<ConnectorFlows> self(this);
    const APIClient client = m_store.apiClient();
    const ConnectorAuthorization authorization = co_await client.authorizeConnector(name);
    if (!self)
        throw CancelledError();
    // Parsing in StrictMode plus the relative check rejects a malformed or relative authorisation
    // address before any browser session starts.
    const QUrl url(authorization.authorizationUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw AuthenticationError(AuthenticationError::Kind::invalidServerURL);
    if (!m_authentication)
        throw AuthenticationError(AuthenticationError::Kind::couldNotStart);
    const QString scheme = QString::fromLatin1(callbackScheme);
    // Waits until the authentication session returns to the app's scheme with the callback URL.
    const QUrl callback = co_await m_authentication->authenticate(url, scheme);
    if (!self)
        throw CancelledError();
    // Any callback whose status is not ok is reported as a failed connection.
    if (!callbackSucceeded(callback))
        throw AuthenticationError(AuthenticationError::Kind::connectorFailed);
    co_await reloadConnectors();
}

QCoro::Task<void> ConnectorFlows::connectGarmin(QString email, QString password, QString mfaCode)
{
    refuseInDemo(m_store);
    QPointer<ConnectorFlows> self(this);
    // Sent exactly as typed; the credentials live only in this request.
    const GarminConnectCredentials credentials{std::move(email), std::move(password), std::move(mfaCode)};
    const APIClient client = m_store.apiClient();
    co_await client.connectGarmin(credentials);
    if (!self)
        throw CancelledError();
    co_await reloadConnectors();
}

QCoro::Task<bool> ConnectorFlows::startConnectorSync(QString name)
{
    using namespace dashboard;
    TorvaneStore *store = &m_store;
    QPointer<ConnectorFlows> self(this);
    // The operation holds a QPointer rather than this, so a runner that calls it after destruction
    // gets CancelledError from syncIfAlive.
    TorvaneStore::Operation operation = [self, name]() { return syncIfAlive(self, name); };
    const QString label = syncLabel(name);
    const bool succeeded = co_await store->runAction(label, true, std::move(operation));
    co_return succeeded;
}

QCoro::Task<void> ConnectorFlows::syncIfAlive(QPointer<ConnectorFlows> self, QString name)
{
    if (!self)
        throw CancelledError();
    co_await self->syncConnector(name);
}

QCoro::Task<void> ConnectorFlows::syncConnector(QString name)
{
    using namespace dashboard;
    refuseInDemo(m_store);
    QPointer<ConnectorFlows> self(this);
    const APIClient client = m_store.apiClient();
    const APIStatus answer = co_await client.triggerSync(name);
    if (!self)
        throw CancelledError();
    // Generation and user are captured right after the trigger; they decide whether a later
    // background reload may still update the store.
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    // Both lists load side by side; the connectors are applied first.
    const APIClient listClient = m_store.apiClient();
    const APIClient workoutClient = m_store.apiClient();
    auto connectorsLoad = listClient.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors"));
    auto workoutsLoad = workoutClient.fetchWorkouts();
    std::vector<ConnectorStatus> connectors;
    std::exception_ptr listFailure;
    try {
        connectors = co_await connectorsLoad;
    } catch (...) {
        listFailure = std::current_exception();
    }
    if (listFailure) {
        // The workout load cannot be stopped; it ends before the failure is reported.
        try {
            co_await workoutsLoad;
        } catch (...) {
        }
        // The connector error is rethrown only after the workout load has finished, and the
        // workout load's own error is dropped.
        std::rethrow_exception(listFailure);
    }
    if (!self)
        throw CancelledError();
    m_store.setConnectors(std::move(connectors));
    std::vector<Workout> workouts = co_await workoutsLoad;
    if (!self)
        throw CancelledError();
    m_store.setWorkouts(std::move(workouts));
    // Only the status "syncing" schedules the delayed look; any other answer ends after the
    // immediate refresh.
    if (answer.status == QStringLiteral("syncing")) {
        m_store.setStatus(capitalized(name) + QStringLiteral("-Synchronisation läuft im Hintergrund"));
        // The counter rises before the reload starts and falls once its wait ends.
        ++m_backgroundReloads;
        auto reload = reloadConnectorsAfterDelay(self, generation, userID);
        Q_UNUSED(reload);
    }
}

QCoro::Task<void> ConnectorFlows::reloadConnectorsAfterDelay(QPointer<ConnectorFlows> self, QUuid generation,
                                                            std::optional<QString> userID)
{
    Clock &clock = self->m_store.clock();
    try {
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(backgroundReloadDelay);
        // Waits backgroundReloadDelay, 8 seconds expressed as 8000 ms, on the store's clock.
        co_await clock.sleepFor(delay, {});
    } catch (...) {
        // An interrupted wait goes on at once.
    }
    if (!self)
        co_return;
    // The count drops as soon as the wait ends, whether or not a reload follows.
    --self->m_backgroundReloads;
    // The list of another session or user must not replace this one's.
    if (!self->m_store.isCurrent(generation, userID))
        co_return;
    try {
        const APIClient client = self->m_store.apiClient();
        std::vector<ConnectorStatus> connectors =
            co_await client.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors"));
        // Checked again after the fetch, because the session can change while it runs.
        if (self && self->m_store.isCurrent(generation, userID))
            self->m_store.setConnectors(std::move(connectors));
    } catch (...) {
        // A failed second look changes nothing.
    }
}

QCoro::Task<void> ConnectorFlows::disconnectConnector(QString name)
{
    QPointer<ConnectorFlows> self(this);
    const APIClient client = m_store.apiClient();
    co_await client.disconnectConnector(name);
    if (!self)
        throw CancelledError();
    co_await reloadConnectors();
}

QCoro::Task<std::optional<Workout>> ConnectorFlows::loadWorkoutDetail(QString id)
{
    TorvaneStore &store = m_store;
    std::optional<Workout> result;
    try {
        const APIClient client = store.apiClient();
        result = co_await client.fetchWorkout(id);
    } catch (...) {
        // Errors go to the store's handler, not to the caller, who only sees an empty result.
        store.handleError(std::current_exception());
    }
    co_return result;
}

} // namespace brevaro
