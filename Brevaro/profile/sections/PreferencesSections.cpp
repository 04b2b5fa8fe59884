/*
 * Implements the appearance-and-notification block and the sign-in-security block. The appearance
 * block keeps a local UserPreferences that the theme and notification setters edit. usePreferences
 * is the single place that replaces it, and it emits changed only on a real difference. The copy
 * is reset from the community data when the store reports a new community and whenever the screen
 * appears; only savePreferences sends it. The push row and button are derived from the store's
 * auth config, consents and push authorization, and a press goes to the session according to that
 * state. The security block holds the typed password locally and hands a copy to the action
 * runner.
 */
#include "profile/sections/PreferencesSections.h"

#include "model/GraphemeCount.h"
#include "profile/ProfileFeature.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"

#include <algorithm>

namespace brevaro {

namespace {

UserPreferences startPreferences()
{
    UserPreferences preferences;
    // "system" is the theme used before any community data arrives, and again on appearance when
    // there is none.
    preferences.theme = QStringLiteral("system");
    return preferences;
}

} // namespace

AppearanceSectionModel::AppearanceSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_preferences(startPreferences())
{
    m_themeOptions.setRows(choices({{u"System", u"system"}, {u"Dunkel", u"dark"}, {u"Hell", u"light"}}));
    follow({&TorvaneStore::isDemoSessionChanged, &TorvaneStore::pushAuthorizationChanged,
            &TorvaneStore::authConfigChanged, &TorvaneStore::consentsChanged});
    noteActions({QStringLiteral("Einstellungen")});
    // New preferences from the server replace the screen's (also unsaved edits).
    connect(&store(), &TorvaneStore::communityChanged, this, [this] {
        // Without a community the signal is ignored and the local copy stays;
        // takeCommunityPreferences instead falls back to the start preferences.
        if (store().community())
            usePreferences(store().community()->preferences);
    });
}

void AppearanceSectionModel::usePreferences(const UserPreferences &preferences)
{
    // Editing a value back to what it was emits nothing, since the comparison is on the whole
    // struct.
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    Q_EMIT changed();
}

void AppearanceSectionModel::takeCommunityPreferences()
{
    usePreferences(store().community() ? store().community()->preferences : startPreferences());
}

int AppearanceSectionModel::themeIndex() const
{
    return indexOfChoice(m_themeOptions.rows(), m_preferences.theme);
}

void AppearanceSectionModel::setThemeIndex(int index)
{
    const QString value = choiceAt(m_themeOptions.rows(), index);
    // All three theme values are non-empty, so an empty result means the index matched no theme.
    if (value.isEmpty())
        return;
    // The setters edit a copy and hand it over, so usePreferences alone decides whether changed
    // fires.
    UserPreferences preferences = m_preferences;
    preferences.theme = value;
    usePreferences(preferences);
}

void AppearanceSectionModel::setNotifyFriendTraining(bool notify)
{
    UserPreferences preferences = m_preferences;
    preferences.notifyFriendTraining = notify;
    usePreferences(preferences);
}

void AppearanceSectionModel::setNotifyLeaderboard(bool notify)
{
    UserPreferences preferences = m_preferences;
    preferences.notifyLeaderboardLeaderChanged = notify;
    usePreferences(preferences);
}

QString AppearanceSectionModel::pushStateText() const
{
    switch (store().pushAuthorization()) {
    case PushAuthorizationState::checking:
        return QStringLiteral("Wird geprüft");
    case PushAuthorizationState::notDetermined:
        return QStringLiteral("Noch nicht angefragt");
    case PushAuthorizationState::denied:
        return QStringLiteral("In iOS abgelehnt");
    case PushAuthorizationState::authorized:
        break;
    }
    // authorized falls to this return, and so does any value outside the four cases.
    return QStringLiteral("Erlaubt");
}

QString AppearanceSectionModel::pushRow() const
{
    const auto &config = store().authConfig();
    // The server setup is checked first. A missing config, disabled push or missing APNs setup
    // gives "warning" before consent is even looked at; with the config fine but no accepted
    // consent, the row is "consent".
    if (!config || !config->pushNotificationsEnabled || !config->apnsConfigured)
        return QStringLiteral("warning");
    const auto &consents = store().consents();
    const bool accepted = std::any_of(consents.begin(), consents.end(), [](const ConsentStatus &c) {
        // Only a push_notifications entry with an accepted decision counts; any other kind or
        // decision is skipped.
        return c.kind == u"push_notifications" && c.decision == u"accepted";
    });
    if (!accepted)
        return QStringLiteral("consent");
    if (store().pushAuthorization() == PushAuthorizationState::checking)
        return QStringLiteral("checking");
    return QStringLiteral("button");
}

QString AppearanceSectionModel::pushButtonTitle() const
{
    switch (store().pushAuthorization()) {
    case PushAuthorizationState::notDetermined:
        return QStringLiteral("iOS-Mitteilungen erlauben");
    case PushAuthorizationState::denied:
        return QStringLiteral("iOS-Mitteilungseinstellungen öffnen");
    case PushAuthorizationState::authorized:
        return QStringLiteral("Gerät erneut bei APNs registrieren");
    case PushAuthorizationState::checking:
        break;
    }
    // While checking there is no title; pushRow then reports "checking" instead of "button".
    return {};
}

bool AppearanceSectionModel::isDemoSession() const
{
    return store().isDemoSession();
}

void AppearanceSectionModel::pushButtonPressed()
{
    // This repeats the row's own conditions, so a press from a row that has since changed does
    // nothing.
    if (store().isDemoSession() || pushRow() != u"button")
        return;
    SessionManager *session = m_feature.session();
    if (!session)
        return;
    switch (store().pushAuthorization()) {
    case PushAuthorizationState::notDetermined:
        session->enablePushNotifications();
        break;
    case PushAuthorizationState::denied:
        session->openNotificationSettings();
        break;
    case PushAuthorizationState::authorized:
        session->requestRemoteNotificationRegistration();
        break;
    case PushAuthorizationState::checking:
        break;
    }
}

void AppearanceSectionModel::savePreferences()
{
    if (store().isDemoSession())
        return;
    // The preferences are copied into the lambda at the moment of the call, so later edits do not
    // change what this save sends.
    m_actions.run(QStringLiteral("Einstellungen"), [preferences = m_preferences](ProfileFeature &feature) {
        return feature.savePreferences(preferences);
    });
}

SignInSecuritySectionModel::SignInSecuritySectionModel(ProfileFeature &feature, ProfileActions &actions,
                                                       QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    follow({&TorvaneStore::authConfigChanged, &TorvaneStore::isDemoSessionChanged});
    // These are the two names that addPasskey and setPassword pass to run.
    noteActions({QStringLiteral("Passkey hinzufügen"), QStringLiteral("Passwort")});
}

int SignInSecuritySectionModel::characterCount(const QString &text)
{
    // Counts graphemes, not UTF-16 units, so a character stored as two UTF-16 units counts once
    // toward the minimum length.
    return graphemeCount(text);
}

bool SignInSecuritySectionModel::showsPasskey() const
{
    const auto &config = store().authConfig();
    return config && config->passkeyLoginEnabled && config->passkeyConfigured;
}

bool SignInSecuritySectionModel::showsPassword() const
{
    const auto &config = store().authConfig();
    return config && config->passwordLoginEnabled;
}

void SignInSecuritySectionModel::setNewPassword(const QString &password)
{
    // Setting the same text again emits nothing.
    if (m_newPassword == password)
        return;
    m_newPassword = password;
    Q_EMIT changed();
}

bool SignInSecuritySectionModel::passwordButtonEnabled() const
{
    // The length is measured in graphemes, and demo sessions never enable the button.
    return characterCount(m_newPassword) >= minimumPasswordLength && !store().isDemoSession();
}

bool SignInSecuritySectionModel::isDemoSession() const
{
    return store().isDemoSession();
}

void SignInSecuritySectionModel::addPasskey()
{
    if (!store().isDemoSession())
        m_actions.run(QStringLiteral("Passkey hinzufügen"),
                      [](ProfileFeature &feature) { return feature.registerPasskey(); });
}

void SignInSecuritySectionModel::setPassword()
{
    if (!passwordButtonEnabled())
        return;
    // The field empties at once, whatever the server answers.
    const QString password = m_newPassword;
    setNewPassword(QString());
    // The lambda gets the copy taken before the field was cleared. Reading m_newPassword at this
    // point would send empty text.
    m_actions.run(QStringLiteral("Passwort"),
                  [password](ProfileFeature &feature) { return feature.changePassword(password); });
}

} // namespace brevaro
