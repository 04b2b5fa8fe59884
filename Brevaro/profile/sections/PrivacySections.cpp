/*
 * Implements the three privacy blocks of the profile screen on top of ProfileSection. Each getter
 * reads the store's current profile, consents or coach state. `follow` ties the relevant store
 * signals to `changed`, so QML rereads the properties. Profile fields change through editProfile,
 * which copies the profile, edits the copy and hands it back to the store. The sleep-sound
 * switches and button go to SleepAudioSettings instead, and consent decisions go through
 * ProfileActions::run to the store's setConsent. Several setters ignore input unless recording
 * consent or write access is granted.
 */
#include "profile/sections/PrivacySections.h"

#include "profile/ProfileFeature.h"
#include "sleep/SleepAudioMonitor.h"
#include "sleep/SleepAudioSettings.h"
#include "store/TorvaneStore.h"

#include <algorithm>

namespace brevaro {

CoachSharingSectionModel::CoachSharingSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    // Consent lives in the profile and the coach rows in the store's OpenAI state, so these four
    // signals cover every property of the block.
    follow({&TorvaneStore::profileChanged, &TorvaneStore::isDemoSessionChanged, &TorvaneStore::openAIReadyChanged,
            &TorvaneStore::openAIModelChanged});
}

bool CoachSharingSectionModel::aiDataConsent() const
{
    return store().profile().aiDataConsent;
}

void CoachSharingSectionModel::setAiDataConsent(bool consent)
{
    // Only the local profile changes; it reaches the server through the separate profile save.
    editProfile([&](UserProfile &p) { p.aiDataConsent = consent; });
}

bool CoachSharingSectionModel::isDemoSession() const
{
    return store().isDemoSession();
}

QString CoachSharingSectionModel::coachApi() const
{
    // Shows only whether the store reports OpenAI as ready; coachModel supplies the model name.
    return store().openAIReady() ? QStringLiteral("Konfiguriert") : QStringLiteral("Lokale Regeln");
}

QString CoachSharingSectionModel::coachModel() const
{
    return store().openAIModel();
}

SleepSoundSectionModel::SleepSoundSectionModel(ProfileFeature &feature, ProfileActions &actions,
                                               SleepAudioSettings *settings, SleepAudioMonitor *monitor,
                                               QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_settings(settings)
    , m_monitor(monitor)
{
    // Row order fixes the index: detectionIndex 0 stands for the stored value "fuzzy" and 1 for
    // "ai".
    m_detectionModes.setRows(
        choices({{u"Lokal · Fuzzy Logic", u"fuzzy"}, {u"Lokal + OpenAI bei unklaren Ereignissen", u"ai"}}));
    follow({&TorvaneStore::profileChanged, &TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged});
    // The monitor is optional. Without one, the button reads "start", no error shows, and only
    // store signals refresh the block.
    if (m_monitor) {
        connect(m_monitor, &SleepAudioMonitor::isMonitoringChanged, this, &ProfileSection::changed);
        connect(m_monitor, &SleepAudioMonitor::lastErrorMessageChanged, this, &ProfileSection::changed);
    }
}

std::pair<int, int> SleepSoundSectionModel::parseClockTime(const QString &text)
{
    // Example: "23:05" gives 23 and 5, and "7" gives 7 and 30. An empty string or "ab:cd" gives 22
    // and 30. A piece that does not parse is dropped, so "x:15" gives 15 and 30.
    std::vector<int> numbers;
    for (const QString &piece : text.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok)
            numbers.push_back(number);
    }
    // Values are passed through without range checks, so "25:99" gives 25 and 99.
    return {numbers.empty() ? 22 : numbers[0], numbers.size() < 2 ? 30 : numbers[1]};
}

QString SleepSoundSectionModel::formatClockTime(int hour, int minute)
{
    // Pads both parts to two digits: 7 and 5 give "07:05", the form parseClockTime reads back.
    return QString::asprintf("%02d:%02d", hour, minute);
}

bool SleepSoundSectionModel::recordingConsent() const
{
    return store().profile().sleepAudioRecordingConsent;
}

bool SleepSoundSectionModel::monitoringEnabled() const
{
    return store().profile().sleepAudioEnabled;
}

bool SleepSoundSectionModel::monitoringSwitchEnabled() const
{
    // The monitoring switch needs recording consent and a writable session, meaning nothing is
    // running and it is not a demo.
    return recordingConsent() && m_actions.writeEnabled();
}

QString SleepSoundSectionModel::startTime() const
{
    return store().profile().sleepAudioStartTime;
}

QString SleepSoundSectionModel::endTime() const
{
    return store().profile().sleepAudioEndTime;
}

void SleepSoundSectionModel::setStartTime(int hour, int minute)
{
    editProfile([&](UserProfile &p) { p.sleepAudioStartTime = formatClockTime(hour, minute); });
}

void SleepSoundSectionModel::setEndTime(int hour, int minute)
{
    editProfile([&](UserProfile &p) { p.sleepAudioEndTime = formatClockTime(hour, minute); });
}

int SleepSoundSectionModel::detectionIndex() const
{
    // Maps the profile's stored mode string to its row position in m_detectionModes.
    return indexOfChoice(m_detectionModes.rows(), store().profile().sleepAudioDetectionMode);
}

void SleepSoundSectionModel::setDetectionIndex(int index)
{
    const QString value = choiceAt(m_detectionModes.rows(), index);
    // An empty choice is never written, so an index that maps to no value leaves the stored mode
    // as it was.
    if (!value.isEmpty())
        editProfile([&](UserProfile &p) { p.sleepAudioDetectionMode = value; });
}

