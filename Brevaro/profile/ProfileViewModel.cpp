#include "profile/ProfileViewModel.h"

#include "async/Errors.h"
#include "model/GraphemeCount.h"
#include "model/Iso8601.h"
#include "profile/AdminStore.h"
#include "profile/ProfileFeature.h"
#include "sleep/SleepAudioMonitor.h"
#include "sleep/SleepAudioSettings.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

#include <QLocale>
#include <QPointer>

#include <array>
#include <cmath>

namespace brevaro {

namespace {

struct NumberField
{
    const char16_t *key;
    const char16_t *label;
    const char16_t *unit;
    double UserProfile::*member;
};

// The height ("Ziele"), then the daily targets ("Tagesziele").
constexpr std::size_t bodyNumberCount = 1;
const std::array<NumberField, 5> numberFields{{
    {u"heightCm", u"Körpergröße", u"cm", &UserProfile::heightCm},
    {u"calorieTarget", u"Kalorien", u"kcal", &UserProfile::calorieTarget},
    {u"proteinTarget", u"Protein", u"g", &UserProfile::proteinTarget},
    {u"carbTarget", u"Kohlenhydrate", u"g", &UserProfile::carbTarget},
    {u"fatTarget", u"Fett", u"g", &UserProfile::fatTarget},
}};

// A value from the store replaces the field's text only when it shows another number, so typing
// is not disturbed by its own echo.
void showValue(LocaleNumberInput &input, double value)
{
    if (std::abs(input.value() - value) >= 0.05)
        input.setValue(value);
}

QString valueAt(const RowList<ChoiceRow> &rows, int index)
{
    if (index < 0 || index >= int(rows.rows().size()))
        return {};
    return rows.rows()[std::size_t(index)].value;
}

QString consentState(const std::optional<QString> &decision)
{
    if (decision == u"accepted")
        return QStringLiteral("Zugestimmt");
    if (decision == u"declined")
        return QStringLiteral("Abgelehnt");
    return QStringLiteral("Offen");
}

QString calendarStateName(CalendarAccessState state)
{
    switch (state) {
    case CalendarAccessState::authorized:
        return QStringLiteral("authorized");
    case CalendarAccessState::denied:
        return QStringLiteral("denied");
    case CalendarAccessState::notDetermined:
        break;
    }
    return QStringLiteral("notDetermined");
}

} // namespace

ProfileViewModel::ProfileViewModel(ProfileFeature &feature, SleepAudioSettings *sleepSettings,
                                   SleepAudioMonitor *monitor, QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_store(feature.store())
    , m_sleepSettings(sleepSettings)
    , m_monitor(monitor)
    , m_zone(std::move(zone))
    , m_healthKit(m_store, feature.healthKit())
{
    m_updateSection.setSource(feature.updateSource());
    // Zero or one fraction digit; the year whole and without a thousands separator. Only the
    // user's edits write the profile; text that reads as no number leaves it as it is.
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
        LocaleNumberInput &input = m_numberInputs[i];
        input.setParent(this);
        input.setMaximumFractionDigits(1);
        connect(&input, &LocaleNumberInput::valueEdited, this, [this, member = numberFields[i].member](double value) {
            editProfile([&](UserProfile &p) { p.*member = value; });
        });
    }
    m_birthYear.setParent(this);
    m_birthYear.setMaximumFractionDigits(0);
    m_birthYear.setGrouping(false);
    connect(&m_birthYear, &LocaleNumberInput::valueEdited, this, [this](double value) {
        editProfile([&](UserProfile &p) { p.birthYear = std::llround(value); });
    });
    m_healthKit.setShowsSyncButtonAllowed(true);
    m_preferences.theme = QStringLiteral("system");
    const QString host = QLatin1String(webHost);
    m_webLinks.setRows({{QStringLiteral("Support"), host + QStringLiteral("/support")},
                        {QStringLiteral("Über Brevaro"), host + QStringLiteral("/marketing")},
                        {QStringLiteral("Datenschutz"), host + QStringLiteral("/datenschutz")},
                        {QStringLiteral("Impressum"), host + QStringLiteral("/impressum")}});
    m_trainingLevels.setRows(choices(
        {{u"Einsteiger", u"beginner"}, {u"Fortgeschritten", u"intermediate"}, {u"Erfahren", u"advanced"}}));
    m_sexOptions.setRows(choices({{u"Nicht angegeben", u""}, {u"Weiblich", u"female"}, {u"Männlich", u"male"}}));
    m_detectionModes.setRows(
        choices({{u"Lokal · Fuzzy Logic", u"fuzzy"}, {u"Lokal + OpenAI bei unklaren Ereignissen", u"ai"}}));
    m_themeOptions.setRows(choices({{u"System", u"system"}, {u"Dunkel", u"dark"}, {u"Hell", u"light"}}));

    for (auto signal : {&TorvaneStore::userChanged, &TorvaneStore::isDemoSessionChanged, &TorvaneStore::isBusyChanged,
                        &TorvaneStore::profileChanged, &TorvaneStore::consentsChanged,
                        &TorvaneStore::openAIReadyChanged, &TorvaneStore::openAIModelChanged,
                        &TorvaneStore::pushAuthorizationChanged,
                        &TorvaneStore::authConfigChanged, &TorvaneStore::serverURLChanged})
        connect(&m_store, signal, this, &ProfileViewModel::rebuild);
    connect(&m_feature, &ProfileFeature::bridgeTokenChanged, this, &ProfileViewModel::rebuild);
    connect(&m_feature, &ProfileFeature::featureStateChanged, this, &ProfileViewModel::rebuild);
    // New preferences from the server replace the screen's (also unsaved edits).
    connect(&m_store, &TorvaneStore::communityChanged, this, [this] {
        if (m_store.community() && !(m_store.community()->preferences == m_preferences)) {
            m_preferences = m_store.community()->preferences;
            Q_EMIT preferencesChanged();
        }
    });
    if (m_monitor) {
        connect(m_monitor, &SleepAudioMonitor::isMonitoringChanged, this, &ProfileViewModel::rebuild);
        connect(m_monitor, &SleepAudioMonitor::lastErrorMessageChanged, this, &ProfileViewModel::rebuild);
    }
    rebuild();
}

ProfileViewModel::~ProfileViewModel() = default;

std::pair<int, int> ProfileViewModel::parseClockTime(const QString &text)
{
    std::vector<int> numbers;
    for (const QString &piece : text.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok)
            numbers.push_back(number);
    }
    return {numbers.empty() ? 22 : numbers[0], numbers.size() < 2 ? 30 : numbers[1]};
}

