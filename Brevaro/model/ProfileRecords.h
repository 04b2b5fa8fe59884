#pragma once

#include "model/AccountRecords.h"
#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>

namespace brevaro {

// The user's profile. The member defaults are the profile a device starts with before the
// server answered; they never fill a key the server left out (every key is required).
struct UserProfile
{
    QString userId;
    qint64 birthYear = 0;
    // "female", "male" or empty for not given
    QString biologicalSex;
    QString fitnessAlias;
    QString goal;
    // "beginner", "intermediate" or "advanced"
    QString trainingLevel = QStringLiteral("beginner");
    QString dietaryPreferences;
    double heightCm = 0;
    double calorieTarget = 0;
    double proteinTarget = 0;
    double carbTarget = 0;
    double fatTarget = 0;
    bool aiDataConsent = false;
    bool sleepAudioEnabled = false;
    // "HH:mm"
    QString sleepAudioStartTime = QStringLiteral("22:30");
    QString sleepAudioEndTime = QStringLiteral("08:00");
    // "fuzzy" or "ai"
    QString sleepAudioDetectionMode = QStringLiteral("fuzzy");
    bool sleepAudioUploadUnknown = false;
    bool sleepAudioRetainRecordings = false;
    bool sleepAudioRecordingConsent = false;
    qint64 sleepAudioRetentionDays = 7;

    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};
BOOST_DESCRIBE_STRUCT(UserProfile, (),
                      (userId, birthYear, biologicalSex, fitnessAlias, goal, trainingLevel,
                       dietaryPreferences, heightCm, calorieTarget, proteinTarget, carbTarget,
                       fatTarget, aiDataConsent, sleepAudioEnabled, sleepAudioStartTime,
                       sleepAudioEndTime, sleepAudioDetectionMode, sleepAudioUploadUnknown,
                       sleepAudioRetainRecordings, sleepAudioRecordingConsent,
                       sleepAudioRetentionDays))

struct ProfileEnvelope
{
    TorvaneUser user;
    UserProfile profile;
    bool openaiReady = false;
    QString openaiModel;
};
BOOST_DESCRIBE_STRUCT(ProfileEnvelope, (), (user, profile, openaiReady, openaiModel))

// Daily targets the server computed; whole numbers only.
struct NutritionTargetRecommendation
{
    qint64 caloriesKcal = 0;
    qint64 proteinG = 0;
    qint64 carbsG = 0;
    qint64 fatG = 0;
    QString basis;
};
BOOST_DESCRIBE_STRUCT(NutritionTargetRecommendation, (),
                      (caloriesKcal, proteinG, carbsG, fatG, basis))

struct NutritionTargetUpdate
{
    UserProfile profile;
    NutritionTargetRecommendation targets;
};
BOOST_DESCRIBE_STRUCT(NutritionTargetUpdate, (), (profile, targets))

// The editable settings of the server instance; every key is required.
struct AppSettings
{
    QString instanceName;
    bool microsoftLoginEnabled = false;
    bool appleLoginEnabled = false;
    bool googleLoginEnabled = false;
    bool passwordLoginEnabled = false;
    bool passwordRegistrationEnabled = false;
    bool passkeyLoginEnabled = false;
    bool magicLinkEnabled = false;
    bool deviceApprovalEnabled = false;
    bool groupsEnabled = false;
    bool allowUserGroupCreation = false;
    bool autoGroupByDomain = false;
    bool autoGroupByLoginType = false;
    bool pushNotificationsEnabled = false;
    bool healthCoachAiEnabled = false;
    // empty for no restriction
    QString microsoftAllowedDomain;
    // "system", "dark" or "light"
    QString defaultTheme;
};
BOOST_DESCRIBE_STRUCT(AppSettings, (),
                      (instanceName, microsoftLoginEnabled, appleLoginEnabled, googleLoginEnabled,
                       passwordLoginEnabled, passwordRegistrationEnabled, passkeyLoginEnabled,
                       magicLinkEnabled, deviceApprovalEnabled, groupsEnabled,
                       allowUserGroupCreation, autoGroupByDomain, autoGroupByLoginType,
                       pushNotificationsEnabled, healthCoachAiEnabled, microsoftAllowedDomain,
                       defaultTheme))

struct AdminSettingsEnvelope
{
    AppSettings settings;
    PublicAuthConfig capabilities;
    bool apnsConfigured = false;
    bool smtpConfigured = false;
    bool googleConfigured = false;
};
BOOST_DESCRIBE_STRUCT(AdminSettingsEnvelope, (),
                      (settings, capabilities, apnsConfigured, smtpConfigured, googleConfigured))

// One sound the sleep-sound monitor detected, as it is sent.
struct SleepAudioEventUpload
{
    Timestamp recordedAt{};
    double durationSeconds = 0;
    QString classification;
    double confidence = 0;
    // "fuzzy" or "ai"
    QString detectionMode;
    double averageDb = 0;
    double peakDb = 0;
    double zeroCrossingRate = 0;
    double pauseCandidateSeconds = 0;
    // A WAV clip as standard base64 with the type "audio/wav"; both left out without a clip.
    std::optional<QString> audioBase64;
    std::optional<QString> audioContentType;
};
BOOST_DESCRIBE_STRUCT(SleepAudioEventUpload, (),
                      (recordedAt, durationSeconds, classification, confidence, detectionMode,
                       averageDb, peakDb, zeroCrossingRate, pauseCandidateSeconds, audioBase64,
                       audioContentType))

// A stored sleep-sound event, from the user's own list or the administration's review list.
struct SleepAudioEvent
{
    QString id;
    std::optional<QString> userId;
    std::optional<QString> userDisplay;
    Timestamp recordedAt{};
    double durationSeconds = 0;
    QString classification;
    double confidence = 0;
    QString detectionMode;
    double averageDb = 0;
    double peakDb = 0;
    double zeroCrossingRate = 0;
    std::optional<double> pauseCandidateSeconds;
    std::optional<QString> adminClassification;
    bool hasAudio = false;
    std::optional<bool> userRetained;
};
BOOST_DESCRIBE_STRUCT(SleepAudioEvent, (),
                      (id, userId, userDisplay, recordedAt, durationSeconds, classification,
                       confidence, detectionMode, averageDb, peakDb, zeroCrossingRate,
                       pauseCandidateSeconds, adminClassification, hasAudio, userRetained))

} // namespace brevaro
