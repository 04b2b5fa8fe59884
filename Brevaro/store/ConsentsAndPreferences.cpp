/*
 * Sends consent and preference writes, then reloads or stores what depends on them. A WriteScope
 * captured before the first await records the store, session generation and user; every later
 * store access goes through current(), which throws CancelledError once the store is released or
 * the session or user changed, so a late answer is dropped instead of published.
 */
#include "async/Errors.h"
#include "api/APIClientRun.h"
#include "model/StatusRecords.h"
#include "store/TorvaneStore.h"

namespace brevaro {

namespace {

// The user these writes were made for: an answer that arrives for an ended session or another
// user is dropped instead of published.
struct WriteScope
{
    QPointer<TorvaneStore> store;
    QUuid generation;
    std::optional<QString> userID;

    explicit WriteScope(TorvaneStore &owner)
        : store(&owner)
        , generation(owner.sessionGeneration())
        , userID(owner.currentUserID())
    {
    }

    TorvaneStore &current() const
    {
        if (!store || !store->isCurrent(generation, userID))
            throw CancelledError();
        return *store;
    }
};

} // namespace

QCoro::Task<void> TorvaneStore::setConsent(ConsentStatus consent, bool accepted)
{
    const WriteScope scope(*this);
    const QString decision = accepted ? QStringLiteral("accepted") : QStringLiteral("declined");
    const APIClient decisionClient = apiClient();
    co_await decisionClient.setConsent(consent.kind, decision);

    // The whole consent list is fetched again after the write rather than patched locally.
    const APIClient listClient = scope.current().apiClient();
    const QString consentsPath = QStringLiteral("api/v1/consents");
    auto consents = co_await listClient.fetchArray<ConsentStatus>(consentsPath);
    scope.current().setConsents(std::move(consents));

    // Follow-ups per kind: an AI coach consent reloads the profile, a leaderboard consent reloads
    // the fitness overview for the current leaderboard query, and push notifications are enabled
    // only on acceptance.
    if (consent.kind == u"ai_coach") {
        const APIClient client = scope.current().apiClient();
        ProfileEnvelope envelope = co_await client.fetchProfile();
        scope.current().setProfile(std::move(envelope.profile));
    } else if (consent.kind == u"fitness_leaderboard") {
        const TorvaneStore &store = scope.current();
        const APIClient client = store.apiClient();
        const LeaderboardQuery leaderboard = store.leaderboardQuery();
        FitnessOverview fitness = co_await client.fetchFitness(leaderboard.period, leaderboard.groupID);
        scope.current().setFitness(std::move(fitness));
    } else if (consent.kind == u"push_notifications" && accepted) {
        if (SessionHooks *session = scope.current().sessionHooks())
            co_await session->enablePushNotifications();
    }
}

QCoro::Task<void> TorvaneStore::savePreferences(UserPreferences preferences)
{
    const WriteScope scope(*this);
    const APIClient client = apiClient();
    UserPreferences stored = co_await client.updatePreferences(preferences);
    TorvaneStore &store = scope.current();
    // Preferences go into the community record only when one is loaded; the theme setting is
    // written either way.
    if (auto community = store.community()) {
        community->preferences = stored;
        store.setCommunity(std::move(community));
    }
    // The server's stored theme, not the requested one.
    store.settings().setValue(QLatin1String(themeKey), stored.theme);
}

} // namespace brevaro
