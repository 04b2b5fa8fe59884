#include "demo-server/DemoBackend.h"
#include "demo-server/DemoStories.h"

#include <memory>

// Story adventures: the catalog, the journeys with their choices and team actions, the earned
// rewards with their certificates, and the media the stories show. Seeded at the first start; the
// state file keeps the journeys and rewards as the app changed them.
namespace brevaro::demo {

void addStoryRoutes(Router &router, DemoBackend &backend)
{
    auto stories = std::make_shared<DemoStories>(backend.state().stories, backend.dataset().user.id,
                                                 backend.dataset().profile.fitnessAlias, backend.now());

    router.add("GET", QStringLiteral("api/v1/story-adventures"), Access::session, [stories](const Call &) {
        return HttpReply::record(StoryCatalog{true, stories->stories()});
    });
    router.add("GET", QStringLiteral("api/v1/story-adventures/journeys"), Access::session,
               [stories](const Call &) { return HttpReply::record(stories->journeys()); });
    router.add("GET", QStringLiteral("api/v1/story-adventures/rewards"), Access::session,
               [stories](const Call &) { return HttpReply::record(stories->rewards()); });
    router.add("POST", QStringLiteral("api/v1/story-adventures/journeys"), Access::session,
               [stories, &backend](const Call &call) {
                   const auto request = decodeBody<StoryStartRequest>(call.request);
                   const StoryJourney started = stories->start(request, backend.now());
                   backend.changed();
                   return HttpReply::record(started, 201);
               });
    router.add("POST", QStringLiteral("api/v1/story-adventures/journeys/{}/choice"), Access::session,
               [stories, &backend](const Call &call) {
                   const auto choice = decodeBody<StoryChoiceRequest>(call.request);
                   const StoryJourney chosen = stories->choose(call.ids.value(0), choice);
                   backend.changed();
                   return HttpReply::record(chosen);
               });
    router.add("POST", QStringLiteral("api/v1/story-adventures/journeys/{}/team"), Access::session,
               [stories, &backend](const Call &call) {
                   const auto request = decodeBody<StoryTeamRequest>(call.request);
                   stories->team(call.ids.value(0), request, backend.now());
                   backend.changed();
                   return HttpReply::noContent();
               });
    // A medium's description and its bytes.
    for (const bool info : {true, false}) {
        const QString path = info ? QStringLiteral("api/v1/story-adventures/media/{}/info")
                                  : QStringLiteral("api/v1/story-adventures/media/{}");
        router.add("GET", path, Access::session, [stories, info](const Call &call) {
            const DemoStoryMedium *medium = stories->medium(call.ids.value(0));
            if (!medium)
                return HttpReply::error(404, QStringLiteral("Dieses Medium gibt es nicht."));
            if (info)
                return HttpReply::record(medium->info);
            return HttpReply::content(medium->bytes, medium->info.mime.toLatin1());
        });
    }
    router.add("GET", QStringLiteral("api/v1/story-adventures/rewards/{}/certificate"), Access::session,
               [stories](const Call &call) {
                   const auto pdf = stories->certificate(call.ids.value(0));
                   if (!pdf)
                       return HttpReply::error(404, QStringLiteral("Für diesen Erfolg gibt es keine Urkunde."));
                   return HttpReply::content(*pdf, "application/pdf");
               });
}

} // namespace brevaro::demo
