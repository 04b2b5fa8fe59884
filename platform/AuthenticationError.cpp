#include "platform/AuthenticationError.h"

namespace brevaro {

AuthenticationError::AuthenticationError(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString AuthenticationError::description() const
{
    switch (m_kind) {
    case Kind::invalidServerURL:
        return QStringLiteral("Die Server-URL ist ungültig.");
    case Kind::invalidCallback:
        return QStringLiteral("Die Anmelderückgabe stammt nicht vom konfigurierten Server.");
    case Kind::missingCallback:
        return QStringLiteral("Die Anmeldung lieferte keine Rückgabe an die App.");
    case Kind::missingCode:
        return QStringLiteral("Der Anmeldecode fehlt.");
    case Kind::missingTransaction:
        return QStringLiteral("Auf diesem Gerät wurde keine passende Anmeldung gestartet.");
    case Kind::stateMismatch:
        return QStringLiteral("Die Anmelderückgabe gehört nicht zu dieser Anmeldung.");
    case Kind::transactionExpired:
        return QStringLiteral("Die gestartete Anmeldung ist abgelaufen. Bitte beginne erneut.");
    case Kind::randomGenerationFailed:
        return QStringLiteral("Die sichere Anmeldetransaktion konnte nicht erzeugt werden.");
    case Kind::couldNotStart:
        return QStringLiteral("Die sichere Anmeldesitzung konnte nicht gestartet werden.");
    case Kind::connectorFailed:
        return QStringLiteral("Die Verbindung wurde nicht abgeschlossen.");
    }
    return {};
}

} // namespace brevaro