QString ProfileViewModel::formatClockTime(int hour, int minute)
{
    return QString::asprintf("%02d:%02d", hour, minute);
}

int ProfileViewModel::characterCount(const QString &text)
{
    return graphemeCount(text);
}

template <class F>
void ProfileViewModel::editProfile(F edit)
{
    UserProfile profile = m_store.profile();
    edit(profile);
    m_store.setProfile(std::move(profile));
}

void ProfileViewModel::rebuild()
{
    const UserProfile &profile = m_store.profile();
    std::vector<NumberFieldRow> body;
    std::vector<NumberFieldRow> targets;
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
        const NumberField &field = numberFields[i];
        showValue(m_numberInputs[i], profile.*field.member);
        (i < bodyNumberCount ? body : targets)
            .push_back({QString::fromUtf16(field.key), QString::fromUtf16(field.label), QString::fromUtf16(field.unit)});
    }
    m_bodyFields.setRows(std::move(body));
    m_targetFields.setRows(std::move(targets));
    showValue(m_birthYear, double(profile.birthYear));
    m_consents.setRows(rowsOf(m_store.consents(), [](const ConsentStatus &consent) {
        return ConsentRow{consent.kind, consent.title, consent.detail, consentState(consent.decision)};
    }));
    std::vector<LabelledValueRow> transfer;
    const std::optional<CalendarBusyStatus> busy = m_feature.calendarBusyStatus();
    if (m_feature.calendarAccess() == CalendarAccessState::authorized && busy && busy->lastSyncedAt) {
        const QDateTime at = toQDateTime(*busy->lastSyncedAt).toTimeZone(m_zone);
        transfer.push_back({QStringLiteral("Letzte Übertragung"), at.toString(QStringLiteral("dd.MM.yyyy, HH:mm"))});
        transfer.push_back({QStringLiteral("Belegte Zeitfenster"), QString::number(busy->intervalCount)});
    }
    m_calendarTransfer.setRows(std::move(transfer));
    Q_EMIT changed();
}

