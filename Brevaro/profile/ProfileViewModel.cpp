/*
 * Builds the profile screen's section models around one feature and one shared ProfileActions, and
 * runs the work done each time the screen appears. The constructor hands the same feature and
 * m_actions to the sections. The health-kit model is the exception and gets the feature's store
 * and health-kit parts instead. appear starts appearTask without waiting for it, and logout goes
 * through the feature's session.
 */
#include "profile/ProfileViewModel.h"

#include "profile/ProfileFeature.h"
#include "session/SessionManager.h"

#include <QPointer>

namespace brevaro {

// Besides the feature and actions, m_sleepSound also gets the sleep settings and monitor, and
// m_calendar gets the clock's zone for its dates.
ProfileViewModel::ProfileViewModel(ProfileFeature &feature, SleepAudioSettings *sleepSettings,
                                   SleepAudioMonitor *monitor, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_actions(feature)
    , m_account(feature, m_actions)
    , m_help(feature, m_actions)
    , m_goals(feature, m_actions)
    , m_fitness(feature, m_actions)
    , m_targets(feature, m_actions)
    , m_coach(feature, m_actions)
    , m_sleepSound(feature, m_actions, sleepSettings, monitor)
    , m_consents(feature, m_actions)
    , m_save(feature, m_actions)
    , m_server(feature, m_actions)
    , m_healthKit(feature.store(), feature.healthKit())
    , m_calendar(feature, m_actions, clock.zone())
    , m_appearance(feature, m_actions)
    , m_security(feature, m_actions)
    , m_administration(feature, m_actions)
{
    m_updateSection.setSource(feature.updateSource());
    m_healthKit.setShowsSyncButtonAllowed(true);
}

ProfileViewModel::~ProfileViewModel() = default;

QCoro::Task<void> ProfileViewModel::appearTask()
{
    // The QPointer turns null if the view model is destroyed while suspended, so the check after
    // the first await keeps m_feature from being touched through a dead object; nothing uses this
    // after the second await.
    QPointer<ProfileViewModel> self(this);
    // Runs before any await, so each appearance replaces unsaved appearance edits with the
    // community's preferences or the start ones.
    m_appearance.takeCommunityPreferences();
    co_await m_feature.refreshHealthKitDevices();
    if (!self)
        co_return;
    co_await m_feature.refreshPushAuthorization();
}

void ProfileViewModel::appear()
{
    // The returned task is neither kept nor awaited; appear returns once appearTask first
    // suspends.
    appearTask();
}

void ProfileViewModel::logout()
{
    // Without a session, logout does nothing.
    if (SessionManager *session = m_feature.session())
        session->logout();
}

} // namespace brevaro
