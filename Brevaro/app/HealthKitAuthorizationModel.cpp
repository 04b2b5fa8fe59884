#include "app/HealthKitAuthorizationModel.h"

#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/Symbols.h"

#include <QPointer>

namespace brevaro {
namespace {

struct AccessRow
{
    HealthKitAccessState state;
    const char16_t *symbol;
    const char16_t *label;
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
    return accessRows[0];
}

QCoro::Task<void> appearing(QPointer<TorvaneStore> store)
{
    if (!store || !store->healthKitHooks())
        co_return;
    co_await store->healthKitHooks()->refreshHealthKitAccess();
    if (!store || !store->user() || !store->healthKitHooks())
        co_return;
    co_await store->healthKitHooks()->loadHealthKitDevices();
}

QCoro::Task<void> syncByHand(QPointer<TorvaneStore> store)
{
    if (!store || store->healthKitSyncRunning() || !store->healthKitHooks())
        co_return;
    store->healthKitHooks()->showHealthSyncStarted();
    co_await store->healthKitHooks()->runHealthKitSync();
}

QCoro::Task<void> makeMaster(QPointer<TorvaneStore> store, QString deviceID)
{
    if (store && store->healthKitHooks())
        co_await store->healthKitHooks()->setHealthKitMaster(std::move(deviceID));
}

} // namespace

HealthKitAuthorizationModel::HealthKitAuthorizationModel(TorvaneStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    for (auto signal :
         {&TorvaneStore::healthKitAccessChanged, &TorvaneStore::healthKitAuthorizationRequestStateChanged,
          &TorvaneStore::userChanged, &TorvaneStore::isDemoSessionChanged, &TorvaneStore::healthKitDeviceIDChanged,
          &TorvaneStore::healthKitDevicesChanged, &TorvaneStore::healthKitDevicesLoadedChanged,
          &TorvaneStore::healthKitBackgroundDeliveryErrorChanged, &TorvaneStore::healthKitConnectionErrorChanged,
          &TorvaneStore::lastHealthKitCountChanged, &TorvaneStore::isBusyChanged,
          &TorvaneStore::isHealthKitAuthorizationInProgressChanged, &TorvaneStore::healthKitSyncRunningChanged,
          &TorvaneStore::statusChanged})
        connect(&store, signal, this, &HealthKitAuthorizationModel::changed);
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
    return symbolGlyph(rowFor(m_store.healthKitAccess()).symbol);
}

QString HealthKitAuthorizationModel::stateLabel() const
{
    return QString::fromUtf16(rowFor(m_store.healthKitAccess()).label);
}

QColor HealthKitAuthorizationModel::stateColor() const
{
    return rowFor(m_store.healthKitAccess()).color();
}

QString HealthKitAuthorizationModel::description() const
{
    return QString::fromUtf16(rowFor(m_store.healthKitAccess()).description);
}

bool HealthKitAuthorizationModel::showsNewTypesNotice() const
{
    return m_store.healthKitAuthorizationRequestState() == HealthKitAuthorizationRequestState::shouldRequest;
}

bool HealthKitAuthorizationModel::showsSettingsHint() const
{
    const HealthKitAccessState access = m_store.healthKitAccess();
    return access == HealthKitAccessState::denied || access == HealthKitAccessState::partiallyAuthorized;
}

bool HealthKitAuthorizationModel::showsMasterSection() const
{
    return m_store.user() && !m_store.isDemoSession() && !m_store.healthKitDeviceID().isEmpty();
}

QVariantList HealthKitAuthorizationModel::devices() const
{
    QVariantList list;
    for (const HealthKitDevice &device : m_store.healthKitDevices()) {
        const bool own = device.deviceId == m_store.healthKitDeviceID();
        list << QVariantMap{{QStringLiteral("deviceId"), device.deviceId},
                            {QStringLiteral("label"), own ? device.name + QStringLiteral(" (dieses Gerät)") : device.name}};
    }
    return list;
}

int HealthKitAuthorizationModel::masterIndex() const
{
    const auto &devices = m_store.healthKitDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].isMaster)
            return int(i);
    }
    return -1;
}

bool HealthKitAuthorizationModel::isMasterDevice() const
{
    const HealthKitHooks *hooks = m_store.healthKitHooks();
    return hooks && hooks->isHealthKitMasterDevice();
}

