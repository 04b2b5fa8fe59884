#include "profile/ProfileFeature.h"

#include "async/Errors.h"
#include "nutrition/NutritionFeature.h"
#include "sleep/SleepAudioSettings.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"

#include <QPointer>

namespace brevaro {

namespace {

template <class F>
void keepOrReplace(F &current, F &given)
{
    if (given)
        current = std::move(given);
}

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

ProfileFeature::ProfileFeature(TorvaneStore &store, SleepAudioSettings &sleepAudio, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_sleepAudio(sleepAudio)
    , m_admin(store)
{
    QPointer<ProfileFeature> self(this);
    m_services.logout = [] { return nothing(); };
    m_services.changePassword = [](QString) { return nothing(); };
    m_services.registerPasskey = [] { return nothing(); };
    m_services.enablePushNotifications = [] { return nothing(); };
    m_services.refreshPushAuthorization = [](bool) { return nothing(); };
    m_services.requestRemoteNotificationRegistration = [] {};
    m_services.openNotificationSettings = [] {};
    m_services.bridgeToken = [] { return QString(); };
    m_services.refreshHealthKitDevices = [] { return nothing(); };
    m_services.requestCalendarAccess = [self]() -> QCoro::Task<void> {
        if (self && self->m_training)
            return self->m_training->syncCalendarBusyTimes(true);
        return nothing();
    };
    m_services.syncCalendarBusyTimes = [self](bool requestAccess) -> QCoro::Task<void> {
        if (self && self->m_training)
            return self->m_training->syncCalendarBusyTimes(requestAccess);
        return nothing();
    };
    m_services.openTrainingCalendarSubscription = [self]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return self->openTrainingCalendarSubscription();
    };
    // The app's page in the system settings: on this desktop the calendar permission is the app's
    // own, so its prompt asks again and the answer replaces the one given before.
    m_services.openSystemSettings = [self] {
        if (self && self->m_training)
            self->m_training->startCalendarAccessRequest(true);
    };
    m_services.recalculateNutritionTargets = [self]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return self->recalculateNutritionTargets();
    };
}

void ProfileFeature::useServices(ProfileServices services)
{
    keepOrReplace(m_services.logout, services.logout);
    keepOrReplace(m_services.changePassword, services.changePassword);
    keepOrReplace(m_services.registerPasskey, services.registerPasskey);
    keepOrReplace(m_services.enablePushNotifications, services.enablePushNotifications);
    keepOrReplace(m_services.refreshPushAuthorization, services.refreshPushAuthorization);
    keepOrReplace(m_services.requestRemoteNotificationRegistration, services.requestRemoteNotificationRegistration);
    keepOrReplace(m_services.openNotificationSettings, services.openNotificationSettings);
    keepOrReplace(m_services.bridgeToken, services.bridgeToken);
    keepOrReplace(m_services.refreshHealthKitDevices, services.refreshHealthKitDevices);
    keepOrReplace(m_services.requestCalendarAccess, services.requestCalendarAccess);
    keepOrReplace(m_services.syncCalendarBusyTimes, services.syncCalendarBusyTimes);
    keepOrReplace(m_services.openTrainingCalendarSubscription, services.openTrainingCalendarSubscription);
    keepOrReplace(m_services.openSystemSettings, services.openSystemSettings);
    keepOrReplace(m_services.recalculateNutritionTargets, services.recalculateNutritionTargets);
    keepOrReplace(m_services.openScreen, services.openScreen);
}

QCoro::Task<void> ProfileFeature::saveProfile()
{
    QPointer<ProfileFeature> self(this);
    const UserProfile edited = m_store.profile();
    const UserProfile saved = co_await m_sleepAudio.saveProfileVerifyingSleepAudio(edited);
    if (!self)
        throw CancelledError();
    m_store.setProfile(saved);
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
    if (failure) {
        try {
            co_await fitness;
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        throw CancelledError();
    m_store.setConnectors(std::move(connectorList));
    FitnessOverview overview = co_await fitness;
    if (!self)
        throw CancelledError();
    m_store.setFitness(std::move(overview));
}

void ProfileFeature::useFeatures(TrainingFeature *training, NutritionFeature *nutrition)
{
    m_training = training;
    m_nutrition = nutrition;
    if (training) {
        connect(training, &TrainingFeature::calendarAccessChanged, this, &ProfileFeature::featureStateChanged);
        connect(training, &TrainingFeature::calendarBusyStatusChanged, this, &ProfileFeature::featureStateChanged);
    }
    if (nutrition)
        connect(nutrition, &NutritionFeature::nutritionTargetBasisChanged, this, &ProfileFeature::featureStateChanged);
    Q_EMIT featureStateChanged();
}

TrainingFeature *ProfileFeature::training() const
{
    return m_training;
}

CalendarAccessState ProfileFeature::calendarAccess() const
{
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
