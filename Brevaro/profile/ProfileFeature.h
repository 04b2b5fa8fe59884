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

// What the profile screen reaches beyond the store, handed over by the app object. Previews and
// tests go without some: their blocks show the start state and their buttons do nothing.
struct ProfileCollaborators
{
    // Sign-out, password, passkeys, push registration and the bridge token.
    SessionManager *session = nullptr;
    // The Apple Health block and the device list.
    HealthKitBridge *healthKit = nullptr;
    // Calendar access, busy times and the training-calendar subscription.
    TrainingFeature *training = nullptr;
    // The basis of the nutrition targets and their recalculation.
    NutritionFeature *nutrition = nullptr;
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
    ProfileFeature(TorvaneStore &store, SleepAudioSettings &sleepAudio, ProfileCollaborators collaborators = {},
                   QObject *parent = nullptr);

    TorvaneStore &store() const { return m_store; }
    AdminStore &admin() { return m_admin; }
    SessionManager *session() const;
    HealthKitBridge *healthKit() const { return m_healthKit; }
    TrainingFeature *training() const;
    // Opens another screen of the app; nothing without the shell.
    void openScreen(const QString &id) const;
    // The app's release check (the version and update block), which the app shell owns and builds
    // after the features; previews go without.
    void useUpdateSource(AppUpdateSource *updates) { m_updates = updates; }
    AppUpdateSource *updateSource() const { return m_updates; }
    bool hasBridgeToken() const;
    CalendarAccessState calendarAccess() const;
    std::optional<CalendarBusyStatus> calendarBusyStatus() const;
    QString nutritionTargetBasis() const;

    // "Profil speichern": the verified save, the monitor, then connectors and fitness.
    QCoro::Task<void> saveProfile();

    // The operations of other features the profile starts; each ends at once without its feature.
    QCoro::Task<void> refreshHealthKitDevices();
    QCoro::Task<void> refreshPushAuthorization();
    QCoro::Task<void> changePassword(QString password);
    QCoro::Task<void> registerPasskey();
    // "Kalenderzugriff erlauben & synchronisieren", the upload alone, and the app's page in the
    // system settings: on this desktop the calendar permission is the app's own, so its prompt
    // asks again and the answer replaces the one given before.
    void requestCalendarAccess();
    void syncCalendarBusyTimes();
    void openSystemSettings();
    // Without the nutrition or training feature these are cancelled: nothing could show their result.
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
    QPointer<AppUpdateSource> m_updates;
    QPointer<HealthKitBridge> m_healthKit;
    QPointer<SessionManager> m_session;
    QPointer<TrainingFeature> m_training;
    QPointer<NutritionFeature> m_nutrition;
    std::function<void(const QString &)> m_openScreen;
};

} // namespace brevaro
