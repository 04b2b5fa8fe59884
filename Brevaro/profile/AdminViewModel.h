/*
 * Declares the QML view model behind the administration screen, built from an AdminStore, a clip
 * player pointer and a wall clock. The user-editable values live in the object and are announced
 * with formChanged: the settings copy, the source index, the reset confirmation and the challenge
 * fields. The enabled and empty-state flags are announced with stateChanged. Each list the screen
 * shows is a RowList member exposed as a constant model pointer, so QML keeps one model per list
 * while its rows change.
 */
#pragma once

#include "model/CommunityRecords.h"
#include "model/ProfileRecords.h"
#include "model/RecordListModel.h"
#include "model/Timestamp.h"
#include "model/WallClock.h"
#include "profile/ProfileRows.h"
#include "store/ActionNote.h"
#include "ui/DateTimePickerModel.h"
#include "ui/LocaleNumberInput.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brevaro {

// These are only named by reference or pointer in this header, so declarations suffice.
class AdminStore;
class SleepAudioPlayback;
class TorvaneStore;

// The administration screen: the instance form and the server's configured services, the
// data-source reset with its confirmation, the shared clips, the user roles and the global
// challenge form. The form values are the screen's own; everything else is the administration's
// published data.
class AdminViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the administration")
    Q_PROPERTY(QString title READ title CONSTANT)
    // Instanz.
    Q_PROPERTY(QString instanceName READ instanceName WRITE setInstanceName NOTIFY formChanged)
    Q_PROPERTY(QAbstractListModel *themeOptions READ themeOptions CONSTANT)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY formChanged)
    Q_PROPERTY(QAbstractListModel *loginToggles READ loginToggles CONSTANT)
    Q_PROPERTY(QString microsoftAllowedDomain READ microsoftAllowedDomain WRITE setMicrosoftAllowedDomain
                   NOTIFY formChanged)
    Q_PROPERTY(QAbstractListModel *groupToggles READ groupToggles CONSTANT)
    Q_PROPERTY(bool saveInstanceEnabled READ saveInstanceEnabled NOTIFY stateChanged)
    // Server-Capabilities.
    Q_PROPERTY(QAbstractListModel *capabilities READ capabilities CONSTANT)
    // Datenquelle neu importieren.
    Q_PROPERTY(QAbstractListModel *sourceOptions READ sourceOptions CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY formChanged)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool showResetConfirmation READ showResetConfirmation WRITE setShowResetConfirmation
                   NOTIFY formChanged)
    // Freigegebene unbekannte Schlafgeräusche.
    Q_PROPERTY(bool showsNoClips READ showsNoClips NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *clips READ clips CONSTANT)
    Q_PROPERTY(bool clipPlaybackEnabled READ clipPlaybackEnabled NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *classifications READ classifications CONSTANT)
    // Benutzerrollen.
    Q_PROPERTY(QAbstractListModel *users READ users CONSTANT)
    Q_PROPERTY(QAbstractListModel *roleOptions READ roleOptions CONSTANT)
    // Challenge anlegen.
    Q_PROPERTY(QString challengeTitle READ challengeTitle WRITE setChallengeTitle NOTIFY formChanged)
    Q_PROPERTY(QString challengeDescription READ challengeDescription WRITE setChallengeDescription NOTIFY formChanged)
    Q_PROPERTY(QAbstractListModel *metricOptions READ metricOptions CONSTANT)
    Q_PROPERTY(int metricIndex READ metricIndex WRITE setMetricIndex NOTIFY formChanged)
    Q_PROPERTY(brevaro::LocaleNumberInput *target READ target CONSTANT)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY formChanged)
    Q_PROPERTY(brevaro::DateTimePickerModel *startsAt READ startsAt CONSTANT)
    Q_PROPERTY(brevaro::DateTimePickerModel *endsAt READ endsAt CONSTANT)
    Q_PROPERTY(bool saveChallengeEnabled READ saveChallengeEnabled NOTIFY formChanged)
    // How the last "Challenge speichern" went, under the button: the form empties on success.
    Q_PROPERTY(QString challengeNote READ challengeNote NOTIFY challengeNoteChanged)

