/*
 * Backs the Apple Health access section. It reads the bridge's state, or a default state when
 * there is no bridge, maps the access state to glyph, label, colour and text through a fixed
 * table, and decides which buttons show. Every relevant store and bridge signal is re-emitted as
 * changed, and changed rebuilds the device list. Each user action begins the action note, which
 * ends when the action returns or its coroutine finishes. For the permission dialog, it ends when
 * the store writes its status after the dialog closed.
 */
#include "healthkitui/HealthKitAuthorizationModel.h"

#include "healthkit/HealthKitBridge.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/Symbols.h"

#include <QPointer>

#include <utility>

namespace brevaro {
namespace {

struct AccessRow
{
    HealthKitAccessState state;
    const char16_t *symbol;
    const char16_t *label;
    // A function rather than a colour, so each call reads the colour from AppColors anew.
    QColor (*color)();
    const char16_t *description;
};

QColor secondary() { return AppColors::secondaryText(); }
QColor orange() { return AppColors::warningOrange(); }
QColor green() { return AppColors::accentGreen(); }
QColor red() { return AppColors::urgentRed(); }

const AccessRow accessRows[] = {
    {HealthKitAccessState::checking, u"hourglass", u"Wird geprüft …", secondary,
     u"Brevaro prüft den lokalen HealthKit-Status."},
    {HealthKitAccessState::unavailable, u"iphone.slash", u"Auf diesem Gerät nicht verfügbar", secondary,
     u"HealthKit steht auf diesem Gerät nicht zur Verfügung. Verwende für die echte Übertragung ein unterstütztes "
     u"iPhone."},
    {HealthKitAccessState::notDetermined, u"lock.shield.fill", u"Freigabe erforderlich", orange,
     u"Tippe auf den Button und erlaube die gewünschten Lese- und Schreibtypen im nativen Apple-Dialog. Die Freigabe "
     u"bleibt ausschließlich auf diesem Gerät."},
    {HealthKitAccessState::authorized, u"checkmark.shield.fill", u"Schreibzugriff freigegeben", green,
     u"Der Schreibzugriff ist freigegeben. Apple bestätigt Leserechte aus Datenschutzgründen nicht typweise; Brevaro "
     u"prüft deshalb den offiziellen Anforderungsstatus und setzt den Import mit allen tatsächlich lesbaren Daten "
     u"fort."},
    {HealthKitAccessState::partiallyAuthorized, u"exclamationmark.shield.fill", u"Schreibzugriff teilweise", orange,
     u"Apple zeigt nur den Schreibstatus. Der Import nach Brevaro kann trotzdem mit erlaubten Leserechten "
     u"funktionieren; überprüfe die Leserechte in Health → Profil → Apps → Brevaro."},
    {HealthKitAccessState::denied, u"xmark.shield.fill", u"Schreibzugriff abgelehnt", red,
     u"Der Schreibzugriff wurde abgelehnt. Apple-Health-Werte können bei erteilter Lesefreigabe trotzdem zu Brevaro "
     u"synchronisiert werden."},
};

const AccessRow &rowFor(HealthKitAccessState state)
{
    for (const AccessRow &row : accessRows) {
        if (row.state == state)
            return row;
    }
    // A state missing from the table shows as the checking row.
    return accessRows[0];
}

QCoro::Task<void> appearing(QPointer<TorvaneStore> store, QPointer<HealthKitBridge> healthKit)
{
    if (!store || !healthKit)
        co_return;
    co_await healthKit->refreshHealthKitAccess();
    // Rechecked after the await, since either object may be gone by then; devices are loaded only
    // for a signed-in user.
    if (!store || !store->user() || !healthKit)
        co_return;
    co_await healthKit->loadHealthKitDevices();
}

// Without the bridge (the sign-in screen of a build without Apple Health) everything reads as at start.
const HealthKitState &startState()
{
    // One default-constructed state for the process, returned by reference so state() never hands
    // out a temporary.
    static const HealthKitState state;
    return state;
}

} // namespace

HealthKitAuthorizationModel::HealthKitAuthorizationModel(TorvaneStore &store, HealthKitBridge *healthKit,
                                                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_note(store)
{
    // Rows follow every change; setHealthKit in the constructor emits changed, which builds the
    // first rows.
    connect(this, &HealthKitAuthorizationModel::changed, this, [this] { m_devices.setRows(deviceRows()); });
    connect(&m_note, &ActionNote::changed, this, &HealthKitAuthorizationModel::changed);
    connect(&store, &TorvaneStore::statusWritten, this, [this] {
        // std::exchange clears the mark, so only the first status written after the dialog closed
        // ends the note.
        if (std::exchange(m_releaseClosed, false))
            m_note.end();
    });
    for (auto signal : {&TorvaneStore::userChanged, &TorvaneStore::isDemoSessionChanged,
                        &TorvaneStore::healthKitDeviceIDChanged, &TorvaneStore::healthKitConnectionErrorChanged,
                        &TorvaneStore::isBusyChanged, &TorvaneStore::statusChanged})
        connect(&store, signal, this, &HealthKitAuthorizationModel::changed);
    ThemeChanges::follow(this, [this] { Q_EMIT changed(); });
    setHealthKit(healthKit);
}

void HealthKitAuthorizationModel::setHealthKit(HealthKitBridge *healthKit)
{
    if (m_healthKit == healthKit)
        return;
    if (m_healthKit)
        disconnect(&m_healthKit->state(), nullptr, this, nullptr);
    m_healthKit = healthKit;
    if (healthKit) {
        connect(&healthKit->state(), &HealthKitState::changed, this, &HealthKitAuthorizationModel::followRelease);
        connect(&healthKit->state(), &HealthKitState::changed, this, &HealthKitAuthorizationModel::changed);
    }
    // Emitted also when the bridge goes away, so the view falls back to the start state.
    emit changed();
}

const HealthKitState &HealthKitAuthorizationModel::state() const
{
    return m_healthKit ? m_healthKit->state() : startState();
}

void HealthKitAuthorizationModel::setShowsSyncButtonAllowed(bool shows)
{
    if (m_showsSyncButton == shows)
        return;
    m_showsSyncButton = shows;
    emit changed();
}

QString HealthKitAuthorizationModel::stateGlyph() const
{
    return symbolGlyph(rowFor(state().healthKitAccess()).symbol);
}

QString HealthKitAuthorizationModel::stateLabel() const
{
    return QString::fromUtf16(rowFor(state().healthKitAccess()).label);
}

QColor HealthKitAuthorizationModel::stateColor() const
{
    return rowFor(state().healthKitAccess()).color();
}

QString HealthKitAuthorizationModel::description() const
{
    // The undetermined text asks for a tap on the release button: where the section shows none
    // (demo, another device is the master), it says where the release happens instead.
    if (state().healthKitAccess() == HealthKitAccessState::notDetermined && primaryKind() != u"release") {
        return m_store.isDemoSession()
                   ? QStringLiteral("In der Demo wird keine Apple-Health-Freigabe angefragt.")
                   : QStringLiteral("Die Freigabe erteilst du im nativen Apple-Dialog auf dem ausgewählten "
                                    "Master-Gerät. Sie bleibt ausschließlich auf diesem Gerät.");
    }
    return QString::fromUtf16(rowFor(state().healthKitAccess()).description);
}

bool HealthKitAuthorizationModel::showsNewTypesNotice() const
{
    return state().healthKitAuthorizationRequestState() == HealthKitAuthorizationRequestState::shouldRequest;
}

bool HealthKitAuthorizationModel::showsSettingsHint() const
{
    const HealthKitAccessState access = state().healthKitAccess();
    return access == HealthKitAccessState::denied || access == HealthKitAccessState::partiallyAuthorized;
}

bool HealthKitAuthorizationModel::showsMasterSection() const
{
    return m_store.user() && !m_store.isDemoSession() && !m_store.healthKitDeviceID().isEmpty();
}

bool HealthKitAuthorizationModel::hasDevices() const
{
    return !state().healthKitDevices().empty();
}

std::vector<HealthKitDeviceChoice> HealthKitAuthorizationModel::deviceRows() const
{
    std::vector<HealthKitDeviceChoice> rows;
    for (const HealthKitDevice &device : state().healthKitDevices()) {
        // The own device is found by comparing IDs with the store's device ID; its name gets a
        // suffix.
        const bool own = device.deviceId == m_store.healthKitDeviceID();
        rows.push_back({device.deviceId, own ? device.name + QStringLiteral(" (dieses Gerät)") : device.name});
    }
    return rows;
}

int HealthKitAuthorizationModel::masterIndex() const
{
    const auto &devices = state().healthKitDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].isMaster)
            return int(i);
    }
    // Returns -1 when no device is marked master, also before the devices have loaded.
    return -1;
}

