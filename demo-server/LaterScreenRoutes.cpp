#include "demo-server/DemoBackend.h"

#include "model/NutritionRecords.h"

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
}

} // namespace brevaro::demo
