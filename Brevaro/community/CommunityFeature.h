#pragma once

#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "store/FeatureHooks.h"
#include "store/LeaderboardQuery.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class TorvaneStore;

// The community and fitness feature: friend, challenge and group operations, the groups list and
// the group details with their per-group load state, and the leaderboard selection. The overview
// and the fitness overview stay in the store (other screens and the data refresh read them); what
// only these screens use lives here. Built in the app object after the store and destroyed before
// it; forgets the ended session's groups, details and chosen group when the store resets.
class CommunityFeature final : public QObject, public CommunityHooks
{
    Q_OBJECT

public:
    explicit CommunityFeature(TorvaneStore &store, QObject *parent = nullptr);
    ~CommunityFeature() override;

    // The settings key of the chosen leaderboard period, kept across starts (the group is not).
    static constexpr auto leaderboardPeriodKey = "brevaro-leaderboard-period";

    TorvaneStore &store() const { return m_store; }

    // ---- friends and challenges (each an operation of the store's action runner) ---------------
    // A write stays done when only the reload after it fails: that is reported beside the success
    // instead of as a failure, so the user has no reason to send it again.
    QCoro::Task<void> inviteFriend(QString alias);
    QCoro::Task<void> acceptFriendRequest(QString id);
    QCoro::Task<void> removeFriend(QString id);
    // Leaves when the challenge as shown was joined, else joins.
    QCoro::Task<void> toggleChallengeParticipation(Challenge challenge);
    // A failed reload is silent: the created challenge goes to the front of the held list.
    QCoro::Task<void> createFriendChallenge(FriendChallengeRequest request);

    // ---- groups ---------------------------------------------------------------------------------
    // The user's groups and the server's group switches; none until loaded.
    const std::optional<GroupsEnvelope> &groups() const { return m_groups; }
    void setGroups(std::optional<GroupsEnvelope> groups);
    QCoro::Task<void> createGroup(QString name);
    QCoro::Task<void> joinGroup(QString code);
    QCoro::Task<void> renewGroupJoinCode(QString groupID);
    // Ends the membership; reload failures after it are reported beside the success.
    QCoro::Task<void> leaveGroup(QString id);
    // Never throws; one load per group at a time; the outcome goes to the three fields below.
    QCoro::Task<void> loadGroupDetail(QString id);

    const QHash<QString, HealthGroupDetail> &groupDetails() const { return m_groupDetails; }
    const QSet<QString> &groupDetailLoadingIDs() const { return m_groupDetailLoadingIDs; }
    const QHash<QString, QString> &groupDetailErrors() const { return m_groupDetailErrors; }
    std::optional<HealthGroupDetail> groupDetail(const QString &id) const;

    // ---- leaderboards ---------------------------------------------------------------------------
    // Holds the selection, keeps the period in the settings and loads the overview; an answer is
    // published only while the held selection still equals the one it asked for.
    QCoro::Task<void> selectLeaderboard(std::optional<QString> groupID, QString period);
    // The selection every load of the fitness overview asks for (the store's included).
    const QString &leaderboardPeriod() const { return m_leaderboard.period; }
    const std::optional<QString> &leaderboardGroupID() const { return m_leaderboard.groupID; }

    // ---- invitation links ----------------------------------------------------------------------
    // A group joined through an invitation link: the community tab opens its page.
    void showJoinedGroup(const HealthGroup &group);
    // The group whose page is to open, once; none when there is none.
    std::optional<HealthGroup> takeGroupToShow();
    bool hasGroupToShow() const { return m_groupToShow.has_value(); }

    static QString detailLoadFailedText();

    // ---- CommunityHooks -------------------------------------------------------------------------
    LeaderboardQuery leaderboardQuery() const override { return m_leaderboard; }
    std::vector<DataReloadBatch::Reload> dataLoaders() override;
    void publishGroups(std::optional<GroupsEnvelope> groups) override { setGroups(std::move(groups)); }

Q_SIGNALS:
    void groupsChanged();
    void groupDetailsChanged();
    void groupToShowChanged();

private:
    // Sends one friend or challenge request with the client it is given.
    using CommunityWrite = std::function<QCoro::Task<void>(const APIClient &)>;
    // The shape of every friend and challenge operation: the write, then the overview reloaded
    // for the session and user that wrote. A failed reload does not fail the write the server
    // took: with `success` it is reported beside that text; without, it is left to the caller.
    // True when the reload failed while this feature and the session that wrote are still there.
    QCoro::Task<bool> writeThenReload(CommunityWrite write, std::optional<QString> success);
    // After a write: reloads the overview and publishes it while the session and user still
    // are the ones that wrote.
    QCoro::Task<void> reloadCommunity(QUuid generation, std::optional<QString> userID);
    // A write that succeeded, whose reload failed: the success stays the outcome, the reload's
    // failure is shown beside it.
    void reportReloadFailure(const QString &success, std::exception_ptr failure, const QUuid &generation,
                             const std::optional<QString> &userID);
    void setGroupDetail(const QString &id, HealthGroupDetail detail);
    // The groups read of the refresh of all data: published only for the session and user that asked.
    static QCoro::Task<void> loadGroupsForRefresh(QPointer<CommunityFeature> self, QUuid generation,
                                                  std::optional<QString> userID, APIClient client,
                                                  std::stop_token stop);

    TorvaneStore &m_store;
    std::optional<GroupsEnvelope> m_groups;
    QHash<QString, HealthGroupDetail> m_groupDetails;
    QSet<QString> m_groupDetailLoadingIDs;
    QHash<QString, QString> m_groupDetailErrors;
    std::optional<HealthGroup> m_groupToShow;
    LeaderboardQuery m_leaderboard;
};

} // namespace brevaro
