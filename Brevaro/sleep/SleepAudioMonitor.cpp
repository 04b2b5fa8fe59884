/*
 * Listens to the microphone while monitoring is allowed and cuts the sound into loud events, each
 * of which is classified and queued for upload. Changes in power, audio route, interruptions and a
 * 30 s timer call startReevaluation, which asks shouldMonitor and starts or stops the engine.
 * Capture blocks are thinned on the capture thread in receiveBlock and passed to processSamples on
 * the main thread, which grows the current event until finishEvent closes it. finishEvent builds
 * the upload record and hands it to a single queue drained by runUploadWorker. m_captureRun is
 * bumped on every start and stop, so blocks from an earlier run are dropped.
 */
#include "sleep/SleepAudioMonitor.h"

#include "async/Errors.h"
#include "sleep/SleepAudioErrors.h"
#include "sleep/SleepWindow.h"
#include "sleep/SoundFeatures.h"
#include "sleep/WaveClip.h"
#include "store/ErrorDescription.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace brevaro {

namespace {

// Capture is thinned toward 16000 Hz. A 48000 Hz input keeps every 3rd sample, giving 16000 Hz; a
// 44100 Hz input keeps every 2nd, giving 22050 Hz.
constexpr double clipTargetRate = 16000;

// A missing profile counts as not allowed, so every other check can assume the profile is there.
bool enabledAndConsented(const std::optional<UserProfile> &profile)
{
    return profile && profile->sleepAudioEnabled && profile->sleepAudioRecordingConsent;
}

// Rounds down and never returns 0; for example, 2.5 s at 16000 Hz gives 40000 samples.
std::size_t samplesFor(double seconds, double rate)
{
    return std::max<std::size_t>(1, static_cast<std::size_t>(rate * seconds));
}

} // namespace

