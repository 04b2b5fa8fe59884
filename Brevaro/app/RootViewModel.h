#pragma once

#include "async/Clock.h"
#include "model/ConnectorRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <variant>

namespace brevaro {

class AppUpdateChecker;
class AuthenticationSession;
class HealthKitBridge;
class TorvaneStore;

// The prompt due next: a server consent without a decision, or the local Apple Health release.
struct PendingConsentPrompt
{
    struct HealthKit
    {
        friend bool operator==(const HealthKit &, const HealthKit &) = default;
    };
    std::variant<ConsentStatus, HealthKit> what;

    QString id() const;
    bool isHealthKit() const { return std::holds_alternative<HealthKit>(what); }
};

// What lies over the whole window below splash and shield: sign-in or tabs, the update banner,
// the busy overlay, the loading indicator, the HealthKit notice, the one alert and the consent
// sheet. Decides which consent prompt is due and carries out the answer.
class RootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(bool showsUpdateBanner READ showsUpdateBanner NOTIFY changed)
    Q_PROPERTY(QString updateBannerText READ updateBannerText NOTIFY changed)
    Q_PROPERTY(QString updateButtonText READ updateButtonText CONSTANT)
    Q_PROPERTY(QString updateBannerGlyph READ updateBannerGlyph CONSTANT)
    Q_PROPERTY(bool showsBusyOverlay READ showsBusyOverlay NOTIFY changed)
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    Q_PROPERTY(bool canEndBrowserWait READ canEndBrowserWait NOTIFY changed)
    Q_PROPERTY(bool showsLoadingIndicator READ showsLoadingIndicator NOTIFY changed)
    Q_PROPERTY(QString loadingIndicatorName READ loadingIndicatorName CONSTANT)
    Q_PROPERTY(QString healthSyncNotice READ healthSyncNotice NOTIFY changed)
    Q_PROPERTY(QString healthSyncNoticeGlyph READ healthSyncNoticeGlyph CONSTANT)
    Q_PROPERTY(QString alertKind READ alertKind NOTIFY changed)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY changed)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY changed)
    Q_PROPERTY(QString promptId READ promptId NOTIFY changed)
    Q_PROPERTY(bool promptIsHealthKit READ promptIsHealthKit NOTIFY changed)
    Q_PROPERTY(QString promptNavigationTitle READ promptNavigationTitle NOTIFY changed)
    Q_PROPERTY(QString promptTitle READ promptTitle NOTIFY changed)
    Q_PROPERTY(QString promptDetail READ promptDetail NOTIFY changed)
    Q_PROPERTY(QString promptNote READ promptNote NOTIFY changed)
    Q_PROPERTY(QString promptGlyph READ promptGlyph CONSTANT)
    Q_PROPERTY(QString continueHint READ continueHint CONSTANT)

public:
    static constexpr auto healthKitConsentAskedPrefix = "brevaro.healthkit-consent-asked.";
    static constexpr std::chrono::milliseconds healthKitRequestDelay{700};

    RootViewModel(TorvaneStore &store, AppUpdateChecker &updates, Clock &clock, QObject *parent = nullptr);

    // False while the splash shows: no consent prompt, update banner or update alert then.
    void setConsentPromptsEnabled(bool enabled);
    void setSceneActive(bool active);
    // How the Apple Health prompt's "Weiter" opens the release dialog (the HealthKit feature).
    void setHealthKitAuthorizationRequest(std::function<void()> request) { m_requestHealthKit = std::move(request); }
    // The health bridge whose state the notice and the Apple Health prompt follow; may be null.
    void setHealthKit(HealthKitBridge *healthKit);
    // The browser sign-in whose wait the busy overlay lets the user end; may be null.
    void setAuthentication(AuthenticationSession *authentication);

    std::optional<PendingConsentPrompt> pendingConsentPrompt() const;
    bool showsUpdateAlert() const;

    bool signedIn() const;
    bool showsUpdateBanner() const;
    QString updateBannerText() const;
    static QString updateButtonText() { return QStringLiteral("Aktualisieren"); }
    static QString updateBannerGlyph();
    bool showsBusyOverlay() const;
    QString busyText() const;
    // The overlay stands over an action that waits for the user's answer in the browser.
    bool canEndBrowserWait() const;
    bool showsLoadingIndicator() const;
    static QString loadingIndicatorName() { return QStringLiteral("Daten werden aktualisiert"); }
    QString healthSyncNotice() const;
    static QString healthSyncNoticeGlyph();
    // "error", "update" or empty when no alert shows.
    QString alertKind() const;
    QString alertTitle() const;
    QString alertMessage() const;
    QString promptId() const;
    bool promptIsHealthKit() const;
    QString promptNavigationTitle() const;
    QString promptTitle() const;
    QString promptDetail() const;
    QString promptNote() const;
    static QString promptGlyph();
    static QString continueHint() { return QStringLiteral("Öffnet direkt den Apple-Health-Berechtigungsdialog"); }

    // The answer to the prompt on screen.
    Q_INVOKABLE void decide(bool accepted);
    Q_INVOKABLE void acknowledgeError();
    // "Abbrechen" on the overlay: the action ends as if the user had closed the browser's page.
    Q_INVOKABLE void endBrowserWait();
    // The update alert's buttons and the banner's button.
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void postponeUpdate();
    Q_INVOKABLE void openDownloadPage();

    // Opens a web page outside the app; replaceable for tests.
    void setOpenURL(std::function<void(const QUrl &)> open) { m_openURL = std::move(open); }

signals:
    void changed();
    // Only when signing in or out: the root view swaps its whole content on it, and a swap must
    // not start again from what the new content changes while it is built.
    void signedInChanged();

private:
    QString consentAskedKey() const;

    TorvaneStore &m_store;
    QPointer<HealthKitBridge> m_healthKit;
    QPointer<AuthenticationSession> m_authentication;
    QPointer<AppUpdateChecker> m_updates;
    Clock &m_clock;
    bool m_signedIn = false;
    bool m_consentPromptsEnabled = false;
    bool m_sceneActive = true;
    std::function<void()> m_requestHealthKit;
    std::function<void(const QUrl &)> m_openURL;
};

} // namespace brevaro
