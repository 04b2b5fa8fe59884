/*
 * Checks how AuthenticationSession runs a browser sign-in: authenticate hands the address to an
 * injected opener and returns a task that waits until deliverCallback passes a matching return
 * URL. A callback matches either a custom scheme, in any case, or an https address with the same
 * host and exact path; anything else is refused while the wait goes on. The wait can also end by a
 * new start, cancel, a stop token, the user's cancel or the session's destruction, each checked
 * for the error it raises and for runningChanged firing once at start and once at the end. Bad
 * input is refused before the browser opens.
 */
#include "async/Errors.h"
#include "platform/AuthenticationError.h"
#include "platform/AuthenticationSession.h"
#include "platform/WebAuthenticationSessionError.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QtTest>

#include <memory>

namespace brevaro::test {

namespace {

// The address handed to the browser; its content plays no part in matching callbacks.
const QUrl authorizeURL(QStringLiteral("https://server.example/auth/google/start?client=ios"));

// A fake browser that records each address it was asked to open; setting opens to false makes the
// opener report failure.
struct Browser
{
    QList<QUrl> opened;
    bool opens = true;

    // The lambda captures this, so the Browser must outlive every session that uses its opener.
    AuthenticationSession::BrowserOpener opener()
    {
        return [this](const QUrl &url) {
            opened.append(url);
            return opens;
        };
    }
};

// Awaits the task and returns the message of an exception of type Error; any other exception
// passes through and fails the case, and a task that succeeds gives "no failure".
template <typename Error>
QString sessionFailure(QCoro::Task<QUrl> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const Error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

class AuthenticationSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completesWithTheCallbackOfItsScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("taken");
        QTest::newRow("callback") << "torvane://auth?state=s&code=c" << true;
        QTest::newRow("any path") << "torvane://auth/deep/path?code=c" << true;
        // The scheme is compared without regard to case, and the path and query of the callback do
        // not matter.
        QTest::newRow("scheme in other case") << "TORVANE://auth?code=c" << true;
        QTest::newRow("other scheme") << "brevaro://auth?code=c" << false;
        QTest::newRow("https link") << "https://server.example/auth/mobile/callback?code=c" << false;
    }

    void completesWithTheCallbackOfItsScheme()
    {
        QFETCH(QString, link);
        QFETCH(bool, taken);
        Browser browser;
        AuthenticationSession session(browser.opener());

        auto task = session.authenticate(authorizeURL, QStringLiteral("torvane"));
        QCOMPARE(browser.opened, QList<QUrl>{authorizeURL});
        QVERIFY(session.isRunning());

        // A callback that does not match is refused and the wait goes on; only the later matching
        // callback ends it.
        QCOMPARE(session.deliverCallback(QUrl(link)), taken);
        if (!taken) {
            QVERIFY(session.isRunning());
            QVERIFY(session.deliverCallback(QUrl(QStringLiteral("torvane://auth?code=later"))));
        }
        const QUrl expected = taken ? QUrl(link) : QUrl(QStringLiteral("torvane://auth?code=later"));
        QCOMPARE(awaitTask(std::move(task)), expected);
        QVERIFY(!session.isRunning());
        // Once the task has its URL the session is idle, so even the same callback is refused.
        QVERIFY(!session.deliverCallback(expected));
    }

    void httpsCallbackMatchesHostAndPath_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same address") << "https://server.example/auth/mobile/callback?code=c" << true;
        QTest::newRow("host in capitals") << "https://SERVER.example/auth/mobile/callback?code=c" << true;
        // The host is compared without regard to case, but the path must match exactly, and only
        // https counts.
        QTest::newRow("trailing slash") << "https://server.example/auth/mobile/callback/?code=c" << false;
        QTest::newRow("other host") << "https://evil.example/auth/mobile/callback?code=c" << false;
        QTest::newRow("plain http") << "http://server.example/auth/mobile/callback?code=c" << false;
        QTest::newRow("custom scheme") << "torvane://auth?code=c" << false;
    }

    void httpsCallbackMatchesHostAndPath()
    {
        QFETCH(QString, link);
        QFETCH(bool, taken);
        Browser browser;
        AuthenticationSession session(browser.opener());
        auto task = session.authenticate(authorizeURL, QUrl(QStringLiteral("https://server.example/auth/mobile/callback")));
        QCOMPARE(session.deliverCallback(QUrl(link)), taken);
        // Cancel comes after the delivery: a callback that was taken has already completed the
        // task, so cancel no longer changes its result.
        session.cancel();
        if (taken)
            QCOMPARE(awaitTask(std::move(task)), QUrl(link));
        else
            QCOMPARE(sessionFailure<CancelledError>(std::move(task)), QString::fromUtf8(CancelledError().what()));
    }

