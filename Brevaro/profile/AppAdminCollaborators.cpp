/*
 * Implements the administration's collaborator interface for this app. Each call is forwarded to
 * the health bridge's triggers, state or engine, or to the sleep clip player, and both are held by
 * reference.
 */
#include "profile/AppAdminCollaborators.h"

#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncTriggers.h"
#include "sleep/SleepAudioPlayback.h"

namespace brevaro {

AppAdminCollaborators::AppAdminCollaborators(HealthKitBridge &healthKit, SleepAudioPlayback &playback)
    : m_healthKit(healthKit)
    , m_playback(playback)
{
}

std::optional<QString> AppAdminCollaborators::playerEventID() const
{
    return m_playback.playerEventID();
}

void AppAdminCollaborators::dropPlayerClip()
{
    m_playback.dropPlayerClip();
}

void AppAdminCollaborators::resetHealthKitSyncState(const QString &resyncToken)
{
    m_healthKit.triggers().resetHealthKitSyncState(resyncToken);
}

QCoro::Task<void> AppAdminCollaborators::startPendingFullResyncIfNeeded()
{
    return m_healthKit.triggers().startPendingFullResyncIfNeeded();
}

bool AppAdminCollaborators::healthKitSyncRunning() const
{
    return m_healthKit.state().healthKitSyncRunning();
}

QCoro::Task<void> AppAdminCollaborators::startHealthKitSync()
{
    // Marks the sync as started and clears the engine's recentPriorityCompleted flag before
    // runHealthKitSync is called and its task is returned.
    m_healthKit.triggers().showHealthSyncStarted();
    m_healthKit.engine().recentPriorityCompleted = false;
    return m_healthKit.triggers().runHealthKitSync();
}

} // namespace brevaro
