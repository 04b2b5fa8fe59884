#include "store/ErrorDescription.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"


namespace brevaro {

void TorvaneStore::resetSessionState()
{
    // Work for the ended session first, so nothing of it publishes into the reset store.
    m_dataMaintenanceTask.cancel();
    m_dataRefresh.reset();
    setActiveDataLoads({});
    setHealthKitConnectionError(std::nullopt);
    // Every feature drops its tasks and state of the ended session; before the user fields are
    // cleared, since some features build settings keys from the user.
    Q_EMIT sessionEnded();

    m_sessionGeneration = QUuid::createUuid();

    m_sourceRefreshAfterLogin = false;

    setAccessToken({}, {});
    m_sessionUserID.clear();
    setUser(std::nullopt);
    setIsDemoSession(false);

    setSummary(std::nullopt);
    setFitness(std::nullopt);
    setDefinitions({});
    setMeasurements({});
    setSleepNights({});
    setWorkouts({});
    setRoutes({});
    setConnectors({});
    setConsents({});
    setProfile(UserProfile{});
    setOpenAIReady(false);
    setOpenAIModel({});

    setCommunity(std::nullopt);

    setPushAuthorization(PushAuthorizationState::checking);
}

QCoro::Task<void> TorvaneStore::signOutLocally()
{
    // Which items to delete is decided before the reset clears the session fields; the reset itself
    // happens before the first suspension, so nobody sees a half signed-out store.
    QString origin = m_accessTokenOrigin;
    if (origin.isEmpty()) {
        try {
            origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
        } catch (const InvalidServerURLError &) {
            origin = m_builtInServerAddress;
        }
    }
    std::optional<QString> userID = currentUserID();
    if (!userID && !m_sessionUserID.isEmpty())
        userID = m_sessionUserID;

    resetSessionState();

    // A sign-in waits for these deletions (settleLocalSignOut), so none lands on its new items.
    OneShotEvent deleted;
    m_signOutDeletions = deleted;
    QPointer<TorvaneStore> self(this);
    std::exception_ptr firstFailure;
    if (SessionHooks *session = m_session) {
        try {
            co_await session->deleteSessionSecrets(origin, userID);
        } catch (...) {
            firstFailure = std::current_exception();
        }
    }
    deleted.set();
    if (self)
        self->m_settings->remove(QStringLiteral("bridgeToken"));
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void TorvaneStore::startLocalSignOut()
{
    QPointer<TorvaneStore> self(this);
    m_localSignOutTask.start([self](std::stop_token) { return signOutReportingFailure(self); });
}

QCoro::Task<void> TorvaneStore::signOutReportingFailure(QPointer<TorvaneStore> self)
{
    try {
        if (!self)
            co_return;
        co_await self->signOutLocally();
    } catch (...) {
        const QString message = describeError(std::current_exception());
        if (self) {
            self->setErrorMessage(message);
            self->setStatus(message);
        }
    }
}

QCoro::Task<void> TorvaneStore::settleLocalSignOut()
{
    const OneShotEvent deleted = m_signOutDeletions;
    co_await deleted;
}

} // namespace brevaro