SleepAudioMonitor::SleepAudioMonitor(AudioInput &input, RecordPermission &permission, PowerSource &power,
                                     WallClock clock, QObject *parent)
    : QObject(parent)
    , m_input(input)
    , m_permission(permission)
    , m_power(power)
    , m_clock(std::move(clock))
    , m_eventStartedAt(now())
{
    // Sizes the pre-roll for the default rate before any capture has set the real one.
    setSampleRate(m_sampleRate);
    connect(&m_power, &PowerSource::stateChanged, this, &SleepAudioMonitor::startReevaluation);
    connect(&m_input, &AudioInput::routeChanged, this, &SleepAudioMonitor::startReevaluation);
    connect(&m_input, &AudioInput::interruptionEnded, this, &SleepAudioMonitor::startReevaluation);
    // An interruption shows not-listening and leaves the stream as it is.
    connect(&m_input, &AudioInput::interruptionBegan, this, [this] { setIsMonitoring(false); });
    // After the audio services reset, any start still in flight is cancelled and eligibility is
    // checked again from scratch.
    connect(&m_input, &AudioInput::servicesReset, this, [this] {
        stopEngine(false, true);
        startReevaluation();
    });
    connect(&m_eligibilityTimer, &QTimer::timeout, this, &SleepAudioMonitor::startReevaluation);
    // Polling every 30 s lets window boundaries and pause expiries take effect even when no other
    // signal fires.
    m_eligibilityTimer.start(30'000);
}

SleepAudioMonitor::~SleepAudioMonitor()
{
    // No capture block may reach a monitor that is gone.
    m_input.stop();
}

// ---- published state ----------------------------------------------------------------------------

void SleepAudioMonitor::setIsMonitoring(bool value)
{
    // Each setter signals only when the value actually changes.
    if (std::exchange(m_isMonitoring, value) != value)
        Q_EMIT isMonitoringChanged();
}

void SleepAudioMonitor::setLastEventLabel(const QString &value)
{
    if (std::exchange(m_lastEventLabel, value) != value)
        Q_EMIT lastEventLabelChanged();
}

void SleepAudioMonitor::setLastErrorMessage(const QString &value)
{
    if (std::exchange(m_lastErrorMessage, value) != value)
        Q_EMIT lastErrorMessageChanged();
}

void SleepAudioMonitor::setLastUploadErrorMessage(const QString &value)
{
    if (std::exchange(m_lastUploadErrorMessage, value) != value)
        Q_EMIT lastUploadErrorMessageChanged();
}

void SleepAudioMonitor::setPendingUploadCount(int value)
{
    if (std::exchange(m_pendingUploadCount, value) != value)
        Q_EMIT pendingUploadCountChanged();
}

void SleepAudioMonitor::setSampleRate(double rate)
{
    m_sampleRate = rate;
    // Reallocation happens only when the size changes, because setCapacity throws away whatever
    // the ring holds.
    const std::size_t keep = samplesFor(preRollSeconds, rate);
    if (m_preRoll.capacity() != keep)
        m_preRoll.setCapacity(keep);
    // An event holds at most 12 s plus one block; a clip adds the review pre-roll.
    m_eventSamples.reserve(samplesFor(eventCutSeconds, rate) + AudioInput::blockFrames);
    m_eventReviewPreRoll.reserve(keep);
}

// ---- settings and eligibility -------------------------------------------------------------------

void SleepAudioMonitor::configure(const UserProfile &profile, Upload upload)
{
    // Configuring never starts capture; starting is left to the next reevaluation. A profile that
    // is not enabled and consented clears the schedule, drops queued uploads and stops the engine.
    m_configuration = profile;
    m_upload = std::move(upload);
    if (!enabledAndConsented(m_configuration)) {
        m_manualSessionEnd.reset();
        m_automaticPauseUntil.reset();
        cancelUploads();
        stopEngine(true, true);
    }
    announceSchedule();
}

// The announced copies are set equal to the restored values, so restoring a schedule does not emit
// scheduleChanged.
void SleepAudioMonitor::restoreSchedule(std::optional<QDateTime> manualSessionEnd,
                                        std::optional<QDateTime> automaticPauseUntil)
{
    m_manualSessionEnd = std::move(manualSessionEnd);
    m_automaticPauseUntil = std::move(automaticPauseUntil);
    m_announcedManualSessionEnd = m_manualSessionEnd;
    m_announcedAutomaticPauseUntil = m_automaticPauseUntil;
}

void SleepAudioMonitor::announceSchedule()
{
    if (m_announcedManualSessionEnd == m_manualSessionEnd && m_announcedAutomaticPauseUntil == m_automaticPauseUntil)
        return;
    m_announcedManualSessionEnd = m_manualSessionEnd;
    m_announcedAutomaticPauseUntil = m_automaticPauseUntil;
    Q_EMIT scheduleChanged();
}

// The checks run in this order: consent, then the manual session, then the automatic pause, then
// charging, then the window. A manual session ending at 06:00 returns true at 03:00 even when the
// device is unplugged. Expired manual or pause times are cleared on the way, and the scope guard
// announces any change on every return path.
bool SleepAudioMonitor::shouldMonitor(const QDateTime &at)
{
    const auto announce = qScopeGuard([this] { announceSchedule(); });
    if (!enabledAndConsented(m_configuration)) {
        m_manualSessionEnd.reset();
        m_automaticPauseUntil.reset();
        return false;
    }
    if (m_manualSessionEnd) {
        if (at < *m_manualSessionEnd)
            return true;
        m_manualSessionEnd.reset();
    }
    if (m_automaticPauseUntil) {
        if (at < *m_automaticPauseUntil)
            return false;
        m_automaticPauseUntil.reset();
    }
    if (!m_power.isChargingOrFull())
        return false;
    return sleepAudioWindowContains(at, m_configuration->sleepAudioStartTime, m_configuration->sleepAudioEndTime);
}

void SleepAudioMonitor::startReevaluation()
{
    QPointer<SleepAudioMonitor> self(this);
    // The coroutine is started and not awaited. It receives its own copy of the pointer, so it
    // checks the monitor still exists before updating.
    [](QPointer<SleepAudioMonitor> monitor) -> QCoro::Task<void> {
        if (monitor)
            co_await monitor->updateMonitoring(monitor->now());
    }(self);
}

QCoro::Task<void> SleepAudioMonitor::updateMonitoring(QDateTime at)
{
    const bool eligible = shouldMonitor(at);
    if (!eligible) {
        // When not eligible, the engine is stopped if either the published flag or the input shows
        // it running.
        if (m_isMonitoring || m_input.isRunning())
            stopEngine(true, true);
        co_return;
    }
    // The await stays outside any if or loop: GCC 12 destroys the locals twice otherwise.
    QPointer<SleepAudioMonitor> self(this);
    // A failed start only sets the error message. A cancellation leaves the message as it was.
    std::exception_ptr failure;
    try {
        co_await startAudio();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure && !isCancellation(failure))
        self->setLastErrorMessage(describeError(failure));
}

// A manual session runs until the end of the window that follows `at` and clears any automatic
// pause. If the start fails, the manual end is taken back and the error is rethrown to the caller.
QCoro::Task<void> SleepAudioMonitor::startManualSession(QDateTime at)
{
    if (!enabledAndConsented(m_configuration))
        throw SleepAudioError(SleepAudioError::Kind::explicitConsentRequired);
    m_manualSessionEnd = sleepAudioWindowEnd(at, m_configuration->sleepAudioEndTime);
    m_automaticPauseUntil.reset();
    announceSchedule();
    setLastErrorMessage({});
    QPointer<SleepAudioMonitor> self(this);
    std::exception_ptr failure;
    try {
        co_await startAudio();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->m_manualSessionEnd.reset();
        self->announceSchedule();
        self->setLastErrorMessage(describeError(failure));
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Stopping during the window pauses monitoring until the window ends, so the next reevaluation
// does not restart it tonight. Outside the window, any pause is cleared.
void SleepAudioMonitor::stop(const QDateTime &at, bool cancelUploadsToo)
{
    m_manualSessionEnd.reset();
    if (m_configuration
        && sleepAudioWindowContains(at, m_configuration->sleepAudioStartTime, m_configuration->sleepAudioEndTime))
        m_automaticPauseUntil = sleepAudioWindowEnd(at, m_configuration->sleepAudioEndTime);
    else
        m_automaticPauseUntil.reset();
    announceSchedule();
    if (cancelUploadsToo)
        cancelUploads();
    stopEngine(true, true);
}

// Clears everything that belongs to the ended session, including the configuration and upload
// function, so nothing starts until configure runs again.
void SleepAudioMonitor::reset()
{
    m_manualSessionEnd.reset();
    m_automaticPauseUntil.reset();
    announceSchedule();
    m_configuration.reset();
    m_upload = nullptr;
    m_eventSamples.clear();
    m_preRoll.clear();
    m_eventReviewPreRoll.clear();
    m_lastBreathingSoundEndedAt.reset();
    m_eventLastActiveSampleCount = 0;
    setLastEventLabel({});
    setLastErrorMessage({});
    setLastUploadErrorMessage({});
    if (std::exchange(m_lastUploadAt, std::nullopt))
        Q_EMIT lastUploadAtChanged();
    cancelUploads();
    stopEngine(true, true);
}

// ---- the engine ---------------------------------------------------------------------------------

QCoro::Task<void> SleepAudioMonitor::startAudio()
{
    // A running input only refreshes the published state. A start already in flight makes this
    // call return at once, without waiting for the outcome.
    const bool running = m_input.isRunning();
    const bool starting = m_audioStartRunning;
    if (running) {
        setIsMonitoring(true);
        setLastErrorMessage({});
    }
    // One start at a time: a second caller leaves the outcome to the first.
    if (running || starting)
        co_return;
    m_audioStartRunning = true;
    // Each start gets a new stop source, so a stop requested for an earlier start does not cancel
    // this one.
    m_audioStartStop = std::stop_source();
    const std::stop_token token = m_audioStartStop.get_token();
    QPointer<SleepAudioMonitor> self(this);
    std::exception_ptr failure;
    try {
        co_await startEngine(token);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared on failure too; otherwise every later start would return early.
    if (self)
        self->m_audioStartRunning = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SleepAudioMonitor::startEngine(std::stop_token token)
{
    // Clears any earlier run without cancelling the start that is beginning now.
    stopEngine(false, false);
    QPointer<SleepAudioMonitor> self(this);
    const bool granted = co_await m_permission.requestRecordPermission();
    if (!self)
        throw CancelledError();
    if (!granted)
        throw SleepAudioError(SleepAudioError::Kind::microphonePermissionDenied);
    // The permission prompt can take a long time, so cancellation and eligibility are checked
    // again after it returns.
    if (token.stop_requested() || !shouldMonitor(now()))
        throw CancelledError();

    const std::optional<AudioInput::Format> format = m_input.inputFormat();
    if (!format || !(format->sampleRate > 0) || format->channelCount <= 0) {
        stopEngine(true, false);
        throw SleepAudioError(SleepAudioError::Kind::microphoneUnavailable);
    }
    // Integer division: 48000/16000 gives 3; 22050/16000 gives 1, which keeps every sample.
    int decimation = static_cast<int>(format->sampleRate / clipTargetRate);
    if (decimation < 2)
        decimation = 1;
    setSampleRate(format->sampleRate / decimation);

    // The callback carries this run number, so blocks queued before the next stop or start are
    // ignored.
    const quint64 run = ++m_captureRun;
    const bool started = m_input.start([this, decimation, run](std::span<const float> block) {
        receiveBlock(block, decimation, run);
    });
    if (!started) {
        stopEngine(true, false);
        throw SleepAudioError(SleepAudioError::Kind::microphoneUnavailable);
    }
    setIsMonitoring(true);
    setLastErrorMessage({});
}

// stopEngine is also used internally before a start, with cancelStart false so the pending start
// survives. Bumping m_captureRun drops every block still queued for the main thread.
void SleepAudioMonitor::stopEngine(bool deactivateSession, bool cancelStart)
{
    // No audio session to give back on this platform.
    Q_UNUSED(deactivateSession)
    if (cancelStart)
        m_audioStartStop.request_stop();
    m_input.stop();
    ++m_captureRun;
    setIsMonitoring(false);
    // An open event is dropped without upload.
    m_eventSamples.clear();
    m_preRoll.clear();
    m_eventReviewPreRoll.clear();
    m_lastBreathingSoundEndedAt.reset();
    m_eventLastActiveSampleCount = 0;
}

void SleepAudioMonitor::receiveBlock(std::span<const float> block, int decimation, quint64 run)
{
    // Capture thread: copy every m-th sample of channel 0 and hand the copy to the main thread.
    std::vector<float> reduced;
    // A 1024-sample block with decimation 3 keeps indices 0, 3, …, 1023, which is 342 samples; the
    // reservation is 1024/3 + 1 = 342.
    reduced.reserve(block.size() / static_cast<std::size_t>(decimation) + 1);
    for (std::size_t i = 0; i < block.size(); i += static_cast<std::size_t>(decimation))
        reduced.push_back(block[i]);
    QMetaObject::invokeMethod(
        this,
        [this, run, samples = std::move(reduced)] {
            // Blocks from a run that has since stopped or restarted are dropped here, on the main
            // thread.
            if (run == m_captureRun)
                processSamples(samples);
        },
        Qt::QueuedConnection);
}

// ---- segmentation -------------------------------------------------------------------------------

void SleepAudioMonitor::appendPreRoll(std::span<const float> samples)
{
    m_preRoll.push(samples);
}

void SleepAudioMonitor::processSamples(std::span<const float> samples)
{
    if (samples.empty())
        return;
    const bool loud = static_cast<double>(soundLevelDb(samples)) > loudThresholdDb;
    // With no event open, a quiet block only feeds the pre-roll. A loud block opens an event and
    // keeps the newest pre-roll for the review clip.
    if (m_eventSamples.empty()) {
        if (!loud) {
            appendPreRoll(samples);
            return;
        }
        m_eventStartedAt = now();
        m_eventLastActiveSampleCount = 0;
        m_preRoll.copyNewest(samplesFor(preRollSeconds, m_sampleRate), m_eventReviewPreRoll);
        m_preRoll.clear();
    }
    m_eventSamples.insert(m_eventSamples.end(), samples.begin(), samples.end());
    if (loud)
        m_eventLastActiveSampleCount = m_eventSamples.size();
    const double n = static_cast<double>(m_eventSamples.size());
    // At 16000 Hz, an event of 48000 samples whose last loud block ended at 16000 has 2 s of
    // quiet.
    const double quietSeconds = (n - static_cast<double>(m_eventLastActiveSampleCount)) / m_sampleRate;
    if (quietSeconds >= eventQuietSeconds || n / m_sampleRate >= eventCutSeconds)
        finishEvent();
}

void SleepAudioMonitor::finishEvent()
{
    const std::span<const float> event(m_eventSamples);
    const std::size_t last = m_eventLastActiveSampleCount;
    const std::size_t n = event.size();

    const SoundEventFeatures features = soundEventFeatures(event, m_sampleRate);
    const SoundLabel label =
        classifySleepSound(features.duration, features.averageDb, features.peakDb, features.zeroCrossingRate);
    // The event ends at its last loud sample. The max with 1 keeps the end from falling exactly on
    // the start.
    const QDateTime eventEnd = m_eventStartedAt.addMSecs(
        std::llround(static_cast<double>(std::max<std::size_t>(last, 1)) / m_sampleRate * 1000.0));

    double pause = 0;
    // Breathing or snoring that starts 10 to 90 s after the previous one ended marks this event as
    // a pause candidate. The end time is updated for every such event, whether or not it counts as
    // a pause.
    if (label.label == QLatin1String("breathing") || label.label == QLatin1String("snoring")) {
        if (m_lastBreathingSoundEndedAt) {
            const double gap = static_cast<double>(m_lastBreathingSoundEndedAt->msecsTo(m_eventStartedAt)) / 1000.0;
            if (gap >= 10 && gap <= 90)
                pause = gap;
        }
        m_lastBreathingSoundEndedAt = eventEnd;
    }
    // Without a profile the detection mode falls back to fuzzy.
    const QString mode = m_configuration ? m_configuration->sleepAudioDetectionMode : QStringLiteral("fuzzy");
    const bool pauseCandidate = pause >= 10;
    const QString classification = pauseCandidate ? QStringLiteral("unknown") : label.label;
    const bool unknown = classification == QLatin1String("unknown");

    SleepAudioEventUpload upload;
    bool attachClip = true;
    // A clip is attached only when the mode is ai and the label is unknown or its confidence is
    // below 0.72, when recordings are retained, or when an unknown label may be uploaded. In all
    // other cases only the measured features are sent.
    if (mode == QLatin1String("ai") && (unknown || label.confidence < 0.72))
        upload.detectionMode = QStringLiteral("ai");
    else if (m_configuration && m_configuration->sleepAudioRetainRecordings)
        upload.detectionMode = QStringLiteral("fuzzy");
    else if (unknown && m_configuration && m_configuration->sleepAudioUploadUnknown)
        upload.detectionMode = QStringLiteral("fuzzy");
    else {
        upload.detectionMode = QStringLiteral("fuzzy");
        attachClip = false;
    }
    if (attachClip) {
        QByteArray clip;
        // A pause-candidate clip starts with the saved pre-roll, so the silence before the event
        // is included. m_clipSamples is reused as scratch space and emptied again.
        if (pauseCandidate) {
            m_clipSamples.assign(m_eventReviewPreRoll.begin(), m_eventReviewPreRoll.end());
            m_clipSamples.insert(m_clipSamples.end(), event.begin(), event.end());
            clip = makeWAVClip(m_clipSamples, static_cast<int>(m_sampleRate));
            m_clipSamples.clear();
        } else {
            clip = makeWAVClip(event, static_cast<int>(m_sampleRate));
        }
        upload.audioBase64 = QString::fromLatin1(clip.toBase64());
        upload.audioContentType = QStringLiteral("audio/wav");
    }
    setLastEventLabel(pauseCandidate ? QStringLiteral("breathing_pause_candidate") : label.label);

    upload.recordedAt = Timestamp(std::chrono::milliseconds(m_eventStartedAt.toMSecsSinceEpoch()));
    upload.durationSeconds = features.duration;
    upload.classification = classification;
    upload.confidence = label.confidence;
    upload.averageDb = features.averageDb;
    upload.peakDb = features.peakDb;
    upload.zeroCrossingRate = features.zeroCrossingRate;
    upload.pauseCandidateSeconds = pause;

    // The quiet that closed the event is the start of the next one's pre-roll.
    if (last < n)
        appendPreRoll(event.subspan(last));
    m_eventSamples.clear();
    m_eventLastActiveSampleCount = 0;
    m_eventReviewPreRoll.clear();
    enqueueUpload(std::move(upload));
}

// ---- upload queue -------------------------------------------------------------------------------

void SleepAudioMonitor::enqueueUpload(SleepAudioEventUpload upload)
{
    // Without an upload function the event is dropped, not queued.
    if (!m_upload)
        return;
    // When the queue is full, the new event is discarded and only a message is set.
    if (static_cast<int>(m_pendingUploads.size()) >= maximumPendingUploads) {
        setLastUploadErrorMessage(QString::fromUtf8(queueFullMessage));
        return;
    }
    m_pendingUploads.push_back(std::move(upload));
    setPendingUploadCount(static_cast<int>(m_pendingUploads.size()));
    // A cancelled worker may still be winding down; a new one takes over the queue.
    if (!m_uploadWorker.isRunning() || m_uploadWorkerCancelled) {
        m_uploadWorkerCancelled = false;
        QPointer<SleepAudioMonitor> self(this);
        // The worker checks the pointer first, because the monitor may be destroyed before the
        // worker runs.
        m_uploadWorker.start([self](std::stop_token token) -> QCoro::Task<void> {
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return self->runUploadWorker(std::move(token));
        });
    }
}

QCoro::Task<void> SleepAudioMonitor::runUploadWorker(std::stop_token token)
{
    QPointer<SleepAudioMonitor> self(this);
    while (self && !token.stop_requested() && !m_pendingUploads.empty()) {
        SleepAudioEventUpload record = std::move(m_pendingUploads.front());
        m_pendingUploads.pop_front();
        setPendingUploadCount(static_cast<int>(m_pendingUploads.size()));
        // The function is copied, so a reset during the await cannot take it away from the upload
        // in progress.
        const Upload upload = m_upload;
        if (!upload)
            break;
        std::exception_ptr failure;
        try {
            co_await upload(std::move(record), token);
        } catch (...) {
            failure = std::current_exception();
        }
        // Gone or cancelled: leave without touching anything.
        if (!self || token.stop_requested() || (failure && isCancellation(failure)))
            break;
        // A failed record is not put back in the queue; the loop carries on with the next one.
        if (failure) {
            setLastUploadErrorMessage(QString::fromUtf8(uploadFailedMessage));
        } else {
            m_lastUploadAt = now();
            Q_EMIT lastUploadAtChanged();
            setLastUploadErrorMessage({});
        }
    }
    // Publishes the final count unless the worker was cancelled, in which case cancelUploads has
    // already set it.
    if (self && !token.stop_requested())
        setPendingUploadCount(static_cast<int>(m_pendingUploads.size()));
}

void SleepAudioMonitor::cancelUploads()
{
    // The worker may still be winding down after cancel. The flag tells enqueueUpload to start a
    // new worker rather than rely on this one.
    m_uploadWorker.cancel();
    m_uploadWorkerCancelled = true;
    m_pendingUploads.clear();
    setPendingUploadCount(0);
}

} // namespace brevaro