QString ProfileViewModel::accountName() const
{
    return m_store.user() ? m_store.user()->displayName : QStringLiteral("–");
}

QString ProfileViewModel::accountEmail() const
{
    return m_store.user() ? m_store.user()->email : QStringLiteral("–");
}

QString ProfileViewModel::sessionText() const
{
    return m_store.isDemoSession() ? QStringLiteral("Lokale Demo-Sitzung") : QStringLiteral("Persönlich angemeldet");
}

QString ProfileViewModel::sessionSymbol() const
{
    return m_store.isDemoSession() ? QStringLiteral("desktopcomputer") : QStringLiteral("person.badge.key.fill");
}

QString ProfileViewModel::goal() const
{
    return m_store.profile().goal;
}

void ProfileViewModel::setGoal(const QString &goal)
{
    editProfile([&](UserProfile &p) { p.goal = goal; });
}

int ProfileViewModel::trainingLevelIndex() const
{
    return choiceIndex(m_trainingLevels.rows(), m_store.profile().trainingLevel);
}

void ProfileViewModel::setTrainingLevelIndex(int index)
{
    const QString value = valueAt(m_trainingLevels, index);
    if (!value.isEmpty())
        editProfile([&](UserProfile &p) { p.trainingLevel = value; });
}

QString ProfileViewModel::dietaryPreferences() const
{
    return m_store.profile().dietaryPreferences;
}

void ProfileViewModel::setDietaryPreferences(const QString &text)
{
    editProfile([&](UserProfile &p) { p.dietaryPreferences = text; });
}

QString ProfileViewModel::fitnessAlias() const
{
    return m_store.profile().fitnessAlias;
}

void ProfileViewModel::setFitnessAlias(const QString &alias)
{
    editProfile([&](UserProfile &p) { p.fitnessAlias = alias; });
}

int ProfileViewModel::sexIndex() const
{
    return choiceIndex(m_sexOptions.rows(), m_store.profile().biologicalSex);
}

void ProfileViewModel::setSexIndex(int index)
{
    if (index >= 0 && index < int(m_sexOptions.rows().size()))
        editProfile([&](UserProfile &p) { p.biologicalSex = valueAt(m_sexOptions, index); });
}

LocaleNumberInput *ProfileViewModel::numberInput(const QString &key)
{
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
        if (key == QStringView(numberFields[i].key))
            return &m_numberInputs[i];
    }
    return nullptr;
}

bool ProfileViewModel::writeEnabled() const
{
    return !m_store.isBusy() && !m_store.isDemoSession();
}

QString ProfileViewModel::targetBasis() const
{
    const QString basis = m_feature.nutritionTargetBasis();
    return basis.isEmpty() ? QString() : QStringLiteral("Berechnungsgrundlage: ") + basis;
}

bool ProfileViewModel::aiDataConsent() const
{
    return m_store.profile().aiDataConsent;
}

void ProfileViewModel::setAiDataConsent(bool consent)
{
    editProfile([&](UserProfile &p) { p.aiDataConsent = consent; });
}

bool ProfileViewModel::isDemoSession() const
{
    return m_store.isDemoSession();
}

QString ProfileViewModel::coachApi() const
{
    return m_store.openAIReady() ? QStringLiteral("Konfiguriert") : QStringLiteral("Lokale Regeln");
}

QString ProfileViewModel::coachModel() const
{
    return m_store.openAIModel();
}

bool ProfileViewModel::recordingConsent() const
{
    return m_store.profile().sleepAudioRecordingConsent;
}

bool ProfileViewModel::monitoringEnabled() const
{
    return m_store.profile().sleepAudioEnabled;
}

bool ProfileViewModel::monitoringSwitchEnabled() const
{
    return recordingConsent() && writeEnabled();
}

QString ProfileViewModel::profileStartTime() const
{
    return m_store.profile().sleepAudioStartTime;
}

QString ProfileViewModel::profileEndTime() const
{
    return m_store.profile().sleepAudioEndTime;
}

