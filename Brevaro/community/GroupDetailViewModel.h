#pragma once

#include "community/CommunityRows.h"
#include "model/GroupRecords.h"
#include "model/RecordListModel.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brevaro {

class CommunityFeature;
class TorvaneStore;

// The page of one group (GroupDetailView): member count and role, the members, the invitation
// code with sharing for the owner of a private group, the group's leaderboard and leaving. Loads
// the members when it opens; everything else it reads from the feature and the store.
//
// Sharing on the desktop: the invitation text goes to the clipboard (with a short confirmation)
// or into a new e-mail through a mailto: link.
class GroupDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened from the community screen")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString memberCount READ memberCount NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    // "members", "loading", "error" or "load": what the members section shows.
    Q_PROPERTY(QString membersState READ membersState NOTIFY changed)
    Q_PROPERTY(bool showsMembersLoading READ showsMembersLoading NOTIFY changed)
    Q_PROPERTY(bool showsMembersError READ showsMembersError NOTIFY changed)
    Q_PROPERTY(bool showsLoadButton READ showsLoadButton NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *members READ members CONSTANT)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsInvite READ showsInvite NOTIFY changed)
    Q_PROPERTY(bool hasJoinCode READ hasJoinCode NOTIFY changed)
    Q_PROPERTY(QString joinCode READ joinCode NOTIFY changed)
    Q_PROPERTY(QString invitationText READ invitationText NOTIFY changed)
    Q_PROPERTY(bool canChangeCode READ canChangeCode NOTIFY changed)
    Q_PROPERTY(QString shareConfirmation READ shareConfirmation NOTIFY shareConfirmationChanged)
    Q_PROPERTY(bool canLeave READ canLeave NOTIFY changed)
    Q_PROPERTY(bool showsOwnerNote READ showsOwnerNote NOTIFY changed)
    Q_PROPERTY(QString leaveMessage READ leaveMessage NOTIFY changed)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    GroupDetailViewModel(TorvaneStore &store, CommunityFeature &feature, HealthGroup group, QObject *parent = nullptr);

    // The group as listed, or its loaded detail's when there is one.
    HealthGroup shownGroup() const;
    QString title() const { return shownGroup().name; }
    QString memberCount() const { return QString::number(shownGroup().memberCount); }
    QString role() const;
    QString membersState() const;
    bool showsMembersLoading() const { return membersState() == u"loading"; }
    bool showsMembersError() const { return membersState() == u"error"; }
    bool showsLoadButton() const { return membersState() == u"load"; }
    QAbstractItemModel *members() { return &m_members; }
    QString loadError() const;
    bool loading() const;
    bool showsInvite() const;
    bool hasJoinCode() const { return shownGroup().joinCode.has_value(); }
    QString joinCode() const { return shownGroup().joinCode.value_or(QString()); }
    QString invitationText() const;
    // The invitation as a new e-mail.
    QUrl mailtoUrl() const;
    bool canChangeCode() const;
    QString shareConfirmation() const { return m_shareConfirmation; }
    bool canLeave() const;
    bool showsOwnerNote() const;
    QString leaveMessage() const;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    Q_INVOKABLE void loadMembers();
    // Creates or replaces the invitation code (the page asks first when one exists).
    Q_INVOKABLE void renewCode();
    Q_INVOKABLE void copyInvitation();
    Q_INVOKABLE void mailInvitation();
    // The group's leaderboard for the fitness tab, for the month; the page stays open.
    Q_INVOKABLE void showLeaderboard();
    // Leaves; the page closes when that succeeded.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void changed();
    void shareConfirmationChanged();
    void closeRequested();

private:
    void rebuild();

    TorvaneStore &m_store;
    CommunityFeature &m_feature;
    HealthGroup m_group;
    RowList<MemberRow> m_members;
    QString m_shareConfirmation;
    UrlOpener m_openUrl;
};

} // namespace brevaro
