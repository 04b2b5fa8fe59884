/*
 * Drives the administration screen. It edits a local copy of the instance settings, turns users
 * and sleep-audio clips into rows, and builds new challenges from a small form. Edits stay in
 * m_settings and the form fields until an explicit save, which runs through the store's runAction
 * with only a guarded pointer to AdminStore. Published changes from AdminStore, and busy, demo or
 * playback-loading changes, call rebuildState, which regenerates the capability, clip and user
 * rows. load() fetches the data and then replaces the form with the server's settings. Setters act
 * only on a real difference and then signal formChanged.
 */
#include "profile/AdminViewModel.h"

#include "async/Errors.h"
#include "model/Iso8601.h"
#include "profile/AdminStore.h"
#include "sleep/SleepAudioPlayback.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"

#include <QLocale>
#include <QPointer>

#include <array>
#include <cmath>

namespace brevaro {

namespace {

// An address has no spaces: a zero-width space after its "@" lets a narrow line break it before the
// domain instead of inside a word ("lina.zimmermann@brevaro.d" / "emo").
QString breakableAddress(QString address)
{
    // Only the first "@" gets the zero-width space; an address without one comes back unchanged.
    const qsizetype at = address.indexOf(u'@');
    if (at >= 0)
        address.insert(at + 1, QChar(0x200B));
    return address;
}

// Describes one settings switch: its key for QML, its label, the AppSettings member it writes, and
// an optional master switch.
struct ToggleField
{
    const char16_t *key;
    const char16_t *label;
    bool AppSettings::*member;
    // The switch only moves while this one is on.
    bool AppSettings::*requiredSwitch;
};

// The array order is the display order. Only self-registration depends on another switch, the
// password login.
const std::array<ToggleField, 8> loginFields{{
    {u"microsoftLoginEnabled", u"Microsoft-Login", &AppSettings::microsoftLoginEnabled, nullptr},
    {u"appleLoginEnabled", u"Apple-Login", &AppSettings::appleLoginEnabled, nullptr},
    {u"googleLoginEnabled", u"Google-Login", &AppSettings::googleLoginEnabled, nullptr},
    {u"passwordLoginEnabled", u"Passwort-Login", &AppSettings::passwordLoginEnabled, nullptr},
    {u"passwordRegistrationEnabled", u"Selbstregistrierung", &AppSettings::passwordRegistrationEnabled,
     &AppSettings::passwordLoginEnabled},
    {u"passkeyLoginEnabled", u"Passkey-Login", &AppSettings::passkeyLoginEnabled, nullptr},
    {u"magicLinkEnabled", u"Magic Links", &AppSettings::magicLinkEnabled, nullptr},
    {u"deviceApprovalEnabled", u"Neue Web-Geräte per E-Mail", &AppSettings::deviceApprovalEnabled, nullptr},
}};

// The three group options depend on groupsEnabled; the push and coach switches stand alone.
const std::array<ToggleField, 6> groupFields{{
    {u"groupsEnabled", u"Gruppen", &AppSettings::groupsEnabled, nullptr},
    {u"allowUserGroupCreation", u"Benutzer dürfen Gruppen erstellen", &AppSettings::allowUserGroupCreation,
     &AppSettings::groupsEnabled},
    {u"autoGroupByDomain", u"Auto-Gruppe nach E-Mail-Domain", &AppSettings::autoGroupByDomain,
     &AppSettings::groupsEnabled},
    {u"autoGroupByLoginType", u"Auto-Gruppe nach Login-Anbieter", &AppSettings::autoGroupByLoginType,
     &AppSettings::groupsEnabled},
    {u"pushNotificationsEnabled", u"Push-Mitteilungen", &AppSettings::pushNotificationsEnabled, nullptr},
    {u"healthCoachAiEnabled", u"OpenAI Coach", &AppSettings::healthCoachAiEnabled, nullptr},
}};

template <std::size_t N>
std::vector<SettingToggleRow> toggleRows(const std::array<ToggleField, N> &fields, const AppSettings &settings)
{
    return rowsOf(fields, [&settings](const ToggleField &field) {
        // The checked state is the member's current value. The row is enabled when it has no
        // master, or when its master is on.
        return SettingToggleRow{QString::fromUtf16(field.key), QString::fromUtf16(field.label), settings.*field.member,
                                !field.requiredSwitch || settings.*field.requiredSwitch};
    });
}

const std::vector<ChoiceRow> &themeChoices()
{
    static const std::vector<ChoiceRow> rows =
        choices({{u"System", u"system"}, {u"Dunkel", u"dark"}, {u"Hell", u"light"}});
    return rows;
}

const std::vector<ChoiceRow> &metricChoices()
{
    static const std::vector<ChoiceRow> rows = choices(
        {{u"Workouts", u"workout_count"}, {u"Trainingsminuten", u"training_minutes"}, {u"Schritte", u"steps"}});
    return rows;
}

const std::vector<ChoiceRow> &roleChoices()
{
    static const std::vector<ChoiceRow> rows = choices({{u"Benutzer", u"user"}, {u"Admin", u"admin"}});
    return rows;
}

// The five classifications every clip offers; "breathing_pause" and "ignore" are added by the menu.
const std::vector<ChoiceRow> &classificationChoices()
{
    static const std::vector<ChoiceRow> rows =
        choices({{u"Schnarchen", u"snoring"}, {u"Husten", u"cough"}, {u"Sprache", u"speech"},
                 {u"Atmung", u"breathing"}, {u"Umgebung", u"environment"}});
    return rows;
}

bool isPauseCandidate(const SleepAudioEvent &event)
{
    // The value must be present and at least 10: 10 qualifies, 9 does not, and a missing value
    // never does.
    return event.pauseCandidateSeconds && *event.pauseCandidateSeconds >= 10;
}

} // namespace

const std::vector<ChoiceRow> &AdminViewModel::dataSources()
{
    // The index order matters, because m_sourceIndex and confirmReset index straight into this
    // list.
    static const std::vector<ChoiceRow> rows =
        choices({{u"Garmin Connect", u"garmin"}, {u"Bosch eBike Flow", u"bosch_flow"}, {u"Withings", u"withings"},
                 {u"Apple Health", u"apple_health"}, {u"Komoot", u"komoot"}, {u"adidas Running", u"adidas_running"}});
    return rows;
}

AppSettings AdminViewModel::defaultSettings()
{
    // Switches not set here keep AppSettings' own initial values.
    AppSettings settings;
    settings.instanceName = QStringLiteral("Brevaro");
    settings.microsoftLoginEnabled = true;
    settings.appleLoginEnabled = true;
    settings.googleLoginEnabled = true;
    settings.passkeyLoginEnabled = true;
    settings.groupsEnabled = true;
    settings.allowUserGroupCreation = true;
    settings.pushNotificationsEnabled = true;
    settings.healthCoachAiEnabled = true;
    settings.defaultTheme = QStringLiteral("system");
    return settings;
}

AdminViewModel::AdminViewModel(AdminStore &admin, SleepAudioPlayback *playback, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_admin(admin)
    , m_store(admin.store())
    , m_playback(playback)
    , m_clock(std::move(clock))
    , m_challengeNote(m_store)
{
    connect(&m_challengeNote, &ActionNote::changed, this, &AdminViewModel::challengeNoteChanged);
    // The opening time is rounded down to the whole minute, so both pickers start on a whole
    // minute.
    const Timestamp opened = std::chrono::floor<std::chrono::minutes>(m_clock.now());
    for (DateTimePickerModel *picker : {&m_startsAt, &m_endsAt}) {
        picker->setTimeZone(m_clock.zone());
        // Both pickers use the clock's zone and mark the opening day, in that zone, as today.
        picker->setToday(toQDateTime(opened).toTimeZone(m_clock.zone()).date());
        connect(picker, &DateTimePickerModel::dateTimeChanged, this, &AdminViewModel::formChanged);
    }
    m_startsAt.setTimestamp(opened);
    // The end is 2,592,000 seconds (30 × 24 × 3600, or 30 days) after the start, so a fresh form
    // already passes the end-after-start check.
    m_endsAt.setTimestamp(opened + std::chrono::seconds(2'592'000));
    m_target.setValue(10);
    m_themeOptions.setRows(themeChoices());
    m_sourceOptions.setRows(dataSources());
    m_classifications.setRows(classificationChoices());
    m_roleOptions.setRows(roleChoices());
    m_metricOptions.setRows(metricChoices());
    // The rows are built once before the connections below, so QML sees filled lists before any
    // load.
    rebuildToggles();
    rebuildState();

    connect(&m_admin, &AdminStore::adminSettingsChanged, this, [this] {
        // A reload that brings another instance name replaces the form; other changes wait for
        // the next opening of the screen.
        const auto &published = m_admin.adminSettings();
        const std::optional<QString> name =
            published ? std::optional<QString>(published->settings.instanceName) : std::nullopt;
        if (published && name != m_publishedName)
            takeSettings(*published);
        // A cleared envelope has no name, and the last known name is kept in that case.
        m_publishedName = name.has_value() ? name : m_publishedName;
        rebuildState();
    });
    // User and clip changes, the store's busy and demo state, and the playback's loading id all
    // rebuild the rows.
    for (auto signal : {&AdminStore::adminUsersChanged, &AdminStore::adminSleepAudioEventsChanged})
        connect(&m_admin, signal, this, &AdminViewModel::rebuildState);
    for (auto signal : {&TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged})
        connect(&m_store, signal, this, &AdminViewModel::rebuildState);
    if (m_playback)
        connect(m_playback, &SleepAudioPlayback::sleepAudioPlaybackLoadingIDChanged, this,
                &AdminViewModel::rebuildState);
}

AdminViewModel::~AdminViewModel() = default;

void AdminViewModel::takeSettings(const AdminSettingsEnvelope &envelope)
{
    // This replaces the whole form, unsaved edits included.
    m_settings = envelope.settings;
    m_publishedName = envelope.settings.instanceName;
    rebuildToggles();
    Q_EMIT formChanged();
}

void AdminViewModel::rebuildToggles()
{
    m_loginToggles.setRows(toggleRows(loginFields, m_settings));
    m_groupToggles.setRows(toggleRows(groupFields, m_settings));
}

void AdminViewModel::rebuildState()
{
    const auto &envelope = m_admin.adminSettings();
    const auto flag = [](bool configured) {
        return configured ? QStringLiteral("Konfiguriert") : QStringLiteral("Fehlt");
    };
    const bool loaded = envelope.has_value();
    // Until the envelope loads, every capability shows "Fehlt".
    m_capabilities.setRows({
        {QStringLiteral("Microsoft"), flag(loaded && envelope->capabilities.microsoftConfigured)},
        {QStringLiteral("Apple App"), flag(loaded && envelope->capabilities.appleNativeConfigured)},
        {QStringLiteral("Apple Web"), flag(loaded && envelope->capabilities.appleWebConfigured)},
        {QStringLiteral("Google"), flag(loaded && envelope->googleConfigured)},
        {QStringLiteral("SMTP"), flag(loaded && envelope->smtpConfigured)},
        {QStringLiteral("APNs"), flag(loaded && envelope->apnsConfigured)},
    });

    const std::optional<QString> loading =
        m_playback ? m_playback->sleepAudioPlaybackLoadingID() : std::optional<QString>();
    m_clips.setRows(rowsOf(m_admin.adminSleepAudioEvents(), [&](const SleepAudioEvent &event) {
        AdminClipRow row;
        row.eventId = event.id;
        row.name = event.userDisplay.value_or(QStringLiteral("Benutzer"));
        row.recording = formatMoment(event.recordedAt) + QStringLiteral(" · ")
            + formatDuration(event.durationSeconds);
        if (isPauseCandidate(event)) {
            row.pauseCandidate = QStringLiteral("Akustischer Atempause-Kandidat: ")
                + formatDuration(*event.pauseCandidateSeconds) + QStringLiteral(" · keine Diagnose");
        }
        row.offersBreathingPause = isPauseCandidate(event);
        // Only the clip whose id equals the playback's loading id shows the loading label.
        row.playLabel = loading == event.id ? QStringLiteral("Clip wird geladen …") : QStringLiteral("Clip anhören");
        return row;
    }));
    m_users.setRows(rowsOf(m_admin.adminUsers(), [](const TorvaneUser &user) {
        // A missing role counts as "user". An unknown role gives -1, which falls back to index 0;
        // for example, "admin" maps to 1.
        const int role = indexOfChoice(roleChoices(), user.role.value_or(QStringLiteral("user")));
        const QString email = breakableAddress(user.email);
        // An empty display name shows the breakable e-mail address instead.
        return AdminUserRow{user.id, user.displayName.isEmpty() ? email : user.displayName, email, role < 0 ? 0 : role};
    }));
    Q_EMIT stateChanged();
}

void AdminViewModel::setInstanceName(const QString &name)
{
    if (m_settings.instanceName == name)
        return;
    m_settings.instanceName = name;
    Q_EMIT formChanged();
}

int AdminViewModel::themeIndex() const
{
    return indexOfChoice(themeChoices(), m_settings.defaultTheme);
}

void AdminViewModel::setThemeIndex(int index)
{
    // Out-of-range indices and the current choice are ignored. If the stored theme is not in the
    // list, themeIndex is -1, so any valid index is accepted.
    if (index < 0 || index >= int(themeChoices().size()) || index == themeIndex())
        return;
    m_settings.defaultTheme = themeChoices()[std::size_t(index)].value;
    Q_EMIT formChanged();
}

void AdminViewModel::setMicrosoftAllowedDomain(const QString &domain)
{
    if (m_settings.microsoftAllowedDomain == domain)
        return;
    m_settings.microsoftAllowedDomain = domain;
    Q_EMIT formChanged();
}

void AdminViewModel::setToggle(const QString &key, bool checked)
{
    const auto apply = [&](const auto &fields) {
        for (const ToggleField &field : fields) {
            // A switch whose master is off keeps its value.
            if (key == QStringView(field.key) && (!field.requiredSwitch || m_settings.*field.requiredSwitch)) {
                m_settings.*field.member = checked;
                return true;
            }
        }
        return false;
    };
    // The login table is tried first. A key whose switch has its master off counts as no match, so
    // nothing is rebuilt or signalled.
    if (apply(loginFields) || apply(groupFields)) {
        rebuildToggles();
        Q_EMIT formChanged();
    }
}

bool AdminViewModel::saveInstanceEnabled() const
{
    // Only over the server's own settings: saving the built-in defaults would overwrite the
    // instance's configuration.
    return m_publishedName.has_value() && m_admin.adminSettings().has_value();
}

void AdminViewModel::saveInstance()
{
    if (!saveInstanceEnabled())
        return;
    // The action can run after this view model is gone, so only a guarded pointer to the store is
    // captured.
    QPointer<AdminStore> admin(&m_admin);
    // The settings are copied so edits made while the save runs do not change what is sent.
    const AppSettings settings = m_settings;
    m_store.runAction(QStringLiteral("Instanzkonfiguration"), true, [admin, settings]() -> QCoro::Task<void> {
        if (!admin)
            throw CancelledError();
        return admin->saveAdminSettings(settings);
    });
}

void AdminViewModel::setSourceIndex(int index)
{
    if (index < 0 || index >= int(dataSources().size()) || index == m_sourceIndex)
        return;
    m_sourceIndex = index;
    Q_EMIT formChanged();
}

bool AdminViewModel::resetEnabled() const
{
    // Resets are blocked while the store is busy or in a demo session.
    return !m_store.isBusy() && !m_store.isDemoSession();
}

void AdminViewModel::setShowResetConfirmation(bool shown)
{
    // Showing the confirmation needs resetEnabled; hiding it is always allowed.
    if (shown && !resetEnabled())
        return;
    if (m_showResetConfirmation == shown)
        return;
    m_showResetConfirmation = shown;
    Q_EMIT formChanged();
}

void AdminViewModel::confirmReset()
{
    setShowResetConfirmation(false);
    // The source is read from the current index at confirmation time.
    m_admin.resetDataSource(dataSources()[std::size_t(m_sourceIndex)].value);
}

bool AdminViewModel::showsNoClips() const
{
    return m_admin.adminSleepAudioEvents().empty();
}

bool AdminViewModel::clipPlaybackEnabled() const
{
    // Without a playback object this is true. With one, any clip that is still loading blocks a
    // new play.
    return !m_playback || !m_playback->sleepAudioPlaybackLoadingID();
}

void AdminViewModel::playClip(const QString &eventID)
{
    // playClip still needs a playback object, since clipPlaybackEnabled is true without one.
    if (m_playback && clipPlaybackEnabled())
        m_playback->playAdminSleepAudioClip(eventID);
}

void AdminViewModel::classify(const QString &eventID, const QString &classification)
{
    QPointer<AdminStore> admin(&m_admin);
    // The guarded-pointer pattern matches saveInstance: a vanished store turns the operation into
    // a CancelledError.
    m_store.runAction(QStringLiteral("Schlafgeräusch"), true, [admin, eventID, classification]() -> QCoro::Task<void> {
        if (!admin)
            throw CancelledError();
        return admin->classifyAdminSleepAudioEvent(eventID, classification);
    });
}

void AdminViewModel::setRole(const QString &userID, const QString &role)
{
    QPointer<AdminStore> admin(&m_admin);
    m_store.runAction(QStringLiteral("Benutzerrolle"), true, [admin, userID, role]() -> QCoro::Task<void> {
        if (!admin)
            throw CancelledError();
        return admin->updateAdminUserRole(userID, role);
    });
}

void AdminViewModel::setChallengeTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT formChanged();
}

void AdminViewModel::setChallengeDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    Q_EMIT formChanged();
}

