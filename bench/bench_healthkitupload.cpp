// Building the bodies of a HealthKit upload of 100,000 measurements: the split into pieces of at
// most 750 measurements and 786,432 bytes, against one plain serialisation of the same records.

#include "api/HealthKitUploadPlan.h"
#include "model/codec/Codec.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace brevaro;

namespace {

HealthKitImport measurements(int count, int metadataBytes)
{
    HealthKitImport upload;
    upload.fullResyncComplete = true;
    upload.measurements.reserve(std::size_t(count));
    const Timestamp start(std::chrono::seconds(1'714'545'000));
    for (int i = 0; i < count; ++i) {
        HealthKitMeasurement m;
        m.metric = QStringLiteral("heart_rate");
        m.value = 60.0 + (i % 40) * 0.5;
        m.unit = QStringLiteral("count/min");
        m.startAt = start + std::chrono::seconds(i * 60);
        m.endAt = m.startAt;
        m.sourceID = QStringLiteral("4A1C3E5F-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        m.metadata[QStringLiteral("HKMetadataKeyHeartRateMotionContext")] = QStringLiteral("1");
        if (metadataBytes > 0)
            m.metadata[QStringLiteral("note")] = QString(metadataBytes, u'x');
        upload.measurements.push_back(std::move(m));
    }
    return upload;
}

// arg 0: extra metadata bytes per measurement (0: pieces never need a cut; 1200: every piece is halved)
void BM_UploadPlan(benchmark::State &state)
{
    const HealthKitImport upload = measurements(100'000, int(state.range(0)));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        HealthKitUploadPlan plan(upload);
        while (auto piece = plan.next()) {
            bytes += piece->body.size();
            benchmark::DoNotOptimize(piece->body.constData());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_UploadPlan)->Arg(0)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_PlainSerialisation(benchmark::State &state)
{
    const HealthKitImport upload = measurements(100'000, int(state.range(0)));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = json::encode(upload);
        bytes += body.size();
        benchmark::DoNotOptimize(body.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainSerialisation)->Arg(0)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
