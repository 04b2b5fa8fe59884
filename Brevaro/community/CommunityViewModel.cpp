/*
 * Holds the community screen's state: the item models for friends, friend switches, challenges,
 * challenge results with their rankings, badge tiles, badge goals and groups; the forms for the
 * friend alias, the friend challenge, the group name and the join code; and the achievement shelf.
 * rebuild derives the lists again from the store's community overview and the feature's groups
 * whenever either changes, replacing each model's rows wholesale through setRows. Form edits only
 * change members and emit formChanged. Actions pass a lambda to the store's runAction. Only the
 * challenge and join paths await it, because they reset the form afterwards, and they hold a
 * QPointer to this object across the await.
 */
#include "community/CommunityViewModel.h"

#include "community/CommunityFeature.h"
#include "model/Iso8601.h"
#include "model/TextLiterals.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevaro {

namespace {

// The shelf names serve as both picker labels and values; setAchievementShelf accepts only these
// exact strings.
const QStringList shelves{QStringLiteral("Challenges"), QStringLiteral("Badges")};

} // namespace

CommunityViewModel::CommunityViewModel(TorvaneStore &store, CommunityFeature &feature, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
    , m_clock(std::move(clock))
{
    using namespace community;
    // The metric and shelf pickers are filled once here, because neither table changes at run
    // time.
    std::vector<PickerOption> metrics;
    for (const ChallengeMetric &metric : challengeMetrics())
        metrics.push_back({text(metric.label), text(metric.key)});
    m_metricOptions.setRows(std::move(metrics));
    std::vector<PickerOption> shelfRows;
    for (const QString &shelf : shelves)
        shelfRows.push_back({shelf, shelf});
    m_shelfOptions.setRows(std::move(shelfRows));

    // The community overview, the groups and the signed-in user all feed the rows (the user id
    // decides "Erstellt"), so each one triggers a full rebuild.
    connect(&m_store, &TorvaneStore::communityChanged, this, &CommunityViewModel::rebuild);
    connect(&m_feature, &CommunityFeature::groupsChanged, this, &CommunityViewModel::rebuild);
    connect(&m_store, &TorvaneStore::userChanged, this, &CommunityViewModel::rebuild);
    // Busy state only changes enabled flags, so it emits changed without a rebuild. Demo state
    // also gates the form buttons, so it emits both signals.
    connect(&m_store, &TorvaneStore::isBusyChanged, this, &CommunityViewModel::changed);
    connect(&m_store, &TorvaneStore::isDemoSessionChanged, this, [this] {
        Q_EMIT changed();
        Q_EMIT formChanged();
    });
    connect(&m_feature, &CommunityFeature::groupToShowChanged, this, &CommunityViewModel::openPendingGroup);
    // The first rebuild fills the models before any view binds. openPendingGroup then opens a
    // group the feature was asked to show before this object existed.
    rebuild();
    openPendingGroup();
}

bool CommunityViewModel::demoSession() const
{
    return m_store.isDemoSession();
}

bool CommunityViewModel::busy() const
{
    return m_store.isBusy();
}

void CommunityViewModel::rebuild()
{
    using namespace community;
    const std::optional<CommunityOverview> &overview = m_store.community();
    // A missing overview is read as an empty one, so every list is cleared instead of keeping rows
    // from before.
    const CommunityOverview empty;
    const CommunityOverview &community = overview ? *overview : empty;
    const std::optional<QString> userID = m_store.currentUserID();

    std::vector<FriendRow> friends;
    for (const Friend &f : community.friends)
        friends.push_back(friendRow(f));
    m_friends.setRows(std::move(friends));
    // The switches are built from the same friend list, so they follow every change to it.
    rebuildToggles();

    std::vector<ChallengeRow> challenges;
    // One clock reading serves all rows, so every challenge is judged against the same instant.
    const QDateTime now = m_clock.dateTime();
    for (const Challenge &c : community.challenges) {
        // progressRate is capped at 1 for the bar, so an overshot rate of 1.4 shows as full. There
        // is no lower cap.
        challenges.push_back({c.id, community::challengeTitle(c), createdByUser(c, userID),
                              challengeStateText(c, userID, now), challengeButtonTitle(c),
                              challengeCreatorLine(c), c.description, std::min(c.progressRate, 1.0),
                              challengeProgressLine(c), challengeEndLine(c)});
    }
    m_challenges.setRows(std::move(challenges));

    std::vector<ChallengeAchievementRow> results;
    std::vector<BadgeTileRow> tiles;
    for (const Achievement &a : community.achievements) {
        if (a.kind == u"challenge") {
            const std::vector<ChallengeRankingEntry> entries = a.ranking.value_or(std::vector<ChallengeRankingEntry>{});
            results.push_back({a.id, a.metric.value_or(QStringLiteral("challenge")), a.symbol, a.title,
                               achievementResultLine(a), a.winner, achievementWinnerLine(a), !entries.empty(),
                               abbreviatedDate(toQDateTime(a.earnedAt))});
            std::vector<RankingRow> rows;
            // Only the first five entries, in the order received, become ranking rows.
            for (std::size_t i = 0; i < entries.size() && i < 5; ++i) {
                const ChallengeRankingEntry &e = entries[i];
                rows.push_back({e.identity(), rankingPlace(e), leaderboardAlias(e.alias, e.isCurrentUser),
                                e.isCurrentUser, formatValue(e.progress, a.unit.value_or(QString()))});
            }
            // The cast holds because ranking only ever creates RowList<RankingRow>. Fetching the
            // model by achievement id means a view bound earlier keeps the same object and sees
            // the new rows.
            static_cast<RowList<RankingRow> *>(ranking(a.id))->setRows(std::move(rows));
        } else if (a.kind == u"badge" || a.kind == u"story") {
            tiles.push_back({a.id, a.metric.value_or(QString()), a.cadence.value_or(QStringLiteral("lifetime")), a.symbol,
                             a.title, cadenceBadgeLabel(a.cadence), a.detail});
        }
    }
    m_challengeAchievements.setRows(std::move(results));
    m_badgeAchievements.setRows(std::move(tiles));

    std::vector<BadgeGoalRow> goals;
    for (const Badge &b : community.badges) {
        // Only badges that are still locked become goals.
        if (b.unlocked)
            continue;
        // A badge without a cadence counts as "lifetime", which matches the label
        // cadenceBadgeLabel gives for a missing cadence.
        goals.push_back({b.key, b.metric.value_or(QString()), b.cadence.value_or(QStringLiteral("lifetime")), b.symbol,
                         b.aiGenerated.value_or(false) ? b.title + QStringLiteral(" · ✦") : b.title,
                         cadenceBadgeLabel(b.cadence), b.detail, badgeGoalFraction(b), badgeGoalProgressLine(b)});
    }
    m_badgeGoals.setRows(std::move(goals));

    std::vector<GroupRow> groups;
    if (const auto &envelope = m_feature.groups()) {
        for (const HealthGroup &g : envelope->groups)
            groups.push_back({g.id, g.name, groupRowDetail(g)});
    }
    m_groups.setRows(std::move(groups));
    Q_EMIT changed();
}

void CommunityViewModel::rebuildToggles()
{
    std::vector<FriendToggleRow> toggles;
    // Only confirmed friends get a switch. Each switch reads its state from the draft, so a
    // rebuild after a community change keeps the ticks of friends who are still there.
    if (const auto &overview = m_store.community()) {
        for (const Friend &f : overview->friends) {
            if (f.isConfirmed())
                toggles.push_back({f.id, f.alias, m_draft.selectedFriendIDs.contains(f.id)});
        }
    }
    m_friendToggles.setRows(std::move(toggles));
}

QAbstractItemModel *CommunityViewModel::ranking(const QString &achievementID)
{
    // Taking a reference into the map lets an empty slot be filled in place. Each model is
    // parented to this view model and is deleted with it.
    auto *&model = m_rankings[achievementID];
    if (!model) {
        model = new RowList<RankingRow>(this);
        model->setObjectName(QStringLiteral("ranking-") + achievementID);
    }
    return model;
}

// ---- friends -----------------------------------------------------------------------------------

void CommunityViewModel::setAlias(const QString &alias)
{
    if (alias == m_alias)
        return;
    m_alias = alias;
    Q_EMIT formChanged();
}

bool CommunityViewModel::canSendFriendRequest() const
{
    return !m_alias.trimmed().isEmpty() && !m_store.isDemoSession();
}

void CommunityViewModel::sendFriendRequest()
{
    // The trimmed alias is sent, while the check before it repeats canSendFriendRequest so a call
    // that bypasses the button does nothing.
    const QString alias = m_alias.trimmed();
    if (alias.isEmpty() || m_store.isDemoSession())
        return;
    // Emptied before the request: a failed request leaves the field empty too.
    setAlias(QString());
    Q_EMIT dismissKeyboard();
    // Only the feature pointer and a copy of the alias are captured, so the operation does not
    // reach back into this view model when the store runs it.
    CommunityFeature *feature = &m_feature;
    TorvaneStore::Operation operation = [feature, alias]() { return feature->inviteFriend(alias); };
    auto run = m_store.runAction(QStringLiteral("Freundschaftsanfrage"), true, std::move(operation));
    Q_UNUSED(run);
}

void CommunityViewModel::acceptFriend(const QString &id)
{
    CommunityFeature *feature = &m_feature;
    TorvaneStore::Operation operation = [feature, id]() { return feature->acceptFriendRequest(id); };
    auto run = m_store.runAction(QStringLiteral("Freundschaft"), true, std::move(operation));
    Q_UNUSED(run);
}

void CommunityViewModel::removeFriend(const QString &id)
{
    CommunityFeature *feature = &m_feature;
    TorvaneStore::Operation operation = [feature, id]() { return feature->removeFriend(id); };
    auto run = m_store.runAction(QStringLiteral("Freundschaft"), true, std::move(operation));
    Q_UNUSED(run);
}

// ---- friend challenge form -----------------------------------------------------------------------

bool CommunityViewModel::canOpenChallengeCreator() const
{
    // At least one confirmed friend is required, because the form cannot pass the friend check
    // without one.
    return m_store.community() && !m_friendToggles.rows().empty() && !m_store.isDemoSession();
}

void CommunityViewModel::toggleChallengeCreator()
{
    m_showChallengeCreator = !m_showChallengeCreator;
    Q_EMIT formChanged();
}

void CommunityViewModel::setChallengeTitle(const QString &title)
{
    if (title == m_draft.title)
        return;
    m_draft.title = title;
    Q_EMIT formChanged();
}

void CommunityViewModel::setChallengeDescription(const QString &description)
{
    if (description == m_draft.description)
        return;
    m_draft.description = description;
    Q_EMIT formChanged();
}

int CommunityViewModel::challengeMetricIndex() const
{
    const auto &rows = m_metricOptions.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == m_draft.metric)
            return int(i);
    }
    return -1;
}

