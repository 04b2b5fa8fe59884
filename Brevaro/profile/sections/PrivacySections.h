/*
 * Declares the privacy blocks of the profile screen: coach data sharing, sleep-sound monitoring
 * and server-kept consents. Each is a ProfileSection that exposes read properties to QML, all
 * notified by the base's single `changed` signal. Setters or Q_INVOKABLE methods then edit the
 * store's profile, call the sleep-sound settings or run a consent action. The sleep-sound block
 * stores clock times as "HH:mm" text and splits them into hour and minute properties with its
 * static parse helper.
 */
#pragma once

#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "profile/sections/ProfileSection.h"

#include <utility>

namespace brevaro {

// Only pointers to these are held, so forward declarations are enough here.
class SleepAudioMonitor;
class SleepAudioSettings;

// "OpenAI Health Coach": the sharing of minimised health data with the coach.
class CoachSharingSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(bool aiDataConsent READ aiDataConsent WRITE setAiDataConsent NOTIFY changed)
    Q_PROPERTY(bool isDemoSession READ isDemoSession NOTIFY changed)
    Q_PROPERTY(QString coachApi READ coachApi NOTIFY changed)
    Q_PROPERTY(QString coachModel READ coachModel NOTIFY changed)

public:
    // Feature and actions are kept by reference in the base and must outlive the block.
    CoachSharingSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    bool aiDataConsent() const;
    void setAiDataConsent(bool consent);
    bool isDemoSession() const;
    QString coachApi() const;
    QString coachModel() const;
};

// "Optionale Schlaf-Geräuscherkennung": the sleep-sound monitor's settings. The two switches and the
// button ask the sleep-sound feature, which saves the profile; the rest are profile edits.
class SleepSoundSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(bool recordingConsent READ recordingConsent NOTIFY changed)
    Q_PROPERTY(bool monitoringEnabled READ monitoringEnabled NOTIFY changed)
    Q_PROPERTY(bool monitoringSwitchEnabled READ monitoringSwitchEnabled NOTIFY changed)
    Q_PROPERTY(bool writeEnabled READ writeEnabled NOTIFY changed)
    Q_PROPERTY(int startHour READ startHour NOTIFY changed)
    Q_PROPERTY(int startMinute READ startMinute NOTIFY changed)
    Q_PROPERTY(int endHour READ endHour NOTIFY changed)
    Q_PROPERTY(int endMinute READ endMinute NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *detectionModes READ detectionModes CONSTANT)
    Q_PROPERTY(int detectionIndex READ detectionIndex WRITE setDetectionIndex NOTIFY changed)
    Q_PROPERTY(bool uploadUnknown READ uploadUnknown WRITE setUploadUnknown NOTIFY changed)
    Q_PROPERTY(bool retainRecordings READ retainRecordings WRITE setRetainRecordings NOTIFY changed)
    Q_PROPERTY(int retentionDays READ retentionDays WRITE setRetentionDays NOTIFY changed)
    Q_PROPERTY(QString retentionLabel READ retentionLabel NOTIFY changed)
    Q_PROPERTY(QString monitorButtonTitle READ monitorButtonTitle NOTIFY changed)
    Q_PROPERTY(bool monitorButtonEnabled READ monitorButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString monitorError READ monitorError NOTIFY changed)

public:
    // Settings and monitor may be null. Each use checks them, and without them the block only
    // shows and edits profile fields.
    SleepSoundSectionModel(ProfileFeature &feature, ProfileActions &actions, SleepAudioSettings *settings,
                           SleepAudioMonitor *monitor, QObject *parent = nullptr);

    // "HH:mm" to hour and minute: pieces between ":" that are whole numbers; 22 and 30 when missing.
    static std::pair<int, int> parseClockTime(const QString &text);
    // Zero-padded "HH:mm", which parseClockTime reads back.
    static QString formatClockTime(int hour, int minute);

    bool recordingConsent() const;
    bool monitoringEnabled() const;
    bool monitoringSwitchEnabled() const;
    // The same rule as every writing button of the screen, exposed so QML can disable the block's
    // controls.
    bool writeEnabled() const { return m_actions.writeEnabled(); }
    // Each of these four parses the stored text again on every read; "23:05" gives startHour 23
    // and startMinute 5.
    int startHour() const { return parseClockTime(startTime()).first; }
    int startMinute() const { return parseClockTime(startTime()).second; }
    int endHour() const { return parseClockTime(endTime()).first; }
    int endMinute() const { return parseClockTime(endTime()).second; }
    // CONSTANT, because the list is a member filled once in the constructor.
    QAbstractListModel *detectionModes() { return &m_detectionModes; }
    int detectionIndex() const;
    void setDetectionIndex(int index);
    bool uploadUnknown() const;
    void setUploadUnknown(bool upload);
    bool retainRecordings() const;
    void setRetainRecordings(bool retain);
    int retentionDays() const;
    void setRetentionDays(int days);
    QString retentionLabel() const;
    QString monitorButtonTitle() const;
    bool monitorButtonEnabled() const;
    QString monitorError() const;

    // Hour and minute come separately from QML and are formatted into the stored text.
    Q_INVOKABLE void setStartTime(int hour, int minute);
    Q_INVOKABLE void setEndTime(int hour, int minute);
    // These three go to SleepAudioSettings rather than editing the profile, and each is dropped
    // when its enable rule fails.
    Q_INVOKABLE void setRecordingConsent(bool consent);
    Q_INVOKABLE void setMonitoringEnabled(bool enabled);
    Q_INVOKABLE void toggleMonitoring();

private:
    // Raw profile strings, kept private so QML sees only the split numbers.
    QString startTime() const;
    QString endTime() const;

    // Optional collaborators, null-checked before each use.
    SleepAudioSettings *m_settings;
    SleepAudioMonitor *m_monitor;
    // The two fixed detection modes set in the constructor; detectionIndex is a position in this
    // list.
    RowList<ChoiceRow> m_detectionModes;
};

// "Einwilligungen": the consents the server keeps, each to accept or decline at once.
class ConsentsSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QAbstractListModel *consents READ consents CONSTANT)
    Q_PROPERTY(bool isDemoSession READ isDemoSession NOTIFY changed)

public:
    // Fills the list at once and keeps it in step with the store's consents and the action note.
    ConsentsSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    QAbstractListModel *consents() { return &m_consents; }
    bool isDemoSession() const;

    // `kind` selects the consent from the store's list; an unknown kind or a demo session does
    // nothing.
    Q_INVOKABLE void decideConsent(const QString &kind, bool accepted);

private:
    // Rebuilds every row and attaches the action note only to the row of m_decidedKind.
    void showConsents();

    // Row list exposed as the constant consents model.
    RowList<ConsentRow> m_consents;
    // The consent of the last decision taken from here.
    QString m_decidedKind;
};

} // namespace brevaro
