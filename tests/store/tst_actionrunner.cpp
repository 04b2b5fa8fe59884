// The action runner (one action at a time, its status texts, cancellation) and the error handler.

#include "support/StoreFixture.h"

#include "api/APIClient.h"
#include "api/APIClientError.h"
#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "store/TorvaneAppError.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

#include <stdexcept>

// Registers std::exception_ptr as a Qt metatype so that reportedErrors_data can declare a column
// of thrown errors and reportedErrors can read each row back with QFETCH.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace brevaro::test {


namespace {

// The text handleError is expected to publish, as both status and error message, after an expired
// authentication whose secret deletion succeeds; when the deletion throws, the test expects the
// thrown text instead.
const QString expiredMessage = QStringLiteral("Die Geräteanmeldung ist abgelaufen. Bitte melde dich einmal neu an.");

} // namespace

// A Qt Test class in which each private slot is one test and a slot ending in _data supplies the
// rows that QFETCH reads in its partner. Every test builds its own StoreFixture, so no store state
// carries over between tests or rows.
class ActionRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void successTexts_data()
    {
        QTest::addColumn<QString>("ownStatus"); // empty: the operation writes none
        QTest::addColumn<QString>("expected");
        // With no text of its own, the operation's success status becomes "<name> abgeschlossen".
        // The rows show that a text ending in the running marker is also replaced, while one with
        // more text after "läuft", such as a time, is kept.
        QTest::newRow("no own text") << "" << "Profil abgeschlossen";
        QTest::newRow("own text kept") << "Passwort aktualisiert" << "Passwort aktualisiert";
        QTest::newRow("own running text") << "Synchronisation läuft …" << "Profil abgeschlossen";
        QTest::newRow("running until a time") << "Schlafüberwachung läuft bis 06:30" << "Schlafüberwachung läuft bis 06:30";
    }
    void successTexts()
    {
        QFETCH(QString, ownStatus);
        QFETCH(QString, expected);
        StoreFixture f;
        TorvaneStore &store = *f.store;
        // A stale error is set first so that the check inside the operation proves runAction
        // clears it before the operation starts.
        store.setErrorMessage(QStringLiteral("alter Fehler"));
        bool sawRunning = false;
        // runAction resolves to true only when the operation finished. Passing true as the second
        // argument is what makes blocksInterface report true during the run.
        const bool ok = awaitTask(store.runAction(QStringLiteral("Profil"), true, [&]() -> QCoro::Task<void> {
            // Runs inside the operation, so it records the state runAction publishes while
            // running: busy, blocking, no error, and the status "Profil läuft …".
            sawRunning = store.isBusy() && store.blocksInterface() && !store.errorMessage()
                         && store.status() == QStringLiteral("Profil läuft …");
            if (!ownStatus.isEmpty())
                store.setStatus(ownStatus);
            co_return;
        }));
        QVERIFY(ok);
        QVERIFY(sawRunning);
        QCOMPARE(store.status(), expected);
        QVERIFY(!store.isBusy());
        QVERIFY(!store.blocksInterface());
    }

    // With false as the blocking argument, the running status is still written, but
    // blocksInterface must stay false.
    void runningTailIsExact()
    {
        StoreFixture f;
        bool checked = false;
        awaitTask(f.store->runAction(QStringLiteral("Garmin-Synchronisation"), false, [&]() -> QCoro::Task<void> {
            // Drops as many bytes as the action name has, leaving only the tail that runAction
            // appends to it.
            const QByteArray tail = f.store->status().toUtf8().mid(QByteArray("Garmin-Synchronisation").size());
            // Compares raw bytes and also pins the length at 11, so a tail with extra spaces or a
            // different character of similar look fails.
            checked = tail == QByteArray(" l\xc3\xa4uft \xe2\x80\xa6") && tail.size() == 11 && !f.store->blocksInterface();
            co_return;
        }));
        QVERIFY(checked);
    }

    // While one action runs, a second runAction call returns false at once, never calls its
    // operation and leaves the first action's status in place.
    void secondActionIsRefusedWithoutTrace()
    {
        StoreFixture f;
        TorvaneStore &store = *f.store;
        OneShotEvent release;
        // The first action is started and parked on release. The test relies on set() on the
        // original event waking the copy that the lambda captured by value.
        auto first = store.runAction(QStringLiteral("Profil"), true, [release]() -> QCoro::Task<void> {
            co_await release;
        });
        bool secondCalled = false;
        const bool secondRan = awaitTask(store.runAction(QStringLiteral("Passwort"), true, [&]() -> QCoro::Task<void> {
            secondCalled = true;
            co_return;
        }));
        // A refused second action reports false exactly like a failed one, so the status check
        // below is what tells the two apart.
        QVERIFY(!secondRan);
        QVERIFY(!secondCalled);
        QCOMPARE(store.status(), QStringLiteral("Profil läuft …"));
        release.set();
        // Only after release does the first action finish, and it then writes its own success
        // status.
        QVERIFY(awaitTask(std::move(first)));
        QCOMPARE(store.status(), QStringLiteral("Profil abgeschlossen"));
    }

    // A request cancelled while it waits on the server puts the previous status back.
    void cancelledRequestKeepsThePreviousStatus()
    {
        StoreFixture f;
        TorvaneStore &store = *f.store;
        // The answer is delayed by five seconds, so the request is certainly still pending when
        // the stop is requested.
        f.server.on("GET", QStringLiteral("api/v1/routes"), FakeAnswer::json(200, "[]").after(std::chrono::seconds(5)));
        store.setStatus(QStringLiteral("Zuletzt aktualisiert 09:41"));
        std::stop_source stop;
        // Stops the request as soon as the fake server has received it, so the cancellation lands
        // while the client is waiting for the answer.
        connect(&f.server, &FakeServer::requestArrived, this, [&stop] { stop.request_stop(); });
        const bool ok = awaitTask(store.runAction(QStringLiteral("Datenroute"), true, [&]() -> QCoro::Task<void> {
            APIClient client = store.apiClient();
            // A copy of the store's client carries the stop token. A stop on that token ends the
            // fetch with a cancellation, and runAction then reports false.
            client.stopToken = stop.get_token();
            co_await client.fetchArray<DataRoute>(QStringLiteral("api/v1/routes"));
        }));
        // A cancellation counts as neither success nor error: runAction reports false, restores
        // the status from before the action and sets no error message.
        QVERIFY(!ok);
        QCOMPARE(store.status(), QStringLiteral("Zuletzt aktualisiert 09:41"));
        QVERIFY(!store.errorMessage());
        QVERIFY(!store.isBusy());
    }

    void serverFailureIsReported()
    {
        StoreFixture f;
        TorvaneStore &store = *f.store;
        f.server.on("POST", QStringLiteral("api/v1/sync/demo"), FakeAnswer::json(500, "{}"));
        // The store's own syncDemoData serves as the operation. Its POST gets a 500, and runAction
        // turns the thrown error into an error message.
        const bool ok = awaitTask(store.runAction(QStringLiteral("Demo-Daten"), true, [&] { return store.syncDemoData(); }));
        QVERIFY(!ok);
        QVERIFY(store.errorMessage());
        QVERIFY(!store.errorMessage()->isEmpty());
        // On failure the status line shows the same text as the error message.
        QCOMPARE(store.status(), *store.errorMessage());
        QVERIFY(!store.isBusy());
        QVERIFY(!store.blocksInterface());
        // Nothing after the failed request ran.
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 0);
    }

    void reportedErrors_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("demoSession");
        QTest::addColumn<QString>("message"); // empty: nothing changes
        const QString demoText = QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
        // Builds a server error carrying the client's own message for the given status, so the
        // expected text always matches whatever APIClient::statusMessage returns.
        const auto refused = [](int status) {
            return std::make_exception_ptr(APIClientError::server(status, APIClient::statusMessage(status)));
        };
        // An empty expected message means handleError must change nothing: the status stays
        // "vorher" and errorMessage stays empty.
        QTest::newRow("cancelled task") << std::make_exception_ptr(CancelledError()) << false << "";
        QTest::newRow("server error")
            << std::make_exception_ptr(APIClientError::server(500, QStringLiteral("Der Server meldet einen Fehler.")))
            << false << "Der Server meldet einen Fehler.";
        QTest::newRow("demo read-only") << std::make_exception_ptr(TorvaneAppError(TorvaneAppError::Kind::demoReadOnly))
                                        << true << demoText;
        QTest::newRow("platform error") << std::make_exception_ptr(std::runtime_error("Disk full")) << false << "Disk full";
        QTest::newRow("refused write") << refused(403) << false << APIClient::statusMessage(403);
        // The read-only demo: the server's refusal of a write names the demo.
        QTest::newRow("refused write in the demo") << refused(403) << true << demoText;
        // In a demo session only a 403 is turned into the demo text. A 404 keeps the client's
        // ordinary status message.
        QTest::newRow("missing data in the demo") << refused(404) << true << APIClient::statusMessage(404);
    }
    void reportedErrors()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, demoSession);
        QFETCH(QString, message);
        StoreFixture f;
        // The fixture signs a user in so the final check can show that none of these errors signs
        // out.
        f.signIn();
        f.store->setIsDemoSession(demoSession);
        f.store->setStatus(QStringLiteral("vorher"));
        f.store->handleError(error);
        QCOMPARE(f.store->status(), message.isEmpty() ? QStringLiteral("vorher") : message);
        QCOMPARE(f.store->errorMessage(), message.isEmpty() ? std::nullopt : std::optional(message));
        QVERIFY(f.store->user()); // only an expired session signs out
    }

    void expiredSessionSignsOut_data()
    {
        QTest::addColumn<bool>("keychainFails");
        QTest::newRow("clean sign-out") << false;
        QTest::newRow("keychain fails") << true;
    }
    void expiredSessionSignsOut()
    {
        QFETCH(bool, keychainFails);
        StoreFixture f;
        f.signIn();
        // The generation is captured before the error so the test can check that the sign-out
        // issues a new one.
        const QUuid generation = f.store->sessionGeneration();
        QString deletedOrigin;
        std::optional<QString> deletedUser;
        // Replaces the secret deletion with a recorder that keeps the arguments it was called with
        // and, in the second row, throws.
        f.sessionHooks().deleteSessionSecrets = [&](QString origin,
                                                                  std::optional<QString> userID) -> QCoro::Task<void> {
            deletedOrigin = origin;
            deletedUser = userID;
            if (keychainFails)
                throw std::runtime_error("Der sichere Schlüsselspeicher konnte den Vorgang delete nicht ausführen.");
            co_return;
        };
        f.store->handleError(std::make_exception_ptr(APIClientError::authenticationExpired()));
        // The reset is published at once; the deletions finish in the tracked task.
        QVERIFY(!f.store->user());
        // The user is cleared synchronously inside handleError, but the secret deletion finishes
        // later. qWaitFor polls until the sign-out flag drops, using its default timeout.
        QVERIFY(QTest::qWaitFor([&] { return !f.store->isSigningOut(); }));

        QVERIFY(!f.store->user());
        QVERIFY(f.store->accessToken().isEmpty());
        QVERIFY(f.store->sessionUserID().isEmpty());
        QVERIFY(f.store->sessionGeneration() != generation);
        // The deletion targets the built-in server address and the user id of the session that
        // expired, here "user-1".
        QCOMPARE(deletedOrigin, f.store->builtInServerAddress());
        QCOMPARE(deletedUser, std::optional(QStringLiteral("user-1")));
        const QString expected = keychainFails
                                     ? QStringLiteral("Der sichere Schlüsselspeicher konnte den Vorgang delete nicht ausführen.")
                                     : expiredMessage;
        QCOMPARE(f.store->errorMessage(), std::optional(expected));
        QCOMPARE(f.store->status(), expected);
    }
};

BREVARO_TEST_GUILESS_MAIN(ActionRunner)

} // namespace brevaro::test

#include "tst_actionrunner.moc"
