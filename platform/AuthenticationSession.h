#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stop_token>

namespace brevaro {

// Runs a sign-in in the system browser and waits until the browser sends the callback address
// back to the app as a deep link. One session at a time: starting another, cancel() or a stop
// request ends the waiting one with CancelledError.
//
// A browser tab does not tell the app when it is closed, so the app offers the page's close button
// itself: cancelByUser() ends the wait as the system's sheet does when the user closes it.
//
// The app hands every incoming link to deliverCallback() first; only a link it declines goes on
// to the app's own link handling.
class AuthenticationSession : public QObject
{
    Q_OBJECT

public:
    // Opens an address outside the app; false when nothing could open it.
    using BrowserOpener = std::function<bool(const QUrl &)>;

    static bool openInSystemBrowser(const QUrl &url);

    explicit AuthenticationSession(BrowserOpener opener = &AuthenticationSession::openInSystemBrowser,
                                   QObject *parent = nullptr);
    // A session still waiting ends with AuthenticationError::missingCallback.
    ~AuthenticationSession() override;

    // Waits for a callback with the given custom scheme (any host and path).
    // Throws AuthenticationError::couldNotStart when the address is not an http(s) address, the
    // scheme is not a valid scheme or the browser could not be opened.
    QCoro::Task<QUrl> authenticate(QUrl authorizeURL, QString callbackScheme, std::stop_token token = {});

    // Waits for an https callback on the host and path of callbackURL. Throws
    // AuthenticationError::invalidCallback before opening anything when callbackURL is not https
    // with a host.
    QCoro::Task<QUrl> authenticate(QUrl authorizeURL, QUrl callbackURL, std::stop_token token = {});

    // Ends the waiting session with this link when it is the callback it waits for; returns
    // whether the link was taken. Links of any other scheme, host or path are left alone.
    bool deliverCallback(const QUrl &url);

    void cancel();
    // The user left the page without an answer: the waiting session ends with
    // WebAuthenticationSessionError::canceledLogin, and a callback after it is declined.
    void cancelByUser();
    bool isRunning() const;

signals:
    // A session started waiting, or the waiting one ended.
    void runningChanged();

private:
    struct Pending;

    QCoro::Task<QUrl> run(QUrl authorizeURL, std::shared_ptr<Pending> pending, std::stop_token token);
    static void finish(Pending &pending, const QUrl &url, std::exception_ptr error);
    // Ends the waiting session, if any, with this outcome.
    void end(const QUrl &url, std::exception_ptr error);

    BrowserOpener m_opener;
    std::shared_ptr<Pending> m_pending;
};

} // namespace brevaro
