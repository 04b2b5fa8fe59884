#pragma once

#include "model/ProfileRecords.h"
#include "sleep/SleepAudioMonitor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <stop_token>

namespace brevaro {

class TorvaneStore;

// Keeps the sleep-sound switches on the server and in the monitor in step. A switch counts only
// once the server has stored it: every save is a PUT of the profile and a fresh GET, both repeating
// the three switches. While a save runs, the monitor is configured with the switches the server has
// confirmed so far (a switch turned off counts at once), so it never starts on an unconfirmed one.
class SleepAudioSettings : public QObject
{
    Q_OBJECT

public:
    SleepAudioSettings(TorvaneStore &store, SleepAudioMonitor &monitor, WallClock clock, QObject *parent = nullptr);

    // Configures the monitor with `profile` (the store's published one) and a fresh upload path.
    void configureMonitor(const UserProfile &profile);
    // Foreground: re-applies the published profile and starts or stops listening.
    QCoro::Task<void> refreshSleepAudioMonitor();
    // The verified save; returns the profile as the server stores it.
    QCoro::Task<UserProfile> saveProfileVerifyingSleepAudio(UserProfile profile);
    // Sends one event (the monitor's upload path); does nothing once the store is gone.
    static QCoro::Task<void> uploadSleepAudioEvent(QPointer<TorvaneStore> store, SleepAudioEventUpload event,
                                                   std::stop_token stop);

    QCoro::Task<void> setSleepAudioRecordingConsent(bool consent);
    QCoro::Task<void> setSleepAudioMonitoringEnabled(bool enabled);
    // Stops a running session, or saves the settings and starts a manual one.
    QCoro::Task<void> toggleSleepAudioMonitoring();

    bool isSaving() const { return m_savesRunning > 0; }
    // Sign-out: the ended session's kept schedule goes with it.
    void forgetSchedule();

    // Settings keys, followed by the user id, that keep the monitor's schedule across restarts.
    static constexpr auto manualSessionEndKey = "brevaro.sleep-audio.manual-session-end.";
    static constexpr auto automaticPauseUntilKey = "brevaro.sleep-audio.automatic-pause-until.";

private:
    // Publishes `updated` and saves it as the action `label`; `doneStatus` on success.
    QCoro::Task<void> changeSwitches(QString label, UserProfile updated, QString doneStatus);
    QCoro::Task<void> saveSwitches(UserProfile profile, QString doneStatus);
    QCoro::Task<void> startSleepAudioMonitoringNow(UserProfile profile);
    // Runs a settings action; on failure puts `previous` back and configures the monitor with it.
    QCoro::Task<void> runSettingsAction(QString label, UserProfile previous, std::function<QCoro::Task<void>()> op);
    // Publishes the server's copy and configures the monitor with it.
    void adoptConfirmed(const UserProfile &profile);
    // Hands the monitor the schedule kept for the signed-in user, once per session, when `profile`
    // lets it listen at all.
    void restoreSchedule(const UserProfile &profile);
    // Keeps the monitor's schedule for the signed-in user, once it has taken the kept one.
    void storeSchedule();

    TorvaneStore &m_store;
    SleepAudioMonitor &m_monitor;
    WallClock m_clock;
    int m_savesRunning = 0;
    // The switches as the server last confirmed them.
    std::optional<UserProfile> m_confirmed;
    // The user whose kept schedule the monitor has taken.
    std::optional<QString> m_scheduleUser;
};

} // namespace brevaro