int AdminViewModel::metricIndex() const
{
    // Returns -1 when m_metric is none of the three choices.
    return indexOfChoice(metricChoices(), m_metric);
}

void AdminViewModel::setMetricIndex(int index)
{
    if (index < 0 || index >= int(metricChoices().size()) || index == metricIndex())
        return;
    m_metric = metricChoices()[std::size_t(index)].value;
    Q_EMIT formChanged();
}

void AdminViewModel::setUnit(const QString &unit)
{
    if (m_unit == unit)
        return;
    m_unit = unit;
    Q_EMIT formChanged();
}

QString AdminViewModel::formatMoment(Timestamp moment) const
{
    // Clip times are shown in the clock's zone.
    return formatDateTime(toQDateTime(moment).toTimeZone(m_clock.zone()), DateStyle::Abbreviated, TimeStyle::Shortened);
}

bool AdminViewModel::saveChallengeEnabled() const
{
    // Whitespace-only titles are rejected, and the end must be strictly after the start; equal
    // times are not enough.
    return !m_title.trimmed().isEmpty() && m_endsAt.timestamp() > m_startsAt.timestamp();
}

Challenge AdminViewModel::challenge() const
{
    Challenge challenge;
    challenge.title = m_title;
    challenge.description = m_description;
    challenge.metric = m_metric;
    challenge.target = m_target.value();
    challenge.unit = m_unit;
    challenge.startsAt = m_startsAt.timestamp();
    challenge.endsAt = m_endsAt.timestamp();
    // Every challenge from this form is enabled and of kind "global".
    challenge.enabled = true;
    challenge.kind = QStringLiteral("global");
    return challenge;
}