void CommunityViewModel::chooseMetric(int index)
{
    if (index < 0 || std::size_t(index) >= m_metricOptions.rows().size())
        return;
    m_draft.metric = m_metricOptions.rows()[std::size_t(index)].value;
    Q_EMIT formChanged();
}

void CommunityViewModel::setChallengeTarget(double target)
{
    m_draft.target = target;
    // Clearing the typed text makes the field show the new number in its formatted form.
    m_targetText.clear();
    Q_EMIT formChanged();
}

QString CommunityViewModel::challengeTargetText() const
{
    // A null m_targetText means nothing has been typed since the last numeric set. An empty but
    // non-null text is kept, so a field the user cleared stays cleared.
    if (!m_targetText.isNull())
        return m_targetText;
    // Formatted with up to 12 significant digits in the default locale, so 10 shows "10" and,
    // under German, 2.5 shows "2,5".
    return std::isfinite(m_draft.target) ? QLocale().toString(m_draft.target, 'g', 12) : QString();
}

void CommunityViewModel::setChallengeTargetText(const QString &text)
{
    // Comparing against the shown text keeps a bound field from turning its own echo into a new
    // target.
    if (text == challengeTargetText())
        return;
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    // Text that is no number makes the check report the target.
    m_draft.target = ok ? value : std::numeric_limits<double>::quiet_NaN();
    m_targetText = text;
    Q_EMIT formChanged();
}

