/*
 * Turns an incoming group invitation link into a join code and stores it in the keychain under an
 * account derived from the server origin. The group is joined once a signed-in, non-demo user
 * exists and the store is not busy. handleGroupInvitationURL checks and stores the code;
 * joinPendingGroupInvitation reads it back, asks the server to join, and deletes the entry whether
 * or not the join worked. reloadGroupsAfterJoin then fetches the groups and passes them to
 * publishGroups. After each await a QPointer check ends the work if the manager is gone, before
 * the store is touched.
 */
#include "api/KeychainAccounts.h"
#include "model/GraphemeCount.h"
#include "session/SessionGuard.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QStringDecoder>

// Group invitation links: checked strictly, kept in the keychain until a signed-in user can join.
namespace brevaro {

namespace {

// The join code of an invitation link on `server`; nothing when the link is not one.
std::optional<QString> invitationCode(const QUrl &link, const QUrl &server)
{
    // Scheme and host are compared case-insensitively, and the host must equal the configured
    // server's host, so a link to any other host yields nothing.
    if (link.scheme().toLower() != u"https")
        return std::nullopt;
    if (link.host().toLower() != server.host().toLower())
        return std::nullopt;
    // The path is compared in its encoded form, so a percent-encoded spelling of the same path
    // does not match; the code itself travels in the fragment.
    if (link.path(QUrl::FullyEncoded) != u"/groups/join" || !link.hasFragment())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The fragment is percent-decoded to raw bytes and then decoded as UTF-8; bytes that are not
    // valid UTF-8 set the decoder's error flag, which rejects the link.
    const QString decoded = utf8(QByteArray::fromPercentEncoding(link.fragment(QUrl::FullyEncoded).toLatin1()));
    if (utf8.hasError())
        return std::nullopt;
    const QString code = decoded.trimmed();
    // Length counts grapheme clusters after trimming, with inclusive bounds of 16 to 256.
    // Surrounding spaces do not count, so a 16-grapheme code padded with spaces passes, while a
    // 15-grapheme code fails.
    const int length = graphemeCount(code);
    if (length < 16 || length > 256)
        return std::nullopt;
    return code;
}

} // namespace

// Reports every failure through the store's handleError rather than throwing: an unreadable server
// URL, a link that yields no code, and a failed keychain save.
QCoro::Task<void> SessionManager::handleGroupInvitationURL(QUrl link)
{
    QPointer<SessionManager> self(this);
    QUrl server;
    try {
        server = m_store.configuredServerURL();
    } catch (...) {
        m_store.handleError(std::current_exception());
        co_return;
    }
    const std::optional<QString> code = invitationCode(link, server);
    if (!code) {
        m_store.handleError(std::make_exception_ptr(TorvaneAppError(TorvaneAppError::Kind::invalidGroupInvitation)));
        co_return;
    }

    // This is the same account that joinPendingGroupInvitation reads, keyed by the normalized
    // origin of the configured server.
    const QString account = keychainAccount::pendingGroupJoin(MobileLoginTransaction::normalizedOrigin(server));
    // The save error is held here and handled only after the QPointer check, so the store is not
    // touched when the manager was destroyed during the save.
    std::exception_ptr failure;
    try {
        co_await m_store.keychain().save(*code, account, false, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.handleError(failure);
        co_return;
    }

    // Without a user the code stays in the keychain; bootstrapSession runs
    // joinPendingGroupInvitation after its start-up check.
    if (!m_store.user()) {
        m_store.setStatus(QStringLiteral("Gruppeneinladung gespeichert · bitte anmelden"));
        co_return;
    }
    m_store.setStatus(QStringLiteral("Gruppeneinladung wird angenommen"));
    // A running action or start-up check joins with the stored code when it is done.
    if (m_store.isBusy())
        co_return;
    // A false result already set its own error message inside joinPendingGroupInvitation, so
    // nothing more is reported here.
    const bool joined = co_await joinPendingGroupInvitation();
    if (!joined || !self)
        co_return;
    try {
        co_await reloadGroupsAfterJoin();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed reload is reported only while the manager still exists.
    if (self && failure)
        m_store.handleError(failure);
}

QCoro::Task<void> SessionManager::reloadGroupsAfterJoin()
{
    QPointer<SessionManager> self(this);
    const APIClient client = m_store.apiClient();
    GroupsEnvelope groups = co_await client.fetchGroups();
    if (self)
        publishGroups(std::move(groups));
}

// bootstrapSession calls this with nullopt when the reload after a join fails. The call does
// nothing when the store has no community hooks.
void SessionManager::publishGroups(std::optional<GroupsEnvelope> groups)
{
    if (CommunityHooks *community = m_store.communityHooks())
        community->publishGroups(std::move(groups));
}

// Returns true only when the server accepted the code and the keychain entry was deleted. It
// returns false without any message when there is no user, the session is a demo, the read throws,
// or no non-empty code is stored.
QCoro::Task<bool> SessionManager::joinPendingGroupInvitation()
{
    if (!m_store.user() || m_store.isDemoSession())
        co_return false;
    QPointer<SessionManager> self(this);
    QString account;
    std::optional<QString> code;
    try {
        account = keychainAccount::pendingGroupJoin(
            MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL()));
        code = co_await m_store.keychain().read(account, false);
    } catch (...) {
        co_return false;
    }
    if (!self || !code || code->isEmpty())
        co_return false;

    const KeychainStore keys = m_store.keychain();
    HealthGroup group;
    bool joined = false;
    try {
        const APIClient client = m_store.apiClient();
        group = co_await client.joinGroup(*code);
        // If this delete throws, joined stays false, so the drop below and the invalid-link
        // message run.
        co_await keys.deleteItem(account, false);
        joined = true;
    } catch (...) {
    }
    if (!joined) {
        // A broken invitation is dropped, so it is not tried again and again.
        try {
            co_await keys.deleteItem(account, false);
        } catch (...) {
        }
    }
    if (!self)
        co_return false;
    if (joined) {
        // Only after a join is the group name shown, and the joined group travels with the signal.
        m_store.setStatus(QStringLiteral("Der Gruppe „") + group.name + QStringLiteral("“ beigetreten"));
        Q_EMIT groupInvitationJoined(group);
    } else {
        m_store.setErrorMessage(QStringLiteral("Dieser Gruppeneinladungslink ist ungültig oder wurde ersetzt."));
    }
    co_return joined;
}

} // namespace brevaro