bool HealthKitAuthorizationModel::needsAuthorizationRequest() const
{
    const HealthKitHooks *hooks = m_store.healthKitHooks();
    return hooks && hooks->needsHealthKitAuthorizationRequest();
}

QString HealthKitAuthorizationModel::backgroundDeliveryError() const
{
    return m_store.healthKitBackgroundDeliveryError().value_or(QString());
}

QString HealthKitAuthorizationModel::connectionError() const
{
    return m_store.healthKitConnectionError().value_or(QString());
}

QString HealthKitAuthorizationModel::primaryKind() const
{
    if (m_store.isDemoSession())
        return QStringLiteral("demo");
    if (m_store.healthKitDevicesLoaded() && !isMasterDevice())
        return QStringLiteral("notMaster");
    if (needsAuthorizationRequest())
        return QStringLiteral("release");
    return {};
}

QString HealthKitAuthorizationModel::releaseButtonText() const
{
    if (m_store.isHealthKitAuthorizationInProgress())
        return QStringLiteral("Apple-Dialog wird geöffnet …");
    return m_store.healthKitAccess() == HealthKitAccessState::notDetermined
        ? QStringLiteral("Apple-Health-Freigabe öffnen")
        : QStringLiteral("HealthKit-Zugriff prüfen");
}

QString HealthKitAuthorizationModel::releaseButtonGlyph() const
{
    return symbolGlyph(m_store.isHealthKitAuthorizationInProgress() ? u"hourglass" : u"heart.text.square.fill");
}

bool HealthKitAuthorizationModel::releaseButtonEnabled() const
{
    return !m_store.isBusy() && !m_store.isHealthKitAuthorizationInProgress()
        && m_store.healthKitAccess() != HealthKitAccessState::unavailable;
}

bool HealthKitAuthorizationModel::showsSettingsButton() const
{
    const HealthKitHooks *hooks = m_store.healthKitHooks();
    return showsSettingsHint()
        || (m_store.healthKitAccess() == HealthKitAccessState::authorized && hooks
            && hooks->isHealthKitReadCatalogCurrent());
}

bool HealthKitAuthorizationModel::showsSyncButton() const
{
    const HealthKitAccessState access = m_store.healthKitAccess();
    return m_showsSyncButton && !needsAuthorizationRequest() && access != HealthKitAccessState::notDetermined
        && access != HealthKitAccessState::unavailable;
}

bool HealthKitAuthorizationModel::busy() const
{
    return m_store.isBusy();
}

QString HealthKitAuthorizationModel::transferText() const
{
    if (m_store.lastHealthKitCount() < 1)
        return {};
    return QStringLiteral("Zuletzt %1 Werte übertragen").arg(m_store.lastHealthKitCount());
}

QString HealthKitAuthorizationModel::progressText() const
{
    const HealthKitHooks *hooks = m_store.healthKitHooks();
    return hooks ? hooks->healthKitProgressText().value_or(QString()) : QString();
}

void HealthKitAuthorizationModel::appear()
{
    appearing(&m_store);
}

void HealthKitAuthorizationModel::requestAuthorization()
{
    if (HealthKitHooks *hooks = m_store.healthKitHooks())
        hooks->requestHealthKitAuthorization();
}

void HealthKitAuthorizationModel::openSettings()
{
    if (HealthKitHooks *hooks = m_store.healthKitHooks())
        hooks->openHealthKitSettings();
}

void HealthKitAuthorizationModel::chooseMaster(int index)
{
    const auto &devices = m_store.healthKitDevices();
    if (index < 0 || std::size_t(index) >= devices.size())
        return;
    QPointer<TorvaneStore> store(&m_store);
    const QString deviceID = devices[std::size_t(index)].deviceId;
    // The choice is always sent, also for the device that already is the master.
    m_store.runAction(QStringLiteral("HealthKit-Sync-Master"), true, [store, deviceID] { return makeMaster(store, deviceID); });
}

void HealthKitAuthorizationModel::confirmMaster()
{
    if (HealthKitHooks *hooks = m_store.healthKitHooks())
        hooks->confirmHealthKitMaster();
}

void HealthKitAuthorizationModel::sync()
{
    syncByHand(&m_store);
}

} // namespace brevaro