void CommunityViewModel::setChallengeDays(int days)
{
    // Values out of range are clamped before the equality check, so 0 becomes 1 and 500 becomes
    // 365.
    days = std::clamp(days, 1, 365);
    if (days == m_draft.days)
        return;
    m_draft.days = days;
    Q_EMIT formChanged();
}

void CommunityViewModel::setFriendSelected(const QString &id, bool selected)
{
    if (selected)
        m_draft.selectedFriendIDs.insert(id);
    else
        m_draft.selectedFriendIDs.remove(id);
    // Selection is shown through the switch rows, so they are rebuilt instead of emitting
    // formChanged.
    rebuildToggles();
}

bool CommunityViewModel::canSendChallenge() const
{
    // The draft is not checked here; its checks run only when sending and report through the
    // validation message.
    return !m_store.isBusy() && !m_store.isDemoSession();
}

void CommunityViewModel::sendFriendChallenge()
{
    auto run = sendFriendChallengeNow();
    Q_UNUSED(run);
}

QCoro::Task<bool> CommunityViewModel::sendFriendChallengeNow()
{
    // The overview and the current time are read at send time, so a friend who stopped being
    // confirmed since being ticked is dropped from the request.
    auto built = buildFriendChallenge(m_draft, m_store.community(), m_clock.dateTime());
    if (const QString *message = std::get_if<QString>(&built)) {
        m_validationMessage = *message;
        Q_EMIT formChanged();
        co_return false;
    }
    m_validationMessage.reset();
    Q_EMIT formChanged();
    // The QPointer detects whether this object was destroyed while the action was awaited, so the
    // members below are touched only if it still exists.
    QPointer<CommunityViewModel> self(this);
    CommunityFeature *feature = &m_feature;
    FriendChallengeRequest request = std::get<FriendChallengeRequest>(std::move(built));
    TorvaneStore::Operation operation = [feature, request]() { return feature->createFriendChallenge(request); };
    // A refused action leaves the whole draft and the open form as they are, so the user can
    // retry.
    const bool sent = co_await m_store.runAction(QStringLiteral("Freundes-Challenge"), true, std::move(operation));
    if (!sent || !self)
        co_return false;
    // Metric, target and duration stay for the next challenge.
    m_draft.title.clear();
    m_draft.description.clear();
    m_draft.selectedFriendIDs.clear();
    m_showChallengeCreator = false;
    rebuildToggles();
    Q_EMIT formChanged();
    Q_EMIT dismissKeyboard();
    co_return true;
}

