// One full data refresh of the store against the fake server, with a large account: 1,000
// measurements, 500 workouts and 30 sleep nights. The server runs on a thread of its own, so the
// CPU column is the client's share: requests, decoding, stale-result tests and publication.

#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/TrainingRecords.h"
#include "model/codec/Codec.h"
#include "ServerThread.h"
#include "store/TorvaneStore.h"
#include "support/FakeServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace brevaro;
using brevaro::test::FakeAnswer;
using brevaro::test::FakeServer;

namespace {

const QString userID = QStringLiteral("user-1");

template <class T>
FakeAnswer answerOf(const T &value)
{
    return FakeAnswer::json(200, json::encode(value));
}

std::vector<Measurement> measurements(int count)
{
    std::vector<Measurement> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Measurement &entry = list[std::size_t(i)];
        entry.id = QString::number(i);
        entry.metric = QStringLiteral("heart_rate");
        entry.value = 50 + i % 60;
        entry.unit = QStringLiteral("bpm");
        entry.source = QStringLiteral("apple_health");
        entry.sourceId = QStringLiteral("hk-%1").arg(i);
    }
    return list;
}

std::vector<Workout> workouts(int count)
{
    std::vector<Workout> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        list[std::size_t(i)].id = QString::number(i);
    return list;
}

void serveLargeAccount(FakeServer &server)
{
    TorvaneUser user;
    user.id = userID;
    ProfileEnvelope profile;
    profile.user = user;
    SleepNights nights;
    nights.nights.resize(30);
    server.on("GET", QStringLiteral("api/v1/summary"), answerOf(HealthSummary{}));
    server.on("GET", QStringLiteral("api/v1/sleep/nights"), answerOf(nights));
    server.on("GET", QStringLiteral("api/v1/fitness"), answerOf(FitnessOverview{}));
    server.on("GET", QStringLiteral("api/v1/measurements"), answerOf(measurements(1000)));
    server.on("GET", QStringLiteral("api/v1/workouts"), answerOf(workouts(500)));
    server.on("GET", QStringLiteral("api/v1/profile"), answerOf(profile));
    server.on("GET", QStringLiteral("api/v1/calendar/busy/status"), answerOf(CalendarBusyStatus{}));
    server.on("GET", QStringLiteral("api/v1/community"), answerOf(CommunityOverview{}));
    server.on("GET", QStringLiteral("api/v1/groups"), answerOf(GroupsEnvelope{}));
    for (const char *list : {"api/v1/definitions", "api/v1/routes", "api/v1/connectors", "api/v1/consents",
                             "api/v1/nutrition", "api/v1/nutrition/daily", "api/v1/training-plans",
                             "api/v1/training-checkins"})
        server.on("GET", QString::fromLatin1(list), FakeAnswer::json(200, "[]"));
}

QCoro::Task<void> finish(QCoro::Task<void> task, bool &failed, QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failed = true;
    }
    loop.quit();
}

// Runs the event loop until the refresh has ended; false when it failed.
bool refreshOnce(TorvaneStore &store)
{
    QEventLoop loop;
    bool failed = false;
    QCoro::Task<void> refresh = store.refreshData();
    auto waiting = finish(std::move(refresh), failed, loop);
    if (!waiting.isReady())
        loop.exec();
    return !failed;
}

void BM_FullRefreshLargeAccount(benchmark::State &state)
{
    bench::ServerThread server(serveLargeAccount);
    qputenv("BREVARO_SERVER_URL", server.url().toString().toUtf8());
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    TorvaneStore store(&settings);
    TorvaneUser user;
    user.id = userID;
    store.setUser(user);
    store.setAccessToken(QStringLiteral("tok"), store.builtInServerAddress());

    for (auto _ : state) {
        if (!refreshOnce(store)) {
            state.SkipWithError("refresh failed");
            break;
        }
        benchmark::DoNotOptimize(store.measurements().size());
    }
}
BENCHMARK(BM_FullRefreshLargeAccount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
