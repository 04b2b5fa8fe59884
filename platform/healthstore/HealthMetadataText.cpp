/*
 * Converts health times to ISO text in UTC with milliseconds, and health metadata to and from
 * compact JSON, where dates and quantities become tagged objects so they can be told apart from
 * plain strings and numbers when read back.
 */
#include "platform/healthstore/HealthMetadataText.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace brevaro {

namespace {
const auto dateKey = QStringLiteral("$date");
const auto quantityKey = QStringLiteral("$quantity");
const auto unitKey = QStringLiteral("$unit");
} // namespace

QString healthTimeToText(HealthTime time)
{
    const auto us = time.time_since_epoch().count();
    // The tick count is divided by 1000 and read as milliseconds, so finer parts of the time are
    // dropped in the text.
    const auto dateTime = QDateTime::fromMSecsSinceEpoch(us / 1000, QTimeZone::utc());
    return dateTime.toString(Qt::ISODateWithMs);
}

std::optional<HealthTime> healthTimeFromText(const QString &text)
{
    const auto dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    return HealthTime(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

QByteArray metadataToJson(const HealthMetadata &metadata)
{
    // Empty metadata gives an empty byte array rather than "{}", which metadataFromJson reads back
    // as empty.
    if (metadata.empty())
        return {};
    QJsonObject object;
    for (const auto &[key, value] : metadata) {
        if (const auto *text = std::get_if<QString>(&value))
            object.insert(key, *text);
        else if (const auto *number = std::get_if<double>(&value))
            object.insert(key, *number);
        else if (const auto *date = std::get_if<HealthTime>(&value))
            object.insert(key, QJsonObject{{dateKey, healthTimeToText(*date)}});
        else if (const auto *quantity = std::get_if<HealthQuantity>(&value))
            object.insert(key, QJsonObject{{quantityKey, quantity->value}, {unitKey, quantity->unit.text()}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HealthMetadata metadataFromJson(const QByteArray &json)
{
    HealthMetadata metadata;
    if (json.isEmpty())
        return metadata;
    // Text that is not a JSON object yields an empty object, and so empty metadata.
    const auto object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto value = it.value();
        if (value.isString()) {
            metadata.emplace(it.key(), value.toString());
        } else if (value.isDouble()) {
            metadata.emplace(it.key(), value.toDouble());
        } else if (value.isBool()) {
            // Booleans become 1.0 or 0.0; arrays and nulls are dropped.
            metadata.emplace(it.key(), value.toBool() ? 1.0 : 0.0);
        } else if (value.isObject()) {
            const auto inner = value.toObject();
            // A "$date" key wins over the quantity keys; an unreadable date or an unknown unit
            // drops the entry rather than storing a wrong value.
            if (inner.contains(dateKey)) {
                if (const auto time = healthTimeFromText(inner.value(dateKey).toString()))
                    metadata.emplace(it.key(), *time);
            } else if (const auto unit = HealthUnit::fromString(inner.value(unitKey).toString())) {
                metadata.emplace(it.key(), HealthQuantity{inner.value(quantityKey).toDouble(), *unit});
            }
        }
    }
    return metadata;
}

} // namespace brevaro
