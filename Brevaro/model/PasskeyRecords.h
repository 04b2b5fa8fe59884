#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <boost/describe.hpp>

#include <map>
#include <optional>

namespace brevaro {

// The begin answers are read like every other answer (snake-case or WebAuthn camel-case keys);
// the credential bodies are written with their field names as keys (KeyStyle::asDeclared).

struct PasskeyRPEntity
{
    QString id;
    QString name;
};
BOOST_DESCRIBE_STRUCT(PasskeyRPEntity, (), (id, name))

struct PasskeyUserEntity
{
    // The user handle bytes as base64url text.
    QString id;
    QString name;
    QString displayName;
};
BOOST_DESCRIBE_STRUCT(PasskeyUserEntity, (), (id, name, displayName))

struct PasskeyPublicKey
{
    // base64url, with or without "=" padding
    QString challenge;
    // Request options (sign-in) carry rpId, creation options (registration) carry rp.
    std::optional<QString> rpId;
    std::optional<PasskeyRPEntity> rp;
    std::optional<PasskeyUserEntity> user;
};
BOOST_DESCRIBE_STRUCT(PasskeyPublicKey, (), (challenge, rpId, rp, user))

struct PasskeyOptions
{
    PasskeyPublicKey publicKey;
};
BOOST_DESCRIBE_STRUCT(PasskeyOptions, (), (publicKey))

struct PasskeyBeginEnvelope
{
    QString transactionId;
    PasskeyOptions options;
};
BOOST_DESCRIBE_STRUCT(PasskeyBeginEnvelope, (), (transactionId, options))

// The authenticator's answer; every value is base64url text. Sign-in fills the assertion
// fields, registration the attestation object (when the platform returned one).
struct PasskeyCredentialResponse
{
    QString clientDataJSON;
    std::optional<QString> attestationObject;
    std::optional<QString> authenticatorData;
    std::optional<QString> signature;
    std::optional<QString> userHandle;
};
BOOST_DESCRIBE_STRUCT(PasskeyCredentialResponse, (),
                      (clientDataJSON, attestationObject, authenticatorData, signature, userHandle))

struct PasskeyCredentialPayload
{
    QString id;
    // the same text as id
    QString rawId;
    QString type = QStringLiteral("public-key");
    PasskeyCredentialResponse response;
    // Always empty, but WebAuthn servers expect the object.
    std::map<QString, QString> clientExtensionResults;
};
BOOST_DESCRIBE_STRUCT(PasskeyCredentialPayload, (),
                      (id, rawId, type, response, clientExtensionResults))

// Bytes as base64url text without padding.
QString base64URLEncoded(QByteArrayView bytes);

// base64url (or standard base64) text to bytes; missing "=" padding is added first.
// Nothing when the text holds any other character or cannot be base64 at all.
std::optional<QByteArray> base64URLDecoded(QStringView text);

} // namespace brevaro
