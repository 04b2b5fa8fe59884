#include "sleep/SleepAudioFeature.h"

#include "store/TorvaneStore.h"

namespace brevaro {

namespace {

SleepAudioMonitor::WallClock orSystemTime(SleepAudioMonitor::WallClock now)
{
    return now ? std::move(now) : SleepAudioMonitor::WallClock([] { return QDateTime::currentDateTime(); });
}

} // namespace

SleepAudioFeature::SleepAudioFeature(TorvaneStore &store, Platform platform, Clock &clock,
                                     SleepAudioMonitor::WallClock now, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_monitor(platform.input, platform.permission, platform.power, orSystemTime(now))
    , m_settings(store, m_monitor, orSystemTime(now))
    , m_playback(store, m_monitor, platform.player, clock)
{
    m_store.attachSleepAudio(this);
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
    m_monitor.reset();
    m_playback.reset();
}

QCoro::Task<void> SleepAudioFeature::refreshMonitor()
{
    return m_settings.refreshSleepAudioMonitor();
}

} // namespace brevaro
