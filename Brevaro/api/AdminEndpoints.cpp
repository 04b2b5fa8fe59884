/*
 * Maps the push registration, sleep-sound clip downloads and administration operations onto
 * endpoint data that the shared run pipeline sends, validates and decodes. Each method only picks
 * the method, path, body record and answer type. Writes get Endpoint::write's 45 s timeout and are
 * not repeated by the retry loop; reads get Endpoint::read's 12 s and one retry.
 */
#include "api/APIClientRun.h"
#include "api/RequestBodies.h"

#include "model/CommunityRecords.h"
#include "model/ProfileRecords.h"
#include "model/StatusRecords.h"

// The push registration, recorded sleep-sound clips and the administration screens.
namespace brevaro {

QCoro::Task<PushDeviceRegistration> APIClient::registerPushDevice(const QString &token, const QString &environment) const
{
    // The two strings become the PushDevice body, encoded with the write's default snake_case key
    // style.
    return run<PushDeviceRegistration>(Endpoint::write("POST", u"api/v1/push/devices"), PushDevice{token, environment});
}

QCoro::Task<AdminSettingsEnvelope> APIClient::fetchAdminSettings() const
{
    return run<AdminSettingsEnvelope>(Endpoint::read(u"api/v1/admin/settings"));
}

QCoro::Task<AppSettings> APIClient::updateAdminSettings(const AppSettings &settings) const
{
    return run<AppSettings>(Endpoint::write("PUT", u"api/v1/admin/settings"), settings);
}

QCoro::Task<QByteArray> APIClient::downloadSleepAudio(const QString &id) const
{
    // The clip comes back as raw bytes and is never decoded; longRead allows 45 s and three
    // attempts, and the sleepSoundClip family caps it at 32 MiB by default. An id such as "a/b" is
    // percent-encoded into one segment, and an empty id, "." or ".." is refused before anything is
    // sent.
    return run<QByteArray>(Endpoint::longRead({u"api/v1/sleep-audio/events/", segment(id), u"/audio"},
                                             AnswerFamily::sleepSoundClip));
}

QCoro::Task<QByteArray> APIClient::downloadAdminSleepAudio(const QString &id) const
{
    // The same download under the admin path, with the same limits.
    return run<QByteArray>(Endpoint::longRead({u"api/v1/admin/sleep-audio/events/", segment(id), u"/audio"},
                                             AnswerFamily::sleepSoundClip));
}

QCoro::Task<APIStatus> APIClient::classifySleepAudioEvent(const QString &id, const QString &classification) const
{
    return run<APIStatus>(
        Endpoint::write("PUT", {u"api/v1/admin/sleep-audio/events/", segment(id), u"/classification"}),
        SleepAudioClassification{classification});
}

QCoro::Task<void> APIClient::updateUserRole(const QString &userID, const QString &role) const
{
    // The answer is void, so the body of a 2xx reply is not decoded.
    return run<void>(Endpoint::write("PUT", {u"api/v1/admin/users/", segment(userID), u"/role"}), RoleUpdate{role});
}

QCoro::Task<APIStatus> APIClient::resetSource(const QString &source) const
{
    return run<APIStatus>(Endpoint::write("POST", u"api/v1/admin/source-reset"), SourceReset{source});
}

QCoro::Task<Challenge> APIClient::createAdminChallenge(const Challenge &challenge) const
{
    return run<Challenge>(Endpoint::write("POST", u"api/v1/admin/challenges"), challenge);
}

} // namespace brevaro