bool HealthKitAuthorizationModel::isMasterDevice() const
{
    return m_healthKit && m_healthKit->isHealthKitMasterDevice();
}

bool HealthKitAuthorizationModel::needsAuthorizationRequest() const
{
    // Without the bridge nothing can be read, as without a user.
    return !m_healthKit || m_healthKit->needsHealthKitAuthorizationRequest();
}

QString HealthKitAuthorizationModel::backgroundDeliveryError() const
{
    return state().healthKitBackgroundDeliveryError().value_or(QString());
}

QString HealthKitAuthorizationModel::connectionError() const
{
    return m_store.healthKitConnectionError().value_or(QString());
}

QString HealthKitAuthorizationModel::primaryKind() const
{
    // Checks in priority order: demo first. notMaster applies only once the devices have loaded,
    // so a device is not shown as non-master before the list arrives. An empty kind means no
    // primary action.
    if (m_store.isDemoSession())
        return QStringLiteral("demo");
    if (state().healthKitDevicesLoaded() && !isMasterDevice())
        return QStringLiteral("notMaster");
    if (needsAuthorizationRequest())
        return QStringLiteral("release");
    return {};
}

QString HealthKitAuthorizationModel::releaseButtonText() const
{
    // While the dialog is opening the button says so; otherwise it offers the release for an
    // undetermined state and a recheck of access in every other state.
    if (state().isHealthKitAuthorizationInProgress())
        return QStringLiteral("Apple-Dialog wird geöffnet …");
    return state().healthKitAccess() == HealthKitAccessState::notDetermined
        ? QStringLiteral("Apple-Health-Freigabe öffnen")
        : QStringLiteral("HealthKit-Zugriff prüfen");
}

