#pragma once

#include "api/APIClient.h"
#include "model/StoryRecords.h"
#include "platform/media/MediaPlayback.h"
#include "stories/StoryMediaCache.h"
#include "store/FeatureHooks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>



namespace brevaro {

// The story feature's own state: the catalog, the user's journeys and earned rewards as the server
// last reported them, every story request of the phone, the media cache and the one media player.
// One per app run, attached to the store as its story hooks. Every answer is applied only while
// `generation` still holds the value read before the request; the store never edits a journey
// itself but refreshes after every successful change. Failures end in `error`, never in the
// store's error handler; a cancellation is no failure. Main thread only.
class StoryClientStore final : public QObject, public StoryHooks
{
    Q_OBJECT

public:
    using JourneyOperation = std::function<QCoro::Task<void>(APIClient client)>;

    explicit StoryClientStore(QObject *parent = nullptr);
    ~StoryClientStore() override;

    // ---- published state ---------------------------------------------------------------------
    const std::vector<StoryDefinition> &catalog() const { return m_catalog; }
    const std::vector<StoryJourney> &journeys() const { return m_journeys; }
    const std::vector<StoryEarnedReward> &rewards() const { return m_rewards; }
    bool enabled() const { return m_enabled; }
    bool loading() const { return m_loading; }
    // A refresh has read the account's journeys since the last reset (an empty list is then the
    // account's, not the start value).
    bool journeysRead() const { return m_journeysRead; }
    const std::optional<QString> &error() const { return m_error; }
    const std::map<QString, StoryMediaInfo> &mediaInfo() const { return m_media.mediaInfo(); }
    StoryMediaCache &media() { return m_media; }
    const StoryMediaCache &media() const { return m_media; }

    const QString &accountID() const { return m_accountID; }
    const std::optional<APIClient> &client() const { return m_client; }
    const QUuid &generation() const { return m_generation; }

    // ---- operations --------------------------------------------------------------------------
    // Resets first when the account changes; always takes the new client.
    void configure(const APIClient &client, const QString &accountID) override;
    // Forgets the account's client, lists and media (the app calls it when the session ends).
    void reset();
    // Returns at once without a client or while a refresh runs. `stop` ends the requests (the
    // screen went away); that ends the refresh quietly.
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> refresh(std::stop_token stop);
    QCoro::Task<void> start(StoryDefinition story, QString kind);
    // Runs the operation with the client, then refreshes; its failure goes to `error`.
    QCoro::Task<void> mutateJourney(JourneyOperation operation);
    // Posts a choice at the journey's current node with a new request id.
    static QCoro::Task<void> choose(APIClient client, StoryJourney journey, StoryEdge edge);
    static QCoro::Task<void> team(APIClient client, StoryJourney journey, QString action, QString userID);

    // ---- media -------------------------------------------------------------------------------
    // The local file of a medium (certificate false) or of an earned reward's certificate.
    QCoro::Task<QString> file(QString id, bool certificate);
    // Stops and drops the player handed out before and returns a new one for the file, not yet
    // playing. Owned by this store.
    MediaPlayback *player(const QUrl &file);
    MediaPlayback *currentPlayer() const { return m_player; }

    // ---- for the watch exchange --------------------------------------------------------------
    // Active journeys in which the account is an active member, in server order, at most `limit`.
    std::vector<StoryJourney> watchJourneys(std::size_t limit = 2) const;
    // The media a watch may fetch for a journey: the map, the current node's picture and narration.
    static QStringList watchMediaIDs(const StoryJourney &journey);
    // Posts a choice exactly as given and refreshes; throws on failure or when the account state
    // was reset meanwhile (nothing goes to `error`).
    QCoro::Task<void> postChoice(QString journeyID, StoryChoiceRequest choice);

Q_SIGNALS:
    void catalogChanged();
    void journeysChanged();
    void rewardsChanged();
    void enabledChanged();
    void loadingChanged();
    void errorChanged();
    void mediaInfoChanged();
    void filesChanged();
    void playerChanged();
    // Where the watch envelope is due again: after a refresh that published new journeys and
    // rewards, and after one that found the feature switched off.
    void watchEnvelopeDue();

private:
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    // Writes a failure into `error` unless it is a cancellation or the state was reset meanwhile.
    void report(const std::exception_ptr &failure, const QUuid &generation);

    std::vector<StoryDefinition> m_catalog;
    std::vector<StoryJourney> m_journeys;
    std::vector<StoryEarnedReward> m_rewards;
    bool m_enabled = true;
    bool m_loading = false;
    bool m_journeysRead = false;
    std::optional<QString> m_error;

    std::optional<APIClient> m_client;
    QString m_accountID;
    QUuid m_generation = QUuid::createUuid();
    StoryMediaCache m_media;
    QPointer<MediaPlayback> m_player;
};

} // namespace brevaro
