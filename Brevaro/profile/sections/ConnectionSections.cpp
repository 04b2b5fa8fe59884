/*
 * Implements the server-and-bridge block and the calendar block. The server block reads and writes
 * the store's server URL and reports whether the feature holds a bridge token. The calendar block
 * rebuilds its transfer rows from the feature's calendar access and busy status on every feature
 * state change, and emits changed after each rebuild. Its write actions run only while
 * writeEnabled holds; the subscription goes through the shared action runner under the name
 * "Trainingskalender".
 */
#include "profile/sections/ConnectionSections.h"

#include "model/Iso8601.h"
#include "profile/ProfileFeature.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"
#include "ui/AppLocale.h"

namespace brevaro {

ServerBridgeSectionModel::ServerBridgeSectionModel(ProfileFeature &feature, ProfileActions &actions, QObject *parent)
    : ProfileSection(feature, actions, parent)
{
    follow({&TorvaneStore::serverURLChanged});
    // The bridge token belongs to the feature rather than the store, so its signal is connected
    // here instead of being passed to follow.
    connect(&m_feature, &ProfileFeature::bridgeTokenChanged, this, &ProfileSection::changed);
}

QString ServerBridgeSectionModel::serverURL() const
{
    return store().serverURL();
}

void ServerBridgeSectionModel::setServerURL(const QString &address)
{
    // Stored as typed; every client is made from the validated address (the built-in one when
    // this is not the built-in server's origin).
    if (address != store().serverURL())
        store().setServerURL(address);
}

QString ServerBridgeSectionModel::bridgeState() const
{
    return m_feature.hasBridgeToken() ? QStringLiteral("Automatisch eingerichtet")
                                      : QStringLiteral("Wird automatisch eingerichtet");
}

namespace {

QString calendarStateName(CalendarAccessState state)
{
    // QML compares these strings. notDetermined breaks out to the shared return, so a value
    // outside the three cases also reads "notDetermined".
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

CalendarSectionModel::CalendarSectionModel(ProfileFeature &feature, ProfileActions &actions, QTimeZone zone,
                                           QObject *parent)
    : ProfileSection(feature, actions, parent)
    , m_zone(std::move(zone))
{
    // Fills the rows once before the connection, so the list is already correct when QML first
    // reads it.
    showTransfer();
    connect(&m_feature, &ProfileFeature::featureStateChanged, this, &CalendarSectionModel::showTransfer);
    follow({&TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged});
    // This is the same name that subscribeTrainingCalendar passes to run, so the two must stay
    // equal.
    noteActions({QStringLiteral("Trainingskalender")});
}

void CalendarSectionModel::showTransfer()
{
    std::vector<LabelledValueRow> transfer;
    const std::optional<CalendarBusyStatus> busy = m_feature.calendarBusyStatus();
    // Rows appear only when access is authorized, a busy status exists and it has a sync time. For
    // example, authorized but never synced gives zero rows, and showsNoTransfer is then true.
    if (m_feature.calendarAccess() == CalendarAccessState::authorized && busy && busy->lastSyncedAt) {
        // The sync time is moved into m_zone before formatting, so it shows in the clock's zone
        // rather than in UTC or the device zone.
        const QDateTime at = toQDateTime(*busy->lastSyncedAt).toTimeZone(m_zone);
        transfer.push_back({QStringLiteral("Letzte Übertragung"), formatDateTime(at, DateStyle::Abbreviated, TimeStyle::Shortened)});
        transfer.push_back({QStringLiteral("Belegte Zeitfenster"), QString::number(busy->intervalCount)});
    }
    m_calendarTransfer.setRows(std::move(transfer));
    // Emitted after every rebuild, even when the rows came out the same.
    Q_EMIT changed();
}

QString CalendarSectionModel::calendarAccess() const
{
    return calendarStateName(m_feature.calendarAccess());
}

bool CalendarSectionModel::showsNoTransfer() const
{
    // False whenever access is denied or not determined, whatever the rows hold.
    return m_feature.calendarAccess() == CalendarAccessState::authorized && m_calendarTransfer.rows().empty();
}

TrainingFeature *CalendarSectionModel::training() const
{
    return m_feature.training();
}

void CalendarSectionModel::requestCalendarAccess()
{
    // Ignored while writes are disabled; openSystemSettings below has no such check.
    if (writeEnabled())
        m_feature.requestCalendarAccess();
}

void CalendarSectionModel::openSystemSettings()
{
    m_feature.openSystemSettings();
}

void CalendarSectionModel::syncCalendar()
{
    if (writeEnabled())
        m_feature.syncCalendarBusyTimes();
}

void CalendarSectionModel::subscribeTrainingCalendar()
{
    if (writeEnabled())
        m_actions.run(QStringLiteral("Trainingskalender"), [](ProfileFeature &feature) {
            return feature.openTrainingCalendarSubscription();
        });
}

} // namespace brevaro
