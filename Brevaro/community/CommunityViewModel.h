/*
 * Declares the view model for the Community tab, which QML binds to through its properties and
 * invokable methods. It holds references to the store and the community feature, a clock, and the
 * form fields the user types into. Each list on the tab is kept in a RowList that QML gets as a
 * constant QAbstractItemModel, so QML binds to each model once and only the rows inside it change.
 * The properties notify on two signals. formChanged covers input-driven values such as the typed
 * fields and the shelf and creator toggles. changed covers the rest, such as busy, empty-list
 * flags and canSendChallenge.
 */
#pragma once

#include "community/CommunityRows.h"
#include "community/CommunityRules.h"
#include "community/GroupDetailViewModel.h"
#include "model/RecordListModel.h"
#include "model/WallClock.h"
#include "ui/ScreenTasks.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brevaro {

// Only forward declarations are needed here, because the class stores references to these types
// and not values.
class CommunityFeature;
class TorvaneStore;

// The "Community" tab (CommunityView): friends, challenges with the friend challenge form, the
// achievement collection and the groups, each group opening its page. Reads the store's overview
// and groups; every write goes through the store's action runner to the community feature.
class CommunityViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the community feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool demoSession READ demoSession NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Friends.
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY formChanged)
    Q_PROPERTY(bool canSendFriendRequest READ canSendFriendRequest NOTIFY formChanged)
    Q_PROPERTY(QAbstractItemModel *friends READ friends CONSTANT)
    Q_PROPERTY(bool showsNoFriends READ showsNoFriends NOTIFY changed)
    // Friend challenge form.
    Q_PROPERTY(bool showChallengeCreator READ showChallengeCreator NOTIFY formChanged)
    Q_PROPERTY(bool canOpenChallengeCreator READ canOpenChallengeCreator NOTIFY changed)
    Q_PROPERTY(QString challengeTitle READ challengeTitle WRITE setChallengeTitle NOTIFY formChanged)
    Q_PROPERTY(QString challengeDescription READ challengeDescription WRITE setChallengeDescription NOTIFY formChanged)
    Q_PROPERTY(QAbstractItemModel *metricOptions READ metricOptions CONSTANT)
    Q_PROPERTY(int challengeMetricIndex READ challengeMetricIndex NOTIFY formChanged)
    Q_PROPERTY(QString challengeTargetText READ challengeTargetText WRITE setChallengeTargetText NOTIFY formChanged)
    Q_PROPERTY(int challengeDays READ challengeDays WRITE setChallengeDays NOTIFY formChanged)
    Q_PROPERTY(QString challengeDaysLabel READ challengeDaysLabel NOTIFY formChanged)
    Q_PROPERTY(QAbstractItemModel *friendToggles READ friendToggles CONSTANT)
    Q_PROPERTY(QString challengeValidationMessage READ challengeValidationMessage NOTIFY formChanged)
    Q_PROPERTY(bool canSendChallenge READ canSendChallenge NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *challenges READ challenges CONSTANT)
    // Achievement collection.
    Q_PROPERTY(QAbstractItemModel *shelfOptions READ shelfOptions CONSTANT)
    Q_PROPERTY(int shelfIndex READ shelfIndex NOTIFY formChanged)
    Q_PROPERTY(QString achievementShelf READ achievementShelf WRITE setAchievementShelf NOTIFY formChanged)
    Q_PROPERTY(QAbstractItemModel *challengeAchievements READ challengeAchievements CONSTANT)
    Q_PROPERTY(QAbstractItemModel *badgeAchievements READ badgeAchievements CONSTANT)
    Q_PROPERTY(QAbstractItemModel *badgeGoals READ badgeGoals CONSTANT)
    Q_PROPERTY(bool showsChallengeShelf READ showsChallengeShelf NOTIFY formChanged)
    Q_PROPERTY(bool showsChallengePlaceholder READ showsChallengePlaceholder NOTIFY changed)
    Q_PROPERTY(bool showsBadgePlaceholder READ showsBadgePlaceholder NOTIFY changed)
    Q_PROPERTY(bool showsGoalsHeading READ showsGoalsHeading NOTIFY changed)
    // Groups.
    Q_PROPERTY(bool showsGroups READ showsGroups NOTIFY changed)
    Q_PROPERTY(bool showsCreateGroup READ showsCreateGroup NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY formChanged)
    Q_PROPERTY(bool canCreateGroup READ canCreateGroup NOTIFY formChanged)
    Q_PROPERTY(QString joinCode READ joinCode WRITE setJoinCode NOTIFY formChanged)
    Q_PROPERTY(bool canJoinGroup READ canJoinGroup NOTIFY formChanged)
    Q_PROPERTY(QAbstractItemModel *groups READ groups CONSTANT)
    Q_PROPERTY(brevaro::GroupDetailViewModel *groupDetail READ groupDetail NOTIFY groupDetailChanged)

