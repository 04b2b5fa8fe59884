#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brevaro {

// A system service that this device does not offer. Thrown by the default Linux backends instead
// of pretending a success; what() is the German message the user sees.
class PlatformServiceError : public std::exception
{
public:
    enum class Kind {
        appleSignInUnavailable,
        passkeysUnavailable,
    };

    explicit PlatformServiceError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const PlatformServiceError &a, const PlatformServiceError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
    QByteArray m_what;
};

} // namespace brevaro
