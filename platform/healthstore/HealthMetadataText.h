#pragma once

#include "platform/healthstore/HealthSample.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace brevaro {

// The stored JSON form of metadata: texts and numbers as they are, dates as {"$date": ISO text},
// quantities as {"$quantity": number, "$unit": unit text}.
QByteArray metadataToJson(const HealthMetadata &metadata);
HealthMetadata metadataFromJson(const QByteArray &json);

// ISO 8601 in UTC with microseconds, the stored form of instants inside metadata.
QString healthTimeToText(HealthTime time);
std::optional<HealthTime> healthTimeFromText(const QString &text);

} // namespace brevaro
