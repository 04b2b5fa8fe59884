#include "api/KeychainAccounts.h"
#include "session/SessionSecrets.h"
#include "session/SessionGuard.h"
#include "store/TorvaneStore.h"

#include <QScopeGuard>

#include <vector>

// The user's sign-out and the keychain half of every local sign-out.
namespace brevaro {

namespace {

// Tries one deletion and remembers the first failure; true when it succeeded.
QCoro::Task<bool> tryDelete(const KeychainStore &keychain, QString account, bool synchronizable,
                            std::exception_ptr &firstFailure)
{
    try {
        co_await keychain.deleteItem(account, synchronizable);
        co_return true;
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
        co_return false;
    }
}

// Both forms of a legacy item; the device-only form only after the synchronizable one went.
QCoro::Task<void> tryDeleteBothForms(const KeychainStore &keychain, QString account, std::exception_ptr &firstFailure)
{
    const bool synchronizableGone = co_await tryDelete(keychain, account, true, firstFailure);
    if (synchronizableGone)
        co_await tryDelete(keychain, account, false, firstFailure);
}

} // namespace

QCoro::Task<void> deleteSessionSecrets(KeychainStore keychain, QString origin, std::optional<QString> userID,
                                       QString deviceID)
{
    // In this order; a legacy item of both forms loses its device-only twin after the other one.
    struct Deletion
    {
        QString account;
        bool bothForms = false;
    };
    std::vector<Deletion> deletions{{keychainAccount::sessionToken(origin)},
                                    {keychainAccount::sessionUser(origin)},
                                    {keychainAccount::mobileLogin(origin)}};
    if (userID) {
        deletions.push_back({keychainAccount::bridgeToken(origin, *userID, deviceID)});
        deletions.push_back({keychainAccount::legacyOriginBridgeToken(origin, *userID), true});
        deletions.push_back({keychainAccount::legacyUserBridgeToken(*userID), true});
    }
    deletions.push_back({keychainAccount::legacySessionToken()});
    deletions.push_back({keychainAccount::legacyBridgeToken(), true});

    std::exception_ptr firstFailure;
    for (const Deletion &deletion : deletions) {
        if (deletion.bothForms)
            co_await tryDeleteBothForms(keychain, deletion.account, firstFailure);
        else
            co_await tryDelete(keychain, deletion.account, false, firstFailure);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<void> SessionManager::logout()
{
    // "Abmelden" tapped again while the sign-out runs joins it: a second run would end the quiet
    // window of the first and report success over its keychain failure.
    SingleFlight<void>::Operation signOut = [this](std::stop_token) { return signOutOnce(); };
    co_await m_signOut.run(std::move(signOut));
}

QCoro::Task<void> SessionManager::signOutOnce()
{
    QPointer<SessionManager> self(this);
    QPointer<TorvaneStore> store(&m_store);
    m_store.beginUserSignOut();
    const auto endSignOut = [store] {
        if (store)
            store->endUserSignOut();
    };
    auto ended = qScopeGuard(endSignOut);
    if (!m_store.accessToken().isEmpty()) {
        // Best effort: whatever the server says, the device signs out.
        try {
            const APIClient client = m_store.apiClient();
            const QString path = QStringLiteral("auth/logout");
            co_await client.sendWithoutBody(path, QByteArrayLiteral("POST"));
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    std::exception_ptr failure;
    try {
        co_await m_store.signOutLocally();
    } catch (...) {
        failure = std::current_exception();
    }
    ended.dismiss();
    endSignOut();
    if (!self)
        co_return;
    if (failure)
        m_store.handleError(failure);
    else
        m_store.setStatus(QStringLiteral("Abgemeldet"));
}

} // namespace brevaro
