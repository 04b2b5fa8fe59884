/*
 * Covers the sign-in services: the implementations that report Apple ID and passkeys as
 * unavailable, the scripted doubles used by other tests, and how a PersonName is formatted.
 * failureOf runs a task to its end and turns any std::exception it throws into its message text.
 * Each expected error is therefore compared as the user-facing string it carries. The scripted
 * doubles hold a queue of answers or failures for each ceremony and use up one entry per call.
 * They also record every request, so a test can check both what came back and what was asked.
 */
#include "async/Errors.h"
#include "platform/AppleIDAuthorization.h"
#include "platform/PasskeyAuthenticator.h"
#include "platform/PlatformServiceError.h"
#include "support/ScriptedAppleIDAuthorization.h"
#include "support/ScriptedPasskeyAuthenticator.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QtTest>

namespace brevaro::test {

namespace {

// Returns the sentinel "no failure" when the task completes, so a test that expects an error fails
// with a readable mismatch. Only exceptions derived from std::exception are caught; any other kind
// passes through.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

class SignInServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linuxHasNoAppleIDOrPasskeyService()
    {
        UnavailableAppleIDAuthorization apple;
        UnavailablePasskeyAuthenticator passkeys;
        QVERIFY(!apple.isAvailable());
        QVERIFY(!passkeys.isAvailable());
        // Even an empty request fails with the service-unavailable message rather than a
        // validation error.
        QCOMPARE(failureOf(apple.authorize({})),
                 QStringLiteral("Die Anmeldung mit Apple ist auf diesem Gerät nicht verfügbar."));
        QCOMPARE(failureOf(passkeys.requestAssertion({QStringLiteral("server.example"), "challenge"})),
                 QStringLiteral("Passkeys sind auf diesem Gerät nicht verfügbar."));
        // Registration fails with the same text as assertion, so both passkey ceremonies report
        // one unavailability message.
        QCOMPARE(failureOf(passkeys.requestRegistration({QStringLiteral("server.example"), "challenge",
                                                          QStringLiteral("anna"), "user-1"})),
                 QStringLiteral("Passkeys sind auf diesem Gerät nicht verfügbar."));
    }

    void scriptedAppleIDAnswersInOrderAndKeepsTheRequests()
    {
        ScriptedAppleIDAuthorization apple;
        AppleIDCredential credential;
        credential.authorizationCode = "code";
        credential.identityToken = "token";
        credential.fullName = PersonName{{}, QStringLiteral("Anna"), {}, QStringLiteral("Berg"), {}, {}};
        // Queued in order: the first authorize gets the credential and the second gets
        // CancelledError.
        apple.answers.answer(credential);
        apple.answers.fail(CancelledError());

        // A 64-character digest stands for the nonce digest, which must reach the recorded request
        // unchanged.
        const QString digest(64, u'a');
        const AppleIDCredential first = awaitTask(apple.authorize({true, true, digest}));
        QCOMPARE(first.authorizationCode, std::optional<QByteArray>("code"));
        QCOMPARE(first.fullName->formatted(), QStringLiteral("Anna Berg"));
        // CancelledError's message is the cancellation text compared here.
        QCOMPARE(failureOf(apple.authorize({true, true, digest})), QStringLiteral("Der Vorgang wurde abgebrochen."));
        // The failed call is recorded too, so both requests are kept.
        QCOMPARE(apple.requests.size(), 2);
        QCOMPARE(apple.requests.at(0).nonceDigest, digest);
        QCOMPARE(apple.answers.remaining(), 0);
    }

    void scriptedPasskeysAnswerEachCeremonyOnItsOwn()
    {
        ScriptedPasskeyAuthenticator passkeys;
        // Assertions and registrations use separate queues, so the failure queued for registration
        // cannot reach an assertion.
        passkeys.assertions.answer({"id", "client", "auth", "sig", "user"});
        passkeys.registrations.fail(PlatformServiceError(PlatformServiceError::Kind::passkeysUnavailable));

        const PasskeyAssertion assertion =
            awaitTask(passkeys.requestAssertion({QStringLiteral("server.example"), "challenge"}));
        QCOMPARE(assertion.signature, QByteArray("sig"));
        QCOMPARE(failureOf(passkeys.requestRegistration({QStringLiteral("server.example"), "c", QStringLiteral("anna"),
                                                          "user-1"})),
                 QStringLiteral("Passkeys sind auf diesem Gerät nicht verfügbar."));
        // Each ceremony keeps its own request list, read here at index 0.
        QCOMPARE(passkeys.assertionRequests.at(0).relyingParty, QStringLiteral("server.example"));
        QCOMPARE(passkeys.registrationRequests.at(0).userID, QByteArray("user-1"));
        // The assertion queue held one answer, so a second assertion finds it empty and throws.
        QCOMPARE(failureOf(passkeys.requestAssertion({})), QStringLiteral("no scripted answer left"));
    }

    void personNameShowsGivenMiddleAndFamilyName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full") << "Anna" << "Maria" << "Berg" << "Anna Maria Berg";
        QTest::newRow("given only") << "Anna" << "" << "" << "Anna";
        QTest::newRow("family only") << "" << "" << "Berg" << "Berg";
        // Parts are trimmed and empty ones dropped: a blank given name vanishes and " Berg "
        // becomes "Berg" with no leading space.
        QTest::newRow("blank parts") << " " << "" << " Berg " << "Berg";
        // With all parts empty the result is an empty string, not spaces.
        QTest::newRow("nothing") << "" << "" << "" << "";
    }

    void personNameShowsGivenMiddleAndFamilyName()
    {
        QFETCH(QString, given);
        QFETCH(QString, middle);
        QFETCH(QString, family);
        QFETCH(QString, shown);
        PersonName name;
        // Every row sets the prefix, yet no expected result contains it, so formatted leaves the
        // prefix out.
        name.namePrefix = QStringLiteral("Dr.");
        name.givenName = given;
        name.middleName = middle;
        name.familyName = family;
        QCOMPARE(name.formatted(), shown);
    }
};

BREVARO_TEST_GUILESS_MAIN(SignInServicesTest)

} // namespace brevaro::test

#include "tst_signinservices.moc"
