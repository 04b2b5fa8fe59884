/*
 * Connects the user's sleep-audio switches to the monitor and keeps them in step with the server.
 * configureMonitor hands the monitor a profile and an upload function; while a save runs, each
 * switch counts as on only if both the requested and the last confirmed profile have it on, so an
 * unconfirmed enable cannot start listening. A switch change is published at once, saved, then
 * read back and compared; the server's copy is adopted on success and the previous profile
 * restored on failure. The monitor's schedule (manual session end, automatic pause) is kept in
 * QSettings per user ID and restored once per user.
 */
#include "sleep/SleepAudioSettings.h"

#include "sleep/SleepAudioErrors.h"
#include "store/TorvaneStore.h"

namespace brevaro {

namespace {

// A missing or unreadable value gives an invalid date and so nullopt.
std::optional<QDateTime> keptTime(const QSettings &settings, const QString &key)
{
    const QDateTime at = settings.value(key).toDateTime();
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

// An empty schedule field removes the key, so a cleared session or pause does not come back after
// a restart.
void keepTime(QSettings &settings, const QString &key, const std::optional<QDateTime> &at)
{
    if (at)
        settings.setValue(key, *at);
    else
        settings.remove(key);
}

// Only these three switches are compared; sleepAudioUploadUnknown is not part of the check.
bool sameSwitches(const UserProfile &a, const UserProfile &b)
{
    return a.sleepAudioEnabled == b.sleepAudioEnabled && a.sleepAudioRecordingConsent == b.sleepAudioRecordingConsent
        && a.sleepAudioRetainRecordings == b.sleepAudioRetainRecordings;
}

} // namespace

SleepAudioSettings::SleepAudioSettings(TorvaneStore &store, SleepAudioMonitor &monitor, WallClock clock,
                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_monitor(monitor)
    , m_clock(std::move(clock))
{
    // Every schedule change the monitor announces is written straight to the settings.
    connect(&m_monitor, &SleepAudioMonitor::scheduleChanged, this, &SleepAudioSettings::storeSchedule);
}

void SleepAudioSettings::restoreSchedule(const UserProfile &profile)
{
    const std::optional<QString> user = m_store.currentUserID();
    // Restores once per user, and only when both switches are on; until then m_scheduleUser stays
    // unset, so a later enabled profile still restores. Keys are the constant prefix followed by
    // the user ID.
    if (!user || m_scheduleUser == user || !profile.sleepAudioEnabled || !profile.sleepAudioRecordingConsent)
        return;
    m_scheduleUser = user;
    const QSettings &settings = m_store.settings();
    m_monitor.restoreSchedule(keptTime(settings, QLatin1String(manualSessionEndKey) + *user),
                              keptTime(settings, QLatin1String(automaticPauseUntilKey) + *user));
}

void SleepAudioSettings::storeSchedule()
{
    const std::optional<QString> user = m_store.currentUserID();
    // Writes only for the user whose schedule was restored, so one user's schedule never lands
    // under another user's keys.
    if (!user || m_scheduleUser != user)
        return;
    keepTime(m_store.settings(), QLatin1String(manualSessionEndKey) + *user, m_monitor.manualSessionEnd());
    keepTime(m_store.settings(), QLatin1String(automaticPauseUntilKey) + *user, m_monitor.automaticPauseUntil());
}

void SleepAudioSettings::forgetSchedule()
{
    // Resetting the user lets the next enabled profile restore again.
    m_scheduleUser.reset();
    if (const std::optional<QString> user = m_store.currentUserID()) {
        m_store.settings().remove(QLatin1String(manualSessionEndKey) + *user);
        m_store.settings().remove(QLatin1String(automaticPauseUntilKey) + *user);
    }
}

void SleepAudioSettings::configureMonitor(const UserProfile &profile)
{
    UserProfile effective = profile;
    // Example: enabling while the confirmed profile has monitoring off gives true && false =
    // false, so the monitor stays off until the server confirms. With no confirmed profile yet,
    // the default-constructed profile's values are used.
    if (m_savesRunning > 0) {
        const UserProfile confirmed = m_confirmed.value_or(UserProfile{});
        effective.sleepAudioEnabled = profile.sleepAudioEnabled && confirmed.sleepAudioEnabled;
        effective.sleepAudioRecordingConsent = profile.sleepAudioRecordingConsent && confirmed.sleepAudioRecordingConsent;
        effective.sleepAudioRetainRecordings = profile.sleepAudioRetainRecordings && confirmed.sleepAudioRetainRecordings;
        effective.sleepAudioUploadUnknown = profile.sleepAudioUploadUnknown && confirmed.sleepAudioUploadUnknown;
    } else {
        // Outside a save the published profile is the server's copy.
        m_confirmed = profile;
    }
    // Given the effective profile, so an enable still awaiting confirmation restores nothing.
    restoreSchedule(effective);
    QPointer<TorvaneStore> store(&m_store);
    // The upload function holds only a QPointer to the store; once the store is gone each upload
    // ends at once.
    m_monitor.configure(effective, [store](SleepAudioEventUpload event, std::stop_token stop) {
        return uploadSleepAudioEvent(store, std::move(event), std::move(stop));
    });
}

void SleepAudioSettings::adoptConfirmed(const UserProfile &profile)
{
    // Set before configuring: m_savesRunning is still above zero here during a save, and with both
    // copies equal the intersection gives the stored switches unchanged.
    m_confirmed = profile;
    m_store.setProfile(profile);
    configureMonitor(profile);
}

QCoro::Task<void> SleepAudioSettings::refreshSleepAudioMonitor()
{
    configureMonitor(m_store.profile());
    const QDateTime at = m_clock.dateTime();
    co_await m_monitor.updateMonitoring(at);
}

QCoro::Task<UserProfile> SleepAudioSettings::saveProfileVerifyingSleepAudio(UserProfile profile)
{
    // Both the reply and a fresh fetch must carry the three requested switches, else
    // serverDidNotPersistAuthorization is thrown; the fetched copy, not the reply, is returned.
    const APIClient writer = m_store.apiClient();
    const UserProfile answer = co_await writer.updateProfile(profile);
    if (!sameSwitches(answer, profile))
        throw SleepAudioError(SleepAudioError::Kind::serverDidNotPersistAuthorization);
    const APIClient reader = m_store.apiClient();
    const ProfileEnvelope stored = co_await reader.fetchProfile();
    if (!sameSwitches(stored.profile, profile))
        throw SleepAudioError(SleepAudioError::Kind::serverDidNotPersistAuthorization);
    co_return stored.profile;
}

QCoro::Task<void> SleepAudioSettings::uploadSleepAudioEvent(QPointer<TorvaneStore> store, SleepAudioEventUpload event,
                                                            std::stop_token stop)
{
    if (!store)
        co_return;
    APIClient client = store->apiClient();
    client.stopToken = std::move(stop);
    co_await client.uploadSleepAudioEvent(event);
}

QCoro::Task<void> SleepAudioSettings::runSettingsAction(QString label, UserProfile previous,
                                                         std::function<QCoro::Task<void>()> op)
{
    QPointer<SleepAudioSettings> self(this);
    // Raised for the whole action so configureMonitor intersects with the confirmed profile
    // meanwhile; lowered only if this object survived the await.
    ++m_savesRunning;
    const bool succeeded = co_await m_store.runAction(std::move(label), true, std::move(op));
    if (!self)
        co_return;
    --m_savesRunning;
    // On failure the previous profile is published and configured; with no other save running, it
    // also becomes the confirmed copy.
    if (!succeeded) {
        m_store.setProfile(previous);
        configureMonitor(previous);
    }
}

QCoro::Task<void> SleepAudioSettings::setSleepAudioRecordingConsent(bool consent)
{
    // A demo session changes nothing.
    if (m_store.isDemoSession())
        co_return;
    UserProfile updated = m_store.profile();
    updated.sleepAudioRecordingConsent = consent;
    // Revoking consent turns the other three switches off too.
    if (!consent) {
        updated.sleepAudioEnabled = false;
        updated.sleepAudioUploadUnknown = false;
        updated.sleepAudioRetainRecordings = false;
        // No sound after the decision, even if the save fails.
        m_monitor.stop(m_clock.dateTime(), true);
    }
    co_await changeSwitches(QStringLiteral("Aufnahme-Einwilligung"), updated,
                            consent ? QStringLiteral("Aufnahme-Einwilligung gespeichert")
                                    : QStringLiteral("Aufnahme-Einwilligung widerrufen"));
}

QCoro::Task<void> SleepAudioSettings::setSleepAudioMonitoringEnabled(bool enabled)
{
    if (m_store.isDemoSession())
        co_return;
    // Enabling without consent reports settingsConsentRequired and saves nothing.
    if (enabled && !m_store.profile().sleepAudioRecordingConsent) {
        m_store.handleError(std::make_exception_ptr(SleepAudioError(SleepAudioError::Kind::settingsConsentRequired)));
        co_return;
    }
    UserProfile updated = m_store.profile();
    updated.sleepAudioEnabled = enabled;
    // Disabling stops listening and cancels queued uploads before the save, whatever its outcome.
    if (!enabled)
        m_monitor.stop(m_clock.dateTime(), true);
    co_await changeSwitches(QStringLiteral("Schlafüberwachung"), updated,
                            enabled ? QStringLiteral("Schlafüberwachung gespeichert")
                                    : QStringLiteral("Schlafüberwachung deaktiviert"));
}

QCoro::Task<void> SleepAudioSettings::changeSwitches(QString label, UserProfile updated, QString doneStatus)
{
    // Taken before publishing the change, so a failed save can restore it.
    const UserProfile previous = m_store.profile();
    // The switch moves at once; it goes back when the save fails.
    m_store.setProfile(updated);
    // Made before the await: GCC 12 destroys a lambda converted to std::function inside a co_await
    // expression twice, and with it the profile it holds (freed twice, the heap corrupted).
    std::function<QCoro::Task<void>()> save = [this, updated, doneStatus] { return saveSwitches(updated, doneStatus); };
    co_await runSettingsAction(std::move(label), previous, std::move(save));
}

QCoro::Task<void> SleepAudioSettings::saveSwitches(UserProfile profile, QString doneStatus)
{
    QPointer<SleepAudioSettings> self(this);
    const UserProfile stored = co_await saveProfileVerifyingSleepAudio(std::move(profile));
    if (!self)
        co_return;
    adoptConfirmed(stored);
    m_store.setStatus(doneStatus);
}

QCoro::Task<void> SleepAudioSettings::toggleSleepAudioMonitoring()
{
    if (m_monitor.isMonitoring()) {
        // A running monitor is stopped without a server save and without cancelling its uploads.
        m_monitor.stop(m_clock.dateTime(), false);
        m_store.setStatus(QStringLiteral("Schlafüberwachung beendet"));
        co_return;
    }
    const UserProfile current = m_store.profile();
    QPointer<SleepAudioSettings> self(this);
    // Held during the start so an unconfirmed profile cannot switch the monitor on through
    // configureMonitor.
    ++m_savesRunning;
    // Made before the await, as in changeSwitches.
    TorvaneStore::Operation start = [this, current] { return startSleepAudioMonitoringNow(current); };
    co_await m_store.runAction(QStringLiteral("Schlafüberwachung starten"), true, std::move(start));
    if (self)
        --m_savesRunning;
}

QCoro::Task<void> SleepAudioSettings::startSleepAudioMonitoringNow(UserProfile profile)
{
    // Both switches must already be on; otherwise this throws before any request.
    if (!profile.sleepAudioEnabled || !profile.sleepAudioRecordingConsent)
        throw SleepAudioError(SleepAudioError::Kind::settingsConsentRequired);
    QPointer<SleepAudioSettings> self(this);
    const UserProfile stored = co_await saveProfileVerifyingSleepAudio(std::move(profile));
    if (!self)
        co_return;
    // Adopting the server's copy configures the monitor before the manual session starts.
    adoptConfirmed(stored);
    const QDateTime at = m_clock.dateTime();
    co_await m_monitor.startManualSession(at);
    if (!self)
        co_return;
    // The status shows the end time as stored in the published profile.
    m_store.setStatus(QStringLiteral("Schlafüberwachung läuft bis ") + m_store.profile().sleepAudioEndTime);
}

} // namespace brevaro
