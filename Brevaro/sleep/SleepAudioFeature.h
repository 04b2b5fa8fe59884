#pragma once

#include "async/Clock.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/ClipPlayer.h"
#include "platform/audio/PowerSource.h"
#include "platform/audio/RecordPermission.h"
#include "sleep/SleepAudioMonitor.h"
#include "sleep/SleepAudioPlayback.h"
#include "sleep/SleepAudioSettings.h"
#include "store/FeatureHooks.h"

#include <QObject>

namespace brevaro {

class TorvaneStore;

// The sleep-sound feature as the store sees it: the one monitor, its settings operations and the
// clip playback. Built in main() after the store and the platform objects, destroyed before them;
// attaches itself to the store and detaches when it goes.
class SleepAudioFeature final : public QObject, public SleepAudioHooks
{
    Q_OBJECT
    Q_PROPERTY(brevaro::SleepAudioMonitor *monitor READ monitor CONSTANT)

public:
    struct Platform {
        AudioInput &input;
        RecordPermission &permission;
        PowerSource &power;
        ClipPlayer &player;
    };

    SleepAudioFeature(TorvaneStore &store, Platform platform, Clock &clock = systemClock(), WallClock wallClock = {},
                      QObject *parent = nullptr);
    ~SleepAudioFeature() override;

    SleepAudioMonitor *monitor() { return &m_monitor; }
    SleepAudioSettings &settings() { return m_settings; }
    SleepAudioPlayback &playback() { return m_playback; }

    void configureMonitor(const UserProfile &profile) override;
    // Stops the monitor and any clip playback of the ended session.
    void resetMonitor();
    QCoro::Task<void> refreshMonitor() override;

private:
    TorvaneStore &m_store;
    SleepAudioMonitor m_monitor;
    SleepAudioSettings m_settings;
    SleepAudioPlayback m_playback;
};

} // namespace brevaro
