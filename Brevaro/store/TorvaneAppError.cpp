/*
 * Maps each error kind to its fixed German user message; the constructor keeps that text as UTF-8
 * for what(), and description() builds it again from the kind as a QString.
 */
#include "store/TorvaneAppError.h"

namespace brevaro {

namespace {

QString messageOf(TorvaneAppError::Kind kind)
{
    switch (kind) {
    case TorvaneAppError::Kind::missingBridgeToken:
        return QStringLiteral("Bitte zuerst im Profil ein persönliches iOS-Bridge-Token erzeugen.");
    case TorvaneAppError::Kind::demoReadOnly:
        return QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar.");
    case TorvaneAppError::Kind::calendarCannotOpen:
        return QStringLiteral("Das iOS-Kalender-Abonnement konnte nicht geöffnet werden.");
    case TorvaneAppError::Kind::invalidGroupInvitation:
        return QStringLiteral("Dieser Gruppeneinladungslink ist ungültig.");
    case TorvaneAppError::Kind::sessionRenewalUnavailable:
        return QStringLiteral("Die sichere Apple-Geräteverbindung konnte nicht erneuert werden.");
    case TorvaneAppError::Kind::sessionIdentityMismatch:
        return QStringLiteral("Die erneuerte Apple-Sitzung gehört nicht zum angemeldeten Konto.");
    }
    // A value outside the listed kinds falls through the switch and gets the empty text.
    return {};
}

} // namespace

// The bytes are held in the object, so the pointer what() returns stays valid as long as the error
// lives.
TorvaneAppError::TorvaneAppError(Kind kind)
    : m_kind(kind)
    , m_what(messageOf(kind).toUtf8())
{
}

QString TorvaneAppError::description() const
{
    return messageOf(m_kind);
}

} // namespace brevaro
