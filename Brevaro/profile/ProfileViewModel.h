#pragma once

#include "healthkitui/HealthKitAuthorizationModel.h"
#include "model/CommunityRecords.h"
#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "training/TrainingFeature.h"
#include "ui/AppUpdateSectionModel.h"
#include "ui/LocaleNumberInput.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace brevaro {

class ProfileFeature;
class SleepAudioMonitor;
class SleepAudioSettings;
class TorvaneStore;

// The profile screen: account, help links, the personal data and targets, coach sharing, the
// sleep-sound settings, the consents, the save button, server address and bridge, calendar,
// appearance and notifications, sign-in security, the administration link and sign-out.
// Profile edits go straight into the store's profile; the preferences and the new password are
// the screen's own until sent.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the profile feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    // The version and update block of the app's release check.
    Q_PROPERTY(brevaro::AppUpdateSectionModel *updateSection READ updateSection CONSTANT)
    // Konto.
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString sessionText READ sessionText NOTIFY changed)
    Q_PROPERTY(QString sessionSymbol READ sessionSymbol NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *webLinks READ webLinks CONSTANT)
    // Ziele, Fitness & Ranglisten, Tagesziele.
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *trainingLevels READ trainingLevels CONSTANT)
    Q_PROPERTY(int trainingLevelIndex READ trainingLevelIndex WRITE setTrainingLevelIndex NOTIFY changed)
    Q_PROPERTY(QString dietaryPreferences READ dietaryPreferences WRITE setDietaryPreferences NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *bodyFields READ bodyFields CONSTANT)
    Q_PROPERTY(QString fitnessAlias READ fitnessAlias WRITE setFitnessAlias NOTIFY changed)
    Q_PROPERTY(brevaro::LocaleNumberInput *birthYear READ birthYear CONSTANT)
    Q_PROPERTY(QAbstractListModel *sexOptions READ sexOptions CONSTANT)
    Q_PROPERTY(int sexIndex READ sexIndex WRITE setSexIndex NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *targetFields READ targetFields CONSTANT)
    Q_PROPERTY(bool writeEnabled READ writeEnabled NOTIFY changed)
    // The outcome of this screen's last action ("Profil läuft …", then its result); empty before.
    Q_PROPERTY(QString actionNote READ actionNote NOTIFY actionNoteChanged)
    Q_PROPERTY(QString targetBasis READ targetBasis NOTIFY changed)
    // OpenAI Health Coach.
    Q_PROPERTY(bool aiDataConsent READ aiDataConsent WRITE setAiDataConsent NOTIFY changed)
    Q_PROPERTY(bool isDemoSession READ isDemoSession NOTIFY changed)
    Q_PROPERTY(QString coachApi READ coachApi NOTIFY changed)
    Q_PROPERTY(QString coachModel READ coachModel NOTIFY changed)
    // Optionale Schlaf-Geräuscherkennung.
    Q_PROPERTY(bool recordingConsent READ recordingConsent NOTIFY changed)
    Q_PROPERTY(bool monitoringEnabled READ monitoringEnabled NOTIFY changed)
    Q_PROPERTY(bool monitoringSwitchEnabled READ monitoringSwitchEnabled NOTIFY changed)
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
    // Einwilligungen.
    Q_PROPERTY(QAbstractListModel *consents READ consents CONSTANT)
    // Server & iOS-Bridge.
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY changed)
    Q_PROPERTY(QString bridgeState READ bridgeState NOTIFY changed)
    // Apple Health: the shared release section, with its sync button.
    Q_PROPERTY(brevaro::HealthKitAuthorizationModel *healthKit READ healthKit CONSTANT)
    // Kalender.
    Q_PROPERTY(QString calendarAccess READ calendarAccess NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *calendarTransfer READ calendarTransfer CONSTANT)
    // Access granted, nothing transferred yet.
    Q_PROPERTY(bool showsNoTransfer READ showsNoTransfer NOTIFY changed)
    // Darstellung & Mitteilungen.
    Q_PROPERTY(QAbstractListModel *themeOptions READ themeOptions CONSTANT)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY preferencesChanged)
    Q_PROPERTY(bool notifyFriendTraining READ notifyFriendTraining WRITE setNotifyFriendTraining
                   NOTIFY preferencesChanged)
    Q_PROPERTY(bool notifyLeaderboard READ notifyLeaderboard WRITE setNotifyLeaderboard NOTIFY preferencesChanged)
    Q_PROPERTY(QString pushStateText READ pushStateText NOTIFY changed)
    // "warning", "consent", "checking" or "button".
    Q_PROPERTY(QString pushRow READ pushRow NOTIFY changed)
    Q_PROPERTY(QString pushButtonTitle READ pushButtonTitle NOTIFY changed)
    // Anmeldesicherheit.
    Q_PROPERTY(bool showsPasskey READ showsPasskey NOTIFY changed)
    Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordButtonEnabled READ passwordButtonEnabled NOTIFY passwordChanged)
    // Administration.
    Q_PROPERTY(bool showsAdministration READ showsAdministration NOTIFY changed)
    // The training feature's calendar prompt, shown here as well; null without the feature.
    Q_PROPERTY(brevaro::TrainingFeature *training READ training CONSTANT)

