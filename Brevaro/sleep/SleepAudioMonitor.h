#pragma once

#include "async/TaskHandle.h"
#include "model/ProfileRecords.h"
#include "model/WallClock.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/PowerSource.h"
#include "platform/audio/RecordPermission.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
// moc (Qt 6.4) cannot parse <concepts>, which these pull in.
#ifndef Q_MOC_RUN
#include "sleep/SampleRing.h"

#include <span>
#endif
#include <stop_token>
#include <vector>

namespace brevaro {

// Sends one event; the token ends the request when the queue is cancelled. (Outside the class:
// moc cannot parse this function type.)
using SleepAudioUpload = std::function<QCoro::Task<void>(SleepAudioEventUpload, std::stop_token)>;

// The on-device sleep-sound monitor: listens in the user's nightly window while charging (or in a
// manual session), cuts the microphone signal into sound events by loudness, classifies them and
// queues one upload per event, with a short clip only where the settings or the "ai" mode ask.
// Nothing is heard without both the monitoring switch and the recording consent. Main thread
// only; the capture thread only copies samples and posts them here, one hand-off per block.
class SleepAudioMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(QString lastEventLabel READ lastEventLabel NOTIFY lastEventLabelChanged)
    Q_PROPERTY(QString lastErrorMessage READ lastErrorMessage NOTIFY lastErrorMessageChanged)
    Q_PROPERTY(QString lastUploadErrorMessage READ lastUploadErrorMessage NOTIFY lastUploadErrorMessageChanged)
    Q_PROPERTY(int pendingUploadCount READ pendingUploadCount NOTIFY pendingUploadCountChanged)
    Q_PROPERTY(QDateTime lastUploadAt READ lastUploadAt NOTIFY lastUploadAtChanged)

public:
    using Upload = SleepAudioUpload;

    static constexpr int maximumPendingUploads = 3;
    static constexpr double loudThresholdDb = -42.0;
    static constexpr double eventQuietSeconds = 0.4;
    static constexpr double eventCutSeconds = 12.0;
    static constexpr double preRollSeconds = 12.0;
    static constexpr auto queueFullMessage =
        "Die lokale Erkennung läuft weiter. Ein unklarer KI-Prüfclip wurde wegen hoher Auslastung nicht übertragen.";
    static constexpr auto uploadFailedMessage =
        "Ein Schlafgeräusch konnte nicht übertragen werden. Die lokale Überwachung läuft weiter.";

    // The platform objects must outlive the monitor.
    SleepAudioMonitor(AudioInput &input, RecordPermission &permission, PowerSource &power, WallClock clock = {},
                      QObject *parent = nullptr);
    ~SleepAudioMonitor() override;

    bool isMonitoring() const { return m_isMonitoring; }
    const QString &lastEventLabel() const { return m_lastEventLabel; }
    const QString &lastErrorMessage() const { return m_lastErrorMessage; }
    const QString &lastUploadErrorMessage() const { return m_lastUploadErrorMessage; }
    int pendingUploadCount() const { return m_pendingUploadCount; }
    QDateTime lastUploadAt() const { return m_lastUploadAt.value_or(QDateTime()); }
    const std::optional<UserProfile> &configuration() const { return m_configuration; }

    // Takes the profile and upload path; a profile without both switches stops everything.
    // Never starts listening by itself.
    void configure(const UserProfile &profile, Upload upload);
    // Starts or stops listening for the given time; never fails (a start failure lands in
    // lastErrorMessage).
    QCoro::Task<void> updateMonitoring(QDateTime at);
    // Listens until the next end of the nightly window, regardless of charging and window.
    QCoro::Task<void> startManualSession(QDateTime at);
    // A user stop: inside the window, automatic listening pauses until the window ends.
    void stop(const QDateTime &at, bool cancelUploads);
    // Sign-out: forgets the user's settings, samples and messages and stops everything.
    void reset();

    bool shouldMonitor(const QDateTime &at);
    bool isEngineRunning() const { return m_input.isRunning(); }
    double sampleRate() const { return m_sampleRate; }
    const std::optional<QDateTime> &manualSessionEnd() const { return m_manualSessionEnd; }
    const std::optional<QDateTime> &automaticPauseUntil() const { return m_automaticPauseUntil; }
    // The user's last decision kept from an earlier run (a manual session's end, a stop's pause):
    // a restart of the app neither ends the session nor lifts the stop.
    void restoreSchedule(std::optional<QDateTime> manualSessionEnd, std::optional<QDateTime> automaticPauseUntil);

    // One block of reduced samples (called for every capture block; public for the benchmark).
    void processSamples(std::span<const float> samples);

Q_SIGNALS:
    void isMonitoringChanged();
    void lastEventLabelChanged();
    void lastErrorMessageChanged();
    void lastUploadErrorMessageChanged();
    void pendingUploadCountChanged();
    void lastUploadAtChanged();
    // manualSessionEnd or automaticPauseUntil changed.
    void scheduleChanged();

private:
    QCoro::Task<void> startAudio();
    QCoro::Task<void> startEngine(std::stop_token token);
    void stopEngine(bool deactivateSession, bool cancelStart);
    void cancelUploads();
    void receiveBlock(std::span<const float> block, int decimation, quint64 run);
    void appendPreRoll(std::span<const float> samples);
    void finishEvent();
    void enqueueUpload(SleepAudioEventUpload upload);
    QCoro::Task<void> runUploadWorker(std::stop_token token);
    void setSampleRate(double rate);
    void startReevaluation();
    QDateTime now() const { return m_clock.dateTime(); }
    // Emits scheduleChanged when the two schedule fields differ from what was last announced.
    void announceSchedule();

    void setIsMonitoring(bool value);
    void setLastEventLabel(const QString &value);
    void setLastErrorMessage(const QString &value);
    void setLastUploadErrorMessage(const QString &value);
    void setPendingUploadCount(int value);

    AudioInput &m_input;
    RecordPermission &m_permission;
    PowerSource &m_power;
    WallClock m_clock;

    bool m_isMonitoring = false;
    QString m_lastEventLabel;
    QString m_lastErrorMessage;
    QString m_lastUploadErrorMessage;
    int m_pendingUploadCount = 0;
    std::optional<QDateTime> m_lastUploadAt;

    // The open event; an event is open exactly while this is non-empty.
    std::vector<float> m_eventSamples;
    SampleRing m_preRoll;
    std::vector<float> m_eventReviewPreRoll;
    std::vector<float> m_clipSamples;
    double m_sampleRate = 16000;
    std::size_t m_eventLastActiveSampleCount = 0;
    QDateTime m_eventStartedAt;

    std::optional<UserProfile> m_configuration;
    Upload m_upload;
    bool m_audioStartRunning = false;
    std::stop_source m_audioStartStop;
    std::deque<SleepAudioEventUpload> m_pendingUploads;
    TaskHandle m_uploadWorker;
    bool m_uploadWorkerCancelled = false;
    QTimer m_eligibilityTimer;
    std::optional<QDateTime> m_manualSessionEnd;
    std::optional<QDateTime> m_automaticPauseUntil;
    std::optional<QDateTime> m_announcedManualSessionEnd;
    std::optional<QDateTime> m_announcedAutomaticPauseUntil;
    std::optional<QDateTime> m_lastBreathingSoundEndedAt;
    // Blocks posted by an earlier run of the input are dropped.
    quint64 m_captureRun = 0;
};

} // namespace brevaro
