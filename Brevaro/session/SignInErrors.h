#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// Sign in with Apple delivered nothing the server could check. what() is the German message.
class AppleSignInError : public std::exception
{
public:
    enum class Kind { invalidCredential };

    explicit AppleSignInError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

// Failures of the passkey ceremonies on this side. what() is the German message.
class PasskeyError : public std::exception
{
public:
    enum class Kind { invalidCredential, invalidChallenge, missingRelyingParty, busy };

    explicit PasskeyError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
