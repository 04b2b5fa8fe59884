/*
 * Checks the stored session at start-up and quietly restores one for background work.
 * bootstrapSession marks the store busy and runs confirmSession, which restores the bridge token,
 * asks the server who is signed in, and updates user, demo state and auth config. It then clears
 * busy, joins any pending group invitation and schedules a HealthKit resync.
 * restoreSessionForBackground reaches the same server check without the busy flag and returns
 * whether a personal session is ready.
 */
#include "api/KeychainAccounts.h"
#include "session/SessionGuard.h"
#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"

#include <QTimer>

// The start-up session check and the quiet restore for background work.
namespace brevaro {

// Works through self rather than this, so ensureAlive can stop it after each await. Failures go to
// the store's handleError and end the check; only ensureAlive's throw reaches bootstrapSession's
// catch.
QCoro::Task<void> SessionManager::confirmSession(QPointer<SessionManager> self)
{
    SessionManager &session = *self;
    TorvaneStore &store = session.store();
    // The bridge token is restored before fetchMe whenever a session user ID is stored but no
    // token is held.
    if (!session.hasBridgeToken() && !store.sessionUserID().isEmpty()) {
        try {
            const QString userID = store.sessionUserID();
            co_await session.restoreBridgeToken(userID);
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
        // Unauthenticated, the store counts as a demo only when the server is in demo mode and its
        // Microsoft sign-in is not ready.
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
    // Without an explicit demoSession answer it counts as a demo only when the server is in demo
    // mode and no access token is held: demoMode true with an empty token gives a demo session.
    store.setIsDemoSession(me.demoSession.value_or(me.demoMode && store.accessToken().isEmpty()));
    if (store.isDemoSession()) {
        // A demo session keeps neither a bridge token nor a session user ID.
        session.setBridgeToken({});
        store.setSessionUserID({});
    } else {
        try {
            const QString userID = me.user->id;
            // The user ID is persisted first, then the bridge token stored for it is restored.
            co_await session.persistSessionUser(userID);
            ensureAlive(self);
            co_await session.restoreBridgeToken(userID);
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


QCoro::Task<void> SessionManager::bootstrapSession()
{
    // A call while the store is busy does nothing; handleGroupInvitationURL relies on this check
    // to leave the join to whoever is busy.
    if (m_store.isBusy())
        co_return;
    m_store.setIsBusy(true);

    QPointer<SessionManager> self(this);
    try {
        co_await confirmSession(self);
    } catch (...) {
        // Failures were reported inside; what gets here is the store's end.
    }
    if (!self)
        co_return;
    // Busy is cleared even when confirmSession ended with an error, before the pending invitation
    // is tried.
    m_store.setIsBusy(false);

    const bool joined = co_await joinPendingGroupInvitation();
    if (!self)
        co_return;
    if (joined) {
        try {
            co_await reloadGroupsAfterJoin();
        } catch (...) {
            // A failed reload publishes nullopt instead of reporting an error.
            if (self)
                publishGroups(std::nullopt);
        }
        if (!self)
            co_return;
    }
    if (m_healthKit) {
        // The zero-delay timer runs the resync from the event loop after this coroutine has
        // finished. The timer's context drops the call if the manager is destroyed, and the lambda
        // checks m_healthKit again when it fires.
        QTimer::singleShot(0, this, [this] {
            if (m_healthKit)
                m_healthKit->startPendingFullResync();
        });
    }
}

QCoro::Task<bool> SessionManager::restoreSessionForBackground()
{
    // With a user already set, this is ready unless the session is a demo.
    if (m_store.user())
        co_return !m_store.isDemoSession();

    QPointer<SessionManager> self(this);
    // Every recoverable failure below returns through this lambda: it sets the waiting status and
    // yields false.
    const auto waiting = [self] {
        if (self)
            self->store().setStatus(QStringLiteral("Apple Health wartet auf die nächste Hintergrundmöglichkeit"));
        return false;
    };

    QString origin;
    try {
        origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
        const QString userID = m_store.sessionUserID();
        if (m_bridgeToken.isEmpty() && !userID.isEmpty())
            co_await restoreBridgeToken(userID);
    } catch (...) {
        co_return waiting();
    }
    if (!self)
        co_return false;

    // The access token is read from the keychain when none is held or the held one belongs to
    // another origin.
    if (m_store.accessToken().isEmpty() || m_store.accessTokenOrigin() != origin) {
        const QString account = keychainAccount::sessionToken(origin);
        std::optional<QString> stored;
        // The store outlives this manager, and its keychain with it.
        const KeychainStore keychain = m_store.keychain();
        try {
            stored = co_await keychain.read(account, false);
            if (stored && !stored->isEmpty())
                co_await keychain.save(*stored, account, false, true);
        } catch (...) {
            co_return waiting();
        }
        if (!self)
            co_return false;
        // A found token is taken into the store. With no token, it ends with false and no status
        // unless both a session user ID and a bridge token exist.
        if (stored && !stored->isEmpty()) {
            m_store.setAccessToken(*stored, origin);
        } else if (m_store.sessionUserID().isEmpty() || m_bridgeToken.isEmpty()) {
            co_return false;
        }
        // Without a token the bridge token can still renew the session when the server asks.
    }

    AuthMeResponse me;
    try {
        const APIClient client = m_store.apiClient();
        me = co_await client.fetchMe();
    } catch (...) {
        co_return waiting();
    }
    if (!self)
        co_return false;
    // When the server rejects the session, it is signed out locally and false is returned, or
    // waiting() if the sign-out throws.
    if (!me.authenticated || !me.user) {
        try {
            co_await m_store.signOutLocally();
        } catch (...) {
            co_return waiting();
        }
        co_return false;
    }

    m_store.setUser(me.user);
    // Here a missing demoSession answer counts as not a demo, unlike in confirmSession.
    m_store.setIsDemoSession(me.demoSession.value_or(false));
    m_store.setDemoModeAvailable(me.demoMode);
    m_store.setAuthConfig(me.authConfig);
    if (m_store.isDemoSession())
        co_return false;
    try {
        const QString userID = me.user->id;
        co_await persistSessionUser(userID);
        ensureAlive(self);
        co_await restoreBridgeToken(userID);
    } catch (...) {
        co_return waiting();
    }
    // True only when the manager survived the last await.
    co_return bool(self);
}

} // namespace brevaro
