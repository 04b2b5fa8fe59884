/*
 * Waits for a sign-in callback link. The authenticate overloads check the callback form and build
 * a shared Pending record holding the match rules. run then opens the browser and suspends on that
 * record's one-shot event. finish sets the event once, and the first outcome wins; it is reached
 * from deliverCallback, cancel, cancelByUser, the stop callback or the destructor. m_pending holds
 * the single waiting record, and a new run cancels the previous one before taking its place.
 */
#include "platform/AuthenticationSession.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "platform/AuthenticationError.h"
#include "platform/WebAuthenticationSessionError.h"

#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

namespace brevaro {

// Shared by the session and the run coroutine, and copied into the stop callback, so the record
// stays alive for whichever of them still needs it.
struct AuthenticationSession::Pending
{
    QString scheme;
    // For https callbacks: the host (compared without case) and the exact path.
    std::optional<QString> host;
    QString path;

    // Set only by finish; url and error are the outcome run reads after waking, with error null on
    // success.
    OneShotEvent done;
    QUrl url;
    std::exception_ptr error;

    bool matches(const QUrl &link) const
    {
        if (link.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
            return false;
        if (!host)
            return true;
        return link.host().compare(*host, Qt::CaseInsensitive) == 0 && link.path() == path;
    }
};

namespace {

bool isBrowserAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

bool isValidScheme(const QString &scheme)
{
    // Anchored, so the whole string must be a letter followed by letters, digits, '+', '.' or '-';
    // an empty scheme fails.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*")));
    return pattern.match(scheme).hasMatch();
}

} // namespace

bool AuthenticationSession::openInSystemBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

AuthenticationSession::AuthenticationSession(BrowserOpener opener, QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
{
}

AuthenticationSession::~AuthenticationSession()
{
    // Finishing wakes a run still waiting; it finds its QPointer null and does not touch the
    // destroyed session.
    if (m_pending)
        finish(*m_pending, {}, std::make_exception_ptr(AuthenticationError(AuthenticationError::Kind::missingCallback)));
}

QCoro::Task<QUrl> AuthenticationSession::authenticate(QUrl authorizeURL, QString callbackScheme, std::stop_token token)
{
    if (!isValidScheme(callbackScheme))
        throw AuthenticationError(AuthenticationError::Kind::couldNotStart);
    auto pending = std::make_shared<Pending>();
    pending->scheme = callbackScheme;
    co_return co_await run(std::move(authorizeURL), std::move(pending), std::move(token));
}

QCoro::Task<QUrl> AuthenticationSession::authenticate(QUrl authorizeURL, QUrl callbackURL, std::stop_token token)
{
    if (callbackURL.scheme() != u"https" || callbackURL.host().isEmpty())
        throw AuthenticationError(AuthenticationError::Kind::invalidCallback);
    auto pending = std::make_shared<Pending>();
    // Only host and path are kept for matching; the query and fragment of callbackURL play no
    // part.
    pending->scheme = QStringLiteral("https");
    pending->host = callbackURL.host();
    pending->path = callbackURL.path();
    co_return co_await run(std::move(authorizeURL), std::move(pending), std::move(token));
}

QCoro::Task<QUrl> AuthenticationSession::run(QUrl authorizeURL, std::shared_ptr<Pending> pending, std::stop_token token)
{
    throwIfStopped(token);
    if (!isBrowserAddress(authorizeURL))
        throw AuthenticationError(AuthenticationError::Kind::couldNotStart);

    // Any earlier waiting session ends with CancelledError first, so at most one record is ever
    // held.
    cancel();
    m_pending = pending;
    if (!m_opener(authorizeURL)) {
        // Cleared again before throwing, and no runningChanged is emitted, so a failed start
        // leaves no session running.
        m_pending.reset();
        throw AuthenticationError(AuthenticationError::Kind::couldNotStart);
    }
    Q_EMIT runningChanged();

    QPointer<AuthenticationSession> self(this);
    // If a stop was already requested, std::stop_callback runs this at once. It touches only the
    // shared record, so it stays valid after the session is gone.
    std::stop_callback onStop(token, [pending] { finish(*pending, {}, std::make_exception_ptr(CancelledError())); });
    co_await pending->done;
    // Ended by the stop request: the session (if it is still there) lets it go.
    if (self && self->m_pending == pending) {
        self->m_pending.reset();
        Q_EMIT self->runningChanged();
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return pending->url;
}

bool AuthenticationSession::deliverCallback(const QUrl &url)
{
    // A true isRunning implies m_pending is non-null before matches is called; after cancelByUser
    // m_pending is null, so a late callback is declined.
    if (!isRunning() || !url.isValid() || !m_pending->matches(url))
        return false;
    end(url, nullptr);
    return true;
}

void AuthenticationSession::cancel()
{
    end({}, std::make_exception_ptr(CancelledError()));
}

void AuthenticationSession::cancelByUser()
{
    end({}, std::make_exception_ptr(WebAuthenticationSessionError(WebAuthenticationSessionError::Kind::canceledLogin)));
}

void AuthenticationSession::end(const QUrl &url, std::exception_ptr error)
{
    // Cleared before finish, so anything reacting to the outcome already sees no session running;
    // a second call finds nothing and emits nothing.
    const std::shared_ptr<Pending> pending = std::exchange(m_pending, {});
    if (!pending)
        return;
    finish(*pending, url, std::move(error));
    Q_EMIT runningChanged();
}

bool AuthenticationSession::isRunning() const
{
    return m_pending && !m_pending->done.isSet();
}

void AuthenticationSession::finish(Pending &pending, const QUrl &url, std::exception_ptr error)
{
    // A record already finished keeps its first outcome; later calls from the stop callback or the
    // destructor are ignored.
    if (pending.done.isSet())
        return;
    pending.url = url;
    pending.error = std::move(error);
    pending.done.set();
}

} // namespace brevaro
