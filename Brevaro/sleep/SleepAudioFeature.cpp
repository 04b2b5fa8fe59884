/*
 * Builds the sleep-sound monitor from the platform's input, permission and power objects, and
 * hands that same monitor to the settings and playback parts. It also registers itself with the
 * store for its lifetime and clears everything when a session ends.
 */
#include "sleep/SleepAudioFeature.h"

#include "store/TorvaneStore.h"

namespace brevaro {

// m_monitor is declared before m_settings, so it receives its copy of wallClock before the
// settings part moves the clock away.
SleepAudioFeature::SleepAudioFeature(TorvaneStore &store, Platform platform, Clock &clock,
                                     WallClock wallClock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_monitor(platform.input, platform.permission, platform.power, wallClock)
    , m_settings(store, m_monitor, std::move(wallClock))
    , m_playback(store, m_monitor, platform.player, clock)
{
    m_store.attachSleepAudio(this);
    // When a session ends, the monitor, the remembered schedule and the playback are all cleared.
    connect(&m_store, &TorvaneStore::sessionEnded, this, &SleepAudioFeature::resetMonitor);
}

SleepAudioFeature::~SleepAudioFeature()
{
    m_store.detachSleepAudio(this);
}

void SleepAudioFeature::configureMonitor(const UserProfile &profile)
{
    m_settings.configureMonitor(profile);
}

void SleepAudioFeature::resetMonitor()
{
    // The monitor is stopped first, so no capture or upload from the old session continues while
    // the schedule and playback are cleared.
    m_monitor.reset();
    m_settings.forgetSchedule();
    m_playback.reset();
}

QCoro::Task<void> SleepAudioFeature::refreshMonitor()
{
    return m_settings.refreshSleepAudioMonitor();
}

} // namespace brevaro
