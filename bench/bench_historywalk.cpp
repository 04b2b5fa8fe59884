// The app's walk of the HealthKit history after a sign-in, as a user's machine pays for it: the
// app object of the program (store, health bridge, session, shell with its background-task
// scheduler, the system clock, the settings file) signed in to the demo server, which runs as a
// process of its own, with a seeded health store of 1 to 5 years. Measured from the sign-in until
// every stream has reached the history floor and the last run has ended: the wall time, the
// requests the app sent (counted by a relay between app and server, also per path), the file
// syncs the process made (fsync and fdatasync, the settings file's apart) and the process's CPU
// time (the server's is its own). The walk's pauses are the real ones, so one run takes minutes.
// BREVARO_BENCH_STORES names a folder that keeps the seeded stores between runs.
#include "app/BrevaroApp.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/SyncCursors.h"
#include "platform/healthstore/HealthSeeder.h"

#include "CountingRelay.h"
#include "DemoServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<long> fileSyncs{0};
std::atomic<long> settingsFileSyncs{0};

void noteSync(int fd)
{
    ++fileSyncs;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return;
    const QByteArray path(target, qsizetype(length));
    // QSaveFile syncs its temporary file, which is then renamed over "Brevaro.conf".
    if (path.contains("/Quellmark/Brevaro.conf"))
        ++settingsFileSyncs;
}

} // namespace

// Every file sync of the process (Qt's, SQLite's) passes here on its way to the C library.
extern "C" int fsync(int fd)
{
    noteSync(fd);
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    noteSync(fd);
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

namespace brevaro {
namespace {

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A seeded history ending yesterday, kept in BREVARO_BENCH_STORES when that is set.
QString seededStore(const QString &scratch, int years, qint64 &samples)
{
    const QString kept = qEnvironmentVariable("BREVARO_BENCH_STORES");
    const QDate lastDay = QDate::currentDate().addDays(-1);
    const QString name = QStringLiteral("walk-%1y-%2.sqlite").arg(years).arg(lastDay.toString(Qt::ISODate));
    const QString path = kept.isEmpty() ? QDir(scratch).filePath(name) : QDir(kept).filePath(name);
    QFile seededCount(path + QStringLiteral(".samples"));
    if (!kept.isEmpty() && seededCount.open(QIODevice::ReadOnly)) {
        samples = seededCount.readAll().trimmed().toLongLong();
        // The sync writes the app's own entries from the server's queue: start from a copy.
        const QString copy = QDir(scratch).filePath(name);
        QFile::copy(path, copy);
        return copy;
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    {
        HealthStoreOptions seeding;
        seeding.path = path;
        seeding.cacheKilobytes = 256 * 1024;
        HealthStore seeded(seeding);
        HealthSeedOptions seed;
        seed.days = 365 * years;
        seed.lastDay = lastDay;
        samples = 0;
        for (const auto &[type, count] : seedHealthStore(seeded, seed))
            samples += count;
    }
    if (kept.isEmpty())
        return path;
    if (seededCount.open(QIODevice::WriteOnly))
        seededCount.write(QByteArray::number(samples));
    seededCount.close();
    return seededStore(scratch, years, samples);
}

void grantEverything(const QString &path)
{
    HealthStoreOptions options;
    options.path = path;
    HealthStore store(options);
    for (const auto &type : store.types().allIdentifiers())
        store.setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized,
                               HealthAuthorizationStatus::sharingAuthorized);
}

QCoro::Task<void> signIn(BrevaroApp &app, bool &done)
{
    SessionManager *session = &app.session();
    TorvaneStore::Operation operation = [session] {
        return session->signInWithPassword(QString::fromLatin1(bench::DemoServerProcess::memberEmail),
                                           QString::fromLatin1(bench::DemoServerProcess::memberPassword));
    };
    co_await app.store().runAction(QStringLiteral("Anmelden"), false, std::move(operation));
    done = true;
}

void BM_HistoryWalk(benchmark::State &state)
{
    const int years = int(state.range(0));
    QTemporaryDir scratch;
    qint64 samples = 0;
    const QString healthPath = seededStore(scratch.path(), years, samples);
    grantEverything(healthPath);
    QDir(scratch.path()).mkpath(QStringLiteral("server"));
    const bench::DemoServerProcess server(scratch.filePath(QStringLiteral("server")));
    if (server.port() == 0) {
        state.SkipWithError("demo server did not start");
        return;
    }
    bench::CountingRelay relay(server.port());
    // The app's files in the scratch folder; no keyring, no watch, no microphone.
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(folder, QFile::encodeName(scratch.filePath(QString::fromLatin1(folder))));
    qputenv("BREVARO_HEALTH_STORE", QFile::encodeName(healthPath));
    qputenv("BREVARO_SERVER_URL", QStringLiteral("http://127.0.0.1:%1/").arg(relay.port()).toUtf8());
    qputenv("BREVARO_WATCH", "off");
    qputenv("BREVARO_SLEEP_AUDIO", "generated");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    for (auto _ : state) {
        BrevaroApp app;
        app.startWhenDrawn();
        app.shell().start();
        relay.reset();
        const long syncsBefore = fileSyncs;
        const long settingsSyncsBefore = settingsFileSyncs;
        const double cpuBefore = processSeconds();
        const double serverBefore = server.cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bool signedIn = false;
        auto signingIn = signIn(app, signedIn);
        // Done when every stream is complete and no run is going any more.
        const auto atFloor = [&] {
            const std::optional<QString> user = app.store().currentUserID();
            if (!signedIn || !user || app.healthKit().state().healthKitSyncRunning())
                return false;
            return HealthKitSyncSettings(app.store().settings(), *user).incomplete(healthKitSyncStreamIDs()).isEmpty();
        };
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (atFloor() || wall.elapsed() > 3'600'000)
                loop.quit();
        });
        poll.start(250);
        loop.exec();
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double cpu = processSeconds() - cpuBefore;
        if (!atFloor()) {
            state.SkipWithError("history not at the floor after an hour");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["samples"] = double(samples);
        state.counters["walk_s"] = seconds;
        state.counters["requests"] = double(relay.requests());
        state.counters["requests_per_10s"] = double(relay.requests()) * 10.0 / seconds;
        state.counters["runs"] = double(relay.byPath().contains("/api/v1/bridge/deletions")
                                            ? relay.byPath().at("/api/v1/bridge/deletions")
                                            : 0);
        state.counters["file_syncs"] = double(fileSyncs - syncsBefore);
        state.counters["settings_file_syncs"] = double(settingsFileSyncs - settingsSyncsBefore);
        state.counters["syncs_per_10s"] = double(fileSyncs - syncsBefore) * 10.0 / seconds;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
        state.counters["server_cpu_s"] = server.cpuSeconds() - serverBefore;
        for (const auto &[path, count] : relay.byPath())
            std::fprintf(stderr, "%8ld  %s\n", count, path.constData());
    }
}

} // namespace

BENCHMARK(BM_HistoryWalk)->ArgName("years")->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace brevaro

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
