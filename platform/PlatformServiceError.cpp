/*
 * Gives each Kind its German user message and keeps it as UTF-8 in m_what, so what() hands out a
 * pointer that lasts as long as the error.
 */
#include "platform/PlatformServiceError.h"

namespace brevaro {

// m_kind is declared before m_what, so description() already sees the kind here.
PlatformServiceError::PlatformServiceError(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString PlatformServiceError::description() const
{
    switch (m_kind) {
    case Kind::appleSignInUnavailable:
        return QStringLiteral("Die Anmeldung mit Apple ist auf diesem Gerät nicht verfügbar.");
    case Kind::passkeysUnavailable:
        return QStringLiteral("Passkeys sind auf diesem Gerät nicht verfügbar.");
    }
    return {};
}

} // namespace brevaro