public:
    static constexpr int minimumPasswordLength = 12;
    static constexpr auto webHost = "https://brevaro.app";

    ProfileViewModel(ProfileFeature &feature, SleepAudioSettings *sleepSettings, SleepAudioMonitor *monitor,
                     QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    ~ProfileViewModel() override;

    // "HH:mm" to hour and minute: pieces between ":" that are whole numbers; 22 and 30 when missing.
    static std::pair<int, int> parseClockTime(const QString &text);
    static QString formatClockTime(int hour, int minute);
    // User-perceived characters (grapheme clusters).
    static int characterCount(const QString &text);

    QString title() const { return QStringLiteral("Profil"); }
    AppUpdateSectionModel *updateSection() { return &m_updateSection; }
    HealthKitAuthorizationModel *healthKit() { return &m_healthKit; }
    QString accountName() const;
    QString accountEmail() const;
    QString sessionText() const;
    QString sessionSymbol() const;
    QAbstractListModel *webLinks() { return &m_webLinks; }
    QString goal() const;
    void setGoal(const QString &goal);
    QAbstractListModel *trainingLevels() { return &m_trainingLevels; }
    int trainingLevelIndex() const;
    void setTrainingLevelIndex(int index);
    QString dietaryPreferences() const;
    void setDietaryPreferences(const QString &text);
    QAbstractListModel *bodyFields() { return &m_bodyFields; }
    QString fitnessAlias() const;
    void setFitnessAlias(const QString &alias);
    LocaleNumberInput *birthYear() { return &m_birthYear; }
    QAbstractListModel *sexOptions() { return &m_sexOptions; }
    int sexIndex() const;
    void setSexIndex(int index);
    QAbstractListModel *targetFields() { return &m_targetFields; }
    bool writeEnabled() const;
    QString actionNote() const;
    QString targetBasis() const;
    bool aiDataConsent() const;
    void setAiDataConsent(bool consent);
    bool isDemoSession() const;
    QString coachApi() const;
    QString coachModel() const;
    bool recordingConsent() const;
    bool monitoringEnabled() const;
    bool monitoringSwitchEnabled() const;
    int startHour() const { return parseClockTime(profileStartTime()).first; }
    int startMinute() const { return parseClockTime(profileStartTime()).second; }
    int endHour() const { return parseClockTime(profileEndTime()).first; }
    int endMinute() const { return parseClockTime(profileEndTime()).second; }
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
    QAbstractListModel *consents() { return &m_consents; }
    QString serverURL() const;
    void setServerURL(const QString &address);
    QString bridgeState() const;
    QString calendarAccess() const;
    QAbstractListModel *calendarTransfer() { return &m_calendarTransfer; }
    bool showsNoTransfer() const;
    QAbstractListModel *themeOptions() { return &m_themeOptions; }
    int themeIndex() const;
    void setThemeIndex(int index);
    bool notifyFriendTraining() const { return m_preferences.notifyFriendTraining; }
    void setNotifyFriendTraining(bool notify);
    bool notifyLeaderboard() const { return m_preferences.notifyLeaderboardLeaderChanged; }
    void setNotifyLeaderboard(bool notify);
    const UserPreferences &preferences() const { return m_preferences; }
    QString pushStateText() const;
    QString pushRow() const;
    QString pushButtonTitle() const;
    bool showsPasskey() const;
    bool showsPassword() const;
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &password);
    bool passwordButtonEnabled() const;
    bool showsAdministration() const;
    TrainingFeature *training() const;

    // Each showing of the screen: preferences from the community, devices, calendar, push state.
    Q_INVOKABLE void appear();
    QCoro::Task<void> appearTask();
    // The number field of a row of `bodyFields` or `targetFields` by its key; null for others.
    Q_INVOKABLE brevaro::LocaleNumberInput *numberInput(const QString &key);
    Q_INVOKABLE void setStartTime(int hour, int minute);
    Q_INVOKABLE void setEndTime(int hour, int minute);
    Q_INVOKABLE void recalculateTargets();
    Q_INVOKABLE void saveProfile();
    Q_INVOKABLE void setRecordingConsent(bool consent);
    Q_INVOKABLE void setMonitoringEnabled(bool enabled);
    Q_INVOKABLE void toggleMonitoring();
    Q_INVOKABLE void decideConsent(const QString &kind, bool accepted);
    Q_INVOKABLE void requestCalendarAccess();
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void syncCalendar();
    Q_INVOKABLE void subscribeTrainingCalendar();
    Q_INVOKABLE void pushButtonPressed();
    Q_INVOKABLE void savePreferences();
    Q_INVOKABLE void addPasskey();
    Q_INVOKABLE void setPassword();
    Q_INVOKABLE void logout();
    // "Quellen & Methodik" and "Berechnung, Grenzen & Quellen": the sources page.
    Q_INVOKABLE void openSources();
    // "Instanz konfigurieren": a new administration screen, for administrators only.
    Q_INVOKABLE void openAdministration();

