/*
 * Declares the concrete AdminCollaborators that the app hands to the administration; each override
 * is implemented by forwarding.
 */
#pragma once

#include "profile/AdminStore.h"

namespace brevaro {

class HealthKitBridge;
class SleepAudioPlayback;

// The administration's follow-ups through this app's health bridge and clip player.
class AppAdminCollaborators final : public AdminCollaborators
{
public:
    AppAdminCollaborators(HealthKitBridge &healthKit, SleepAudioPlayback &playback);

    std::optional<QString> playerEventID() const override;
    void dropPlayerClip() override;
    void resetHealthKitSyncState(const QString &resyncToken) override;
    QCoro::Task<void> startPendingFullResyncIfNeeded() override;
    bool healthKitSyncRunning() const override;
    QCoro::Task<void> startHealthKitSync() override;

private:
    // Both are held by reference, so the bridge and the player must outlive this object.
    HealthKitBridge &m_healthKit;
    SleepAudioPlayback &m_playback;
};

} // namespace brevaro
