#pragma once

#include "model/CommunityRecords.h"
#include "model/ProfileRecords.h"
#include "model/TrainingRecords.h"
#include "healthkit/HealthKitBridge.h"
#include "profile/AdminStore.h"
#include "ui/AppUpdateSource.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace brevaro {

class NutritionFeature;
class SessionManager;
class SleepAudioSettings;
class TorvaneStore;
class TrainingFeature;

// What the profile screen starts in other features. The app object fills in the session's, the
// health bridge's and the calendar's operations; the few that are one server request each have
// their own default here (nutrition targets, the training-calendar subscription).
struct ProfileServices
{
    // Session and account.
    std::function<QCoro::Task<void>()> logout;
    std::function<QCoro::Task<void>(QString)> changePassword;
    std::function<QCoro::Task<void>()> registerPasskey;
    std::function<QCoro::Task<void>()> enablePushNotifications;
    std::function<QCoro::Task<void>(bool)> refreshPushAuthorization;
    std::function<void()> requestRemoteNotificationRegistration;
    std::function<void()> openNotificationSettings;
    // Health bridge.
    std::function<QCoro::Task<void>()> refreshHealthKitDevices;
    // Calendar: the request with the upload, the upload alone, the subscription, the app's page in
    // the system settings.
    std::function<QCoro::Task<void>()> requestCalendarAccess;
    std::function<QCoro::Task<void>(bool)> syncCalendarBusyTimes;
    std::function<QCoro::Task<void>()> openTrainingCalendarSubscription;
    std::function<void()> openSystemSettings;
    // Nutrition.
    std::function<QCoro::Task<void>()> recalculateNutritionTargets;
    // The app shell: opens another screen of the app by its id ("sources", "admin").
    std::function<void(const QString &)> openScreen;
};

// The profile and administration feature: the administration data, the profile save and the
// services the profile screen reaches. Built by the app object after the store, the session, the
// health bridge and the sleep-sound feature; destroyed before them.
class ProfileFeature : public QObject
{
    Q_OBJECT

public:
    ProfileFeature(TorvaneStore &store, SleepAudioSettings &sleepAudio, QObject *parent = nullptr);

    TorvaneStore &store() const { return m_store; }
    AdminStore &admin() { return m_admin; }
    ProfileServices &services() { return m_services; }
    const ProfileServices &services() const { return m_services; }
    // Replaces the services given (empty ones keep the current).
    void useServices(ProfileServices services);
    // The features whose state the profile shows (calendar access and transfer, the basis of the
    // nutrition targets) and whose operations it starts; without them it shows the start state.
    void useFeatures(TrainingFeature *training, NutritionFeature *nutrition);
    // The app's release check (the version and update block) and the health bridge (the Apple
    // Health block); the app object hands them over, previews go without.
    void useUpdateSource(AppUpdateSource *updates) { m_updates = updates; }
    AppUpdateSource *updateSource() const { return m_updates; }
    void useHealthKit(HealthKitBridge *healthKit) { m_healthKit = healthKit; }
    HealthKitBridge *healthKit() const { return m_healthKit; }
    // The session, whose bridge token the profile shows; previews go without.
    void useSession(SessionManager *session);
    bool hasBridgeToken() const;
    // The training feature, whose calendar prompt the profile shows too; null without it.
    TrainingFeature *training() const;
    CalendarAccessState calendarAccess() const;
    std::optional<CalendarBusyStatus> calendarBusyStatus() const;
    QString nutritionTargetBasis() const;

    // "Profil speichern": the verified save, the monitor, then connectors and fitness.
    QCoro::Task<void> saveProfile();

    // The defaults of the one-request operations.
    QCoro::Task<void> recalculateNutritionTargets();
    QCoro::Task<void> openTrainingCalendarSubscription();
    // "Einstellungen speichern": the preferences on the server, then the stored theme for the app.
    QCoro::Task<void> savePreferences(UserPreferences preferences);

Q_SIGNALS:
    // The session's bridge token changed (restored, issued, forgotten, signed out).
    void bridgeTokenChanged();
    // The server stored this colour theme ("system", "dark", "light"); the app switches to it.
    void themeStored(const QString &theme);
    // Calendar access or transfer, or the nutrition targets' basis changed.
    void featureStateChanged();

private:
    TorvaneStore &m_store;
    SleepAudioSettings &m_sleepAudio;
    AdminStore m_admin;
    ProfileServices m_services;
    QPointer<AppUpdateSource> m_updates;
    QPointer<HealthKitBridge> m_healthKit;
    QPointer<SessionManager> m_session;
    QPointer<TrainingFeature> m_training;
    QPointer<NutritionFeature> m_nutrition;
};

} // namespace brevaro