void ProfileViewModel::setStartTime(int hour, int minute)
{
    editProfile([&](UserProfile &p) { p.sleepAudioStartTime = formatClockTime(hour, minute); });
}

void ProfileViewModel::setEndTime(int hour, int minute)
{
    editProfile([&](UserProfile &p) { p.sleepAudioEndTime = formatClockTime(hour, minute); });
}

int ProfileViewModel::detectionIndex() const
{
    return choiceIndex(m_detectionModes.rows(), m_store.profile().sleepAudioDetectionMode);
}

void ProfileViewModel::setDetectionIndex(int index)
{
    const QString value = valueAt(m_detectionModes, index);
    if (!value.isEmpty())
        editProfile([&](UserProfile &p) { p.sleepAudioDetectionMode = value; });
}

bool ProfileViewModel::uploadUnknown() const
{
    return m_store.profile().sleepAudioUploadUnknown;
}

void ProfileViewModel::setUploadUnknown(bool upload)
{
    if (recordingConsent())
        editProfile([&](UserProfile &p) { p.sleepAudioUploadUnknown = upload; });
}

bool ProfileViewModel::retainRecordings() const
{
    return m_store.profile().sleepAudioRetainRecordings;
}

void ProfileViewModel::setRetainRecordings(bool retain)
{
    if (recordingConsent())
        editProfile([&](UserProfile &p) { p.sleepAudioRetainRecordings = retain; });
}

int ProfileViewModel::retentionDays() const
{
    return int(m_store.profile().sleepAudioRetentionDays);
}

void ProfileViewModel::setRetentionDays(int days)
{
    // A stored value outside 1…30 is shown as it is; the stepper brings it back into range.
    editProfile([&](UserProfile &p) { p.sleepAudioRetentionDays = std::clamp(days, 1, 30); });
}

QString ProfileViewModel::retentionLabel() const
{
    return QStringLiteral("Aufbewahrung: ") + QString::number(retentionDays()) + QStringLiteral(" Tage");
}

QString ProfileViewModel::monitorButtonTitle() const
{
    return m_monitor && m_monitor->isMonitoring() ? QStringLiteral("Überwachung beenden")
                                                  : QStringLiteral("Überwachung jetzt starten");
}

bool ProfileViewModel::monitorButtonEnabled() const
{
    return monitoringEnabled() && recordingConsent() && writeEnabled();
}

QString ProfileViewModel::monitorError() const
{
    return m_monitor ? m_monitor->lastErrorMessage() : QString();
}

QString ProfileViewModel::serverURL() const
{
    return m_store.serverURL();
}

void ProfileViewModel::setServerURL(const QString &address)
{
    // Stored as typed; every client is made from the validated address (the built-in one when
    // this is not the built-in server's origin).
    if (address != m_store.serverURL())
        m_store.setServerURL(address);
}

QString ProfileViewModel::bridgeState() const
{
    return m_feature.services().bridgeToken().isEmpty() ? QStringLiteral("Wird automatisch eingerichtet")
                                                        : QStringLiteral("Automatisch eingerichtet");
}

QString ProfileViewModel::calendarAccess() const
{
    return calendarStateName(m_feature.calendarAccess());
}

bool ProfileViewModel::showsNoTransfer() const
{
    return m_feature.calendarAccess() == CalendarAccessState::authorized && m_calendarTransfer.rows().empty();
}

int ProfileViewModel::themeIndex() const
{
    return choiceIndex(m_themeOptions.rows(), m_preferences.theme);
}

void ProfileViewModel::setThemeIndex(int index)
{
    const QString value = valueAt(m_themeOptions, index);
    if (value.isEmpty() || value == m_preferences.theme)
        return;
    m_preferences.theme = value;
    Q_EMIT preferencesChanged();
}

void ProfileViewModel::setNotifyFriendTraining(bool notify)
{
    if (m_preferences.notifyFriendTraining == notify)
        return;
    m_preferences.notifyFriendTraining = notify;
    Q_EMIT preferencesChanged();
}

void ProfileViewModel::setNotifyLeaderboard(bool notify)
{
    if (m_preferences.notifyLeaderboardLeaderChanged == notify)
        return;
    m_preferences.notifyLeaderboardLeaderChanged = notify;
    Q_EMIT preferencesChanged();
}

