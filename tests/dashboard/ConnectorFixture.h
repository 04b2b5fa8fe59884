/*
 * Builds a ConnectorStatus with only name, state and the two optional fields set, for tests to
 * serve or store as a connector list.
 */
#pragma once

#include "model/ConnectorRecords.h"

#include <QString>

#include <optional>

namespace brevaro::test {

// A connector as the server lists it.
inline ConnectorStatus connector(const QString &name, const QString &state, std::optional<QString> syncCheck = {},
                                 std::optional<QString> actionUrl = {})
{
    ConnectorStatus c;
    c.name = name;
    c.state = state;
    c.syncCheck = std::move(syncCheck);
    c.actionUrl = std::move(actionUrl);
    return c;
}

} // namespace brevaro::test
