#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// Failures of the web sign-in and the connector authorisation. what() is the German message the
// user sees. The web authentication session throws couldNotStart, missingCallback and
// invalidCallback; the sign-in flows throw the rest.
class AuthenticationError : public std::exception
{
public:
    enum class Kind {
        invalidServerURL,
        invalidCallback,
        missingCallback,
        missingCode,
        missingTransaction,
        stateMismatch,
        transactionExpired,
        randomGenerationFailed,
        couldNotStart,
        connectorFailed,
    };

    explicit AuthenticationError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const AuthenticationError &a, const AuthenticationError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
