#pragma once

#include "support/StoreFixture.h"

#include "model/AccountRecords.h"
#include "api/KeychainAccounts.h"
#include "session/SessionManager.h"
#include "session/SessionServices.h"
#include "support/ScriptedAppleIDAuthorization.h"
#include "support/ScriptedPasskeyAuthenticator.h"
#include "support/AwaitTask.h"

#include <cstdint>

namespace brevaro::test {

inline const QString deviceID = QStringLiteral("device-1");

// The status a keychain reports when it cannot be reached (errSecNotAvailable).
inline constexpr std::int32_t keychainFailure = -25291;

inline MobileExchangeResponse sessionFor(const QString &userID, const QString &token)
{
    MobileExchangeResponse response;
    response.accessToken = token;
    response.tokenType = QStringLiteral("Bearer");
    response.user = testUser(userID);
    return response;
}

inline AuthMeResponse signedInAnswer(const QString &userID)
{
    AuthMeResponse me;
    me.authenticated = true;
    me.user = testUser(userID);
    return me;
}

// A store with the session installed, a HealthKit device identifier and helpers for the keychain.
class SessionFixture : public StoreFixture
{
public:
    explicit SessionFixture(bool systemKeychain = false)
        : StoreFixture(systemKeychain)
    {
        install();
    }

    // A new start of the program over the same settings and keychain.
    void restartProgram()
    {
        session.reset();
        restart();
        install();
        awaitTask(session->restoreStoredSession());
    }

    QString origin() const { return store->builtInServerAddress(); }

    std::optional<QString> item(const QString &account, bool synchronizable = false) const
    {
        const auto stored = keychain->item(account, synchronizable);
        if (!stored)
            return std::nullopt;
        return QString::fromUtf8(stored->data);
    }
    void plant(const QString &account, const QString &value, bool synchronizable = false)
    {
        keychain->plant(account, synchronizable, value.toUtf8());
    }
    QString bridgeAccount(const QString &userID) const
    {
        return keychainAccount::bridgeToken(origin(), userID, deviceID);
    }
    // The session holds this bridge token of `userID`, restored from the keychain as after a start.
    void holdBridgeToken(const QString &userID, const QString &token)
    {
        awaitTask(session->currentHealthKitDeviceID());
        plant(session->bridgeTokenKey(userID), token);
        awaitTask(session->restoreBridgeToken(userID));
    }

    // Runs an operation through the action runner, as the screens do.
    bool run(const QString &label, TorvaneStore::Operation operation)
    {
        return awaitTask(store->runAction(label, false, std::move(operation)));
    }

    AuthenticationSession &browser() const { return *session->services().authentication; }

    std::unique_ptr<SessionManager> session;
    // The scripted system sheets, owned by the session's services.
    ScriptedAppleIDAuthorization *appleID = nullptr;
    ScriptedPasskeyAuthenticator *passkeyAuthenticator = nullptr;
    // The user's answer when asked for the notification permission.
    bool grantNotifications = true;
    // What the system browser was asked to open, and the wall clock the session sees.
    QList<QUrl> openedURLs;
    Timestamp now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());

    void serveSession(const QByteArray &method, const QString &path, const QString &userID, const QString &token)
    {
        server.on(method, path, jsonAnswer(sessionFor(userID, token)));
    }

private:
    void install()
    {
        auto services = std::make_unique<SessionServices>();
        services->authentication = std::make_unique<AuthenticationSession>([this](const QUrl &url) {
            openedURLs.append(url);
            return true;
        });
        services->clock = WallClock([this] { return now; });
        services->notificationPermissions = std::make_unique<NotificationPermissions>(
            *settings, [this]() -> QCoro::Task<bool> { co_return grantNotifications; });
        services->deviceTokens = std::make_unique<DeviceTokenSource>(*settings);
        auto apple = std::make_unique<ScriptedAppleIDAuthorization>();
        appleID = apple.get();
        services->appleID = std::move(apple);
        auto passkeys = std::make_unique<ScriptedPasskeyAuthenticator>();
        passkeyAuthenticator = passkeys.get();
        services->passkeys = PasskeyCoordinator(std::move(passkeys));
        session = std::make_unique<SessionManager>(*store, std::move(services));
        session->useHealthKit(&features->healthKitFeature());
        healthKit().loadHealthKitDeviceID = []() -> QCoro::Task<QString> { co_return deviceID; };
    }
};

} // namespace brevaro::test
