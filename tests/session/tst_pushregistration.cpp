// Push messages: consent and server gates, the permission, one registration per session and the
// token upload with its status text.

#include "support/SessionFixture.h"

#include "model/ConnectorRecords.h"
#include "session/SessionServices.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace brevaro::test {

namespace {

// Tests how the session enables push messages. It covers the consent and server checks before the
// permission prompt, the system registration that yields a device token, and the upload of that
// token to the devices endpoint. pushReady brings a fixture to a state where every check passes,
// and single tests then change one thing. Silent registrations leave the status alone, while
// explicit ones announce success. A new session registers again, a demo session never registers,
// and a failing upload whose session has ended changes neither status nor error.
const QString devicesPath = QStringLiteral("api/v1/push/devices");
// Reported when the first push_notifications consent is declined or has no decision.
const QString consentMissing = QStringLiteral("Bitte stimme zuerst der Einwilligung für optionale iPhone-Mitteilungen zu.");
// Reported when the server's config says APNs is not configured.
const QString serverMissing = QStringLiteral("APNs ist auf dem Brevaro-Server noch nicht vollständig konfiguriert.");

// A nullopt decision models a consent that has not been answered yet.
ConsentStatus consent(const QString &kind, std::optional<QString> decision)
{
    ConsentStatus status;
    status.kind = kind;
    status.decision = std::move(decision);
    return status;
}

// Signed in, consent given, a server that can push.
void pushReady(SessionFixture &f)
{
    f.signIn();
    f.store->setConsents({consent(QStringLiteral("push_notifications"), QStringLiteral("accepted"))});
    PublicAuthConfig config;
    // Both flags are set here; the gates rows clear apnsConfigured to test the server check.
    config.pushNotificationsEnabled = true;
    config.apnsConfigured = true;
    f.store->setAuthConfig(config);
    // The devices endpoint answers with a token hash, which the uploads take as success.
    f.server.on("POST", devicesPath, FakeAnswer::json(200, R"({"token_hash":"h"})"));
}

} // namespace

class PushRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gates_data()
    {
        QTest::addColumn<QList<ConsentStatus>>("consents");
        QTest::addColumn<bool>("apnsConfigured");
        QTest::addColumn<QString>("error"); // empty: permission asked
        const ConsentStatus accepted = consent(QStringLiteral("push_notifications"), QStringLiteral("accepted"));
        const ConsentStatus declined = consent(QStringLiteral("push_notifications"), QStringLiteral("declined"));
        QTest::newRow("ready") << QList<ConsentStatus>{accepted} << true << "";
        // Only the first push_notifications entry is read, so a declined one ahead of an accepted
        // one still blocks.
        QTest::newRow("first entry counts") << QList<ConsentStatus>{declined, accepted} << true << consentMissing;
        QTest::newRow("no decision") << QList<ConsentStatus>{consent(QStringLiteral("push_notifications"), std::nullopt)}
                                     << true << consentMissing;
        QTest::newRow("server without APNs") << QList<ConsentStatus>{accepted} << false << serverMissing;
    }
    void gates()
    {
        QFETCH(QList<ConsentStatus>, consents);
        QFETCH(bool, apnsConfigured);
        QFETCH(QString, error);
        SessionFixture f;
        pushReady(f);
        // The row's consents replace the ones pushReady set.
        f.store->setConsents({consents.begin(), consents.end()});
        // authConfig is copied so that only apnsConfigured changes.
        PublicAuthConfig config = *f.store->authConfig();
        config.apnsConfigured = apnsConfigured;
        f.store->setAuthConfig(config);

        awaitTask(f.session->enablePushNotifications());

        // The permission counts as asked once it has left notDetermined; a failed check must
        // return before the prompt.
        const bool asked = f.session->services().notificationPermissions->current() != NotificationPermission::notDetermined;
        QCOMPARE(asked, error.isEmpty());
        // Passing rows leave no error message at all.
        QCOMPARE(f.store->errorMessage(), error.isEmpty() ? std::nullopt : std::optional(error));
    }

    void registersOncePerSession()
    {
        SessionFixture f;
        pushReady(f);
        f.store->setStatus(QStringLiteral("vorher"));
        // Because the permission is already granted, refreshPushAuthorization registers without a
        // prompt.
        f.session->services().notificationPermissions->set(NotificationPermission::granted);

        QSignalSpy registrations(f.session->services().deviceTokens.get(), &DeviceTokenSource::deviceTokenReceived);
        // Two refreshes in one session must still produce only one registration.
        awaitTask(f.session->refreshPushAuthorization(true));
        awaitTask(f.session->refreshPushAuthorization(true));
        QCoreApplication::processEvents(); // delivers every queued registration
        QCOMPARE(registrations.count(), 1);
        // The upload that the token triggers is waited for on the server side.
        QVERIFY(f.server.waitForRequests(1));

        QCOMPARE(f.store->pushAuthorization(), PushAuthorizationState::authorized);
        QCOMPARE(f.requestCount("POST", devicesPath), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.server.requestsTo("POST", devicesPath).first().body).object();
        QCOMPARE(body.value(QStringLiteral("token")).toString(), f.session->services().deviceTokens->deviceToken());
        QCOMPARE(body.value(QStringLiteral("environment")).toString(), QStringLiteral("production"));
        QCOMPARE(f.store->status(), QStringLiteral("vorher")); // a silent registration

        // The explicit request registers again and announces the outcome.
        f.session->requestRemoteNotificationRegistration();
        QVERIFY(QTest::qWaitFor([&] { return f.store->status() == QStringLiteral("Push-Mitteilungen sind eingerichtet"); }));
        QCOMPARE(f.requestCount("POST", devicesPath), 2);

        // A new session registers once more.
        f.store->resetSessionState();
        pushReady(f);
        awaitTask(f.session->refreshPushAuthorization(true));
        QVERIFY(f.server.waitForRequests(3));
    }

    void enablingAnnouncesSuccess()
    {
        SessionFixture f;
        pushReady(f);
        awaitTask(f.session->enablePushNotifications());
        QVERIFY(QTest::qWaitFor([&] { return f.store->status() == QStringLiteral("Push-Mitteilungen sind eingerichtet"); }));
    }

    void refusedPermissionIsNoError()
    {
        SessionFixture f;
        pushReady(f);
        // The fake permission prompt will refuse.
        f.grantNotifications = false;
        awaitTask(f.session->enablePushNotifications());
        // A refusal is a state, not an error: no message is set and no request is sent.
        QCOMPARE(f.store->pushAuthorization(), PushAuthorizationState::denied);
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    void lateUploadAfterSignOutIsDropped()
    {
        SessionFixture f;
        pushReady(f);
        // The failing answer is delayed so that the sign-out happens while the upload is in
        // flight.
        f.server.on("POST", devicesPath, FakeAnswer::json(500, "{}").after(lateAnswer));
        f.store->setStatus(QStringLiteral("vorher"));
        auto upload = f.session->registerPushDevice(QStringLiteral("abc"));
        // The request has reached the server before the session is reset.
        QVERIFY(f.server.waitForRequests(1));
        f.store->resetSessionState();
        awaitTask(std::move(upload));
        // The late 500 changes neither status nor error, because the session it belonged to has
        // ended.
        QCOMPARE(f.store->status(), QStringLiteral("vorher"));
        QVERIFY(!f.store->errorMessage());
    }

    void demoSessionNeverRegisters()
    {
        SessionFixture f;
        pushReady(f);
        f.store->setIsDemoSession(true);
        // Every entry point is tried with the permission granted, and none of them registers or
        // uploads in a demo session.
        f.session->services().notificationPermissions->set(NotificationPermission::granted);
        QSignalSpy registrations(f.session->services().deviceTokens.get(), &DeviceTokenSource::deviceTokenReceived);
        awaitTask(f.session->enablePushNotifications());
        awaitTask(f.session->refreshPushAuthorization(true));
        f.session->requestRemoteNotificationRegistration();
        awaitTask(f.session->registerPushDevice(QStringLiteral("abc")));
        QCoreApplication::processEvents();
        QCOMPARE(registrations.count(), 0);
        QCOMPARE(int(f.server.requests().size()), 0);
    }
};

BREVARO_TEST_GUILESS_MAIN(PushRegistration)

} // namespace brevaro::test

#include "tst_pushregistration.moc"
