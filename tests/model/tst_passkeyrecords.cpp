/*
 * Checks the passkey records. The base64url helpers base64URLDecoded and base64URLEncoded are
 * tested in both directions, with decoding giving no value for bad input. PasskeyBeginEnvelope is
 * read from either snake-case or camel-case keys. PasskeyCredentialPayload is written with its
 * declared key names. The read and write rows go through the shared helpers from RecordTables.h.
 */
#include "RecordTables.h"

#include "model/PasskeyRecords.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QtTest>

namespace brevaro::test {

class PasskeyRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void base64URLToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QByteArray>("hex");

        // The 32 bytes 0x00 to 0x1f, written in hex.
        const QByteArray challenge = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
        // 32 bytes are 256 bits, and 256 / 6 is about 42.7, so 43 characters are needed without
        // padding; the padded form adds one '='.
        QTest::newRow("43 characters, no padding") << "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8" << true << challenge;
        QTest::newRow("same with padding") << "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=" << true << challenge;
        // '-' and '_' stand where the standard alphabet has '+' and '/'; the next row shows the
        // standard alphabet is accepted too.
        QTest::newRow("url alphabet") << "-_8" << true << QByteArray("fbff");
        QTest::newRow("standard alphabet") << "+/8=" << true << QByteArray("fbff");
        // Two characters carry one byte, and a single '=' is accepted where full padding would use
        // two.
        QTest::newRow("partial padding") << "-w=" << true << QByteArray("fb");
        // An empty string decodes to empty bytes, not to a failure.
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("space") << "AAEC AwQF" << false << QByteArray();
        QTest::newRow("other character") << "AA*C" << false << QByteArray();
        // Padding is accepted only at the end.
        QTest::newRow("padding inside") << "AA=CAwQF" << false << QByteArray();
        // Five characters leave one character over, only 6 bits, which is too few for a byte.
        QTest::newRow("one character over") << "AAECA" << false << QByteArray();
        QTest::newRow("beyond ASCII") << "AAÄC" << false << QByteArray();
    }

    void base64URLToBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(QByteArray, hex);
        const std::optional<QByteArray> bytes = base64URLDecoded(text);
        QCOMPARE(bool(bytes), converts);
        if (bytes)
            QCOMPARE(bytes->toHex(), hex);
    }

    void bytesToBase64URL_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("text");
        // Encoding uses the url alphabet and no padding: 2 bytes give 3 characters, and 3 bytes
        // give exactly 4.
        QTest::newRow("url alphabet, no padding") << QByteArray("fbff") << "-_8";
        QTest::newRow("whole groups") << QByteArray("fbfffe") << "-__-";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void bytesToBase64URL()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QString, text);
        const QByteArray bytes = QByteArray::fromHex(hex);
        QCOMPARE(base64URLEncoded(bytes), text);
        // Decoding the encoded text must give back the original bytes.
        QCOMPARE(base64URLDecoded(text), std::optional<QByteArray>(bytes));
    }

    void decodeBegin_data()
    {
        addReadColumns();
        const QByteArray snake = R"({"transaction_id":"t1","options":{"public_key":{"challenge":"AAEC","rp_id":"example.org"}}})";
        QTest::newRow("sign-in, snake case") << readerOf<PasskeyBeginEnvelope>() << snake << QByteArray() << "";
        // The row expects camel-case keys to read the same as the snake-case form, although they
        // also carry timeout and userVerification.
        QTest::newRow("sign-in, WebAuthn keys")
            << readerOf<PasskeyBeginEnvelope>()
            << R"({"transactionId":"t1","options":{"publicKey":{"challenge":"AAEC","rpId":"example.org",
                 "timeout":60000,"userVerification":"preferred"}}})"_ba
            << snake << "";
        QTest::newRow("registration")
            << readerOf<PasskeyBeginEnvelope>()
            << R"({"transactionId":"t2","options":{"publicKey":{"challenge":"AAEC","rp":{"id":"example.org",
                 "name":"Brevaro"},"user":{"id":"dXNlcg","name":"ada@example.org","displayName":"Ada"}}}})"_ba
            << R"({"transaction_id":"t2","options":{"public_key":{"challenge":"AAEC","rp":{"id":"example.org",
                 "name":"Brevaro"},"user":{"id":"dXNlcg","name":"ada@example.org","display_name":"Ada"}}}})"_ba
            << "";
        // The error path uses the declared names options.publicKey.challenge.
        QTest::newRow("without challenge")
            << readerOf<PasskeyBeginEnvelope>() << R"({"transactionId":"t1","options":{"publicKey":{"rpId":"x"}}})"_ba
            << QByteArray() << "Feld options.publicKey.challenge fehlt";
        // When a user is present, displayName is required.
        QTest::newRow("user without display name")
            << readerOf<PasskeyBeginEnvelope>()
            << R"({"transactionId":"t1","options":{"publicKey":{"challenge":"AAEC","user":{"id":"a","name":"b"}}}})"_ba
            << QByteArray() << "Feld options.publicKey.user.displayName fehlt";
        QTest::newRow("without transaction id")
            << readerOf<PasskeyBeginEnvelope>() << R"({"options":{"publicKey":{"challenge":"AAEC"}}})"_ba
            << QByteArray() << "Feld transactionId fehlt";
    }

    void decodeBegin() { checkReadRow(); }

    // The credential bodies keep the WebAuthn keys: no snake case, absent answers left out.
    void writeCredential_data()
    {
        addWriteColumns();
        // id and rawId both hold the encoding of the bytes fbff, "-_8". KeyStyle::asDeclared
        // writes names such as rawId and clientDataJSON unchanged, and the last argument gives the
        // empty clientExtensionResults object.
        const auto payload = [](PasskeyCredentialResponse response) {
            const QString id = base64URLEncoded(QByteArray::fromHex("fbff"));
            return writerOf(PasskeyCredentialPayload{id, id, QStringLiteral("public-key"), std::move(response), {}},
                            json::KeyStyle::asDeclared);
        };
        // The response fields go in order: client data, attestation, authenticator data, signature
        // and user handle. An empty attestation is left out of the output.
        QTest::newRow("sign-in")
            << payload({"Y2Q", std::nullopt, QStringLiteral("YWQ"), QStringLiteral("c2ln"), QStringLiteral("dWg")})
            << R"({"id":"-_8","rawId":"-_8","type":"public-key","response":{"clientDataJSON":"Y2Q",
                 "authenticatorData":"YWQ","signature":"c2ln","userHandle":"dWg"},"clientExtensionResults":{}})"_ba;
        // Only the attestation is set, so the other answers are left out.
        QTest::newRow("registration")
            << payload({"Y2Q", QStringLiteral("YXR0"), {}, {}, {}})
            << R"({"id":"-_8","rawId":"-_8","type":"public-key","response":{"clientDataJSON":"Y2Q",
                 "attestationObject":"YXR0"},"clientExtensionResults":{}})"_ba;
        // With every optional answer empty, only clientDataJSON remains in the response.
        QTest::newRow("registration without attestation")
            << payload({"Y2Q", {}, {}, {}, {}})
            << R"({"id":"-_8","rawId":"-_8","type":"public-key","response":{"clientDataJSON":"Y2Q"},
                 "clientExtensionResults":{}})"_ba;
    }

    void writeCredential() { checkWriteRow(); }
};

BREVARO_TEST_GUILESS_MAIN(PasskeyRecordsTest)

} // namespace brevaro::test

#include "tst_passkeyrecords.moc"
