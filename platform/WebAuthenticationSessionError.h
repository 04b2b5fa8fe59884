#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// How the system's web sign-in ends when the user leaves it without an answer: the error the page's
// own close button gives. Not a cancellation of the app's work: the caller reports it like any
// other failure. what() is the German message the user sees.
class WebAuthenticationSessionError : public std::exception
{
public:
    enum class Kind {
        canceledLogin,
    };

    explicit WebAuthenticationSessionError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const WebAuthenticationSessionError &a, const WebAuthenticationSessionError &b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