void AdminViewModel::saveChallenge()
{
    auto run = saveChallengeNow();
    Q_UNUSED(run);
}

QCoro::Task<bool> AdminViewModel::saveChallengeNow()
{
    if (!saveChallengeEnabled())
        co_return false;
    QPointer<AdminViewModel> self(this);
    QPointer<AdminStore> admin(&m_admin);
    const Challenge created = challenge();
    // The operation is built as a named value and then moved into runAction.
    TorvaneStore::Operation operation = [admin, created]() -> QCoro::Task<void> {
        if (!admin)
            throw CancelledError();
        return admin->createAdminChallenge(created);
    };
    // The note is begun before the action and ended after it, whether or not it saved, as long as
    // this object still exists.
    m_challengeNote.begin();
    const bool saved = co_await m_store.runAction(QStringLiteral("Challenge"), true, std::move(operation));
    // The screen can close while the action runs, so the guard is checked before touching members.
    if (!self)
        co_return false;
    self->m_challengeNote.end();
    // A failed or cancelled save leaves the form as typed.
    if (!saved)
        co_return false;
    // Saved: the form empties, so a second tap cannot create the same challenge again.
    self->m_title.clear();
    self->m_description.clear();
    // Metric, target, unit and both dates keep their values for the next challenge.
    Q_EMIT self->formChanged();
    co_return true;
}

QCoro::Task<void> AdminViewModel::load()
{
    QPointer<AdminViewModel> self(this);
    // The store's load publishes nothing on failure or after a session change.
    co_await m_admin.loadAdminData();
    if (!self)
        co_return;
    // The signal handler takes settings only on a new instance name; each load, by contrast,
    // replaces the form with whatever settings are published.
    if (const auto &published = m_admin.adminSettings())
        takeSettings(*published);
    rebuildState();
}

void AdminViewModel::appear()
{
    // The returned task is not awaited here.
    load();
}

} // namespace brevaro
