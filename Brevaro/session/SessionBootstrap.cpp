#include "session/KeychainAccounts.h"
#include "session/StoreGuard.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"

#include <QTimer>

// The start-up session check and the quiet restore for background work.
namespace brevaro {

namespace {

// The check up to the invitation step: confirms the restored session with the server and refreshes
// its data. Reports its own failures; throws only when the store is gone.
QCoro::Task<void> confirmSession(QPointer<TorvaneStore> self)
{
    TorvaneStore &store = *self;
    if (store.bridgeToken().isEmpty() && !store.sessionUserID.isEmpty()) {
        try {
            co_await store.restoreBridgeToken(store.sessionUserID);
        } catch (...) {
            ensureAlive(self);
            store.handleError(std::current_exception());
            co_return;
        }
        ensureAlive(self);
    }

    AuthMeResponse me;
    try {
        const APIClient client = store.apiClient();
        me = co_await client.fetchMe();
    } catch (...) {
        ensureAlive(self);
        store.handleError(std::current_exception());
        co_return;
    }
    ensureAlive(self);
    store.setDemoModeAvailable(me.demoMode);
    store.setAuthConfig(me.authConfig);

    if (!me.authenticated || !me.user) {
        store.setUser(std::nullopt);
        store.setIsDemoSession(me.demoMode && !me.microsoftReady);
        if (!store.accessToken().isEmpty()) {
            // The server no longer accepts the stored token: a quiet sign-out, no error.
            try {
                co_await store.signOutLocally();
            } catch (...) {
                ensureAlive(self);
                store.handleError(std::current_exception());
            }
        }
        co_return;
    }

    store.setUser(me.user);
    store.setIsDemoSession(me.demoSession.value_or(me.demoMode && store.accessToken().isEmpty()));
    if (store.isDemoSession()) {
        store.setBridgeToken({});
        store.sessionUserID.clear();
    } else {
        try {
            const QString userID = me.user->id;
            co_await store.persistSessionUser(userID);
            ensureAlive(self);
            co_await store.restoreBridgeToken(userID);
        } catch (...) {
            ensureAlive(self);
            store.handleError(std::current_exception());
            co_return;
        }
        ensureAlive(self);
    }
    try {
        co_await store.refreshData();
    } catch (...) {
        ensureAlive(self);
        store.handleError(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> TorvaneStore::bootstrapSession()
{
    if (isBusy())
        co_return;
    setIsBusy(true);
    if (attachments().healthKit.accessState)
        setHealthKitAccess(attachments().healthKit.accessState());

    QPointer<TorvaneStore> self(this);
    try {
        co_await confirmSession(self);
    } catch (...) {
        // Failures were reported inside; what gets here is the store's end.
    }
    if (!self)
        co_return;
    setIsBusy(false);

    const bool joined = co_await joinPendingGroupInvitation();
    if (!self)
        co_return;
    if (joined) {
        try {
            const APIClient client = apiClient();
            GroupsEnvelope groups = co_await client.fetchGroups();
            if (self)
                setGroups(std::move(groups));
        } catch (...) {
            if (self)
                setGroups(std::nullopt);
        }
        if (!self)
            co_return;
    }
    if (const auto startResync = attachments().healthKit.startPendingFullResync)
        QTimer::singleShot(0, this, startResync);
}

QCoro::Task<bool> TorvaneStore::restoreSessionForBackground()
{
    if (user())
        co_return !isDemoSession();

    QPointer<TorvaneStore> self(this);
    const auto waiting = [self] {
        if (self)
            self->setStatus(QStringLiteral("Apple Health wartet auf die nächste Hintergrundmöglichkeit"));
        return false;
    };

    QString origin;
    try {
        origin = MobileLoginTransaction::normalizedOrigin(validatedServerURL(serverURL()));
        if (bridgeToken().isEmpty() && !sessionUserID.isEmpty())
            co_await restoreBridgeToken(sessionUserID);
    } catch (...) {
        co_return waiting();
    }
    if (!self)
        co_return false;

    if (accessToken().isEmpty() || accessTokenOrigin != origin) {
        const QString account = keychainAccount::sessionToken(origin);
        std::optional<QString> stored;
        try {
            stored = co_await keychain.read(account, false);
            if (stored && !stored->isEmpty())
                co_await keychain.save(*stored, account, false, true);
        } catch (...) {
            co_return waiting();
        }
        if (!self)
            co_return false;
        if (stored && !stored->isEmpty()) {
            setAccessToken(*stored);
            accessTokenOrigin = origin;
        } else if (sessionUserID.isEmpty() || bridgeToken().isEmpty()) {
            co_return false;
        }
        // Without a token the bridge token can still renew the session when the server asks.
    }

    AuthMeResponse me;
    try {
        const APIClient client = apiClient();
        me = co_await client.fetchMe();
    } catch (...) {
        co_return waiting();
    }
    if (!self)
        co_return false;
    if (!me.authenticated || !me.user) {
        try {
            co_await signOutLocally();
        } catch (...) {
            co_return waiting();
        }
        co_return false;
    }

    setUser(me.user);
    setIsDemoSession(me.demoSession.value_or(false));
    setDemoModeAvailable(me.demoMode);
    setAuthConfig(me.authConfig);
    if (isDemoSession())
        co_return false;
    try {
        const QString userID = me.user->id;
        co_await persistSessionUser(userID);
        co_await restoreBridgeToken(userID);
    } catch (...) {
        co_return waiting();
    }
    co_return true;
}

} // namespace brevaro
