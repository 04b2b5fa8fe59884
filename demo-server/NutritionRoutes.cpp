/*
 * Registers the nutrition HTTP routes against the backend. Reads list the stored entries or
 * summarise them per day in the request's time zone. Writes are refused for demo sessions.
 * Otherwise they validate input, change `DemoState`, and call `backend.changed()` after the
 * change.
 */
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoNutrition.h"
#include "demo-server/QueryItems.h"

#include "model/Iso8601.h"

#include <QDateTime>

#include <QUuid>

#include <algorithm>
#include <cmath>

// The nutrition log (seeded meals, the app's entries and Apple Health's daily totals), its daily
// totals and the recalculation of the daily targets.
namespace brevaro::demo {

namespace {

bool validAmount(double value)
{
    // Accepts amounts from 0 up to but not including 100000; NaN and infinities fail `isfinite`.
    return std::isfinite(value) && value >= 0 && value < 100'000;
}

// What the server refuses to store; empty when the entry is fine.
QString entryProblem(const NutritionEntry &entry)
{
    // A name of only whitespace counts as missing.
    if (entry.foodName.trimmed().isEmpty())
        return QStringLiteral("Bitte gib an, was du gegessen hast.");
    // The first amount out of range rejects the whole entry with a single message.
    for (double amount : {entry.quantityG, entry.caloriesKcal, entry.proteinG, entry.carbsG, entry.fatG, entry.fiberG}) {
        if (!validAmount(amount))
            return QStringLiteral("Mengen und Nährwerte müssen zwischen 0 und 100.000 liegen.");
    }
    // Missing micronutrients are checked as an empty map, so they pass.
    for (const auto &[key, amount] : entry.micronutrients.value_or(Micronutrients{})) {
        if (key.trimmed().isEmpty() || !validAmount(amount))
            return QStringLiteral("Mikronährstoffe brauchen einen Namen und eine Menge ab 0.");
    }
    return {};
}

// The account's latest weight, for the target calculation.
double latestWeight(const DemoBackend &backend)
{
    const auto found = backend.measurements().latestBefore(QStringLiteral("body_mass"), Timestamp::max());
    // When no weight is recorded, or the newest one is not positive, 65 is used.
    return found && found->value > 0 ? found->value : 65.0;
}

} // namespace

void addNutritionRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/nutrition"), Access::session, [&backend](const Call &call) {
        // Default 100, with 1 and 500 as the bounds handed to `intItem`.
        const int limit = intItem(call.request, QStringLiteral("limit"), 100, 1, 500);
        const NutritionEntries all = backend.nutritionEntries();
        // Written from where the entries are kept, not copied first.
        std::vector<QByteArray> entries;
        // Takes the first `limit` entries in the order `nutritionEntries` holds them.
        for (std::size_t i = 0; i < std::min(all.size(), std::size_t(limit)); ++i)
            entries.push_back(json::encode(*all[i]));
        return HttpReply::json(jsonArray(entries));
    });

    router.add("GET", QStringLiteral("api/v1/nutrition/daily"), Access::session, [&backend](const Call &call) {
        const int days = intItem(call.request, QStringLiteral("days"), 14, 1, 366);
        return HttpReply::record(
            dailyNutritionTotals(backend.nutritionEntries(), backend.now(), backend.zoneOf(call.request), days));
    });

    router.add("POST", QStringLiteral("api/v1/nutrition"), Access::session, [&backend](const Call &call) {
        // Demo sessions get the read-only answer before the body is even decoded.
        if (call.caller.demoSession)
            return demoReadOnly();
        NutritionEntry entry = decodeBody<NutritionEntry>(call.request);
        if (const QString problem = entryProblem(entry); !problem.isEmpty())
            return HttpReply::error(422, problem);
        // The server always sets the id and owner, replacing whatever the client sent.
        entry.id = QStringLiteral("nutrition-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.userId = backend.dataset().user.id;
        if (!entry.source)
            entry.source = QStringLiteral("manual");
        DemoState &state = backend.state();
        // The logged list is optional state, created on the first posted entry.
        if (!state.loggedNutrition)
            state.loggedNutrition.emplace();
        state.loggedNutrition->push_back(entry);
        backend.changed();
        return HttpReply::record(entry, 201);
    });

    router.add("POST", QStringLiteral("api/v1/profile/nutrition-targets/recalculate"), Access::session,
               [&backend](const Call &call) {
                   if (call.caller.demoSession)
                       return demoReadOnly();
                   UserProfile profile = decodeBody<UserProfile>(call.request);
                   // The year is taken in the backend's configured zone, not the request's zone,
                   // and feeds the target calculation.
                   const int year = toQDateTime(backend.now()).toTimeZone(backend.options().zone())
                                        .date().year();
                   NutritionTargetUpdate update;
                   update.targets = recommendNutritionTargets(profile, latestWeight(backend), year);
                   DemoState &state = backend.state();
                   state.nutritionTargets = update.targets;
                   // The new targets are kept in the account's profile; the answer's other
                   // fields are the ones sent, saved only with the profile itself.
                   UserProfile saved = backend.profileOf(call.caller);
                   // The stored profile gets the new targets and is saved under the caller's user
                   // id.
                   applyNutritionTargets(saved, state);
                   state.profiles[saved.userId] = saved;
                   backend.changed();
                   // The answer is built from the sent profile with the same targets applied; its
                   // user id is forced to the caller's.
                   applyNutritionTargets(profile, state);
                   profile.userId = saved.userId;
                   update.profile = std::move(profile);
                   return HttpReply::record(update);
               });
}

} // namespace brevaro::demo
