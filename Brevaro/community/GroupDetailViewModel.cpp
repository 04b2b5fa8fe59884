/*
 * Presents one health group's page to QML by reading live state from the community feature and the
 * store instead of keeping its own copy. The group passed in is the fallback until the feature
 * holds a loaded detail for the same id; from then on shownGroup returns that detail's group.
 * Member rows are rebuilt into the row list whenever the feature reports changed details. Every
 * derived property shares the single changed signal, which also fires on the store's busy and demo
 * changes. Actions hand their work to the feature or to the store's action runner and keep no
 * handle on the returned tasks.
 */
#include "community/GroupDetailViewModel.h"

#include "community/CommunityFeature.h"
#include "community/CommunityRules.h"
#include "store/TorvaneStore.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>

namespace brevaro {

// The default opener goes through the desktop services; setUrlOpener can swap it, and
// mailInvitation only ever calls m_openUrl.
GroupDetailViewModel::GroupDetailViewModel(TorvaneStore &store, CommunityFeature &feature, HealthGroup group,
                                           QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
    , m_group(std::move(group))
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    connect(&m_feature, &CommunityFeature::groupDetailsChanged, this, &GroupDetailViewModel::rebuild);
    connect(&m_store, &TorvaneStore::isBusyChanged, this, &GroupDetailViewModel::changed);
    connect(&m_store, &TorvaneStore::isDemoSessionChanged, this, &GroupDetailViewModel::changed);
    // Building once here lets a detail that is already loaded show at once, without waiting for
    // the next groupDetailsChanged.
    rebuild();
}

HealthGroup GroupDetailViewModel::shownGroup() const
{
    const auto detail = m_feature.groupDetail(m_group.id);
    return detail ? detail->group : m_group;
}

void GroupDetailViewModel::rebuild()
{
    std::vector<MemberRow> rows;
    if (const auto detail = m_feature.groupDetail(m_group.id)) {
        for (const HealthGroupMember &member : detail->members) {
            // The role is compared as an exact lowercase string, so any other role, including an
            // empty one, gives a plain member row.
            const bool owner = member.role == u"owner";
            QString note;
            // The owner note takes precedence, so an owner who hides their name for leaderboards
            // still reads only as owner.
            if (owner)
                note = QStringLiteral("Eigentümer:in");
            else if (!member.showsLeaderboardName)
                note = QStringLiteral("Name nicht für Gruppenranglisten freigegeben");
            // For the current user the shown name gets " (Du)" appended: a name X becomes "X
            // (Du)".
            rows.push_back({member.id, member.isCurrentUser ? member.displayName + QStringLiteral(" (Du)") : member.displayName,
                            owner, note});
        }
    }
    // With no detail loaded the list is set empty, so rows from an earlier detail disappear.
    m_members.setRows(std::move(rows));
    Q_EMIT changed();
}

QString GroupDetailViewModel::role() const
{
    using namespace community;
    return groupRoleLabel(shownGroup());
}

QString GroupDetailViewModel::membersState() const
{
    // The checks run in this order, so a loaded detail shows its members even while a reload runs
    // or an old error is still recorded.
    if (m_feature.groupDetail(m_group.id))
        return QStringLiteral("members");
    if (m_feature.groupDetailLoadingIDs().contains(m_group.id))
        return QStringLiteral("loading");
    if (m_feature.groupDetailErrors().contains(m_group.id))
        return QStringLiteral("error");
    return QStringLiteral("load");
}

QString GroupDetailViewModel::loadError() const
{
    return m_feature.groupDetailErrors().value(m_group.id);
}

bool GroupDetailViewModel::loading() const
{
    return m_feature.groupDetailLoadingIDs().contains(m_group.id);
}

bool GroupDetailViewModel::showsInvite() const
{
    const HealthGroup group = shownGroup();
    // Only a custom group that the current user owns offers the invitation.
    return group.isCustom() && group.isOwner();
}

QString GroupDetailViewModel::invitationText() const
{
    using namespace community;
    return groupInvitationText(shownGroup());
}

// Subject and body are percent-encoded separately and joined with literal ?, = and &. In
// StrictMode a malformed result becomes an invalid URL instead of being repaired.
QUrl GroupDetailViewModel::mailtoUrl() const
{
    // Every reserved character of the texts is encoded, so the body cannot add header fields.
    return QUrl::fromEncoded("mailto:?subject=" + QUrl::toPercentEncoding(QStringLiteral("Einladung in meine Brevaro-Gruppe"))
                                 + "&body=" + QUrl::toPercentEncoding(invitationText()),
                             QUrl::StrictMode);
}

bool GroupDetailViewModel::canChangeCode() const
{
    // Changing the code needs an idle store and a real session; a demo session never gets the
    // button.
    return !m_store.isBusy() && !m_store.isDemoSession();
}

bool GroupDetailViewModel::canLeave() const
{
    using namespace community;
    // Leaving has the same conditions plus ownerMustTransfer being false for the shown group.
    return !m_store.isBusy() && !m_store.isDemoSession() && !ownerMustTransfer(shownGroup());
}

bool GroupDetailViewModel::showsOwnerNote() const
{
    const HealthGroup group = shownGroup();
    // Example: an owner with memberCount 2 sees the note, and an owner alone in the group (1) does
    // not.
    return group.isOwner() && group.memberCount >= 2;
}

QString GroupDetailViewModel::leaveMessage() const
{
    using namespace community;
    return groupLeaveMessage(shownGroup());
}

void GroupDetailViewModel::loadMembers()
{
    // The feature tracks loading and errors per group id; membersState reads them once the feature
    // signals.
    auto work = m_feature.loadGroupDetail(m_group.id);
    Q_UNUSED(work);
}

void GroupDetailViewModel::renewCode()
{
    CommunityFeature *feature = &m_feature;
    const QString id = m_group.id;
    // The operation captures the feature pointer and a copy of the id rather than this, so it does
    // not reach into the view model when the runner calls it.
    TorvaneStore::Operation operation = [feature, id]() { return feature->renewGroupJoinCode(id); };
    auto run = m_store.runAction(QStringLiteral("Einladungscode"), true, std::move(operation));
    Q_UNUSED(run);
}

void GroupDetailViewModel::copyInvitation()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(invitationText());
    // The confirmation is set even if no clipboard is available. It goes out on its own signal and
    // leaves changed alone.
    m_shareConfirmation = QStringLiteral("Einladung kopiert");
    Q_EMIT shareConfirmationChanged();
}

