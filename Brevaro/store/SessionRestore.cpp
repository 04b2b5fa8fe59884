#include "store/ErrorDescription.h"
#include "store/TorvaneStore.h"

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

QString scoped(const char *account, const QString &origin)
{
    return QString::fromLatin1(account) + u'|' + origin;
}

// The token of this origin; a token of the unscoped legacy account moves under the scoped one.
// Ends with an empty token after a failure, except when only re-saving a found token failed.
QCoro::Task<bool> readToken(KeychainStore keychain, QString origin, QString builtIn, StoredSession &session)
{
    const QString account = scoped(TorvaneStore::sessionTokenAccount, origin);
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

    const QString legacyAccount = QString::fromLatin1(TorvaneStore::sessionTokenAccount);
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

QCoro::Task<void> TorvaneStore::restoreStoredSession()
{
    QPointer<TorvaneStore> self(this);
    const QString origin = m_builtInServerAddress;
    const KeychainStore keys = m_keychain;
    StoredSession session;

    const bool tokenRead = co_await readToken(keys, origin, m_builtInServerAddress, session);
    if (tokenRead) {
        try {
            const std::optional<QString> userID = co_await keys.read(scoped(sessionUserAccount, origin), false);
            session.userID = userID.value_or(QString());
        } catch (...) {
            session.fail(std::current_exception());
        }
    }
    if (!self)
        co_return;

    setAccessToken(session.token, origin);
    m_sessionUserID = session.userID;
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
    setHealthKitDeviceID(deviceID);
    if (session.failure)
        setErrorMessage(describeError(session.failure));
    else
        setErrorMessage(std::nullopt);
}

} // namespace brevaro
