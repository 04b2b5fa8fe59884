/*
 * Runs a PKCE sign-in against the configured server, either through a provider page in the browser
 * or through a magic link sent by email. startMobileLoginTransaction creates a fresh state and
 * code verifier and saves them in the keychain under an account derived from the server origin.
 * The browser path then builds the authorize URL, waits for the callback and trades its code for a
 * session in exchangeMobileLoginCode. A callback that arrives later, such as an opened magic link,
 * instead reloads the saved transaction with loadPendingMobileLogin. Each await is followed by an
 * ensureAlive check on the manager before any member is touched again.
 */
#include "platform/AuthenticationError.h"
#include "api/KeychainAccounts.h"
#include "session/PendingLogin.h"
#include "session/SessionServices.h"
#include "session/SignInClient.h"
#include "session/SessionGuard.h"
#include "store/TorvaneStore.h"

#include <QUrlQuery>

// Provider sign-in in the browser and the magic link: both end in a callback whose code, with the
// PKCE verifier that never left this device, is traded for a session.
namespace brevaro {

namespace {

// Stored with each pending login as its expiry, 1200 s or 20 minutes after it starts;
// authorizationCode is handed the current time together with the transaction.
constexpr std::chrono::seconds pendingLoginLifetime{1200};

QUrl withPath(QUrl server, const QString &path)
{
    server.setPath(path);
    return server;
}

} // namespace

// Every call makes a new state and verifier, and stores them under one keychain account per
// normalized server origin, so loadPendingMobileLogin can find them again from the configured
// server URL alone.
QCoro::Task<MobileLoginTransaction> SessionManager::startMobileLoginTransaction(QString callbackMode)
{
    QPointer<SessionManager> self(this);
    const QUrl server = m_store.configuredServerURL();
    MobileLoginTransaction transaction;
    transaction.state = MobileLoginTransaction::randomURLSafeToken();
    transaction.codeVerifier = MobileLoginTransaction::randomURLSafeToken();
    transaction.origin = MobileLoginTransaction::normalizedOrigin(server);
    transaction.callbackMode = callbackMode;
    transaction.expiresAt = m_services->clock.now() + pendingLoginLifetime;

    const QString account = keychainAccount::mobileLogin(transaction.origin);
    const QString stored = encodePendingLogin(transaction);
    // Readable only while the device is unlocked.
    co_await m_store.keychain().save(stored, account, false, false);
    // The keychain save suspends, so the manager may be gone by the time it resumes.
    ensureAlive(self);
    co_return MobileLoginTransaction(transaction);
}

// The callback URL lives on the same server as the authorize URL. callbackMode picks between an
// https callback and the custom app scheme.
QCoro::Task<WebLogin> SessionManager::prepareWebLogin(QString provider)
{
    QPointer<SessionManager> self(this);
    const QUrl server = m_store.configuredServerURL();
    const QUrl callbackURL = withPath(server, QStringLiteral("/auth/mobile/callback"));
    const QString mode = m_services->httpsCallbacks ? QStringLiteral("https") : QStringLiteral("custom");
    // The transaction is saved before the URL is built, so it is already in the keychain even if
    // the URL check below fails.
    const MobileLoginTransaction transaction = co_await startMobileLoginTransaction(mode);
    ensureAlive(self);

    // For provider "google" the path becomes /auth/google/start. Only the S256 challenge derived
    // from the verifier goes into the query; the verifier itself is sent later, in the exchange.
    QUrl authorizeURL = withPath(server, QStringLiteral("/auth/") + provider + QStringLiteral("/start"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("ios"));
    query.addQueryItem(QStringLiteral("mobile_state"), transaction.state);
    query.addQueryItem(QStringLiteral("code_challenge"), transaction.codeChallenge());
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("callback_mode"), transaction.callbackMode);
    authorizeURL.setQuery(query);
    // An unusable server URL or provider name ends the sign-in here, before any browser is opened.
    if (!authorizeURL.isValid())
        throw AuthenticationError(AuthenticationError::Kind::invalidServerURL);
    co_return WebLogin{authorizeURL, transaction, callbackURL};
}

// Full browser flow: prepare, authenticate, exchange, then refresh the store's data with the new
// session.
QCoro::Task<void> SessionManager::signInWithProvider(QString provider)
{
    QPointer<SessionManager> self(this);
    const WebLogin login = co_await prepareWebLogin(provider);
    ensureAlive(self);
    AuthenticationSession *browser = m_services->authentication.get();
    // Without an authentication session object the flow cannot open a browser at all.
    if (!browser)
        throw AuthenticationError(AuthenticationError::Kind::couldNotStart);
    QUrl callback;
    // In https mode the browser session waits for the server's callback URL. Otherwise it waits
    // for a redirect to the app's own scheme.
    if (login.transaction.callbackMode == u"https") {
        callback = co_await browser->authenticate(login.authorizeURL, login.callbackURL);
    } else {
        const QString appScheme = QStringLiteral("torvane");
        callback = co_await browser->authenticate(login.authorizeURL, appScheme);
    }
    ensureAlive(self);
    co_await exchangeMobileLoginCode(callback, login.transaction);
    ensureAlive(self);
    co_await m_store.refreshData();
}

QCoro::Task<void> SessionManager::signInWithMicrosoft()
{
    return signInWithProvider(QStringLiteral("microsoft"));
}

QCoro::Task<void> SessionManager::signInWithGoogle()
{
    return signInWithProvider(QStringLiteral("google"));
}

// authorizationCode reads the code from the callback and is given the transaction and the current
// time to check it. The code, state and verifier are then posted to auth/mobile/exchange. If the
// post throws, the pending login stays in the keychain.
QCoro::Task<void> SessionManager::exchangeMobileLoginCode(QUrl callbackURL, MobileLoginTransaction transaction)
{
    QPointer<SessionManager> self(this);
    const QString code = authorizationCode(transaction, callbackURL, m_services->clock.now());
    const APIClient client = signInClient(m_store.configuredServerURL());
    const MobileCodeRequest body{code, transaction.state, transaction.codeVerifier};
    const QString path = QStringLiteral("auth/mobile/exchange");
    MobileExchangeResponse session = co_await postForSession(client, path, body);
    ensureAlive(self);
    // Used once: gone before the session is installed.
    const QString account = keychainAccount::mobileLogin(transaction.origin);
    // The pending login is deleted only after a successful exchange and before applySession.
    co_await m_store.keychain().deleteItem(account, false);
    ensureAlive(self);
    co_await applySession(std::move(session));
}

// The origin is recomputed from the server configured now. A missing entry, one that
// decodePendingLogin cannot read, or one saved for another origin all end as missingTransaction.
QCoro::Task<MobileLoginTransaction> SessionManager::loadPendingMobileLogin()
{
    QPointer<SessionManager> self(this);
    const QString origin = MobileLoginTransaction::normalizedOrigin(m_store.configuredServerURL());
    const QString account = keychainAccount::mobileLogin(origin);
    const std::optional<QString> stored = co_await m_store.keychain().read(account, false);
    ensureAlive(self);
    std::optional<MobileLoginTransaction> transaction;
    if (stored)
        transaction = decodePendingLogin(*stored);
    if (!transaction || transaction->origin != origin)
        throw AuthenticationError(AuthenticationError::Kind::missingTransaction);
    co_return MobileLoginTransaction(*transaction);
}

// Used for callbacks that reach the app outside a running browser session, so the transaction has
// to come from the keychain.
QCoro::Task<void> SessionManager::handleMobileLoginCallback(QUrl callbackURL)
{
    QPointer<SessionManager> self(this);
    const MobileLoginTransaction transaction = co_await loadPendingMobileLogin();
    ensureAlive(self);
    co_await exchangeMobileLoginCode(callbackURL, transaction);
    ensureAlive(self);
    co_await m_store.refreshData();
}

// A magic link always uses https mode. The transaction is saved before the request, so
// handleMobileLoginCallback can finish the login when the link is opened.
QCoro::Task<void> SessionManager::requestMagicLink(QString email)
{
    QPointer<SessionManager> self(this);
    const QString mode = QStringLiteral("https");
    const MobileLoginTransaction transaction = co_await startMobileLoginTransaction(mode);
    ensureAlive(self);
    const APIClient client = signInClient(m_store.configuredServerURL());
    const MagicLinkResponse answer = co_await client.requestMagicLink(email, transaction);
    ensureAlive(self);
    // If the server returns a demo link, it is shown as the status instead of the sent message.
    if (answer.demoLink)
        m_store.setStatus(QStringLiteral("Demo-Link: ") + *answer.demoLink);
    else
        m_store.setStatus(QStringLiteral("Magic Link gesendet – öffne ihn auf diesem iPhone"));
}

} // namespace brevaro
