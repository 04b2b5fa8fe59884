#pragma once

#include "async/OneShotEvent.h"
#include "model/WallClock.h"
#include "platform/watch/WatchSession.h"
#include "store/FeatureHooks.h"
#include "watchlink/PhoneWatchSync.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace brevaro {

class CoachRiskSource;
class TorvaneStore;

// What the story client does for the watch: carries out one story action and returns the reply
// dictionary ("request_id" with "ok": true or "error": a German text). Never throws.
class WatchStoryActions
{
public:
    virtual ~WatchStoryActions() = default;
    virtual QCoro::Task<WatchDictionary> handleWatchAction(StoryWatchAction action) = 0;
};

// The watch link as the store sees it: the one PhoneWatchSync of the process over its session, the
// snapshot builder behind TorvaneStore::publishWatchSnapshot, the watch's refresh requests and
// the bridge from story actions to the story client. Built in main() after the store, destroyed
// before it; attaches itself to the store and detaches when it goes.
class WatchLinkFeature final : public QObject, public WatchHooks
{
    Q_OBJECT

public:
    using BackgroundRefresh = std::function<QCoro::Task<void>()>;

    // `session` null: no watch connection on this device; `coach` (none: no warnings) must outlive
    // the feature.
    WatchLinkFeature(TorvaneStore &store, std::unique_ptr<WatchSession> session, const CoachRiskSource *coach = nullptr,
                     WallClock clock = {}, QObject *parent = nullptr);
    ~WatchLinkFeature() override;

    PhoneWatchSync &link() { return *m_link; }
    // The store's background refresh that a watch's refresh request runs before publishing.
    void setBackgroundRefresh(BackgroundRefresh refresh) { m_backgroundRefresh = std::move(refresh); }
    // The story client's side of the exchange; null refuses every story action.
    void setStoryActions(WatchStoryActions *actions) { m_storyActions = actions; }
    // The training feature's plans for the snapshot; none without it.
    using TrainingPlans = std::function<std::vector<TrainingPlan>()>;
    void setTrainingPlans(TrainingPlans plans) { m_trainingPlans = std::move(plans); }
    // Installs the handlers and activates the connection.
    void start();

    // Sends the snapshot of the signed-in user; without one, the empty snapshot only once the app
    // knows that nobody is signed in (the start-up's session check has ended without a session).
    void publishWatchSnapshot() override;
    // Sends the empty snapshot (the session ended).
    void reset();
    // The start-up's session check has ended: a user missing now is the user's state, and story
    // actions that arrived before are carried out (or refused) from here on.
    void sessionChecked();

    // The story action handler's work on the main thread (configure the story client, carry out
    // the action, reply once).
    QCoro::Task<void> runStoryWatchAction(StoryWatchAction action, PhoneWatchSync::StoryReply reply);

private:
    QCoro::Task<void> refreshForWatch();
    // The start-up check (or a sign-out) has ended with no session stored.
    bool signedOutKnown() const;

    TorvaneStore &m_store;
    const CoachRiskSource *m_coach = nullptr;
    WallClock m_clock;
    std::unique_ptr<WatchSession> m_session;
    std::unique_ptr<PhoneWatchSync> m_link;
    BackgroundRefresh m_backgroundRefresh;
    WatchStoryActions *m_storyActions = nullptr;
    TrainingPlans m_trainingPlans;
    // Set once the app knows whether and who is signed in (a user, the start-up check's end or a
    // sign-out): before that the store's empty state is not the user's.
    OneShotEvent m_sessionKnown;
    bool m_sessionChecked = false;
};

} // namespace brevaro
