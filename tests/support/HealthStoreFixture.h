#pragma once

#include "platform/healthstore/HealthStore.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace brevaro::test {

inline HealthTime at(qint64 seconds)
{
    return HealthTime(std::chrono::seconds(seconds));
}

// A health store in a temporary folder.
class HealthStoreFixture
{
public:
    explicit HealthStoreFixture(QStringList missingTypes = {})
    {
        HealthStoreOptions options;
        options.path = dir.filePath(QStringLiteral("health.sqlite"));
        options.missingTypes = std::move(missingTypes);
        store = std::make_shared<HealthStore>(options);
    }

    // Everything may be read and written.
    void grantAll() const
    {
        for (const auto &type : store->types().allIdentifiers())
            store->setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized,
                                    HealthAuthorizationStatus::sharingAuthorized);
    }

    HealthType type(const char *identifier) const { return *store->types().anyType(QString::fromLatin1(identifier)); }

    // A quantity sample of another app.
    HealthSample quantity(const char *identifier, double value, const char *unit, qint64 start, qint64 end = -1,
                          HealthMetadata metadata = {}, const QString &sourceName = QStringLiteral("Uhr")) const
    {
        auto sample = HealthSample::makeQuantity(type(identifier), {value, *HealthUnit::fromString(QString::fromUtf8(unit))},
                                                 at(start), at(end < 0 ? start : end), std::move(metadata));
        sample.source = std::make_shared<const HealthSource>(
            HealthSource{sourceName, QStringLiteral("com.example.watch"), QStringLiteral("1.0"), {}});
        return sample;
    }

    QTemporaryDir dir;
    std::shared_ptr<HealthStore> store;
};

} // namespace brevaro::test