void GroupDetailViewModel::mailInvitation()
{
    // Only a failed open sets a message; a successful one leaves any earlier confirmation as it
    // was.
    if (!m_openUrl(mailtoUrl())) {
        m_shareConfirmation = QStringLiteral("Kein E-Mail-Programm gefunden – die Einladung lässt sich kopieren.");
        Q_EMIT shareConfirmationChanged();
    }
}

void GroupDetailViewModel::showLeaderboard()
{
    // The period is fixed to "month" here.
    auto work = m_feature.selectLeaderboard(shownGroup().id, QStringLiteral("month"));
    Q_UNUSED(work);
}

void GroupDetailViewModel::leave()
{
    // The coroutine is a lambda that takes its state as parameters, so the copies live in the
    // coroutine frame. The QPointer turns null if the view model is destroyed while the runner
    // waits.
    auto work = [](QPointer<GroupDetailViewModel> self, TorvaneStore *store, CommunityFeature *feature,
                   QString id) -> QCoro::Task<void> {
        TorvaneStore::Operation operation = [feature, id]() { return feature->leaveGroup(id); };
        const bool left = co_await store->runAction(QStringLiteral("Gruppe verlassen"), true, std::move(operation));
        // closeRequested fires only when the runner reports success and this object still exists.
        if (left && self)
            Q_EMIT self->closeRequested();
    }(QPointer(this), &m_store, &m_feature, m_group.id);
    Q_UNUSED(work);
}

} // namespace brevaro
