#include "api/APIClientRun.h"

#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/Iso8601.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"

// Reads of the user's computed health data, profile and community.
namespace brevaro {

QCoro::Task<HealthSummary> APIClient::fetchSummary(const QString &timezone) const
{
    return run<HealthSummary>(Endpoint::read(u"api/v1/summary", {{QStringLiteral("timezone"), timezone}}));
}

QCoro::Task<SleepNights> APIClient::fetchSleepNights(Timestamp from, Timestamp to, const QString &timezone) const
{
    return run<SleepNights>(Endpoint::read(u"api/v1/sleep/nights", {{QStringLiteral("from"), formatIso8601(from)},
                                                                    {QStringLiteral("to"), formatIso8601(to)},
                                                                    {QStringLiteral("timezone"), timezone}}));
}

QCoro::Task<FitnessOverview> APIClient::fetchFitness(const QString &period, const std::optional<QString> &groupID) const
{
    QueryItems query{{QStringLiteral("period"), period}};
    if (groupID)
        query.push_back({QStringLiteral("group_id"), *groupID});
    return run<FitnessOverview>(Endpoint::read(u"api/v1/fitness", std::move(query)));
}

QCoro::Task<std::vector<Workout>> APIClient::fetchWorkouts() const
{
    return fetchWorkoutsOn(*this);
}

namespace {

constexpr std::size_t workoutPageSize = 500;

Endpoint workoutPage(std::size_t offset)
{
    return Endpoint::read(u"api/v1/workouts", {{QStringLiteral("limit"), QString::number(workoutPageSize)},
                                               {QStringLiteral("offset"), QString::number(offset)}});
}

} // namespace

// Pages one after another until a page holds fewer than a full page.
QCoro::Task<std::vector<Workout>> APIClient::fetchWorkoutsOn(APIClient self)
{
    std::vector<Workout> workouts;
    for (;;) {
        std::vector<Workout> page = co_await self.run<std::vector<Workout>>(workoutPage(workouts.size()));
        const bool last = page.size() < workoutPageSize;
        workouts.insert(workouts.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (last)
            co_return workouts;
    }
}

QCoro::Task<Workout> APIClient::fetchWorkout(const QString &id) const
{
    return run<Workout>(Endpoint::read({u"api/v1/workouts/", segment(id)}));
}

QCoro::Task<ProfileEnvelope> APIClient::fetchProfile() const
{
    return run<ProfileEnvelope>(Endpoint::read(u"api/v1/profile"));
}

QCoro::Task<CommunityOverview> APIClient::fetchCommunity() const
{
    return run<CommunityOverview>(Endpoint::read(u"api/v1/community"));
}

} // namespace brevaro
