/*
 * Declares the store's own error type, where a Kind picks one fixed message, kept as UTF-8 for
 * what() and returned as a QString by description().
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// The store's own failures. what() is the German message the user sees.
class TorvaneAppError : public std::exception
{
public:
    enum class Kind {
        missingBridgeToken,
        demoReadOnly,
        calendarCannotOpen,
        invalidGroupInvitation,
        sessionRenewalUnavailable,
        sessionIdentityMismatch,
    };

    explicit TorvaneAppError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    // Equality compares only the kind, since the stored message follows from it.
    friend bool operator==(const TorvaneAppError &a, const TorvaneAppError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
