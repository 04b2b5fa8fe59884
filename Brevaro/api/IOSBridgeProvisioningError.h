#pragma once

#include <QString>

#include <exception>

namespace brevaro {

// The server refuses a further personal bridge token for this account.
class IOSBridgeProvisioningError : public std::exception
{
public:
    enum class Kind { deviceLimitReached };

    static IOSBridgeProvisioningError deviceLimitReached() { return IOSBridgeProvisioningError(Kind::deviceLimitReached); }

    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override;

    friend bool operator==(const IOSBridgeProvisioningError &a, const IOSBridgeProvisioningError &b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    explicit IOSBridgeProvisioningError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

} // namespace brevaro