QString ProfileViewModel::pushStateText() const
{
    switch (m_store.pushAuthorization()) {
    case PushAuthorizationState::checking:
        return QStringLiteral("Wird geprüft");
    case PushAuthorizationState::notDetermined:
        return QStringLiteral("Noch nicht angefragt");
    case PushAuthorizationState::denied:
        return QStringLiteral("In iOS abgelehnt");
    case PushAuthorizationState::authorized:
        break;
    }
    return QStringLiteral("Erlaubt");
}

QString ProfileViewModel::pushRow() const
{
    const auto &config = m_store.authConfig();
    if (!config || !config->pushNotificationsEnabled || !config->apnsConfigured)
        return QStringLiteral("warning");
    const auto &consents = m_store.consents();
    const bool accepted = std::any_of(consents.begin(), consents.end(), [](const ConsentStatus &c) {
        return c.kind == u"push_notifications" && c.decision == u"accepted";
    });
    if (!accepted)
        return QStringLiteral("consent");
    if (m_store.pushAuthorization() == PushAuthorizationState::checking)
        return QStringLiteral("checking");
    return QStringLiteral("button");
}

QString ProfileViewModel::pushButtonTitle() const
{
    switch (m_store.pushAuthorization()) {
    case PushAuthorizationState::notDetermined:
        return QStringLiteral("iOS-Mitteilungen erlauben");
    case PushAuthorizationState::denied:
        return QStringLiteral("iOS-Mitteilungseinstellungen öffnen");
    case PushAuthorizationState::authorized:
        return QStringLiteral("Gerät erneut bei APNs registrieren");
    case PushAuthorizationState::checking:
        break;
    }
    return {};
}

bool ProfileViewModel::showsPasskey() const
{
    const auto &config = m_store.authConfig();
    return config && config->passkeyLoginEnabled && config->passkeyConfigured;
}

bool ProfileViewModel::showsPassword() const
{
    const auto &config = m_store.authConfig();
    return config && config->passwordLoginEnabled;
}

void ProfileViewModel::setNewPassword(const QString &password)
{
    if (m_newPassword == password)
        return;
    m_newPassword = password;
    Q_EMIT passwordChanged();
}

bool ProfileViewModel::passwordButtonEnabled() const
{
    return characterCount(m_newPassword) >= minimumPasswordLength && !m_store.isDemoSession();
}

bool ProfileViewModel::showsAdministration() const
{
    return AdminStore::isAdministrator(m_store.user());
}

TrainingFeature *ProfileViewModel::training() const
{
    return m_feature.training();
}

void ProfileViewModel::takeCommunityPreferences()
{
    UserPreferences preferences;
    preferences.theme = QStringLiteral("system");
    if (m_store.community())
        preferences = m_store.community()->preferences;
    m_preferences = preferences;
    Q_EMIT preferencesChanged();
}

QCoro::Task<void> ProfileViewModel::appearTask()
{
    QPointer<ProfileViewModel> self(this);
    takeCommunityPreferences();
    co_await m_feature.services().refreshHealthKitDevices();
    if (!self)
        co_return;
    co_await m_feature.services().refreshPushAuthorization(true);
}

void ProfileViewModel::appear()
{
    appearTask();
}

void ProfileViewModel::runProfileAction(const QString &label, std::function<QCoro::Task<void>()> operation)
{
    m_store.runAction(label, true, std::move(operation));
    if (!m_ranAction) {
        m_ranAction = true;
        // From now on the screen shows how its actions went: running, done or failed.
        connect(&m_store, &TorvaneStore::statusChanged, this, &ProfileViewModel::actionNoteChanged);
    }
    Q_EMIT actionNoteChanged();
}

QString ProfileViewModel::actionNote() const
{
    return m_ranAction ? m_store.status() : QString();
}

void ProfileViewModel::recalculateTargets()
{
    if (!writeEnabled())
        return;
    QPointer<ProfileFeature> feature(&m_feature);
    runProfileAction(QStringLiteral("Tagesziele"), [feature]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->services().recalculateNutritionTargets();
    });
}

