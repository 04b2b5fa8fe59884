// Sign in with Apple and passkeys, driven through scripted system sheets against the fake server.

#include "support/SessionFixture.h"

#include "async/OneShotEvent.h"
#include "platform/PlatformServiceError.h"
#include "session/AppleSignInCoordinator.h"
#include "session/SignInErrors.h"
#include "store/TorvaneAppError.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace brevaro::test {

namespace {

// Exercises Sign in with Apple and the passkey flows. Scripted answers from the fake Apple ID and
// passkey authenticators stand in for the system sheets, and the fake server supplies the begin
// and finish endpoints. The Apple tests check that the raw nonce goes to the server while the
// Apple request carries only its SHA-256 hex digest. The passkey tests follow the begin answer's
// publicKey options into the authenticator request, and the authenticator's answer into the finish
// body. They also check that bad options, a second concurrent request and demo sessions are
// refused.
const QString applePath = QStringLiteral("auth/apple/native");
// Sign-in passkey paths sit under auth, while the registration paths under api/v1 are called with
// the signed-in session's bearer token.
const QString beginPath = QStringLiteral("auth/passkey/login/begin");
const QString finishPath = QStringLiteral("auth/passkey/login/finish");
const QString registerBeginPath = QStringLiteral("api/v1/passkeys/register/begin");
const QString registerFinishPath = QStringLiteral("api/v1/passkeys/register/finish");

// Passing false leaves fullName unset, which the appleSignIn rows expect to produce an empty
// display_name.
AppleIDCredential appleCredential(bool withName)
{
    AppleIDCredential credential;
    credential.authorizationCode = QByteArray("code-1");
    credential.identityToken = QByteArray("id-token");
    if (withName) {
        PersonName name;
        name.givenName = QStringLiteral("Erika");
        name.familyName = QStringLiteral("Mustermann");
        credential.fullName = name;
    }
    return credential;
}

PasskeyAssertion assertion()
{
    // Fixed byte values; cred-1 comes back in base64url form as the assertion id in
    // secondPasskeyRequestIsRefused.
    return {QByteArray("cred-1"), QByteArray("{\"type\":\"webauthn.get\"}"), QByteArray("auth"), QByteArray("sig"),
            QByteArray("user")};
}

// An authenticator whose answer waits until the test releases it.
class HeldAuthenticator final : public PasskeyAuthenticator
{
public:
    // Both requests block on this event until it is set, so a test can hold a request in flight.
    OneShotEvent release;
    bool isAvailable() const override { return true; }
    QCoro::Task<PasskeyAssertion> requestAssertion(PasskeyAssertionRequest) override
    {
        co_await release;
        co_return assertion();
    }
    QCoro::Task<PasskeyRegistration> requestRegistration(PasskeyRegistrationRequest) override
    {
        co_await release;
        // Registration answers with an empty value, because only the waiting matters here.
        co_return PasskeyRegistration{};
    }
};

} // namespace

class PlatformSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nonceOfPreparedRequest()
    {
        AppleSignInCoordinator coordinator;
        AppleIDRequest request;
        request.requestEmail = false;
        // prepare overwrites the request's flags: the requestEmail set to false beforehand comes
        // back true, together with requestFullName.
        coordinator.prepare(request);
        QCOMPARE(coordinator.nonce.size(), 32);
        QVERIFY(!coordinator.nonce.contains(u'W'));
        // The request carries only the digest, 64 lowercase hex characters equal to sha256Hex of
        // the raw nonce.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(request.nonceDigest).hasMatch());
        QCOMPARE(request.nonceDigest, AppleSignInCoordinator::sha256Hex(coordinator.nonce));
        QVERIFY(request.requestFullName && request.requestEmail);
        // Pins sha256Hex to the well-known SHA-256 digest of abc, which fixes the output as
        // lowercase hex.
        QCOMPARE(AppleSignInCoordinator::sha256Hex(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void appleSignIn_data()
    {
        QTest::addColumn<bool>("withName");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("first sign-in with name") << true << "Erika Mustermann";
        // Without a shared name, display_name reads back as an empty string, whether it was absent
        // or sent empty.
        QTest::newRow("no name shared") << false << "";
    }
    void appleSignIn()
    {
        QFETCH(bool, withName);
        QFETCH(QString, displayName);
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", applePath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        // The fake Apple ID sheet is scripted with a single credential answer.
        f.appleID->answers.answer(appleCredential(withName));

        QVERIFY(f.run(QStringLiteral("Apple-Anmeldung"), [&] { return f.session->signInWithApple(); }));

        const QJsonObject body = bodyOf(f.server.requestsTo("POST", applePath).first());
        // The nonce is read from the coordinator the session used, after the sign-in, so that the
        // body and the sheet request can both be compared with it.
        const QString nonce = f.session->services().appleSignIn.nonce;
        QCOMPARE(body.value(QStringLiteral("nonce")).toString(), nonce); // the raw nonce, never its hash
        QCOMPARE(f.appleID->requests.first().nonceDigest, AppleSignInCoordinator::sha256Hex(nonce));
        QCOMPARE(body.value(QStringLiteral("authorization_code")).toString(), QStringLiteral("code-1"));
        QCOMPARE(body.value(QStringLiteral("identity_token")).toString(), QStringLiteral("id-token"));
        // With a name, the given and family names are joined by one space.
        QCOMPARE(body.value(QStringLiteral("display_name")).toString(), displayName);
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
    }

    void appleFailuresSendNothing_data()
    {
        // 0 incomplete credential, 1 no sheet on this device, 2 a session made without its services
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no identity token") << 0 << AppleSignInError(AppleSignInError::Kind::invalidCredential).description();
        QTest::newRow("no Apple ID here")
            << 1 << PlatformServiceError(PlatformServiceError::Kind::appleSignInUnavailable).description();
        QTest::newRow("no services given")
            << 2 << PlatformServiceError(PlatformServiceError::Kind::appleSignInUnavailable).description();
    }
    void appleFailuresSendNothing()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        SessionFixture f;
        if (failure == 0) {
            AppleIDCredential credential = appleCredential(false);
            // Removing the identity token makes the credential incomplete.
            credential.identityToken.reset();
            f.appleID->answers.answer(credential);
        } else if (failure == 1) {
            // Swapping in an unavailable Apple ID service stands for a device without the sheet.
            f.session->services().appleID = std::make_unique<UnavailableAppleIDAuthorization>();
        } else {
            f.session.reset();
            // The session is rebuilt with a null services pointer, and sign-in then reports Apple
            // sign-in as unavailable, the same text as the no Apple ID here row.
            f.session = std::make_unique<SessionManager>(*f.store, nullptr);
        }
        QVERIFY(!f.run(QStringLiteral("Apple-Anmeldung"), [&] { return f.session->signInWithApple(); }));
        QCOMPARE(f.store->status(), message);
        // None of the three failures sends a request to the server.
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    void passkeySignIn()
    {
        SessionFixture f;
        f.serveRefresh();
        // The begin answer has rpId sign.example and rp.id reg.example; sign-in must take rpId.
        f.server.on("POST", beginPath,
                    FakeAnswer::json(200, R"({"transaction_id":"tx-1","options":{"publicKey":{"challenge":"YWJjZA",)"
                                          R"("rpId":"sign.example","rp":{"id":"reg.example","name":"R"}}}})"));
        f.serveSession("POST", finishPath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        f.passkeyAuthenticator->assertions.answer(assertion());

        QVERIFY(f.run(QStringLiteral("Passkey-Anmeldung"), [&] { return f.session->signInWithPasskey(); }));

        const PasskeyAssertionRequest asked = f.passkeyAuthenticator->assertionRequests.first();
        QCOMPARE(asked.relyingParty, QStringLiteral("sign.example"));
        // The test expects the unpadded base64url challenge to reach the authenticator decoded, as
        // the bytes abcd.
        QCOMPARE(asked.challenge, QByteArray("abcd"));
        const RecordedRequest finish = f.server.requestsTo("POST", finishPath).first();
        // transaction_id from the begin answer and client=ios travel in the query, in this order,
        // not in the body.
        QCOMPARE(finish.queryItems(), (QList<QPair<QString, QString>>{{"transaction_id", "tx-1"}, {"client", "ios"}}));
        const QJsonObject body = bodyOf(finish);
        // id and rawId carry the same value.
        QCOMPARE(body.value(QStringLiteral("id")), body.value(QStringLiteral("rawId")));
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("public-key"));
        // No extension results are sent; the check passes for an empty object or a missing one.
        QVERIFY(body.value(QStringLiteral("clientExtensionResults")).toObject().isEmpty());
        QStringList responseKeys = body.value(QStringLiteral("response")).toObject().keys();
        responseKeys.sort();
        QCOMPARE(responseKeys, (QStringList{"authenticatorData", "clientDataJSON", "signature", "userHandle"}));
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
    }

    void passkeyEnvelopeChecks_data()
    {
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QString>("message");
        // Without rpId the options fail with missingRelyingParty before the authenticator is
        // asked.
        QTest::newRow("no relying party") << QByteArray(R"({"challenge":"YWJjZA"})")
                                          << PasskeyError(PasskeyError::Kind::missingRelyingParty).description();
        // The * lies outside the base64url alphabet, so the challenge is refused.
        QTest::newRow("challenge not base64url") << QByteArray(R"({"challenge":"a*b","rpId":"x"})")
                                                 << PasskeyError(PasskeyError::Kind::invalidChallenge).description();
    }
    void passkeyEnvelopeChecks()
    {
        QFETCH(QByteArray, publicKey);
        QFETCH(QString, message);
        SessionFixture f;
        f.server.on("POST", beginPath,
                    FakeAnswer::json(200, R"({"transaction_id":"tx","options":{"publicKey":)" + publicKey + "}}"));
        QVERIFY(!f.run(QStringLiteral("Passkey-Anmeldung"), [&] { return f.session->signInWithPasskey(); }));
        QCOMPARE(f.store->status(), message);
        QVERIFY(f.passkeyAuthenticator->assertionRequests.isEmpty());
    }

    void secondPasskeyRequestIsRefused()
    {
        auto held = std::make_unique<HeldAuthenticator>();
        // The coordinator takes ownership of the authenticator, so a reference is kept before the
        // move in order to release it later.
        HeldAuthenticator &authenticator = *held;
        PasskeyCoordinator coordinator(std::move(held));
        // QCoro tasks start running when called, so the first assertion is already waiting on
        // release and the coordinator is busy.
        auto first = coordinator.assertion(QStringLiteral("x"), QByteArray("c"));
        // A second assertion while one is pending throws PasskeyError instead of queueing.
        QVERIFY_THROWS_EXCEPTION(PasskeyError, awaitTask(coordinator.assertion(QStringLiteral("x"), QByteArray("c"))));
        authenticator.release.set();
        // Once released, the first task finishes with the base64url form of cred-1 as its id, and
        // the coordinator is free again.
        QCOMPARE(awaitTask(std::move(first)).id, base64URLEncoded("cred-1"));
        QVERIFY(!coordinator.isBusy());
    }

    void registerPasskey()
    {
        SessionFixture f;
        f.signIn();
        // This time the padded challenge is accepted, registration takes rp.id reg.example rather
        // than rpId, and user.id is decoded into the userID bytes.
        f.server.on("POST", registerBeginPath,
                    FakeAnswer::json(200, R"({"transaction_id":"tx-2","options":{"publicKey":{"challenge":"YWJjZA==",)"
                                          R"("rpId":"sign.example","rp":{"id":"reg.example","name":"R"},)"
                                          R"("user":{"id":"dXNlcg","name":"erika","display_name":"Erika"}}}})"));
        f.server.on("POST", registerFinishPath, FakeAnswer::json(200, R"({"status":"ok"})"));
        f.passkeyAuthenticator->registrations.answer({QByteArray("cred-2"), QByteArray("{}"), QByteArray("att")});

        QVERIFY(f.run(QStringLiteral("Passkey hinzufügen"), [&] { return f.session->registerPasskey(); }));

        const PasskeyRegistrationRequest asked = f.passkeyAuthenticator->registrationRequests.first();
        QCOMPARE(asked.relyingParty, QStringLiteral("reg.example"));
        QCOMPARE(asked.userName, QStringLiteral("erika"));
        QCOMPARE(asked.userID, QByteArray("user"));
        const RecordedRequest finish = f.server.requestsTo("POST", registerFinishPath).first();
        // Registration belongs to the signed-in account, so the finish call carries the bearer
        // token.
        QCOMPARE(finish.header("Authorization"), QByteArray("Bearer tok-1"));
        QStringList responseKeys = bodyOf(finish).value(QStringLiteral("response")).toObject().keys();
        responseKeys.sort();
        // The registration finish response holds exactly attestationObject and clientDataJSON.
        QCOMPARE(responseKeys, (QStringList{"attestationObject", "clientDataJSON"}));
        QCOMPARE(f.store->status(), QStringLiteral("Passkey sicher hinterlegt"));
    }

    void demoCannotAddPasskey()
    {
        SessionFixture f;
        f.signIn();
        f.store->setIsDemoSession(true);
        // A demo session is read-only: adding a passkey fails with demoReadOnly before any request
        // is made.
        QVERIFY(!f.run(QStringLiteral("Passkey hinzufügen"), [&] { return f.session->registerPasskey(); }));
        QCOMPARE(f.store->status(), TorvaneAppError(TorvaneAppError::Kind::demoReadOnly).description());
        QCOMPARE(int(f.server.requests().size()), 0);
    }
};

BREVARO_TEST_GUILESS_MAIN(PlatformSignIn)

} // namespace brevaro::test

#include "tst_platformsignin.moc"
