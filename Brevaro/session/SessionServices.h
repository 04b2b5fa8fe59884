#pragma once

#include "model/WallClock.h"
#include "platform/AppleIDAuthorization.h"
#include "session/AppleSignInCoordinator.h"
#include "session/PasskeyCoordinator.h"
#include "platform/AuthenticationSession.h"
#include "platform/DeviceTokenSource.h"
#include "platform/NotificationPermissions.h"

#include <functional>
#include <memory>

namespace brevaro {

// The platform services that the sign-ins drive; owned by the store for its whole life.
struct SessionServices
{
    // The browser sign-in; the app hands it every incoming link first. Null: every web sign-in
    // fails to start.
    std::unique_ptr<AuthenticationSession> authentication = std::make_unique<AuthenticationSession>();
    // Whether the system hands https callbacks on the server to the app; when not, the web sign-in
    // comes back through the app's own scheme "torvane".
    bool httpsCallbacks = false;
    // Wall-clock time for the pending login's expiry; replaced by tests.
    WallClock clock;

    // Sign in with Apple: the system's sheet (none on this platform unless a backend is given)
    // and the nonce that binds its answer to one attempt.
    std::unique_ptr<AppleIDAuthorization> appleID = std::make_unique<UnavailableAppleIDAuthorization>();
    AppleSignInCoordinator appleSignIn;
    // Passkeys, one ceremony at a time.
    PasskeyCoordinator passkeys;

    // Push messages: the notification permission and this installation's device token; without
    // them push stays off.
    std::unique_ptr<NotificationPermissions> notificationPermissions;
    std::unique_ptr<DeviceTokenSource> deviceTokens;
    // The push environment of this build, sent with the token.
    QString pushEnvironment = QStringLiteral("production");
    // Opens the page where the user changes the notification permission.
    std::function<void()> openNotificationSettings;
};

} // namespace brevaro
