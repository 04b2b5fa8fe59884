#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>

namespace brevaro {

// One user account. An absent role counts as "user"; only "admin" unlocks administration.
struct TorvaneUser
{
    QString id;
    std::optional<QString> tenantId;
    QString email;
    QString displayName;
    std::optional<QString> role;
    std::optional<Timestamp> createdAt;
};
BOOST_DESCRIBE_STRUCT(TorvaneUser, (), (id, tenantId, email, displayName, role, createdAt))

// The instance's public sign-in configuration; every key is required.
struct PublicAuthConfig
{
    QString instanceName;
    bool microsoftLoginEnabled = false;
    bool microsoftConfigured = false;
    bool appleLoginEnabled = false;
    bool appleWebConfigured = false;
    bool appleNativeConfigured = false;
    bool googleLoginEnabled = false;
    bool googleConfigured = false;
    bool passwordLoginEnabled = false;
    bool passwordRegistrationEnabled = false;
    bool passkeyLoginEnabled = false;
    bool passkeyConfigured = false;
    bool magicLinkEnabled = false;
    bool magicLinkConfigured = false;
    bool deviceApprovalEnabled = false;
    bool pushNotificationsEnabled = false;
    bool apnsConfigured = false;
    bool demoMode = false;
    // "system", "dark" or "light"
    QString defaultTheme;
};
BOOST_DESCRIBE_STRUCT(PublicAuthConfig, (),
                      (instanceName, microsoftLoginEnabled, microsoftConfigured, appleLoginEnabled,
                       appleWebConfigured, appleNativeConfigured, googleLoginEnabled,
                       googleConfigured, passwordLoginEnabled, passwordRegistrationEnabled,
                       passkeyLoginEnabled, passkeyConfigured, magicLinkEnabled,
                       magicLinkConfigured, deviceApprovalEnabled, pushNotificationsEnabled,
                       apnsConfigured, demoMode, defaultTheme))

// The session check's answer; the server sends it with 401 as well.
struct AuthMeResponse
{
    bool authenticated = false;
    std::optional<TorvaneUser> user;
    bool microsoftReady = false;
    std::optional<bool> appleReady;
    std::optional<bool> googleReady;
    bool demoMode = false;
    std::optional<bool> demoSession;
    std::optional<QString> loginUrl;
    std::optional<PublicAuthConfig> authConfig;
};
BOOST_DESCRIBE_STRUCT(AuthMeResponse, (),
                      (authenticated, user, microsoftReady, appleReady, googleReady, demoMode,
                       demoSession, loginUrl, authConfig))

struct AppleNativeLogin
{
    QString authorizationCode;
    QString identityToken;
    // The raw nonce; Apple saw only its SHA-256 digest.
    QString nonce;
    // Empty when Apple supplied no name; never left out.
    QString displayName;
};
BOOST_DESCRIBE_STRUCT(AppleNativeLogin, (), (authorizationCode, identityToken, nonce, displayName))

struct PasswordLogin
{
    QString email;
    QString password;
    QString client = QStringLiteral("ios");
};
BOOST_DESCRIBE_STRUCT(PasswordLogin, (), (email, password, client))

struct PasswordRegistration
{
    QString email;
    QString password;
    QString displayName;
    QString client = QStringLiteral("ios");
};
BOOST_DESCRIBE_STRUCT(PasswordRegistration, (), (email, password, displayName, client))

// The session every successful sign-in returns.
struct MobileExchangeResponse
{
    QString accessToken;
    QString tokenType;
    Timestamp expiresAt{};
    TorvaneUser user;
};
BOOST_DESCRIBE_STRUCT(MobileExchangeResponse, (), (accessToken, tokenType, expiresAt, user))

struct MagicLinkResponse
{
    QString status;
    QString detail;
    // Only demo servers send the link itself.
    std::optional<QString> demoLink;
};
BOOST_DESCRIBE_STRUCT(MagicLinkResponse, (), (status, detail, demoLink))

// Trades the code of a web sign-in callback for a session; the verifier proves this device began it.
struct MobileCodeRequest
{
    QString code;
    QString state;
    QString codeVerifier;
};
BOOST_DESCRIBE_STRUCT(MobileCodeRequest, (), (code, state, codeVerifier))

struct PasswordUpdateRequest
{
    QString password;
};
BOOST_DESCRIBE_STRUCT(PasswordUpdateRequest, (), (password))

} // namespace brevaro
