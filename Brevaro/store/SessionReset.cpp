#include "store/ErrorDescription.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"


namespace brevaro {

void TorvaneStore::resetSessionState()
{
    // Work for the ended session first, so nothing of it publishes into the reset store.
    dataMaintenanceTask.cancel();
    m_dataRefresh.reset();
    setActiveDataLoads({});
    bridgeProvisioner.reset();
    setHealthKitConnectionError(std::nullopt);
    setSleepSyncRunning(false);
    setHealthKitWaitingForUnlock(false);
    // A pending review of the access in the system settings belongs to the ending user; its key is
    // built from the user, so it goes before the user fields are cleared.
    if (m_attachments.healthKit.settingsReviewKey) {
        if (const std::optional<QString> reviewKey = m_attachments.healthKit.settingsReviewKey())
            m_settings->remove(*reviewKey);
    }

    healthKitAuthorizationWatchdog.cancel();
    healthKitContinuationTask.cancel();
    observedHealthKitSyncTask.cancel();
    coachJobPollingTask.cancel();

    sleepAudioPlaylistTask.cancel();
    setSleepAudioPlaylistPlaying(false);
    sleepAudioPlayer.clear();
    sleepAudioPlayerEventID.reset();
    setSleepAudioPlaybackLoadingID(std::nullopt);
    setSleepAudioEvents({});
    if (m_attachments.sleepAudio.resetMonitor)
        m_attachments.sleepAudio.resetMonitor();
    if (m_attachments.stories.reset)
        m_attachments.stories.reset();

    sessionGeneration = QUuid::createUuid();

    foregroundRefreshRunning = false;
    setHealthKitSyncRunning(false);
    sourceRefreshAfterLogin = false;
    healthKitFullResyncRequired = false;
    setIsHealthKitAuthorizationInProgress(false);
    healthKitAuthorizationNeedsFullBackfill = false;
    healthKitSettingsReviewPending = false;
    healthKitRecentPriorityCompleted = false;

    setAccessToken({});
    accessTokenOrigin.clear();
    sessionUserID.clear();
    setUser(std::nullopt);
    setIsDemoSession(false);
    setBridgeToken({});

    setSummary(std::nullopt);
    setFitness(std::nullopt);
    setLeaderboardGroupID(std::nullopt);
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
    setNutritionTargetBasis({});
    setNutritionEntries({});
    setNutritionDaily({});
    setTrainingPlans({});
    setTrainingCheckins({});
    setCalendarBusyStatus(std::nullopt);

    if (m_attachments.coach.cancelCoachWork)
        m_attachments.coach.cancelCoachWork();
    coachRefreshID = QUuid::createUuid();
    coachWarningFilter = {};
    setCoachAnalysis(std::nullopt);
    setCoachRisk(std::nullopt);
    setCoachJob(std::nullopt);

    setCommunity(std::nullopt);
    setGroups(std::nullopt);
    setGroupDetails({});
    setGroupDetailErrors({});
    setGroupDetailLoadingIDs({});

    setPushAuthorization(PushAuthorizationState::checking);
    remoteNotificationRegistrationRequested = false;
    pushRegistrationFeedbackRequested = false;

    setAdminSettings(std::nullopt);
    setAdminUsers({});
    setAdminSleepAudioEvents({});

    setLastHealthKitCount(0);
    setHealthKitDevices({});
    setHealthKitDevicesLoaded(false);
    if (m_attachments.healthKit.accessState)
        setHealthKitAccess(m_attachments.healthKit.accessState());
    setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::checking);

    if (m_attachments.watch.reset)
        m_attachments.watch.reset();
}

QCoro::Task<void> TorvaneStore::signOutLocally()
{
    // Which items to delete is decided before the reset clears the session fields; the reset itself
    // happens before the first suspension, so nobody sees a half signed-out store.
    QString origin = accessTokenOrigin;
    if (origin.isEmpty()) {
        try {
            origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
        } catch (const InvalidServerURLError &) {
            origin = m_builtInServerAddress;
        }
    }
    std::optional<QString> userID = currentUserID();
    if (!userID && !sessionUserID.isEmpty())
        userID = sessionUserID;

    resetSessionState();

    // A sign-in waits for these deletions (settleLocalSignOut), so none lands on its new items.
    OneShotEvent deleted;
    m_signOutDeletions = deleted;
    QPointer<TorvaneStore> self(this);
    std::exception_ptr firstFailure;
    if (const auto deleteSecrets = m_attachments.session.deleteSessionSecrets) {
        try {
            co_await deleteSecrets(origin, userID);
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
    localSignOutTask.start([self](std::stop_token) { return signOutReportingFailure(self); });
}

QCoro::Task<void> TorvaneStore::signOutReportingFailure(QPointer<TorvaneStore> self)
{
    try {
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