bool SleepSoundSectionModel::uploadUnknown() const
{
    return store().profile().sleepAudioUploadUnknown;
}

void SleepSoundSectionModel::setUploadUnknown(bool upload)
{
    // Without recording consent the call is dropped and the stored flag keeps its old value;
    // retainRecordings follows the same rule.
    if (recordingConsent())
        editProfile([&](UserProfile &p) { p.sleepAudioUploadUnknown = upload; });
}

bool SleepSoundSectionModel::retainRecordings() const
{
    return store().profile().sleepAudioRetainRecordings;
}

void SleepSoundSectionModel::setRetainRecordings(bool retain)
{
    if (recordingConsent())
        editProfile([&](UserProfile &p) { p.sleepAudioRetainRecordings = retain; });
}

int SleepSoundSectionModel::retentionDays() const
{
    // Cast to int for the QML property.
    return int(store().profile().sleepAudioRetentionDays);
}

// Example: 0 is stored as 1, and 45 is stored as 30.
void SleepSoundSectionModel::setRetentionDays(int days)
{
    // A stored value outside 1…30 is shown as it is; the stepper brings it back into range.
    editProfile([&](UserProfile &p) { p.sleepAudioRetentionDays = std::clamp(days, 1, 30); });
}

QString SleepSoundSectionModel::retentionLabel() const
{
    // Example: 7 days reads "Aufbewahrung: 7 Tage".
    return QStringLiteral("Aufbewahrung: ") + QString::number(retentionDays()) + QStringLiteral(" Tage");
}

QString SleepSoundSectionModel::monitorButtonTitle() const
{
    // The title depends only on the monitor's state, not on the switches; a missing monitor reads
    // as not monitoring.
    return m_monitor && m_monitor->isMonitoring() ? QStringLiteral("Überwachung beenden")
                                                  : QStringLiteral("Überwachung jetzt starten");
}

bool SleepSoundSectionModel::monitorButtonEnabled() const
{
    // The button needs monitoring switched on, consent and a writable session, so monitoring
    // enabled without consent still leaves it disabled.
    return monitoringEnabled() && recordingConsent() && m_actions.writeEnabled();
}

QString SleepSoundSectionModel::monitorError() const
{
    // Empty when there is no monitor.
    return m_monitor ? m_monitor->lastErrorMessage() : QString();
}

void SleepSoundSectionModel::setRecordingConsent(bool consent)
{
    // Dropped when there is no settings object, or while the session is busy or a demo.
    if (m_settings && m_actions.writeEnabled())
        m_settings->setSleepAudioRecordingConsent(consent);
}

void SleepSoundSectionModel::setMonitoringEnabled(bool enabled)
{
    // Checked against the switch's own enable rule, so a call from QML cannot get past the consent
    // requirement.
    if (m_settings && monitoringSwitchEnabled())
        m_settings->setSleepAudioMonitoringEnabled(enabled);
}

void SleepSoundSectionModel::toggleMonitoring()
{
    // Same rule as the button's enabled state; with no settings object nothing happens.
    if (m_settings && monitorButtonEnabled())
        m_settings->toggleSleepAudioMonitoring();
}

namespace {

// Maps the server's decision to a state label. A missing decision, or any string other than the
// two known ones, reads as "Offen".
QString consentState(const std::optional<QString> &decision)
{
    if (decision == u"accepted")
        return QStringLiteral("Zugestimmt");
    if (decision == u"declined")
        return QStringLiteral("Abgelehnt");
    return QStringLiteral("Offen");
}

} // namespace

ConsentsSectionModel::ConsentsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    // Filled once at construction, so the list already has rows before the first consentsChanged.
    showConsents();
    // Whenever the store's consents change, the list is rebuilt rather than only re-notified.
    connect(&store(), &TorvaneStore::consentsChanged, this, &ConsentsSectionModel::showConsents);
    follow({&TorvaneStore::isDemoSessionChanged});
    // Registers the runner label that decideConsent uses, so the base's actionNote shows that
    // note.
    noteActions({QStringLiteral("Einwilligung")});
    // Also rebuilt on note changes, because each row carries the note of the consent last decided
    // here.
    connect(&m_actions, &ProfileActions::noteChanged, this, &ConsentsSectionModel::showConsents);
}

void ConsentsSectionModel::showConsents()
{
    const QString note = actionNote();
    // Every row is rebuilt. Only the row whose kind equals m_decidedKind gets the current note;
    // the others get an empty string.
    m_consents.setRows(rowsOf(store().consents(), [&](const ConsentStatus &consent) {
        return ConsentRow{consent.kind, consent.title, consent.detail, consentState(consent.decision),
                          consent.kind == m_decidedKind ? note : QString()};
    }));
}

bool ConsentsSectionModel::isDemoSession() const
{
    return store().isDemoSession();
}

void ConsentsSectionModel::decideConsent(const QString &kind, bool accepted)
{
    // A demo session cannot decide; the call returns before touching the note or the runner.
    if (store().isDemoSession())
        return;
    const auto &consents = store().consents();
    const auto found =
        std::find_if(consents.begin(), consents.end(), [&](const ConsentStatus &c) { return c.kind == kind; });
    // An unknown kind does nothing: no note and no request.
    if (found == consents.end())
        return;
    // A busy runner refuses the decision; the note stays where it was.
    if (!store().isBusy())
        m_decidedKind = kind;
    // The consent is copied into the lambda, so the store's list may change before the runner
    // starts the task. The runner supplies the feature, or cancels the work if the feature is
    // gone.
    m_actions.run(QStringLiteral("Einwilligung"), [consent = *found, accepted](ProfileFeature &feature) {
        return feature.store().setConsent(consent, accepted);
    });
}

} // namespace brevaro