public:
    // `clock` gives a new challenge's start and ends running ones.
    CommunityViewModel(TorvaneStore &store, CommunityFeature &feature, WallClock clock = {}, QObject *parent = nullptr);

    // Fixed text, so the property is CONSTANT.
    QString title() const { return QStringLiteral("Community"); }
    bool demoSession() const;
    bool busy() const;
    // Reads the refresh runner directly. The runner's callback emits refreshingChanged, the NOTIFY
    // signal for this property.
    bool refreshing() const { return m_refresh.isRunning(); }

    QString alias() const { return m_alias; }
    void setAlias(const QString &alias);
    bool canSendFriendRequest() const;
    QAbstractItemModel *friends() { return &m_friends; }
    // True exactly when the friends model has no rows. It notifies on changed, so the rebuild that
    // refills the model has to emit changed.
    bool showsNoFriends() const { return m_friends.rows().empty(); }

    bool showChallengeCreator() const { return m_showChallengeCreator; }
    bool canOpenChallengeCreator() const;
    QString challengeTitle() const { return m_draft.title; }
    void setChallengeTitle(const QString &title);
    QString challengeDescription() const { return m_draft.description; }
    void setChallengeDescription(const QString &description);
    QAbstractItemModel *metricOptions() { return &m_metricOptions; }
    int challengeMetricIndex() const;
    // Not a Q_PROPERTY. QML reads the metric through challengeMetricIndex and chooses it through
    // chooseMetric.
    QString challengeMetric() const { return m_draft.metric; }
    // Not a Q_PROPERTY either. QML reads and writes the target through the locale text in
    // challengeTargetText.
    double challengeTarget() const { return m_draft.target; }
    void setChallengeTarget(double target);
    // The target as the number field shows and takes it, in the current locale.
    QString challengeTargetText() const;
    void setChallengeTargetText(const QString &text);
    int challengeDays() const { return m_draft.days; }
    void setChallengeDays(int days);
    // Builds the label from the draft's day count. For example, 7 days gives "7 Tage".
    QString challengeDaysLabel() const { return QString::number(m_draft.days) + QStringLiteral(" Tage"); }
    QAbstractItemModel *friendToggles() { return &m_friendToggles; }
    // An absent message reads as an empty string, so QML can bind the text without checking for a
    // value.
    QString challengeValidationMessage() const { return m_validationMessage.value_or(QString()); }
    bool canSendChallenge() const;
    QAbstractItemModel *challenges() { return &m_challenges; }
    // Returns a reference into the draft, so it stays valid only while the draft's set is not
    // replaced. It is C++ only and not exposed to QML.
    const QSet<QString> &selectedFriendIDs() const { return m_draft.selectedFriendIDs; }

    QAbstractItemModel *shelfOptions() { return &m_shelfOptions; }
    int shelfIndex() const;
    QString achievementShelf() const { return m_shelf; }
    void setAchievementShelf(const QString &shelf);
    QAbstractItemModel *challengeAchievements() { return &m_challengeAchievements; }
    QAbstractItemModel *badgeAchievements() { return &m_badgeAchievements; }
    QAbstractItemModel *badgeGoals() { return &m_badgeGoals; }
    // Compares with the literal "Challenges". Any other shelf value, including the default
    // "Badges", shows the badge shelf.
    bool showsChallengeShelf() const { return m_shelf == u"Challenges"; }
    bool showsChallengePlaceholder() const { return m_challengeAchievements.rows().empty(); }
    bool showsBadgePlaceholder() const { return m_badgeAchievements.rows().empty(); }
    // The inverse of an empty check: the goals heading shows only when at least one goal row
    // exists.
    bool showsGoalsHeading() const { return !m_badgeGoals.rows().empty(); }

    bool showsGroups() const;
    bool showsCreateGroup() const;
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString &name);
    bool canCreateGroup() const;
    QString joinCode() const { return m_joinCode; }
    void setJoinCode(const QString &code);
    bool canJoinGroup() const;
    QAbstractItemModel *groups() { return &m_groups; }
    // Hands out the pointer held by m_groupDetail. That holder's callback emits groupDetailChanged
    // whenever the detail changes.
    GroupDetailViewModel *groupDetail() const { return m_groupDetail.get(); }

    // The ranking box of a finished challenge (at most five rows), by the achievement's id.
    Q_INVOKABLE QAbstractItemModel *ranking(const QString &achievementID);

    Q_INVOKABLE void sendFriendRequest();
    Q_INVOKABLE void acceptFriend(const QString &id);
    Q_INVOKABLE void removeFriend(const QString &id);
    Q_INVOKABLE void toggleChallengeCreator();
    Q_INVOKABLE void chooseMetric(int index);
    Q_INVOKABLE void setFriendSelected(const QString &id, bool selected);
    Q_INVOKABLE void sendFriendChallenge();
    Q_INVOKABLE void toggleChallenge(const QString &id);
    Q_INVOKABLE void chooseShelf(int index);
    Q_INVOKABLE void createGroup();
    Q_INVOKABLE void joinGroup();
    Q_INVOKABLE void openGroup(const QString &id);
    Q_INVOKABLE void closeGroup();
    Q_INVOKABLE void refresh();

    // The running sends (tests await them).
    QCoro::Task<bool> sendFriendChallengeNow();
    QCoro::Task<bool> joinGroupNow();

