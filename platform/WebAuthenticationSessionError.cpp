/*
 * Gives the single Kind its German user message and keeps it as UTF-8, so what() hands out a
 * stable pointer.
 */
#include "platform/WebAuthenticationSessionError.h"

namespace brevaro {

WebAuthenticationSessionError::WebAuthenticationSessionError(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString WebAuthenticationSessionError::description() const
{
    switch (m_kind) {
    case Kind::canceledLogin:
        return QStringLiteral("Die Anmeldung im Browser wurde abgebrochen.");
    }
    return {};
}

} // namespace brevaro