    void refusesAnHttpsCallbackWithoutHostBeforeOpening_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::newRow("http") << "http://server.example/auth/mobile/callback";
        QTest::newRow("no host") << "https:///auth/mobile/callback";
        QTest::newRow("custom scheme") << "torvane://auth";
    }

    void refusesAnHttpsCallbackWithoutHostBeforeOpening()
    {
        QFETCH(QString, callback);
        Browser browser;
        AuthenticationSession session(browser.opener());
        // A callback that is neither https with a host nor a bare scheme is refused before the
        // browser is asked to open anything.
        QCOMPARE(sessionFailure<AuthenticationError>(session.authenticate(authorizeURL, QUrl(callback))),
                 QStringLiteral("Die Anmelderückgabe stammt nicht vom konfigurierten Server."));
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(!session.isRunning());
    }

    void couldNotStart_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("opens");
        // Each row must fail to start: the browser refuses, the address is a file or empty, or the
        // scheme is empty or carries a colon.
        QTest::newRow("browser does not open") << authorizeURL.toString() << "torvane" << false;
        QTest::newRow("file address") << "file:///etc/passwd" << "torvane" << true;
        QTest::newRow("no address") << "" << "torvane" << true;
        QTest::newRow("empty scheme") << authorizeURL.toString() << "" << true;
        QTest::newRow("scheme with colon") << authorizeURL.toString() << "torvane:" << true;
    }

    void couldNotStart()
    {
        QFETCH(QString, address);
        QFETCH(QString, scheme);
        QFETCH(bool, opens);
        Browser browser;
        browser.opens = opens;
        AuthenticationSession session(browser.opener());
        QCOMPARE(sessionFailure<AuthenticationError>(session.authenticate(QUrl(address), scheme)),
                 QStringLiteral("Die sichere Anmeldesitzung konnte nicht gestartet werden."));
        QVERIFY(!session.isRunning());
    }

    void aNewStartEndsThePreviousAsCancelled()
    {
        Browser browser;
        AuthenticationSession session(browser.opener());
        auto first = session.authenticate(authorizeURL, QStringLiteral("torvane"));
        // Starting again while waiting ends the first wait with CancelledError; the callback then
        // goes to the second task.
        auto second = session.authenticate(authorizeURL, QStringLiteral("torvane"));
        const QUrl callback(QStringLiteral("torvane://auth?code=second"));
        QVERIFY(session.deliverCallback(callback));

        QVERIFY(!sessionFailure<CancelledError>(std::move(first)).isEmpty());
        QCOMPARE(awaitTask(std::move(second)), callback);
    }

    void cancelAndStopEndTheWaitAsCancelled_data()
    {
        QTest::addColumn<bool>("byStopToken");
        QTest::newRow("cancel") << false;
        QTest::newRow("stop token") << true;
    }

    void cancelAndStopEndTheWaitAsCancelled()
    {
        QFETCH(bool, byStopToken);
        Browser browser;
        AuthenticationSession session(browser.opener());
        QSignalSpy running(&session, &AuthenticationSession::runningChanged);
        std::stop_source stop;
        // The stop token given to authenticate ends the wait the same way as cancel.
        auto task = session.authenticate(authorizeURL, QStringLiteral("torvane"), stop.get_token());
        if (byStopToken)
            stop.request_stop();
        else
            session.cancel();
        QCOMPARE(sessionFailure<CancelledError>(std::move(task)), QStringLiteral("Der Vorgang wurde abgebrochen."));
        QVERIFY(!session.isRunning());
        // Two signals: one when the wait began, one when it ended.
        QCOMPARE(running.count(), 2);
        QVERIFY(!session.deliverCallback(QUrl(QStringLiteral("torvane://auth?code=c"))));
    }

    // A browser tab never says it was closed; the app's own "Abbrechen" stands in for the page's
    // close button: the wait ends with the error of a closed page, not as a quiet cancel, and a
    // callback after it finds nothing waiting.
    void theUserEndsTheWait()
    {
        Browser browser;
        AuthenticationSession session(browser.opener());
        QSignalSpy running(&session, &AuthenticationSession::runningChanged);
        auto task = session.authenticate(authorizeURL, QStringLiteral("torvane"));
        QVERIFY(session.isRunning());
        QCOMPARE(running.count(), 1);
        // Unlike cancel, this ends the task with WebAuthenticationSessionError, the error of a
        // closed browser page.
        session.cancelByUser();
        QVERIFY(!session.isRunning());
        QCOMPARE(running.count(), 2);
        QCOMPARE(sessionFailure<WebAuthenticationSessionError>(std::move(task)),
                 QStringLiteral("Die Anmeldung im Browser wurde abgebrochen."));
        QVERIFY(!session.deliverCallback(QUrl(QStringLiteral("torvane://auth?code=c"))));
        // A second user cancel with nothing waiting emits no further runningChanged.
        session.cancelByUser();
        QCOMPARE(running.count(), 2);
    }

    void aSessionGoneWhileWaitingReportsTheMissingCallback()
    {
        Browser browser;
        auto session = std::make_unique<AuthenticationSession>(browser.opener());
        auto task = session->authenticate(authorizeURL, QStringLiteral("torvane"));
        // Destroying the session while the task still waits ends the task with an
        // AuthenticationError for the missing callback instead of leaving it hanging.
        session.reset();
        QCOMPARE(sessionFailure<AuthenticationError>(std::move(task)),
                 QStringLiteral("Die Anmeldung lieferte keine Rückgabe an die App."));
    }
};

// Runs the cases without a GUI application; the fake browser opens nothing on screen.
BREVARO_TEST_GUILESS_MAIN(AuthenticationSessionTest)

} // namespace brevaro::test

#include "tst_authenticationsession.moc"
