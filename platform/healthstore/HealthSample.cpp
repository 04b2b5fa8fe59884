/*
 * Builds and reads samples. The two factories check the type's kind, give each sample a fresh
 * random UUID and hold its metadata through a shared pointer. The accessors look a metadata key up
 * by variant alternative and give nothing, rather than converting, when the key or the alternative
 * is absent.
 */
#include "platform/healthstore/HealthSample.h"

#include "platform/healthstore/HealthStoreError.h"

namespace brevaro {

// Braces are dropped and letters upper-cased, so the text matches the form the store binds and
// compares as UUID text.
QString healthUuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Nothing when the type has no canonical unit. Otherwise the value, already in that unit, goes
// through the unit's own conversion, which yields nothing for a unit that does not fit.
std::optional<double> HealthSample::quantityIn(const HealthUnit &unit) const
{
    if (!type.canonicalUnit)
        return std::nullopt;
    return type.canonicalUnit->convert(quantity, unit);
}

// Null both when the sample has no metadata map and when the key is absent. The pointer stays
// valid as long as the shared map lives.
const HealthMetadataValue *HealthSample::metadataValue(const QString &key) const
{
    if (!metadata)
        return nullptr;
    const auto found = metadata->find(key);
    return found == metadata->end() ? nullptr : &found->second;
}

// Only a stored text counts: a number, date or quantity under the key gives nothing.
std::optional<QString> HealthSample::metadataString(const QString &key) const
{
    const auto *value = metadataValue(key);
    if (const auto *text = value ? std::get_if<QString>(value) : nullptr)
        return *text;
    return std::nullopt;
}

std::optional<double> HealthSample::metadataNumber(const QString &key) const
{
    const auto *value = metadataValue(key);
    if (const auto *number = value ? std::get_if<double>(value) : nullptr)
        return *number;
    return std::nullopt;
}

// Throws before anything is built if the type is not a quantity type or the given unit does not
// convert. The value is converted to the canonical unit here, so `quantity` always holds the
// type's own unit.
HealthSample HealthSample::makeQuantity(const HealthType &type, HealthQuantity quantity, HealthTime start,
                                        HealthTime end, HealthMetadata metadata)
{
    if (type.kind != HealthObjectKind::quantity || !type.canonicalUnit)
        throw HealthStoreError::invalid(QStringLiteral("%1 ist kein Mengentyp").arg(type.identifier));
    const auto value = quantity.unit.convert(quantity.value, *type.canonicalUnit);
    if (!value)
        throw HealthStoreError::invalid(
            QStringLiteral("Die Einheit %1 passt nicht zu %2").arg(quantity.unit.text(), type.identifier));
    HealthSample sample;
    sample.uuid = QUuid::createUuid();
    sample.type = type;
    sample.startDate = start;
    sample.endDate = end;
    sample.quantity = *value;
    sample.metadata = std::make_shared<const HealthMetadata>(std::move(metadata));
    return sample;
}

// Only the kind is checked; the category value is stored as given.
HealthSample HealthSample::makeCategory(const HealthType &type, int value, HealthTime start, HealthTime end,
                                        HealthMetadata metadata)
{
    if (type.kind != HealthObjectKind::category)
        throw HealthStoreError::invalid(QStringLiteral("%1 ist kein Kategorietyp").arg(type.identifier));
    HealthSample sample;
    sample.uuid = QUuid::createUuid();
    sample.type = type;
    sample.startDate = start;
    sample.endDate = end;
    sample.categoryValue = value;
    sample.metadata = std::make_shared<const HealthMetadata>(std::move(metadata));
    return sample;
}

} // namespace brevaro