void CommunityViewModel::toggleChallenge(const QString &id)
{
    const auto &overview = m_store.community();
    if (!overview)
        return;
    const auto found = std::find_if(overview->challenges.begin(), overview->challenges.end(),
                                    [&](const Challenge &c) { return c.id == id; });
    if (found == overview->challenges.end())
        return;
    CommunityFeature *feature = &m_feature;
    // The challenge is copied out of the overview, because the overview may be replaced before the
    // store runs the operation.
    const Challenge challenge = *found;
    TorvaneStore::Operation operation = [feature, challenge]() { return feature->toggleChallengeParticipation(challenge); };
    auto run = m_store.runAction(QStringLiteral("Challenge"), true, std::move(operation));
    Q_UNUSED(run);
}

// ---- achievements --------------------------------------------------------------------------------

int CommunityViewModel::shelfIndex() const
{
    // Gives -1 when the current shelf is not one of the names.
    return int(shelves.indexOf(m_shelf));
}

void CommunityViewModel::setAchievementShelf(const QString &shelf)
{
    // A shelf is made from its exact name only.
    if (!shelves.contains(shelf) || shelf == m_shelf)
        return;
    m_shelf = shelf;
    Q_EMIT formChanged();
}

void CommunityViewModel::chooseShelf(int index)
{
    // Indices outside the list are ignored.
    if (index >= 0 && index < shelves.size())
        setAchievementShelf(shelves[index]);
}

