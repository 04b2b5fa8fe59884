/*
 * Implements the profile feature, which owns the administration store and forwards the profile
 * screen's actions to the session, health bridge, training and nutrition features when they were
 * supplied. Each collaborator is held through a QPointer. A missing or destroyed one turns its
 * action into a no-op or a default value, or into a CancelledError for the nutrition recalculation
 * and the calendar subscription. The profile save chains the verified save, the monitor, then the
 * connectors and fitness reloads.
 */
#include "profile/ProfileFeature.h"

#include "async/Errors.h"
#include "session/SessionManager.h"
#include "nutrition/NutritionFeature.h"
#include "sleep/SleepAudioSettings.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"

#include <QPointer>

namespace brevaro {

ProfileFeature::ProfileFeature(TorvaneStore &store, SleepAudioSettings &sleepAudio, ProfileCollaborators collaborators,
                               QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_sleepAudio(sleepAudio)
    , m_admin(store)
    , m_healthKit(collaborators.healthKit)
    , m_session(collaborators.session)
    , m_training(collaborators.training)
    , m_nutrition(collaborators.nutrition)
    , m_openScreen(std::move(collaborators.openScreen))
{
    // Signals are forwarded only for the collaborators present at construction; a null one gets no
    // connection.
    if (m_session)
        connect(m_session, &SessionManager::bridgeTokenChanged, this, &ProfileFeature::bridgeTokenChanged);
    if (m_training) {
        connect(m_training, &TrainingFeature::calendarAccessChanged, this, &ProfileFeature::featureStateChanged);
        connect(m_training, &TrainingFeature::calendarBusyStatusChanged, this, &ProfileFeature::featureStateChanged);
    }
    if (m_nutrition)
        connect(m_nutrition, &NutritionFeature::nutritionTargetBasisChanged, this, &ProfileFeature::featureStateChanged);
}

SessionManager *ProfileFeature::session() const
{
    return m_session;
}

TrainingFeature *ProfileFeature::training() const
{
    return m_training;
}

void ProfileFeature::openScreen(const QString &id) const
{
    // Without a shell callback the request is dropped.
    if (m_openScreen)
        m_openScreen(id);
}

bool ProfileFeature::hasBridgeToken() const
{
    return m_session && m_session->hasBridgeToken();
}

QCoro::Task<void> ProfileFeature::saveProfile()
{
    // A QPointer clears when the feature is destroyed. After each co_await it is checked, and
    // CancelledError is thrown instead of touching freed members.
    QPointer<ProfileFeature> self(this);
    // A copy of the store's current profile is what gets sent; the store is only overwritten with
    // the server's answer.
    const UserProfile edited = m_store.profile();
    const UserProfile saved = co_await m_sleepAudio.saveProfileVerifyingSleepAudio(edited);
    if (!self)
        throw CancelledError();
    m_store.setProfile(saved);
    // The monitor is configured from the profile just stored, that is the saved one, not the
    // edited copy.
    m_sleepAudio.configureMonitor(m_store.profile());

    // Both reloads run at once; connectors are published first. A failed connectors reload
    // cancels nothing on the server but ends the operation after the fitness reload settled.
    QCoro::Task<std::vector<ConnectorStatus>> connectors = m_store.connectorsReloadOperation();
    QCoro::Task<FitnessOverview> fitness = m_store.fitnessReloadOperation();
    std::vector<ConnectorStatus> connectorList;
    std::exception_ptr failure;
    try {
        connectorList = co_await connectors;
    } catch (...) {
        failure = std::current_exception();
    }
    // The fitness result or error is discarded here, so the caller sees only the connectors error.
    if (failure) {
        try {
            co_await fitness;
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        throw CancelledError();
    // Connectors are stored before fitness is awaited, so they stay stored even if the fitness
    // reload then fails.
    m_store.setConnectors(std::move(connectorList));
    FitnessOverview overview = co_await fitness;
    if (!self)
        throw CancelledError();
    m_store.setFitness(std::move(overview));
}

CalendarAccessState ProfileFeature::calendarAccess() const
{
    // Without a training feature the access state reads as notDetermined and the busy status as
    // empty.
    return m_training ? m_training->calendarAccess() : CalendarAccessState::notDetermined;
}

std::optional<CalendarBusyStatus> ProfileFeature::calendarBusyStatus() const
{
    return m_training ? m_training->calendarBusyStatus() : std::nullopt;
}

QString ProfileFeature::nutritionTargetBasis() const
{
    return m_nutrition ? m_nutrition->nutritionTargetBasis() : QString();
}

QCoro::Task<void> ProfileFeature::refreshHealthKitDevices()
{
    // These forwarding operations complete at once, without error, when their collaborator is
    // absent.
    if (m_healthKit)
        co_await m_healthKit->syncMaster().refreshHealthKitDevices();
}

QCoro::Task<void> ProfileFeature::refreshPushAuthorization()
{
    if (m_session)
        co_await m_session->refreshPushAuthorization(true);
}

QCoro::Task<void> ProfileFeature::changePassword(QString password)
{
    if (m_session)
        co_await m_session->changePassword(std::move(password));
}

QCoro::Task<void> ProfileFeature::registerPasskey()
{
    if (m_session)
        co_await m_session->registerPasskey();
}

void ProfileFeature::requestCalendarAccess()
{
    if (m_training)
        m_training->syncCalendarBusyTimes(true);
}

void ProfileFeature::syncCalendarBusyTimes()
{
    if (m_training)
        m_training->syncCalendarBusyTimes(false);
}

void ProfileFeature::openSystemSettings()
{
    if (m_training)
        m_training->startCalendarAccessRequest(true);
}

QCoro::Task<void> ProfileFeature::recalculateNutritionTargets()
{
    // Without the nutrition feature there is nothing that could show the new targets' basis.
    if (!m_nutrition)
        throw CancelledError();
    co_await m_nutrition->recalculateNutritionTargets();
}

QCoro::Task<void> ProfileFeature::savePreferences(UserPreferences preferences)
{
    QPointer<ProfileFeature> self(this);
    co_await m_store.savePreferences(std::move(preferences));
    if (!self)
        throw CancelledError();
    // The theme is read back from the store's settings after the save; if the key is absent, the
    // signal carries an empty string.
    Q_EMIT themeStored(m_store.settings().value(QLatin1String(TorvaneStore::themeKey)).toString());
}

QCoro::Task<void> ProfileFeature::openTrainingCalendarSubscription()
{
    // The training feature opens only webcal addresses, and only where the desktop handles them.
    if (!m_training)
        throw CancelledError();
    co_await m_training->openTrainingCalendarSubscription();
}

} // namespace brevaro
