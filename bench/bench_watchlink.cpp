// The watch connection over the local socket between two ends in one process (each on its own
// session thread, as in the two programs): a context update until the watch has it, and a
// message round trip phone → watch → phone. Also 1,000 queued user-info items until the last one
// arrived after the watch starts.
#include "platform/watch/WatchLinkSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace brevaro;
using Clock = std::chrono::steady_clock;

class Arrivals final : public WatchSessionDelegate
{
public:
    void didReceiveApplicationContext(const WatchDictionary &) override { bump(); }
    void didReceiveUserInfo(const WatchDictionary &) override { bump(); }
    void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply) override
    {
        if (reply)
            reply(message);
    }
    void bump()
    {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    void waitFor(long target)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count >= target; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    long count = 0;
};

struct Link
{
    Link()
        : phone(WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath("phone"), dir.filePath("socket")))
        , watch(WatchLinkSession::local(WatchLinkSession::End::watch, dir.filePath("watch"), dir.filePath("socket")))
    {
        watch->setDelegate(&arrivals);
        phone->setDelegate(&phoneSide);
        phone->activate();
        watch->activate();
        while (!phone->isReachable() || !watch->isReachable())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Link()
    {
        watch->setDelegate(nullptr);
        phone->setDelegate(nullptr);
    }

    QTemporaryDir dir;
    Arrivals arrivals;
    Arrivals phoneSide;
    std::unique_ptr<WatchLinkSession> phone;
    std::unique_ptr<WatchLinkSession> watch;
};

void contextUpdate(benchmark::State &state)
{
    Link link;
    long sent = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        (void)link.phone->updateApplicationContext({{QStringLiteral("snapshot"), QByteArray(2000, 'x')},
                                                    {QStringLiteral("n"), qint64(++sent)}});
        link.arrivals.waitFor(sent);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(contextUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500)->ComputeStatistics(
    "median", [](const std::vector<double> &v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });

void messageRoundTrip(benchmark::State &state)
{
    Link link;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        bool replied = false;
        const auto start = Clock::now();
        link.phone->sendMessage(
            {{QStringLiteral("action"), QStringLiteral("refresh")}},
            [&](const WatchDictionary &) {
                std::lock_guard lock(mutex);
                replied = true;
                done.notify_all();
            },
            [&](const QString &) {
                std::lock_guard lock(mutex);
                replied = true;
                done.notify_all();
            });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return replied; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(messageRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

void thousandQueuedUserInfos(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath("phone"), dir.filePath("socket"));
        phone->activate();
        for (int i = 1; i <= 1000; ++i)
            phone->transferUserInfo({{QStringLiteral("n"), i}});
        Arrivals arrivals;
        auto watch = WatchLinkSession::local(WatchLinkSession::End::watch, dir.filePath("watch"), dir.filePath("socket"));
        watch->setDelegate(&arrivals);
        const auto start = Clock::now();
        watch->activate();
        arrivals.waitFor(1000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        watch->setDelegate(nullptr);
    }
}
BENCHMARK(thousandQueuedUserInfos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
