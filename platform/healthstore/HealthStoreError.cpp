#include "platform/healthstore/HealthStoreError.h"

namespace brevaro {

HealthStoreError::HealthStoreError(int code, QString message)
    : m_code(code)
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

HealthStoreError HealthStoreError::locked()
{
    return {databaseInaccessible,
            QStringLiteral("Die Gesundheitsdaten sind gesperrt, solange das Gerät gesperrt ist.")};
}

HealthStoreError HealthStoreError::notDetermined(const QString &type)
{
    return {authorizationNotDetermined, QStringLiteral("Für „%1“ wurde noch keine Freigabe erteilt.").arg(type)};
}

HealthStoreError HealthStoreError::denied(const QString &type)
{
    return {authorizationDenied, QStringLiteral("Der Zugriff auf „%1“ wurde abgelehnt.").arg(type)};
}

HealthStoreError HealthStoreError::invalid(const QString &detail)
{
    return {invalidArgument, QStringLiteral("Ungültige Angabe: %1").arg(detail)};
}

HealthStoreError HealthStoreError::unavailable(const QString &detail)
{
    return {healthDataUnavailable, QStringLiteral("Der Gesundheitsspeicher ist nicht verfügbar: %1").arg(detail)};
}

} // namespace brevaro