// ---- groups --------------------------------------------------------------------------------------

bool CommunityViewModel::showsGroups() const
{
    // Both group flags are false while the feature has no groups envelope.
    return m_feature.groups() && m_feature.groups()->enabled;
}

bool CommunityViewModel::showsCreateGroup() const
{
    return m_feature.groups() && m_feature.groups()->allowCreation;
}

void CommunityViewModel::setGroupName(const QString &name)
{
    if (name == m_groupName)
        return;
    m_groupName = name;
    Q_EMIT formChanged();
}

bool CommunityViewModel::canCreateGroup() const
{
    return !m_groupName.trimmed().isEmpty() && !m_store.isDemoSession();
}

void CommunityViewModel::setJoinCode(const QString &code)
{
    if (code == m_joinCode)
        return;
    m_joinCode = code;
    Q_EMIT formChanged();
}

bool CommunityViewModel::canJoinGroup() const
{
    // As typed: blanks keep the button enabled, the action then does nothing.
    return !m_joinCode.isEmpty() && !m_store.isDemoSession();
}

void CommunityViewModel::createGroup()
{
    // The trimmed name is sent. The field is emptied before the request, so a failed request
    // leaves it empty too.
    const QString name = m_groupName.trimmed();
    if (name.isEmpty() || m_store.isDemoSession())
        return;
    setGroupName(QString());
    Q_EMIT dismissKeyboard();
    CommunityFeature *feature = &m_feature;
    TorvaneStore::Operation operation = [feature, name]() { return feature->createGroup(name); };
    auto run = m_store.runAction(QStringLiteral("Gruppe erstellen"), true, std::move(operation));
    Q_UNUSED(run);
}

void CommunityViewModel::joinGroup()
{
    auto run = joinGroupNow();
    Q_UNUSED(run);
}

QCoro::Task<bool> CommunityViewModel::joinGroupNow()
{
    const QString code = m_joinCode.trimmed();
    // Blank or whitespace-only codes end here with false, which is the case the comment in
    // canJoinGroup describes.
    if (code.isEmpty() || m_store.isDemoSession())
        co_return false;
    Q_EMIT dismissKeyboard();
    QPointer<CommunityViewModel> self(this);
    CommunityFeature *feature = &m_feature;
    TorvaneStore::Operation operation = [feature, code]() { return feature->joinGroup(code); };
    const bool joined = co_await m_store.runAction(QStringLiteral("Gruppe beitreten"), true, std::move(operation));
    // A refused code stays in the field to be corrected; one typed meanwhile is not touched.
    if (joined && self && m_joinCode.trimmed() == code)
        setJoinCode(QString());
    // Success is reported only when the join worked and this object still exists.
    co_return joined && self;
}

void CommunityViewModel::openGroupRecord(const HealthGroup &group)
{
    // The detail page's close request is connected on every open, so closing it always goes
    // through closeGroup.
    GroupDetailViewModel *detail = m_groupDetail.open(this, m_store, m_feature, group);
    connect(detail, &GroupDetailViewModel::closeRequested, this, &CommunityViewModel::closeGroup);
    // An opened page always refreshes its members.
    detail->loadMembers();
}

void CommunityViewModel::openGroup(const QString &id)
{
    const auto &envelope = m_feature.groups();
    if (!envelope)
        return;
    // An id that is not among the current groups opens nothing.
    for (const HealthGroup &group : envelope->groups) {
        if (group.id == id) {
            openGroupRecord(group);
            return;
        }
    }
}

void CommunityViewModel::openPendingGroup()
{
    // takeGroupToShow hands over the pending group, which openGroupRecord then opens.
    if (const std::optional<HealthGroup> group = m_feature.takeGroupToShow())
        openGroupRecord(*group);
}

void CommunityViewModel::closeGroup()
{
    m_groupDetail.close();
}

void CommunityViewModel::refresh()
{
    TorvaneStore *store = &m_store;
    // Only the store pointer is captured; m_refresh runs the provisioning retry.
    m_refresh.start([store] { return store->retryBridgeProvisioning(); });
}

} // namespace brevaro
