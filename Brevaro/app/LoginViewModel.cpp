/*
 * Turns the store's sign-in configuration and state into properties for the sign-in screen, and
 * starts each sign-in through the store's action runner. Store signals and the browser session's
 * runningChanged all feed one `changed` signal. The typed values and the sign-in/register mode
 * notify through `fieldsChanged` instead. Each button copies the current field values into its
 * action when tapped, so edits made while an action runs do not reach it. The fields are wiped
 * once the store reports a user.
 */
#include "app/LoginViewModel.h"

#include "platform/AuthenticationSession.h"
#include "session/SessionManager.h"
#include "session/SessionServices.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {
namespace {

// Starts one action through the runner; nothing keeps or cancels it.
void startAction(TorvaneStore &store, const QString &label, bool blocksInterface, TorvaneStore::Operation operation)
{
    store.runAction(label, blocksInterface, std::move(operation));
}

} // namespace

// m_browser is a QPointer. When the services hold no authentication session, or that session is
// later destroyed, it reads as null and waitsForBrowser stays false.
LoginViewModel::LoginViewModel(TorvaneStore &store, SessionManager &session, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_session(session)
    , m_browser(session.services().authentication.get())
{
    // Each of these store changes can flip a visibility flag, busy or status, so they share the
    // one `changed` notification.
    for (auto signal : {&TorvaneStore::authConfigChanged, &TorvaneStore::demoModeAvailableChanged,
                        &TorvaneStore::isBusyChanged, &TorvaneStore::statusChanged})
        connect(&store, signal, this, &LoginViewModel::changed);
    if (m_browser)
        connect(m_browser, &AuthenticationSession::runningChanged, this, &LoginViewModel::changed);
    // The entered values live as long as the sign-in screen shows.
    connect(&store, &TorvaneStore::userChanged, this, [this] {
        // Only a present user clears the fields; a change to no user keeps whatever is typed.
        if (m_store.user())
            clearFields();
    });
}

bool LoginViewModel::showsMicrosoft() const
{
    const auto &config = m_store.authConfig();
    // Each provider button needs both the server's switch and its configuration. While no auth
    // config is loaded, every shows… flag is false.
    return config && config->microsoftLoginEnabled && config->microsoftConfigured;
}

bool LoginViewModel::showsApple() const
{
    const auto &config = m_store.authConfig();
    return config && config->appleLoginEnabled && config->appleNativeConfigured;
}

bool LoginViewModel::showsGoogle() const
{
    const auto &config = m_store.authConfig();
    return config && config->googleLoginEnabled && config->googleConfigured;
}

bool LoginViewModel::showsPasskey() const
{
    const auto &config = m_store.authConfig();
    return config && config->passkeyLoginEnabled && config->passkeyConfigured;
}

bool LoginViewModel::showsMagicLink() const
{
    const auto &config = m_store.authConfig();
    return config && config->magicLinkEnabled && config->magicLinkConfigured;
}

bool LoginViewModel::showsPassword() const
{
    const auto &config = m_store.authConfig();
    return config && config->passwordLoginEnabled;
}

bool LoginViewModel::showsModeButton() const
{
    const auto &config = m_store.authConfig();
    // config is not checked here because showsPassword() is already false when config is empty, so
    // the dereference only runs with a loaded config.
    return showsPassword() && config->passwordRegistrationEnabled;
}

bool LoginViewModel::showsDemo() const
{
    return m_store.demoModeAvailable();
}

bool LoginViewModel::busy() const
{
    return m_store.isBusy();
}

bool LoginViewModel::waitsForBrowser() const
{
    return m_browser && m_browser->isRunning();
}

void LoginViewModel::endBrowserWait()
{
    // Does nothing when no browser sign-in runs, so a late tap after the page has closed has no
    // effect.
    if (waitsForBrowser())
        m_browser->cancelByUser();
}

QString LoginViewModel::status() const
{
    return m_store.status();
}

void LoginViewModel::setEmail(const QString &email)
{
    // An unchanged value returns without notifying, so a binding that writes back the same text
    // causes no extra fieldsChanged.
    if (m_email == email)
        return;
    m_email = email;
    emit fieldsChanged();
}

void LoginViewModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit fieldsChanged();
}

void LoginViewModel::setDisplayName(const QString &displayName)
{
    if (m_displayName == displayName)
        return;
    m_displayName = displayName;
    emit fieldsChanged();
}

QString LoginViewModel::primaryButtonText() const
{
    return m_registering ? QStringLiteral("Konto erstellen") : QStringLiteral("Mit Passwort anmelden");
}

QString LoginViewModel::modeButtonText() const
{
    return m_registering ? QStringLiteral("Zurück zur Anmeldung") : QStringLiteral("Neues Konto registrieren");
}

void LoginViewModel::signInWithMicrosoft()
{
    // The lambda captures the session by pointer rather than `this`. Passing false leaves the
    // interface unblocked while the provider's flow runs.
    SessionManager *session = &m_session;
    startAction(m_store, QStringLiteral("Microsoft-Anmeldung"), false, [session] { return session->signInWithMicrosoft(); });
}

void LoginViewModel::signInWithApple()
{
    SessionManager *session = &m_session;
    startAction(m_store, QStringLiteral("Apple-Anmeldung"), false, [session] { return session->signInWithApple(); });
}

void LoginViewModel::signInWithGoogle()
{
    SessionManager *session = &m_session;
    startAction(m_store, QStringLiteral("Google-Anmeldung"), false, [session] { return session->signInWithGoogle(); });
}

void LoginViewModel::signInWithPasskey()
{
    SessionManager *session = &m_session;
    startAction(m_store, QStringLiteral("Passkey-Anmeldung"), false, [session] { return session->signInWithPasskey(); });
}

void LoginViewModel::sendMagicLink()
{
    SessionManager *session = &m_session;
    // The address is copied now. Unlike the sign-ins, this action passes blocksInterface true,
    // which RootViewModel turns into the busy overlay.
    const QString email = m_email;
    startAction(m_store, QStringLiteral("Magic Link"), true, [session, email] { return session->requestMagicLink(email); });
}

void LoginViewModel::submitPassword()
{
    SessionManager *session = &m_session;
    const QString email = m_email;
    const QString password = m_password;
    // The mode is read once, at the tap. Registration also sends the display name; sign-in sends
    // only address and password.
    if (m_registering) {
        const QString displayName = m_displayName;
        startAction(m_store, QStringLiteral("Registrierung"), false, [session, email, password, displayName] {
            return session->registerWithPassword(email, password, displayName);
        });
    } else {
        startAction(m_store, QStringLiteral("Passwort-Anmeldung"), false,
                    [session, email, password] { return session->signInWithPassword(email, password); });
    }
}

void LoginViewModel::toggleMode()
{
    // Flipping the mode changes both button texts, which notify through fieldsChanged; the typed
    // values stay.
    m_registering = !m_registering;
    emit fieldsChanged();
}

void LoginViewModel::startDemo()
{
    SessionManager *session = &m_session;
    startAction(m_store, QStringLiteral("Demo-Anmeldung"), false, [session] { return session->signInWithDemo(); });
}

void LoginViewModel::checkServerAgain()
{
    // Calls the session directly, outside the action runner, so this gets no label and no busy
    // state of its own.
    m_session.bootstrapSession();
}

void LoginViewModel::clearFields()
{
    // Also resets the mode to sign-in, so the screen starts on the sign-in button the next time it
    // shows.
    m_email.clear();
    m_password.clear();
    m_displayName.clear();
    m_registering = false;
    emit fieldsChanged();
}

} // namespace brevaro
