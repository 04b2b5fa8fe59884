#include "demo-server/DemoBackend.h"
#include "demo-server/DemoSleepSounds.h"

#include <algorithm>

// The user's sleep-sound events and their clips, and the monitor's uploads (taken and dropped:
// the demo keeps no recordings).
namespace brevaro::demo {

void addSleepAudioRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/sleep-audio/events"), Access::session,
               [&backend](const Call &) { return HttpReply::record(backend.dataset().sleepAudioEvents); });

    router.add("GET", QStringLiteral("api/v1/sleep-audio/events/{}/audio"), Access::session,
               [&backend](const Call &call) {
                   const auto &events = backend.dataset().sleepAudioEvents;
                   const auto found = std::find_if(events.begin(), events.end(), [&](const SleepAudioEvent &e) {
                       return e.id == call.ids.value(0) && e.hasAudio;
                   });
                   if (found == events.end())
                       return HttpReply::error(404, QStringLiteral("Die Aufnahme gibt es nicht."));
                   return HttpReply::content(demoSleepAudioClip(), "audio/wav");
               });

    router.add("POST", QStringLiteral("api/v1/sleep-audio/events"), Access::session,
               [](const Call &) { return HttpReply::ok(); });
}

} // namespace brevaro::demo
