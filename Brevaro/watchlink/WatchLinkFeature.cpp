#include "watchlink/WatchLinkFeature.h"

#include "store/TorvaneStore.h"
#include "ui/CoachRiskSource.h"
#include "watchlink/WatchSnapshotBuilder.h"

#include <QMetaObject>
#include <QPointer>

namespace brevaro {

namespace {

const QString accountUnavailable = QStringLiteral("Konto nicht verfügbar");

} // namespace

WatchLinkFeature::WatchLinkFeature(TorvaneStore &store, std::unique_ptr<WatchSession> session,
                                   const CoachRiskSource *coach, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_coach(coach)
    , m_clock(std::move(clock))
    , m_session(std::move(session))
    , m_link(std::make_unique<PhoneWatchSync>(m_session.get()))
{
    m_store.attachWatch(this);
    connect(&m_store, &TorvaneStore::sessionEnded, this, &WatchLinkFeature::reset);
    if (m_store.user())
        m_sessionKnown.set();
    connect(&m_store, &TorvaneStore::userChanged, this, [this] {
        if (m_store.user())
            m_sessionKnown.set();
    });
}

WatchLinkFeature::~WatchLinkFeature()
{
    m_store.detachWatch(this);
    // The connection ends before the link goes: nothing more is taken from the watch that the
    // link could no longer handle.
    if (m_session)
        m_session->stop();
    m_link.reset();
    m_session.reset();
}

void WatchLinkFeature::start()
{
    QPointer<WatchLinkFeature> self(this);
    // Both handlers run on the session's thread and only start work on the main thread.
    m_link->setStoryActionHandler([self](const StoryWatchAction &action, PhoneWatchSync::StoryReply reply) {
        const bool queued = QMetaObject::invokeMethod(
            self.data(), [self, action, reply] { self->runStoryWatchAction(action, reply); }, Qt::QueuedConnection);
        if (!queued)
            reply({{QStringLiteral("error"), accountUnavailable}});
    });
    m_link->setRefreshHandler([self] {
        QMetaObject::invokeMethod(self.data(), [self] { self->refreshForWatch(); }, Qt::QueuedConnection);
    });
    m_link->activate();
}

QCoro::Task<void> WatchLinkFeature::refreshForWatch()
{
    QPointer<WatchLinkFeature> self(this);
    if (m_backgroundRefresh) {
        const BackgroundRefresh refresh = m_backgroundRefresh;
        co_await refresh();
    }
    if (self)
        self->publishWatchSnapshot();
}

QCoro::Task<void> WatchLinkFeature::runStoryWatchAction(StoryWatchAction action, PhoneWatchSync::StoryReply reply)
{
    QPointer<WatchLinkFeature> self(this);
    // An action the watch queued while the phone was off arrives at its start, before the session
    // is restored: it waits for it rather than being judged against a store not yet filled.
    co_await m_sessionKnown;
    if (!self)
        co_return;
    WatchStoryActions *actions = m_storyActions;
    if (!actions) {
        reply({{QStringLiteral("request_id"), action.requestId}, {QStringLiteral("error"), accountUnavailable}});
        co_return;
    }
    m_store.configureAdventures();
    const WatchDictionary answer = co_await actions->handleWatchAction(std::move(action));
    // The reply goes through the link this feature owns: once the feature is gone, so is the link,
    // and the action stays untaken in the spool, to be carried out at the next start.
    if (!self)
        co_return;
    reply(answer);
}

void WatchLinkFeature::publishWatchSnapshot()
{
    // Nobody signed in is told only when it is known: a stored session that the server has not
    // confirmed yet (or could not be asked about) is still the user's.
    if (!m_store.user() && !signedOutKnown())
        return;
    std::optional<CoachRisk> risk;
    if (m_coach)
        risk = m_coach->coachRisk();
    std::vector<TrainingPlan> plans = m_trainingPlans ? m_trainingPlans() : std::vector<TrainingPlan>();
    m_link->push(
        buildWatchSnapshot(WatchSnapshotSource::of(m_store, std::move(risk), std::move(plans)), m_clock.now()));
}

void WatchLinkFeature::reset()
{
    m_sessionChecked = true;
    m_sessionKnown.set();
    m_link->reset();
}

void WatchLinkFeature::sessionChecked()
{
    m_sessionChecked = true;
    // A stored session the server could not be asked about stays the user's: story actions wait
    // for it (untaken, so a quit hands them over again at the next start).
    if (m_store.user() || signedOutKnown())
        m_sessionKnown.set();
    publishWatchSnapshot();
}

bool WatchLinkFeature::signedOutKnown() const
{
    return m_sessionChecked && m_store.accessToken().isEmpty();
}

} // namespace brevaro
