// Client-side CPU of the API client's transport against Qt's QNetworkAccessManager, in one process
// on the same local server: 2,000 POSTs of 64 KiB, six at a time, each answered with a small JSON
// record. The server runs on its own thread and its CPU time is taken out; what Qt's manager
// spends on its own HTTP thread counts as the client's.

#include "api/ConnectionPool.h"
#include "api/Transport.h"
#include "ServerThread.h"
#include "async/Clock.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

namespace {

using namespace brevaro;
using brevaro::bench::processSeconds;
using brevaro::bench::ServerThread;
using brevaro::test::FakeAnswer;
using brevaro::test::FakeServer;

constexpr int requestCount = 2000;
constexpr int inFlight = 6;
const QByteArray uploadBody(64 * 1024, 'x');

QCoro::Task<void> transportWorker(ConnectionPool &pool, const QUrl &url, int &next, int &failed)
{
    APIRequest request;
    request.request.setUrl(url);
    request.setJSONBody("POST", uploadBody);
    while (next < requestCount) {
        ++next;
        try {
            const APIResponse response = co_await fetchOnce(pool, request, {}, systemClock());
            failed += response.status == 200 ? 0 : 1;
        } catch (...) {
            ++failed;
        }
    }
}

QCoro::Task<void> managerWorker(QNetworkAccessManager &manager, const QUrl &url, int &next, int &failed)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    while (next < requestCount) {
        ++next;
        QNetworkReply *reply = manager.post(request, uploadBody);
        co_await reply;
        failed += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 ? 0 : 1;
        (void)reply->readAll();
        reply->deleteLater();
    }
}

QCoro::Task<void> allOf(std::vector<QCoro::Task<void>> tasks, QEventLoop &loop)
{
    for (auto &task : tasks)
        co_await std::move(task);
    loop.quit();
}

template<class MakeWorker>
void measure(benchmark::State &state, MakeWorker makeWorker)
{
    ServerThread server([](FakeServer &fake) {
        fake.recordRequests = false;
        fake.on("POST", QStringLiteral("upload"), FakeAnswer::json(200, R"({"status":"ok","imported":64})"));
    });
    const QUrl url = server.url().resolved(QUrl(QStringLiteral("upload")));
    for (auto _ : state) {
        int next = 0;
        int failed = 0;
        const double before = processSeconds();
        const double serverBefore = server.cpuSeconds();
        QEventLoop loop;
        std::vector<QCoro::Task<void>> workers;
        for (int i = 0; i < inFlight; ++i)
            workers.push_back(makeWorker(url, next, failed));
        auto all = allOf(std::move(workers), loop);
        loop.exec();
        const double clientCPU = processSeconds() - before - (server.cpuSeconds() - serverBefore);
        if (failed > 0)
            state.SkipWithError("requests failed");
        state.counters["client_us_per_request"] = clientCPU * 1e6 / requestCount;
    }
}

void BM_Transport(benchmark::State &state)
{
    ConnectionPool pool;
    measure(state, [&pool](const QUrl &url, int &next, int &failed) { return transportWorker(pool, url, next, failed); });
}

void BM_QNetworkAccessManager(benchmark::State &state)
{
    QNetworkAccessManager manager;
    measure(state, [&manager](const QUrl &url, int &next, int &failed) {
        return managerWorker(manager, url, next, failed);
    });
}

BENCHMARK(BM_Transport)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QNetworkAccessManager)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
