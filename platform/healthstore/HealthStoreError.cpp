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

bool isTransientHealthStoreFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HealthStoreError &failure) {
        return failure.isTransient();
    } catch (...) {
        return false;
    }
}

HealthStoreError HealthStoreError::fromSqlite(int code, const QString &detail)
{
    // Primary result codes of SQLite: 5 busy, 6 a table locked by another connection of this
    // process, 14 the file cannot be opened.
    switch (code & 0xff) {
    case 5:
    case 6:
        // Another writer held the lock past the busy timeout. Not the locked device: nothing
        // waits for an unlock, the next run simply tries again.
        return {databaseBusy,
                QStringLiteral("Der Gesundheitsspeicher ist gerade durch ein anderes Programm belegt; "
                               "der nächste Abgleich versucht es erneut (%1).")
                    .arg(detail)};
    case 14:
        return {databaseInaccessible,
                QStringLiteral("Der Gesundheitsspeicher konnte nicht geöffnet werden (%1).").arg(detail)};
    default:
        return {databaseError,
                QStringLiteral("Der Gesundheitsspeicher konnte nicht gelesen oder geschrieben werden (%1).").arg(detail)};
    }
}

} // namespace brevaro
