/*
 * Declares the profile screen's QML element, which QML cannot create and which exposes each block
 * as a constant pointer property. Every section model is a plain member, so each getter returns
 * the address of an object that lives exactly as long as the view model. Each pointer stays the
 * same for the view model's whole life, which is why every property is CONSTANT. The view model
 * keeps only a reference to the feature, so the feature must outlive it. QML calls appear and
 * logout; C++ callers may await appearTask directly.
 */
#pragma once

#include "healthkitui/HealthKitAuthorizationModel.h"
#include "model/WallClock.h"
#include "profile/sections/AccountSections.h"
#include "profile/sections/ConnectionSections.h"
#include "profile/sections/PersonalDataSections.h"
#include "profile/sections/PreferencesSections.h"
#include "profile/sections/PrivacySections.h"
#include "ui/AppUpdateSectionModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// Forward declarations suffice, since this header uses these types only as reference and pointer
// parameters.
class ProfileFeature;
class SleepAudioMonitor;
class SleepAudioSettings;

// The profile screen: one form of blocks, top to bottom, each its own model over the store and the
// profile feature (see the sections' classes). The screen keeps what its blocks share: the runner
// note of its actions, the work done each time it is shown, the sign-out.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the profile feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(brevaro::AppUpdateSectionModel *updateSection READ updateSection CONSTANT)
    Q_PROPERTY(brevaro::AccountSectionModel *accountSection READ accountSection CONSTANT)
    Q_PROPERTY(brevaro::HelpSectionModel *helpSection READ helpSection CONSTANT)
    Q_PROPERTY(brevaro::GoalsSectionModel *goalsSection READ goalsSection CONSTANT)
    Q_PROPERTY(brevaro::FitnessDataSectionModel *fitnessSection READ fitnessSection CONSTANT)
    Q_PROPERTY(brevaro::DailyTargetsSectionModel *targetsSection READ targetsSection CONSTANT)
    Q_PROPERTY(brevaro::CoachSharingSectionModel *coachSection READ coachSection CONSTANT)
    Q_PROPERTY(brevaro::SleepSoundSectionModel *sleepSoundSection READ sleepSoundSection CONSTANT)
    Q_PROPERTY(brevaro::ConsentsSectionModel *consentSection READ consentSection CONSTANT)
    Q_PROPERTY(brevaro::ProfileSaveSectionModel *saveSection READ saveSection CONSTANT)
    Q_PROPERTY(brevaro::ServerBridgeSectionModel *serverSection READ serverSection CONSTANT)
    // Apple Health: the shared release section, with its sync button.
    Q_PROPERTY(brevaro::HealthKitAuthorizationModel *healthKit READ healthKit CONSTANT)
    Q_PROPERTY(brevaro::CalendarSectionModel *calendarSection READ calendarSection CONSTANT)
    Q_PROPERTY(brevaro::AppearanceSectionModel *appearanceSection READ appearanceSection CONSTANT)
    Q_PROPERTY(brevaro::SignInSecuritySectionModel *securitySection READ securitySection CONSTANT)
    Q_PROPERTY(brevaro::AdministrationSectionModel *administrationSection READ administrationSection CONSTANT)

public:
    // Dates are shown in the clock's zone.
    ProfileViewModel(ProfileFeature &feature, SleepAudioSettings *sleepSettings, SleepAudioMonitor *monitor,
                     WallClock clock = {}, QObject *parent = nullptr);
    // Defaulted in the .cpp file, where the included headers complete every member type.
    ~ProfileViewModel() override;

    // Fixed text; with CONSTANT, QML reads it once.
    QString title() const { return QStringLiteral("Profil"); }
    // Each getter hands out a member's address; QML must not delete it, since the view model owns
    // it.
    AppUpdateSectionModel *updateSection() { return &m_updateSection; }
    AccountSectionModel *accountSection() { return &m_account; }
    HelpSectionModel *helpSection() { return &m_help; }
    GoalsSectionModel *goalsSection() { return &m_goals; }
    FitnessDataSectionModel *fitnessSection() { return &m_fitness; }
    DailyTargetsSectionModel *targetsSection() { return &m_targets; }
    CoachSharingSectionModel *coachSection() { return &m_coach; }
    SleepSoundSectionModel *sleepSoundSection() { return &m_sleepSound; }
    ConsentsSectionModel *consentSection() { return &m_consents; }
    ProfileSaveSectionModel *saveSection() { return &m_save; }
    ServerBridgeSectionModel *serverSection() { return &m_server; }
    HealthKitAuthorizationModel *healthKit() { return &m_healthKit; }
    CalendarSectionModel *calendarSection() { return &m_calendar; }
    AppearanceSectionModel *appearanceSection() { return &m_appearance; }
    SignInSecuritySectionModel *securitySection() { return &m_security; }
    AdministrationSectionModel *administrationSection() { return &m_administration; }

    // Each showing of the screen: preferences from the community, devices, push state.
    Q_INVOKABLE void appear();
    // Public and awaitable for C++ callers; QML uses appear, which does not wait.
    QCoro::Task<void> appearTask();
    Q_INVOKABLE void logout();

private:
    // Held by reference: the feature must outlive this view model and every section built from it.
    ProfileFeature &m_feature;
    // Declared before every section, and members are built in declaration order, so it is fully
    // constructed when the constructor hands it to the sections. It is also destroyed after them,
    // because members are destroyed in reverse order. Moving it below a section would break both
    // guarantees.
    ProfileActions m_actions;
    // Default-constructed; the constructor body then gives it the feature's update source.
    AppUpdateSectionModel m_updateSection;
    AccountSectionModel m_account;
    HelpSectionModel m_help;
    GoalsSectionModel m_goals;
    FitnessDataSectionModel m_fitness;
    DailyTargetsSectionModel m_targets;
    CoachSharingSectionModel m_coach;
    SleepSoundSectionModel m_sleepSound;
    ConsentsSectionModel m_consents;
    ProfileSaveSectionModel m_save;
    ServerBridgeSectionModel m_server;
    // Built from the feature's store and health-kit parts, not from the feature and actions; the
    // constructor also allows its sync button.
    HealthKitAuthorizationModel m_healthKit;
    CalendarSectionModel m_calendar;
    // appearTask calls into this member directly, to take the community preferences.
    AppearanceSectionModel m_appearance;
    SignInSecuritySectionModel m_security;
    AdministrationSectionModel m_administration;
};

} // namespace brevaro
