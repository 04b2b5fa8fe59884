#include "api/KeychainAccounts.h"
#include "session/SessionManager.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"

// The start-up restore of the session from the keychain, with the move of the legacy token.

namespace brevaro {

namespace {

// What the keychain gave back at start; `failure` is the first failure met.
struct StoredSession
{
    QString token;
    QString userID;
    std::exception_ptr failure;

    void fail(std::exception_ptr error)
    {
        if (!failure)
            failure = std::move(error);
    }
};

// The token of this origin; a token of the unscoped legacy account moves under the scoped one.
// Ends with an empty token after a failure, except when only re-saving a found token failed.
QCoro::Task<bool> readToken(KeychainStore keychain, QString origin, QString builtIn, StoredSession &session)
{
    const QString account = keychainAccount::sessionToken(origin);
    std::optional<QString> found;
    try {
        found = co_await keychain.read(account, false);
    } catch (...) {
        session.fail(std::current_exception());
        co_return false;
    }
    if (found) {
        session.token = *found;
        try {
            // Saved again so the item carries the current availability class.
            co_await keychain.save(*found, account, false, true);
        } catch (...) {
            session.fail(std::current_exception());
            co_return false;
        }
        co_return true;
    }
    if (origin != builtIn)
        co_return true;

    const QString legacyAccount = keychainAccount::legacySessionToken();
    try {
        const std::optional<QString> legacy = co_await keychain.read(legacyAccount, false);
        if (!legacy)
            co_return true;
        co_await keychain.save(*legacy, account, false, true);
        co_await keychain.deleteItem(legacyAccount, false);
        session.token = *legacy;
    } catch (...) {
        // A legacy token that cannot be moved is not used.
        session.fail(std::current_exception());
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<void> SessionManager::restoreStoredSession()
{
    QPointer<SessionManager> self(this);
    const QString origin = m_store.builtInServerAddress();
    const KeychainStore keys = m_store.keychain();
    StoredSession session;

    const bool tokenRead = co_await readToken(keys, origin, origin, session);
    if (tokenRead) {
        try {
            const std::optional<QString> userID = co_await keys.read(keychainAccount::sessionUser(origin), false);
            session.userID = userID.value_or(QString());
        } catch (...) {
            session.fail(std::current_exception());
        }
    }
    if (!self)
        co_return;

    m_store.setAccessToken(session.token, origin);
    m_store.setSessionUserID(session.userID);
    setBridgeToken({});

    QString deviceID;
    if (HealthKitHooks *healthKit = m_healthKit) {
        try {
            deviceID = co_await healthKit->loadHealthKitDeviceID();
        } catch (...) {
            session.fail(std::current_exception());
        }
        if (!self)
            co_return;
    }
    m_store.setHealthKitDeviceID(deviceID);
    if (session.failure)
        m_store.setErrorMessage(describeError(session.failure));
    else
        m_store.setErrorMessage(std::nullopt);
}

} // namespace brevaro