Q_SIGNALS:
    void changed();
    void actionNoteChanged();
    void preferencesChanged();
    void passwordChanged();

private:
    QString profileStartTime() const;
    QString profileEndTime() const;
    void rebuild();
    void takeCommunityPreferences();
    // Edits the store's profile in place.
    template <class F>
    void editProfile(F edit);
    void runProfileAction(const QString &label, std::function<QCoro::Task<void>()> operation);

    ProfileFeature &m_feature;
    bool m_ranAction = false;
    TorvaneStore &m_store;
    SleepAudioSettings *m_sleepSettings;
    SleepAudioMonitor *m_monitor;
    QTimeZone m_zone;
    UserPreferences m_preferences;
    QString m_newPassword;
    RowList<LinkRow> m_webLinks;
    RowList<ChoiceRow> m_trainingLevels;
    RowList<NumberFieldRow> m_bodyFields;
    RowList<ChoiceRow> m_sexOptions;
    RowList<NumberFieldRow> m_targetFields;
    RowList<ChoiceRow> m_detectionModes;
    RowList<ConsentRow> m_consents;
    RowList<LabelledValueRow> m_calendarTransfer;
    RowList<ChoiceRow> m_themeOptions;
    std::array<LocaleNumberInput, 5> m_numberInputs;
    LocaleNumberInput m_birthYear;
    AppUpdateSectionModel m_updateSection;
    HealthKitAuthorizationModel m_healthKit;
};

} // namespace brevaro