Q_SIGNALS:
    void changed();
    void formChanged();
    void refreshingChanged();
    void groupDetailChanged();
    // The keyboard goes away (an entry was sent).
    void dismissKeyboard();

private:
    // Refills the row models from the store's data.
    void rebuild();
    // Refills the friend toggle rows for the challenge form.
    void rebuildToggles();
    void openGroupRecord(const HealthGroup &group);
    void openPendingGroup();

    // References to the store and the feature, so both must outlive this view model.
    TorvaneStore &m_store;
    CommunityFeature &m_feature;
    WallClock m_clock;
    // Members are initialised in declaration order. The runner is built after the store and
    // feature references and captures this in its callback.
    RefreshRun m_refresh{*this, [this] { Q_EMIT refreshingChanged(); }};

    QString m_alias;
    // The challenge form starts closed.
    bool m_showChallengeCreator = false;
    // The friend challenge form's state: title, description, metric, target, days and selected
    // friend ids. The challenge getters read from it.
    community::ChallengeDraft m_draft;
    // No value means the form has nothing to report. The getter turns that into an empty string.
    std::optional<QString> m_validationMessage;
    // The target text is kept apart from the draft's numeric target.
    QString m_targetText;
    // The achievement collection opens on the badge shelf.
    QString m_shelf = QStringLiteral("Badges");
    QString m_groupName;
    QString m_joinCode;

    RowList<FriendRow> m_friends;
    RowList<PickerOption> m_metricOptions;
    RowList<FriendToggleRow> m_friendToggles;
    RowList<ChallengeRow> m_challenges;
    RowList<PickerOption> m_shelfOptions;
    RowList<ChallengeAchievementRow> m_challengeAchievements;
    RowList<BadgeTileRow> m_badgeAchievements;
    RowList<BadgeGoalRow> m_badgeGoals;
    RowList<GroupRow> m_groups;
    // The ranking models handed out by ranking(), keyed by achievement id.
    QHash<QString, RowList<RankingRow> *> m_rankings;
    // The callback is the single place groupDetailChanged is emitted from this member, which keeps
    // the groupDetail property's NOTIFY in step with what is opened or closed.
    OpenedDetail<GroupDetailViewModel> m_groupDetail{[this] { Q_EMIT groupDetailChanged(); }};
};

} // namespace brevaro
