#pragma once

#include "api/IOSBridgeProvisioner.h"
#include "async/SingleFlight.h"
#include "model/AccountRecords.h"
#include "model/GroupRecords.h"
#include "model/MobileLoginTransaction.h"
#include "session/SessionServices.h"
#include "store/FeatureHooks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <stop_token>

namespace brevaro {

class TorvaneStore;

// A prepared provider sign-in: where the browser goes, the pending login, and the https callback.
struct WebLogin
{
    QUrl authorizeURL;
    MobileLoginTransaction transaction;
    QUrl callbackURL;
};

// The account's session on this device: every sign-in method, restore and renewal, the bridge
// token, sign-out, invitation links and push registration. Works on the store's session context and
// published state; attaches itself as the store's session feature for its whole life. Made in
// main() after the store, and destroyed before it.
class SessionManager : public QObject
{
    Q_OBJECT

public:
    SessionManager(TorvaneStore &store, std::unique_ptr<SessionServices> services, QObject *parent = nullptr);
    ~SessionManager() override;

    TorvaneStore &store() const { return m_store; }
    SessionServices &services() const { return *m_services; }
    // What the store and the health bridge ask of the session.
    SessionHooks &hooks() const;
    // The health bridge, which loads this device's identifier and starts a pending full re-import
    // once the start-up check is done. Built after the session, on top of it, so the app object
    // hands it over once both exist (null takes it back); without one there is no identifier.
    void useHealthKit(HealthKitHooks *healthKit) { m_healthKit = healthKit; }

    // ---- session state and keychain ---------------------------------------------------------------
    // Second half of the start: the session and device identifier from the keychain. Never fails;
    // the first failure met is shown in `errorMessage`. Awaited by the app's start-up before the
    // session check.
    QCoro::Task<void> restoreStoredSession();
    // This device's bridge token of the signed-in user (empty when none). The session issues,
    // restores, renews with and forgets it; nobody else keeps it. Changes are told by
    // `bridgeTokenChanged`.
    const QString &bridgeToken() const { return m_bridgeToken; }
    bool hasBridgeToken() const { return !m_bridgeToken.isEmpty(); }
    // The server refused the token: its keychain item goes, and the next provisioning asks anew.
    QCoro::Task<void> forgetBridgeToken();
    // Installs a sign-in result: resets the user state, stores the token and the session user and
    // restores the user's bridge token of this device.
    QCoro::Task<void> applySession(MobileExchangeResponse response);
    QCoro::Task<void> persistSessionUser(QString userID);
    QCoro::Task<void> restoreBridgeToken(QString userID);
    QString bridgeTokenKey(const QString &userID) const;
    // Makes sure the store's `healthKitDeviceID` is set.
    QCoro::Task<void> currentHealthKitDeviceID();

    // ---- start-up, background, sign-out, renewal -----------------------------------------------
    // The start-up session check; reports its own failures.
    QCoro::Task<void> bootstrapSession();
    // Quiet restore for background work; true when a signed-in, non-demo user is present.
    QCoro::Task<bool> restoreSessionForBackground();
    // The user's sign-out: tells the server (best effort), then signs out locally. A call while one
    // runs joins it.
    QCoro::Task<void> logout();
    // A new session token from the bridge token, for the API client's renewal callback.
    QCoro::Task<QString> renewAccessToken();
    // Restores the token from the keychain or has the server issue it, one issue at a time (a
    // failure is remembered for a minute); answers the token, empty without a personal session.
    QCoro::Task<QString> provisionBridgeTokenIfNeeded();
    // The manual retry: the next provisioning asks the server at once.
    void forgetBridgeProvisioningFailure() { m_bridgeProvisioner.forgetFailure(); }

    // ---- sign-in methods -----------------------------------------------------------------------
    QCoro::Task<void> signInWithPassword(QString email, QString password);
    QCoro::Task<void> registerWithPassword(QString email, QString password, QString displayName);
    QCoro::Task<void> signInWithDemo();
    QCoro::Task<void> changePassword(QString password);
    // Web sign-in with PKCE and the magic link.
    QCoro::Task<void> signInWithMicrosoft();
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithProvider(QString provider);
    QCoro::Task<void> requestMagicLink(QString email);
    // A login callback from outside (custom scheme or the server's callback link).
    QCoro::Task<void> handleMobileLoginCallback(QUrl callbackURL);
    QCoro::Task<WebLogin> prepareWebLogin(QString provider);
    // A new pending login, already stored in the keychain.
    QCoro::Task<MobileLoginTransaction> startMobileLoginTransaction(QString callbackMode);
    QCoro::Task<void> exchangeMobileLoginCode(QUrl callbackURL, MobileLoginTransaction transaction);
    QCoro::Task<MobileLoginTransaction> loadPendingMobileLogin();
    // Sign in with Apple through the system sheet; passkey sign-in and adding a passkey.
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> signInWithPasskey();
    QCoro::Task<void> registerPasskey();

    // ---- push messages ---------------------------------------------------------------------------
    bool pushConsentAccepted() const;
    bool pushAvailableOnServer() const;
    QCoro::Task<void> enablePushNotifications();
    QCoro::Task<void> refreshPushAuthorization(bool registerIfPossible);
    void requestRemoteNotificationRegistration();
    QCoro::Task<void> registerPushDevice(QString token);
    void openNotificationSettings();

    // ---- group invitations -------------------------------------------------------------------------
    // An invitation link from outside; reports its own failures.
    QCoro::Task<void> handleGroupInvitationURL(QUrl link);
    // True when a stored invitation was used for a successful join.
    QCoro::Task<bool> joinPendingGroupInvitation();

Q_SIGNALS:
    // A personal session was installed by a sign-in (not the demo, not the start-up restore).
    void signedIn();
    // The server issued this device's bridge token: the device has just joined the account's
    // device list.
    void bridgeTokenIssued();
    void bridgeTokenChanged();
    // The signed-in user joined a group through an invitation link.
    void groupInvitationJoined(const brevaro::HealthGroup &group);

private:
    class StoreHooks;

    void setBridgeToken(QString token);
    // The one run of the user's sign-out behind `logout`.
    QCoro::Task<void> signOutOnce();
    // The start-up check up to the invitation step: confirms the restored session with the server
    // and refreshes its data. Reports its own failures; throws only when the manager is gone.
    static QCoro::Task<void> confirmSession(QPointer<SessionManager> self);
    QCoro::Task<void> issueBridgeToken(QUuid generation, TorvaneUser user, std::stop_token stop);
    void forgetSessionState();
    // After a joined invitation: reloads the groups list and hands it to the community feature.
    QCoro::Task<void> reloadGroupsAfterJoin();
    void publishGroups(std::optional<GroupsEnvelope> groups);

    TorvaneStore &m_store;
    std::unique_ptr<SessionServices> m_services;
    std::unique_ptr<StoreHooks> m_hooks;
    HealthKitHooks *m_healthKit = nullptr;
    QString m_bridgeToken;
    IOSBridgeProvisioner m_bridgeProvisioner;
    SingleFlight<void> m_signOut;
    // Push registration happens once per session.
    bool m_remoteNotificationRegistrationRequested = false;
    bool m_pushRegistrationFeedbackRequested = false;
};

} // namespace brevaro
