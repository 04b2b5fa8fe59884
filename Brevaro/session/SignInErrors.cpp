#include "session/SignInErrors.h"

namespace brevaro {

AppleSignInError::AppleSignInError(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString AppleSignInError::description() const
{
    return QStringLiteral("Apple hat keine vollständig prüfbare Anmeldeinformation geliefert.");
}

PasskeyError::PasskeyError(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString PasskeyError::description() const
{
    switch (m_kind) {
    case Kind::invalidCredential:
        return QStringLiteral("Die Passkey-Antwort war ungültig.");
    case Kind::invalidChallenge:
        return QStringLiteral("Der Server hat keine gültige Passkey-Challenge geliefert.");
    case Kind::missingRelyingParty:
        return QStringLiteral("Die Passkey-Domain fehlt.");
    case Kind::busy:
        break;
    }
    return QStringLiteral("Eine Passkey-Anfrage läuft bereits.");
}

} // namespace brevaro
