/*
 * Builds each WriterError kind with its fixed German message. The constructor is private, so these
 * factories are the only way one is made, and each keeps a UTF-8 copy of the message for what().
 */
#include "healthkit/WriterError.h"

namespace brevaro {

WriterError::WriterError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

WriterError WriterError::unsupported(const QString &metric)
{
    return {Kind::unsupported, QStringLiteral("Kein HealthKit-Typ für %1.").arg(metric)};
}

WriterError WriterError::authorizationFailed(const QString &domain, int code, const QString &detail)
{
    if (domain == QLatin1String("com.apple.healthkit") && code == 5)
        return {Kind::authorizationFailed,
                QStringLiteral("iOS hat die HealthKit-Freigabe nicht angezeigt oder nicht abgeschlossen. Schließe andere "
                               "Dialoge, lasse Brevaro im Vordergrund und versuche es erneut. Falls das wieder passiert, "
                               "öffne Health → Profil → Apps → Brevaro.")};
    // Any other domain or code is shown as is: domain x, code 3 and detail d give a text ending in
    // (x 3): d.
    return {Kind::authorizationFailed,
            QStringLiteral("HealthKit konnte die Freigabe nicht abschließen (") + domain + u' ' + QString::number(code) + QStringLiteral("): ") + detail};
}

WriterError WriterError::unavailable()
{
    return {Kind::unavailable, QStringLiteral("HealthKit ist auf diesem Gerät nicht verfügbar.")};
}

WriterError WriterError::notAuthorized()
{
    return {Kind::notAuthorized, QStringLiteral("HealthKit-Freigabe wurde noch nicht erteilt.")};
}

WriterError WriterError::denied()
{
    return {Kind::denied, QStringLiteral("HealthKit-Schreibzugriff wurde abgelehnt.")};
}

WriterError WriterError::incompleteBloodPressure()
{
    return {Kind::incompleteBloodPressure, QStringLiteral("Systolischer und diastolischer Wert müssen gemeinsam vorliegen.")};
}

WriterError WriterError::workoutNotSaved()
{
    return {Kind::workoutNotSaved, QStringLiteral("Das Training wurde von HealthKit nicht gespeichert.")};
}

} // namespace brevaro
