#include "demo-server/DemoBackend.h"

#include "model/NutritionRecords.h"
#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/TrainingRecords.h"

// Reads of the app's data refresh whose screens come later: well-formed and empty for now, so
// a refresh against the demo server succeeds as a whole.
namespace brevaro::demo {

namespace {

template <class Answer>
void addEmptyRead(Router &router, const QString &path, Answer answer = {})
{
    router.add("GET", path, Access::session,
               [body = json::encode(answer)](const Call &) { return HttpReply::json(body); });
}

} // namespace

void addLaterScreenRoutes(Router &router)
{
    addEmptyRead<std::vector<NutritionEntry>>(router, QStringLiteral("api/v1/nutrition"));
    addEmptyRead<std::vector<NutritionSummary>>(router, QStringLiteral("api/v1/nutrition/daily"));
    FitnessOverview fitness;
    fitness.mine.isCurrentUser = true;
    fitness.scope = QStringLiteral("global");
    addEmptyRead(router, QStringLiteral("api/v1/fitness"), fitness);

    CommunityOverview community;
    community.preferences.theme = QStringLiteral("system");
    addEmptyRead(router, QStringLiteral("api/v1/community"), community);

    addEmptyRead<GroupsEnvelope>(router, QStringLiteral("api/v1/groups"));
    addEmptyRead<std::vector<TrainingPlan>>(router, QStringLiteral("api/v1/training-plans"));
    addEmptyRead<std::vector<TrainingCheckin>>(router, QStringLiteral("api/v1/training-checkins"));
    addEmptyRead<CalendarBusyStatus>(router, QStringLiteral("api/v1/calendar/busy/status"));
}

} // namespace brevaro::demo
