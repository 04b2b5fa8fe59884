/*
 * Declares two blocks of the profile screen whose properties QML reads, all notified by the one
 * `changed` signal of ProfileSection. AppearanceSectionModel keeps a working copy of the user
 * preferences, which the theme and notification setters edit and savePreferences sends. Its push
 * row reports this device's state. SignInSecuritySectionModel holds the password being typed, a
 * minimum length constant and a passkey action. Both reach the store and start their work through
 * the ProfileFeature and ProfileActions passed in at construction.
 */
#pragma once

#include "model/CommunityRecords.h"
#include "model/RecordListModel.h"
#include "profile/ProfileRows.h"
#include "profile/sections/ProfileSection.h"

namespace brevaro {

// "Darstellung & Mitteilungen": the colour theme and the two kinds of notification, the screen's
// own until "Einstellungen speichern", and this device's push row.
class AppearanceSectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(QAbstractListModel *themeOptions READ themeOptions CONSTANT)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY changed)
    Q_PROPERTY(bool notifyFriendTraining READ notifyFriendTraining WRITE setNotifyFriendTraining NOTIFY changed)
    Q_PROPERTY(bool notifyLeaderboard READ notifyLeaderboard WRITE setNotifyLeaderboard NOTIFY changed)
    Q_PROPERTY(QString pushStateText READ pushStateText NOTIFY changed)
    // "warning", "consent", "checking" or "button".
    Q_PROPERTY(QString pushRow READ pushRow NOTIFY changed)
    Q_PROPERTY(QString pushButtonTitle READ pushButtonTitle NOTIFY changed)
    Q_PROPERTY(bool isDemoSession READ isDemoSession NOTIFY changed)

public:
    // The feature and actions are held by reference in the base, so both must outlive the section.
    AppearanceSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    // The property is CONSTANT because the list is a member object that is never swapped for
    // another.
    QAbstractListModel *themeOptions() { return &m_themeOptions; }
    int themeIndex() const;
    void setThemeIndex(int index);
    // Both notify getters read the working copy's fields directly, not the store.
    bool notifyFriendTraining() const { return m_preferences.notifyFriendTraining; }
    void setNotifyFriendTraining(bool notify);
    bool notifyLeaderboard() const { return m_preferences.notifyLeaderboardLeaderChanged; }
    void setNotifyLeaderboard(bool notify);
    // Read access to the whole unsaved copy, for callers that need the full set rather than single
    // properties.
    const UserPreferences &preferences() const { return m_preferences; }
    QString pushStateText() const;
    QString pushRow() const;
    QString pushButtonTitle() const;
    bool isDemoSession() const;

    // Each showing of the screen: the community's preferences, or the start values without it.
    void takeCommunityPreferences();
    // Callable from QML.
    Q_INVOKABLE void pushButtonPressed();
    // Until this is called, edits made through the setters reach only m_preferences.
    Q_INVOKABLE void savePreferences();

private:
    void usePreferences(const UserPreferences &preferences);

    // The working copy that the theme index and both notification switches read and write.
    UserPreferences m_preferences;
    // Rows for the theme picker, exposed to QML as a constant model.
    RowList<ChoiceRow> m_themeOptions;
};

// "Anmeldesicherheit": a passkey for this device and a new password.
class SignInSecuritySectionModel : public brevaro::ProfileSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile screen")
    Q_PROPERTY(bool showsPasskey READ showsPasskey NOTIFY changed)
    Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(bool passwordButtonEnabled READ passwordButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool isDemoSession READ isDemoSession NOTIFY changed)

public:
    // Minimum length for a new password, readable without an instance.
    static constexpr int minimumPasswordLength = 12;

    // Same reference ownership as the appearance block: feature and actions must outlive it.
    SignInSecuritySectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent = nullptr);

    // User-perceived characters (grapheme clusters).
    static int characterCount(const QString &text);

    bool showsPasskey() const;
    bool showsPassword() const;
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &password);
    bool passwordButtonEnabled() const;
    bool isDemoSession() const;

    // Both actions are callable from QML.
    Q_INVOKABLE void addPasskey();
    Q_INVOKABLE void setPassword();

private:
    // The password typed so far, which the newPassword property reads back.
    QString m_newPassword;
};

} // namespace brevaro
