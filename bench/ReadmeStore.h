#pragma once

#include "platform/healthstore/HealthSeeder.h"
#include "platform/healthstore/HealthStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The README's seeded history (`brevaro-health seed --days 730 --seed 7`, ending on 1 December
// 2026) for the benchmarks that upload it. BREVARO_BENCH_STORES names a folder that keeps it
// between runs.
namespace brevaro::bench {

inline QString benchFolder()
{
    static QTemporaryDir scratch;
    const QString kept = qEnvironmentVariable("BREVARO_BENCH_STORES");
    return kept.isEmpty() ? scratch.path() : kept;
}

// Seeds the README's two years into the store at `path` (7 is the README's seed), as the tool
// does; returns how many objects it wrote.
inline qint64 seedReadmeHistory(const QString &path, quint32 seedValue = 7)
{
    HealthStoreOptions options;
    options.path = path;
    HealthStore seeded(options);
    HealthSeedOptions seed;
    seed.days = 730;
    seed.seed = seedValue;
    seed.lastDay = QDate(2026, 12, 1);
    qint64 samples = 0;
    for (const auto &[type, count] : seedHealthStore(seeded, seed))
        samples += count;
    return samples;
}

inline void allowEverything(HealthStore &store)
{
    for (const auto &type : store.types().allIdentifiers())
        store.setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized, HealthAuthorizationStatus::sharingAuthorized);
}

// The path of the README's store, seeded once per folder.
inline QString readmeStorePath()
{
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("health-readme-730d-seed7.sqlite"));
    QFile done(path + QStringLiteral(".samples"));
    if (!done.exists()) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        const qint64 samples = seedReadmeHistory(path);
        if (done.open(QIODevice::WriteOnly))
            done.write(QByteArray::number(samples));
    }
    return path;
}

// The README's store, everything allowed.
inline std::shared_ptr<HealthStore> readmeStore(const QString &path = readmeStorePath())
{
    HealthStoreOptions options;
    options.path = path;
    auto store = std::make_shared<HealthStore>(options);
    allowEverything(*store);
    return store;
}

} // namespace brevaro::bench
