/*
 * Combines the store, the update checker, the health bridge and the browser sign-in into the root
 * window's state: the signed-in flag, the busy overlay, the loading indicator, one alert and one
 * consent prompt at a time. Almost every source change feeds `changed`. Properties are computed
 * fresh on each read, except the cached signed-in flag and the two switches set from outside. The
 * consent prompt is worked out again on every read: open server consents first, then the local
 * health question. Decisions go back to the store through its action runner, or into the settings,
 * followed by the delayed access request.
 */
#include "app/RootViewModel.h"

#include "app/AppUpdateChecker.h"
#include "healthkit/HealthKitBridge.h"
#include "platform/AuthenticationSession.h"
#include "store/TorvaneStore.h"
#include "ui/Symbols.h"

#include <QDesktopServices>

namespace brevaro {
namespace {

QCoro::Task<void> requestAfterPause(Clock &clock, std::function<void()> request)
{
    try {
        co_await clock.sleepFor(RootViewModel::healthKitRequestDelay, {});
    } catch (...) {
        // A cancelled pause still asks.
    }
    // An empty request function is skipped rather than called.
    if (request)
        request();
}

QCoro::Task<void> sendConsent(QPointer<TorvaneStore> store, ConsentStatus consent, bool accepted)
{
    // A store that is already destroyed reads as null, and nothing is sent.
    if (!store)
        co_return;
    TorvaneStore *target = store.data();
    QString label = QStringLiteral("Einwilligung");
    TorvaneStore::Operation operation = [target, consent, accepted]() { return target->setConsent(consent, accepted); };
    // true blocks the interface, so the busy overlay shows while the consent is sent.
    co_await target->runAction(std::move(label), true, std::move(operation));
}

} // namespace

QString PendingConsentPrompt::id() const
{
    // The id tells prompts apart: "server:" plus the consent's kind, or one fixed id for the local
    // health question.
    if (const auto *consent = std::get_if<ConsentStatus>(&what))
        return QStringLiteral("server:") + consent->kind;
    return QStringLiteral("local:healthkit");
}

RootViewModel::RootViewModel(TorvaneStore &store, AppUpdateChecker &updates, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_updates(&updates)
    , m_clock(clock)
    , m_openURL([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    for (auto signal : {&TorvaneStore::userChanged, &TorvaneStore::isDemoSessionChanged,
                        &TorvaneStore::consentsChanged,
                        &TorvaneStore::isBusyChanged, &TorvaneStore::blocksInterfaceChanged,
                        &TorvaneStore::statusChanged, &TorvaneStore::errorMessageChanged,
                        &TorvaneStore::activeDataLoadsChanged, &TorvaneStore::healthKitDeviceIDChanged})
        connect(&store, signal, this, &RootViewModel::changed);
    connect(&updates, &AppUpdateSource::stateChanged, this, &RootViewModel::changed);
    // The flag is cached so that signedInChanged fires only when a user appears or goes, not on
    // every change to the user's data.
    m_signedIn = signedIn();
    connect(&store, &TorvaneStore::userChanged, this, [this] {
        if (signedIn() == m_signedIn)
            return;
        m_signedIn = signedIn();
        emit signedInChanged();
    });
}

void RootViewModel::setHealthKit(HealthKitBridge *healthKit)
{
    if (m_healthKit)
        disconnect(&m_healthKit->state(), nullptr, this, nullptr);
    m_healthKit = healthKit;
    if (healthKit)
        connect(&healthKit->state(), &HealthKitState::changed, this, &RootViewModel::changed);
    // Emitted even when the bridge is cleared, since the prompt and the health notice depend on
    // it.
    emit changed();
}

void RootViewModel::setAuthentication(AuthenticationSession *authentication)
{
    if (m_authentication)
        disconnect(m_authentication, nullptr, this, nullptr);
    m_authentication = authentication;
    if (authentication)
        connect(authentication, &AuthenticationSession::runningChanged, this, &RootViewModel::changed);
    emit changed();
}

void RootViewModel::setConsentPromptsEnabled(bool enabled)
{
    if (m_consentPromptsEnabled == enabled)
        return;
    m_consentPromptsEnabled = enabled;
    emit changed();
}

void RootViewModel::setSceneActive(bool active)
{
    if (m_sceneActive == active)
        return;
    m_sceneActive = active;
    emit changed();
}

QString RootViewModel::consentAskedKey() const
{
    const auto &user = m_store.user();
    // The key is per user: the prefix followed by the user's id, or empty without a user.
    return user ? QLatin1String(healthKitConsentAskedPrefix) + user->id : QString();
}

std::optional<PendingConsentPrompt> RootViewModel::pendingConsentPrompt() const
{
    if (!m_consentPromptsEnabled || !m_store.user() || m_store.isDemoSession())
        return std::nullopt;
    // The first open server consent wins; the health question only comes once none is open.
    for (const ConsentStatus &consent : m_store.consents()) {
        if (consent.isOpen())
            return PendingConsentPrompt{consent};
    }
    const bool master = m_healthKit && m_healthKit->isHealthKitMasterDevice();
    // The health question needs the master device, an undecided access state, and no earlier
    // answer from this user stored in the settings.
    if (master && m_healthKit->state().healthKitAccess() == HealthKitAccessState::notDetermined
        && !m_store.settings().value(consentAskedKey(), false).toBool())
        return PendingConsentPrompt{PendingConsentPrompt::HealthKit{}};
    return std::nullopt;
}

bool RootViewModel::showsUpdateAlert() const
{
    // The update alert yields to everything else: it needs prompts enabled, an active scene, no
    // running action, no error and no pending consent.
    return m_consentPromptsEnabled && m_sceneActive && !m_store.isBusy() && !m_store.errorMessage()
        && !pendingConsentPrompt() && m_updates && m_updates->visibleUpdate();
}

bool RootViewModel::signedIn() const
{
    return m_store.user().has_value();
}

bool RootViewModel::showsUpdateBanner() const
{
    // The banner only needs a known release; busy state, errors and prompts do not hide it.
    return m_consentPromptsEnabled && m_updates && m_updates->availableRelease();
}

QString RootViewModel::updateBannerText() const
{
    if (!m_updates || !m_updates->availableRelease())
        return {};
    return QStringLiteral("Update verfügbar · Build ") + m_updates->availableRelease()->build;
}

QString RootViewModel::updateBannerGlyph()
{
    return symbolGlyph(u"arrow.down.circle");
}

bool RootViewModel::showsBusyOverlay() const
{
    return m_store.isBusy() && m_store.blocksInterface();
}

QString RootViewModel::busyText() const
{
    return m_store.status();
}

bool RootViewModel::canEndBrowserWait() const
{
    // Cancelling is only offered while the blocking overlay shows and the browser sign-in still
    // runs.
    return showsBusyOverlay() && m_authentication && m_authentication->isRunning();
}

void RootViewModel::endBrowserWait()
{
    if (canEndBrowserWait())
        m_authentication->cancelByUser();
}

bool RootViewModel::showsLoadingIndicator() const
{
    return m_store.user() && !m_store.activeDataLoads().isEmpty();
}

QString RootViewModel::healthSyncNotice() const
{
    return m_healthKit ? m_healthKit->state().healthSyncNotice() : QString();
}

QString RootViewModel::healthSyncNoticeGlyph()
{
    return symbolGlyph(u"heart.circle.fill");
}

QString RootViewModel::alertKind() const
{
    // An error alert takes precedence over an update alert.
    if (m_store.errorMessage())
        return QStringLiteral("error");
    if (showsUpdateAlert())
        return QStringLiteral("update");
    return {};
}

QString RootViewModel::alertTitle() const
{
    const QString kind = alertKind();
    if (kind == u"error")
        return QStringLiteral("Brevaro");
    if (kind == u"update")
        return QStringLiteral("Aktualisierung verfügbar");
    return {};
}

QString RootViewModel::alertMessage() const
{
    const QString kind = alertKind();
    // The dereference holds because alertKind() returns "error" only when an error message is set.
    if (kind == u"error")
        return *m_store.errorMessage();
    if (kind == u"update" && m_updates && m_updates->availableRelease()) {
        const AppleAppRelease &release = *m_updates->availableRelease();
        return QStringLiteral("Brevaro %1 (Build %2) ist verfügbar. Möchtest du die neue Version installieren?")
            .arg(release.version, release.build);
    }
    return {};
}

QString RootViewModel::promptId() const
{
    const auto prompt = pendingConsentPrompt();
    return prompt ? prompt->id() : QString();
}

bool RootViewModel::promptIsHealthKit() const
{
    const auto prompt = pendingConsentPrompt();
    return prompt && prompt->isHealthKit();
}

QString RootViewModel::promptNavigationTitle() const
{
    const auto prompt = pendingConsentPrompt();
    if (!prompt)
        return {};
    return prompt->isHealthKit() ? QStringLiteral("Apple Health") : QStringLiteral("Einwilligung");
}

QString RootViewModel::promptTitle() const
{
    const auto prompt = pendingConsentPrompt();
    if (!prompt)
        return {};
    if (const auto *consent = std::get_if<ConsentStatus>(&prompt->what))
        return consent->title;
    return QStringLiteral("Apple Health lokal freigeben");
}

QString RootViewModel::promptDetail() const
{
    const auto prompt = pendingConsentPrompt();
    if (!prompt)
        return {};
    if (const auto *consent = std::get_if<ConsentStatus>(&prompt->what))
        return consent->detail;
    return QStringLiteral("Brevaro möchte die von dir aktivierten Messwerte, Workouts und GPS-Trainingsrouten lokal "
                          "auf diesem iPhone in HealthKit speichern. Der Server erhält dadurch keinen direkten "
                          "HealthKit-Zugriff.");
}

QString RootViewModel::promptNote() const
{
    const auto prompt = pendingConsentPrompt();
    if (!prompt)
        return {};
    if (const auto *consent = std::get_if<ConsentStatus>(&prompt->what)) {
        // A required consent gets the note that it can be declined and changed later; an optional
        // one is only marked as optional.
        return consent->required ? QStringLiteral("Du kannst ablehnen und die Entscheidung später im Profil ändern.")
                                 : QStringLiteral("Diese Funktion ist optional.");
    }
    return QStringLiteral("Wenn du auf „Weiter“ tippst, folgt sofort Apples typgenauer Systemdialog. Dort "
                          "entscheidest du für jeden Datentyp selbst.");
}

QString RootViewModel::promptGlyph()
{
    return symbolGlyph(u"hand.raised.fill");
}

void RootViewModel::decide(bool accepted)
{
    const auto prompt = pendingConsentPrompt();
    if (!prompt)
        return;
    // A server consent goes to the store. The prompt stays until the store's consent list no
    // longer has it open.
    if (const auto *consent = std::get_if<ConsentStatus>(&prompt->what)) {
        sendConsent(QPointer<TorvaneStore>(&m_store), *consent, accepted);
        return;
    }
    if (m_store.user()) {
        // A decline also records the question as asked, so this user is not asked again. The
        // settings write has no signal of its own, hence the explicit changed.
        m_store.settings().setValue(consentAskedKey(), true);
        emit changed();
    }
    if (accepted)
        requestAfterPause(m_clock, m_requestHealthKit);
}

void RootViewModel::acknowledgeError()
{
    // Clearing the message makes room for an update alert, since alertKind checks for an error
    // first.
    m_store.setErrorMessage(std::nullopt);
}

void RootViewModel::installUpdate()
{
    if (!m_updates)
        return;
    // The page opens first, then the update is dismissed. postponeUpdate only dismisses, and
    // openDownloadPage only opens.
    m_openURL(m_updates->downloadPageURL());
    m_updates->dismissUpdate();
}

void RootViewModel::postponeUpdate()
{
    if (m_updates)
        m_updates->dismissUpdate();
}

void RootViewModel::openDownloadPage()
{
    if (m_updates)
        m_openURL(m_updates->downloadPageURL());
}

} // namespace brevaro
