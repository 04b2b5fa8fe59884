#pragma once

#include <QString>

// Every keychain account name of the app, in one place beside the keychain store. The session's
// accounts join a fixed name and the server's normalized origin with "|", so the items of one
// server never answer for another; the device identifier's account has no origin.
namespace brevaro::keychainAccount {

inline QString scoped(const char *name, const QString &origin)
{
    return QString::fromLatin1(name) + u'|' + origin;
}

inline QString sessionToken(const QString &origin) { return scoped("ios-api-session", origin); }
inline QString sessionUser(const QString &origin) { return scoped("ios-api-session-user", origin); }
inline QString mobileLogin(const QString &origin) { return scoped("ios-mobile-login", origin); }
inline QString pendingGroupJoin(const QString &origin) { return scoped("pending-group-join", origin); }

// This device's bridge token of one user; `deviceID` may be empty.
inline QString bridgeToken(const QString &origin, const QString &userID, const QString &deviceID)
{
    return scoped("ios-bridge-token", origin) + u'|' + userID + u'|' + deviceID;
}

// This installation's HealthKit device identifier (kept across sign-outs and users).
inline QString healthKitDeviceID() { return QStringLiteral("healthkit-device-id"); }

// Left behind by earlier versions; only removed, never read (except the old session token).
inline QString legacySessionToken() { return QStringLiteral("ios-api-session"); }
inline QString legacyBridgeToken() { return QStringLiteral("ios-bridge-token"); }
inline QString legacyUserBridgeToken(const QString &userID) { return QStringLiteral("ios-bridge-token-") + userID; }
inline QString legacyOriginBridgeToken(const QString &origin, const QString &userID)
{
    return scoped("ios-bridge-token", origin) + u'|' + userID;
}

} // namespace brevaro::keychainAccount