public:
    // Dates are shown in the clock's zone.
    AdminViewModel(AdminStore &admin, SleepAudioPlayback *playback, WallClock clock = {}, QObject *parent = nullptr);
    ~AdminViewModel() override;

    // Also the initial value of m_settings, so the form has settings to show before any are taken
    // from the server.
    static AppSettings defaultSettings();
    // Static, so the list belongs to no instance; it is returned by const reference rather than
    // copied.
    static const std::vector<ChoiceRow> &dataSources();

    QString title() const { return QStringLiteral("Administration"); }
    const AppSettings &settings() const { return m_settings; }
    // The instance name and allowed domain are read straight from m_settings, so the form edits
    // that copy rather than separate members.
    QString instanceName() const { return m_settings.instanceName; }
    void setInstanceName(const QString &name);
    // Returns the member's address, so the pointer stays the same for the object's whole life, as
    // CONSTANT tells QML.
    QAbstractListModel *themeOptions() { return &m_themeOptions; }
    // Defined out of line: there is no stored theme index member, so the index is worked out on
    // each read.
    int themeIndex() const;
    void setThemeIndex(int index);
    QAbstractListModel *loginToggles() { return &m_loginToggles; }
    QString microsoftAllowedDomain() const { return m_settings.microsoftAllowedDomain; }
    void setMicrosoftAllowedDomain(const QString &domain);
    QAbstractListModel *groupToggles() { return &m_groupToggles; }
    bool saveInstanceEnabled() const;
    QAbstractListModel *capabilities() { return &m_capabilities; }
    QAbstractListModel *sourceOptions() { return &m_sourceOptions; }
    // Unlike the theme and metric indexes, the source index is a plain stored member that starts
    // at 0.
    int sourceIndex() const { return m_sourceIndex; }
    void setSourceIndex(int index);
    bool resetEnabled() const;
    bool showResetConfirmation() const { return m_showResetConfirmation; }
    void setShowResetConfirmation(bool shown);
    bool showsNoClips() const;
    QAbstractListModel *clips() { return &m_clips; }
    bool clipPlaybackEnabled() const;
    QAbstractListModel *classifications() { return &m_classifications; }
    QAbstractListModel *users() { return &m_users; }
    QAbstractListModel *roleOptions() { return &m_roleOptions; }
    QString challengeTitle() const { return m_title; }
    void setChallengeTitle(const QString &title);
    QString challengeDescription() const { return m_description; }
    void setChallengeDescription(const QString &description);
    QAbstractListModel *metricOptions() { return &m_metricOptions; }
    // The form keeps the metric's value string in m_metric, so this index is derived from it
    // rather than stored.
    int metricIndex() const;
    void setMetricIndex(int index);
    LocaleNumberInput *target() { return &m_target; }
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    DateTimePickerModel *startsAt() { return &m_startsAt; }
    DateTimePickerModel *endsAt() { return &m_endsAt; }
    // Announced with formChanged, unlike the instance-save and reset flags, which follow
    // stateChanged.
    bool saveChallengeEnabled() const;
    // Read from m_challengeNote on each call and announced on its own signal,
    // challengeNoteChanged.
    QString challengeNote() const { return m_challengeNote.text(); }
    // The challenge "Challenge speichern" sends.
    Challenge challenge() const;

    // The screen is shown: loads the administration data, then takes the server's settings.
    Q_INVOKABLE void appear();
    // The key is that of a SettingToggleRow, which names the settings field the switch sets.
    Q_INVOKABLE void setToggle(const QString &key, bool checked);
    Q_INVOKABLE void saveInstance();
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void playClip(const QString &eventID);
    Q_INVOKABLE void classify(const QString &eventID, const QString &classification);
    Q_INVOKABLE void setRole(const QString &userID, const QString &role);
    Q_INVOKABLE void saveChallenge();

    // The load task of the screen (tests await it).
    QCoro::Task<void> load();
    // The running save (tests await it); true when the challenge was created.
    QCoro::Task<bool> saveChallengeNow();

Q_SIGNALS:
    // The notify signal of every writable form property and of saveChallengeEnabled.
    void formChanged();
    // The notify signal of saveInstanceEnabled, resetEnabled, showsNoClips and
    // clipPlaybackEnabled.
    void stateChanged();
    void challengeNoteChanged();

private:
    void rebuildToggles();
    void rebuildState();
    void takeSettings(const AdminSettingsEnvelope &envelope);
    QString formatMoment(Timestamp moment) const;

    // Held by reference, so the AdminStore passed in must outlive this view model.
    AdminStore &m_admin;
    TorvaneStore &m_store;
    SleepAudioPlayback *m_playback;
    WallClock m_clock;
    ActionNote m_challengeNote;
    // Starts from defaultSettings, so every field has a value before the server's settings are
    // taken.
    AppSettings m_settings = defaultSettings();
    // The instance name of the published settings when the form last took them.
    std::optional<QString> m_publishedName;
    QString m_title;
    QString m_description;
    // The form starts on a workout count, measured in Workouts.
    QString m_metric = QStringLiteral("workout_count");
    LocaleNumberInput m_target;
    QString m_unit = QStringLiteral("Workouts");
    DateTimePickerModel m_startsAt;
    DateTimePickerModel m_endsAt;
    int m_sourceIndex = 0;
    // The reset confirmation starts hidden; QML shows it through the writable property.
    bool m_showResetConfirmation = false;
    RowList<ChoiceRow> m_themeOptions;
    RowList<SettingToggleRow> m_loginToggles;
    RowList<SettingToggleRow> m_groupToggles;
    RowList<LabelledValueRow> m_capabilities;
    RowList<ChoiceRow> m_sourceOptions;
    RowList<AdminClipRow> m_clips;
    RowList<ChoiceRow> m_classifications;
    RowList<AdminUserRow> m_users;
    RowList<ChoiceRow> m_roleOptions;
    RowList<ChoiceRow> m_metricOptions;
};

} // namespace brevaro
