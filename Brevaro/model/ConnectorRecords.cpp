/*
 * Computes the connector state the interface shows from the server's state and sync check.
 */
#include "model/ConnectorRecords.h"

namespace brevaro {

QString ConnectorStatus::displayState() const
{
    if (syncCheck == QLatin1String("running") && state == QLatin1String("needs_resync"))
        return QStringLiteral("initial_sync");
    // Every other case, including an absent syncCheck, keeps the server's state unchanged.
    return state;
}

} // namespace brevaro