void ProfileViewModel::saveProfile()
{
    if (!writeEnabled())
        return;
    QPointer<ProfileFeature> feature(&m_feature);
    runProfileAction(QStringLiteral("Profil"), [feature]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->saveProfile();
    });
}

void ProfileViewModel::setRecordingConsent(bool consent)
{
    if (m_sleepSettings && writeEnabled())
        m_sleepSettings->setSleepAudioRecordingConsent(consent);
}

void ProfileViewModel::setMonitoringEnabled(bool enabled)
{
    if (m_sleepSettings && monitoringSwitchEnabled())
        m_sleepSettings->setSleepAudioMonitoringEnabled(enabled);
}

void ProfileViewModel::toggleMonitoring()
{
    if (m_sleepSettings && monitorButtonEnabled())
        m_sleepSettings->toggleSleepAudioMonitoring();
}

void ProfileViewModel::decideConsent(const QString &kind, bool accepted)
{
    if (m_store.isDemoSession())
        return;
    const auto &consents = m_store.consents();
    const auto found =
        std::find_if(consents.begin(), consents.end(), [&](const ConsentStatus &c) { return c.kind == kind; });
    if (found == consents.end())
        return;
    QPointer<TorvaneStore> store(&m_store);
    const ConsentStatus consent = *found;
    runProfileAction(QStringLiteral("Einwilligung"), [store, consent, accepted]() -> QCoro::Task<void> {
        if (!store)
            throw CancelledError();
        return store->setConsent(consent, accepted);
    });
}

void ProfileViewModel::requestCalendarAccess()
{
    if (writeEnabled())
        m_feature.services().requestCalendarAccess();
}

void ProfileViewModel::openSystemSettings()
{
    m_feature.services().openSystemSettings();
}

void ProfileViewModel::syncCalendar()
{
    if (writeEnabled())
        m_feature.services().syncCalendarBusyTimes(false);
}

void ProfileViewModel::subscribeTrainingCalendar()
{
    if (!writeEnabled())
        return;
    QPointer<ProfileFeature> feature(&m_feature);
    runProfileAction(QStringLiteral("Trainingskalender"), [feature]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->services().openTrainingCalendarSubscription();
    });
}

void ProfileViewModel::pushButtonPressed()
{
    if (m_store.isDemoSession() || pushRow() != u"button")
        return;
    switch (m_store.pushAuthorization()) {
    case PushAuthorizationState::notDetermined:
        m_feature.services().enablePushNotifications();
        break;
    case PushAuthorizationState::denied:
        m_feature.services().openNotificationSettings();
        break;
    case PushAuthorizationState::authorized:
        m_feature.services().requestRemoteNotificationRegistration();
        break;
    case PushAuthorizationState::checking:
        break;
    }
}

void ProfileViewModel::savePreferences()
{
    if (m_store.isDemoSession())
        return;
    QPointer<ProfileFeature> feature(&m_feature);
    const UserPreferences preferences = m_preferences;
    runProfileAction(QStringLiteral("Einstellungen"), [feature, preferences]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->savePreferences(preferences);
    });
}

void ProfileViewModel::addPasskey()
{
    if (m_store.isDemoSession())
        return;
    QPointer<ProfileFeature> feature(&m_feature);
    runProfileAction(QStringLiteral("Passkey hinzufügen"), [feature]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->services().registerPasskey();
    });
}

void ProfileViewModel::setPassword()
{
    if (!passwordButtonEnabled())
        return;
    // The field empties at once, whatever the server answers.
    const QString password = m_newPassword;
    setNewPassword(QString());
    QPointer<ProfileFeature> feature(&m_feature);
    runProfileAction(QStringLiteral("Passwort"), [feature, password]() -> QCoro::Task<void> {
        if (!feature)
            throw CancelledError();
        return feature->services().changePassword(password);
    });
}

void ProfileViewModel::logout()
{
    m_feature.services().logout();
}

void ProfileViewModel::openSources()
{
    if (m_feature.services().openScreen)
        m_feature.services().openScreen(QStringLiteral("sources"));
}

void ProfileViewModel::openAdministration()
{
    // The link is gone once the role is; a tap that raced the change opens nothing.
    if (showsAdministration() && m_feature.services().openScreen)
        m_feature.services().openScreen(QStringLiteral("admin"));
}

} // namespace brevaro
