#include "api/APIClientRun.h"

#include "model/CoachRecords.h"
#include "model/ProfileRecords.h"
#include "model/StatusRecords.h"

// The health coach, the profile and the sleep-sound uploads.
namespace brevaro {

QCoro::Task<CoachRisk> APIClient::fetchCoachRisk() const
{
    return run<CoachRisk>(Endpoint::read(u"api/v1/coach/risk"));
}

QCoro::Task<CoachAlertAcknowledgement> APIClient::acknowledgeCoachAlert(const QString &metric,
                                                                        const QString &remediation) const
{
    return run<CoachAlertAcknowledgement>(Endpoint::write("POST", u"api/v1/coach/risk/acknowledge"),
                                          CoachAlertAcknowledgementRequest{metric, remediation});
}

QCoro::Task<std::optional<CoachAnalysis>> APIClient::fetchLatestCoachAnalysis() const
{
    return run<std::optional<CoachAnalysis>>(Endpoint::read(u"api/v1/coach/latest"));
}

QCoro::Task<std::optional<CoachJob>> APIClient::fetchLatestCoachJob() const
{
    return run<std::optional<CoachJob>>(Endpoint::read(u"api/v1/coach/jobs/latest"));
}

QCoro::Task<CoachJob> APIClient::startCoachAnalysis(const QString &question) const
{
    return run<CoachJob>(Endpoint::write("POST", u"api/v1/coach/analyze"), CoachQuestion{question});
}

QCoro::Task<UserProfile> APIClient::updateProfile(const UserProfile &profile) const
{
    return run<UserProfile>(Endpoint::write("PUT", u"api/v1/profile"), profile);
}

QCoro::Task<APIStatus> APIClient::uploadSleepAudioEvent(const SleepAudioEventUpload &event) const
{
    return run<APIStatus>(Endpoint::write("POST", u"api/v1/sleep-audio/events"), event);
}

QCoro::Task<NutritionTargetUpdate> APIClient::recalculateNutritionTargets(const UserProfile &profile) const
{
    return run<NutritionTargetUpdate>(Endpoint::write("POST", u"api/v1/profile/nutrition-targets/recalculate"),
                                      profile);
}

} // namespace brevaro