QString HealthKitAuthorizationModel::releaseButtonGlyph() const
{
    return symbolGlyph(state().isHealthKitAuthorizationInProgress() ? u"hourglass" : u"heart.text.square.fill");
}

bool HealthKitAuthorizationModel::releaseButtonEnabled() const
{
    return !m_store.isBusy() && !state().isHealthKitAuthorizationInProgress()
        && state().healthKitAccess() != HealthKitAccessState::unavailable;
}

bool HealthKitAuthorizationModel::showsSettingsButton() const
{
    // Shown for a denied or partial grant, or for a full grant when the bridge reports its read
    // catalogue current.
    return showsSettingsHint()
        || (state().healthKitAccess() == HealthKitAccessState::authorized && m_healthKit
            && m_healthKit->isHealthKitReadCatalogCurrent());
}

bool HealthKitAuthorizationModel::showsSyncButton() const
{
    const HealthKitAccessState access = state().healthKitAccess();
    // Needs the caller's permission through setShowsSyncButtonAllowed as well as a usable grant.
    return m_showsSyncButton && !needsAuthorizationRequest() && access != HealthKitAccessState::notDetermined
        && access != HealthKitAccessState::unavailable;
}

bool HealthKitAuthorizationModel::busy() const
{
    return m_store.isBusy();
}

QString HealthKitAuthorizationModel::transferText() const
{
    // No text until at least one value has been transferred.
    if (state().lastHealthKitCount() < 1)
        return {};
    return QStringLiteral("Zuletzt %1 Werte übertragen").arg(state().lastHealthKitCount());
}

QString HealthKitAuthorizationModel::progressText() const
{
    return m_healthKit ? m_healthKit->healthKitProgressText().value_or(QString()) : QString();
}

QString HealthKitAuthorizationModel::actionNote() const
{
    return m_note.text();
}

QCoro::Task<void> HealthKitAuthorizationModel::noteUntilDone(QPointer<HealthKitAuthorizationModel> self,
                                                             QCoro::Task<void> work)
{
    try {
        // self is a QPointer because the model may be destroyed while the work runs; a failure
        // still ends the note.
        co_await std::move(work);
    } catch (...) {
        // Whatever ran it reports its failure; the note keeps the status it ended with.
    }
    if (self)
        self->m_note.end();
}

void HealthKitAuthorizationModel::followRelease()
{
    // Runs on every state change but acts once, at the change where a dialog opened by
    // requestAuthorization is no longer in progress.
    if (!m_releaseOpen || state().isHealthKitAuthorizationInProgress())
        return;
    m_releaseOpen = false;
    // The dialog's outcome is the status written right after it closed.
    m_releaseClosed = true;
}

void HealthKitAuthorizationModel::appear()
{
    // The returned task is not kept; appearing guards itself with its QPointers.
    appearing(&m_store, m_healthKit);
}

void HealthKitAuthorizationModel::requestAuthorization()
{
    // Without a bridge the action does nothing and no note begins.
    if (!m_healthKit)
        return;
    m_note.begin();
    m_healthKit->requestHealthKitAuthorization();
    // An open dialog answers later; anything else has ended already.
    m_releaseOpen = state().isHealthKitAuthorizationInProgress();
    if (!m_releaseOpen)
        m_note.end();
}

void HealthKitAuthorizationModel::openSettings()
{
    if (!m_healthKit)
        return;
    m_note.begin();
    m_healthKit->openHealthKitSettings();
    // Opening the settings is not awaited, so the note ends right away.
    m_note.end();
}

void HealthKitAuthorizationModel::chooseMaster(int index)
{
    const auto &devices = state().healthKitDevices();
    // Out-of-range indices, including -1 from masterIndex, are ignored.
    if (!m_healthKit || index < 0 || std::size_t(index) >= devices.size())
        return;
    m_note.begin();
    // The choice is always sent, also for the device that already is the master.
    auto run = noteUntilDone(this, m_healthKit->chooseHealthKitMaster(devices[std::size_t(index)].deviceId));
    // The note ends in noteUntilDone when the choice finishes or fails, not here.
    Q_UNUSED(run);
}

void HealthKitAuthorizationModel::confirmMaster()
{
    if (!m_healthKit)
        return;
    m_note.begin();
    auto run = noteUntilDone(this, m_healthKit->confirmHealthKitMaster());
    Q_UNUSED(run);
}

void HealthKitAuthorizationModel::sync()
{
    if (!m_healthKit)
        return;
    m_note.begin();
    auto run = noteUntilDone(this, m_healthKit->syncNow());
    Q_UNUSED(run);
}

} // namespace brevaro
