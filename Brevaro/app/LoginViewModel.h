#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class AuthenticationSession;
class SessionManager;
class TorvaneStore;

// The sign-in screen: which methods the server's configuration offers, the entered values and the
// buttons, each run through the store's action runner. Shows only the store's status line.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(bool showsMicrosoft READ showsMicrosoft NOTIFY changed)
    Q_PROPERTY(bool showsApple READ showsApple NOTIFY changed)
    Q_PROPERTY(bool showsGoogle READ showsGoogle NOTIFY changed)
    Q_PROPERTY(bool showsPasskey READ showsPasskey NOTIFY changed)
    Q_PROPERTY(bool showsMagicLink READ showsMagicLink NOTIFY changed)
    Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY changed)
    Q_PROPERTY(bool showsModeButton READ showsModeButton NOTIFY changed)
    Q_PROPERTY(bool showsDemo READ showsDemo NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool waitsForBrowser READ waitsForBrowser NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY fieldsChanged)
    Q_PROPERTY(bool registering READ registering NOTIFY fieldsChanged)
    Q_PROPERTY(QString primaryButtonText READ primaryButtonText NOTIFY fieldsChanged)
    Q_PROPERTY(QString modeButtonText READ modeButtonText NOTIFY fieldsChanged)

public:
    LoginViewModel(TorvaneStore &store, SessionManager &session, QObject *parent = nullptr);

    bool showsMicrosoft() const;
    bool showsApple() const;
    bool showsGoogle() const;
    bool showsPasskey() const;
    bool showsMagicLink() const;
    bool showsPassword() const;
    bool showsModeButton() const;
    bool showsDemo() const;
    bool busy() const;
    // A sign-in waits for the user's answer in the browser.
    bool waitsForBrowser() const;
    QString status() const;

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &displayName);
    bool registering() const { return m_registering; }
    QString primaryButtonText() const;
    QString modeButtonText() const;

    Q_INVOKABLE void signInWithMicrosoft();
    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void signInWithPasskey();
    Q_INVOKABLE void sendMagicLink();
    // "Mit Passwort anmelden" or "Konto erstellen", by the mode.
    Q_INVOKABLE void submitPassword();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void startDemo();
    Q_INVOKABLE void checkServerAgain();
    // "Abbrechen" while a sign-in waits for the browser: it ends as if the user had closed the page.
    Q_INVOKABLE void endBrowserWait();

    // Forgets the entered values (the screen went).
    void clearFields();

signals:
    void changed();
    void fieldsChanged();

private:
    TorvaneStore &m_store;
    SessionManager &m_session;
    QPointer<AuthenticationSession> m_browser;
    QString m_email;
    QString m_password;
    QString m_displayName;
    bool m_registering = false;
};

} // namespace brevaro
