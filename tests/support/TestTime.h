#pragma once

#include "model/Iso8601.h"
#include "model/Timestamp.h"

#include <QtGlobal>

#include <chrono>
#include <string_view>

namespace brevaro::test {

// A point in time written as in the server's answers: at("2024-05-01T06:30:00Z").
inline Timestamp at(const char *iso)
{
    const auto time = parseIso8601(std::string_view(iso));
    Q_ASSERT(time);
    return *time;
}

// Whole seconds since the epoch, as the health store keeps them.
inline qint64 seconds(Timestamp at)
{
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

} // namespace brevaro::test
