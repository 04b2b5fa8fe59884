#pragma once

#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "support/StoreFixture.h"
#include "support/AwaitTask.h"

#include "async/Clock.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitConversions.h"
#include "healthkit/SyncCursors.h"
#include "model/NutritionRecords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace brevaro::test {

inline const QString syncDevice = QStringLiteral("11111111-2222-3333-4444-555555555555");
inline const QString bridgeTokenValue = QStringLiteral("bridge-1");

// What the fake server does with one bridge request.
enum class BridgeFault {
    none,
    serverError,    // 500, nothing taken
    unavailable,    // 503, nothing taken
    dropBefore,     // the connection drops before the server took the request
    dropAfter,      // the server took the request, then the connection drops
    unauthorized,   // 401: the session or token is no longer accepted
    stallBefore,    // no answer ever, nothing taken: the client has to give up
    stallAfter,     // the server took the request, then never answers
};

// A weight of the source "withings" in the server's write queue, measured at `at`.
inline ExportSample queuedAt(int n, Timestamp at)
{
    ExportSample e;
    e.queueId = QStringLiteral("q%1").arg(n);
    e.measurementId = QStringLiteral("m%1").arg(n);
    e.metric = QStringLiteral("weight");
    e.value = 70 + n % 10;
    e.unit = QStringLiteral("kg");
    e.startAt = at;
    e.endAt = at;
    e.source = QStringLiteral("withings");
    e.healthkitIdentifier = QStringLiteral("HKQuantityTypeIdentifierBodyMass");
    e.healthkitUnit = QStringLiteral("kg");
    e.healthkitKind = QStringLiteral("quantity");
    return e;
}

// The same, the n-th minute after a fixed instant.
inline ExportSample queued(int n)
{
    return queuedAt(n, Timestamp(std::chrono::seconds(1'740'000'000 + n * 60)));
}

// The server's side of the bridge, keyed by sample id: what it accepted, its write queue and its
// deletion orders. Answers through the fake server's responder; `fault` picks a failure per request.
struct BridgeServer
{
    std::unordered_map<QString, int> measurements; // id -> times accepted
    std::unordered_map<QString, int> workouts;
    std::unordered_map<QString, int> nutrition;
    // Each day's nutrition totals as the last accepted copy gave them, by nutrient key.
    std::unordered_map<QString, std::map<QString, double>> nutritionTotals;
    std::vector<ExportSample> queue;
    std::vector<HealthKitDeletion> deletions;
    std::vector<QString> acknowledged;
    std::vector<QString> deletionsAcknowledged;
    int imports = 0;
    int fullResyncCompletions = 0;
    std::function<BridgeFault(const RecordedRequest &)> fault;

    // The ids and flag of an import body, read once per request.
    struct ImportBody
    {
        std::vector<QString> measurements;
        std::vector<QString> workouts;
        std::vector<QString> nutrition;
        // Beside each nutrition id: its numbers, the micronutrients' among them.
        std::vector<std::map<QString, double>> nutritionTotals;
        bool fullResyncComplete = false;
    };
    // The import being answered (for `fault` to look at); empty for other requests.
    std::optional<ImportBody> currentImport;

    // Only the ids, the nutrition numbers and the flag are read, so long histories stay quick to check.
    static ImportBody parseImport(const QByteArray &body)
    {
        ImportBody parsed;
        thread_local simdjson::ondemand::parser parser;
        const simdjson::padded_string padded(body.constData(), size_t(body.size()));
        simdjson::ondemand::document document = parser.iterate(padded);
        const auto text = [](std::string_view view) { return QString::fromUtf8(view.data(), qsizetype(view.size())); };
        const auto readNumbers = [&](simdjson::ondemand::object object, std::map<QString, double> &numbers, QString *id) {
            for (auto member : object) {
                const std::string_view name = member.unescaped_key();
                simdjson::ondemand::value value = member.value();
                if (id && name == "id")
                    *id = text(value.get_string());
                else if (value.type() == simdjson::ondemand::json_type::number)
                    numbers[text(name)] = value.get_double();
                else if (name == "micronutrients")
                    for (auto nutrient : value.get_object())
                        numbers[text(nutrient.unescaped_key())] = nutrient.value().get_double();
            }
        };
        for (auto field : document.get_object()) {
            const std::string_view key = field.unescaped_key();
            std::vector<QString> *ids = key == "measurements" ? &parsed.measurements
                                        : key == "workouts"   ? &parsed.workouts
                                                              : nullptr;
            if (ids) {
                for (auto element : field.value().get_array())
                    ids->push_back(text(element.get_object().find_field_unordered("source_id").get_string()));
            } else if (key == "nutrition") {
                for (auto element : field.value().get_array()) {
                    QString id;
                    std::map<QString, double> numbers;
                    readNumbers(element.get_object(), numbers, &id);
                    parsed.nutrition.push_back(std::move(id));
                    parsed.nutritionTotals.push_back(std::move(numbers));
                }
            } else if (key == "full_resync_complete") {
                parsed.fullResyncComplete = field.value().get_bool();
            }
        }
        return parsed;
    }

    void install(FakeServer &server)
    {
        server.responder = [this](const RecordedRequest &request) { return answer(request); };
    }

    std::optional<FakeAnswer> answer(const RecordedRequest &request)
    {
        const QString path = request.path.mid(1);
        currentImport.reset();
        if (!path.startsWith(QStringLiteral("api/v1/bridge/")))
            return std::nullopt;
        if (request.header("Authorization") != "Bearer " + bridgeTokenValue.toUtf8())
            return FakeAnswer::json(401, R"({"detail":"unauthorized"})");
        if (path == u"api/v1/bridge/import")
            currentImport = parseImport(request.body);
        const BridgeFault chosen = fault ? fault(request) : BridgeFault::none;
        switch (chosen) {
        case BridgeFault::serverError:
            return FakeAnswer::json(500, R"({"detail":"boom"})");
        case BridgeFault::unavailable:
            return FakeAnswer::json(503, R"({"detail":"busy"})");
        case BridgeFault::dropBefore:
            return FakeAnswer::dropped();
        case BridgeFault::stallBefore:
            return FakeAnswer::stalled();
        case BridgeFault::unauthorized:
            return FakeAnswer::json(401, R"({"detail":"expired"})");
        case BridgeFault::none:
        case BridgeFault::dropAfter:
        case BridgeFault::stallAfter:
            break;
        }
        FakeAnswer ok = take(request, path);
        if (chosen == BridgeFault::dropAfter)
            return FakeAnswer::dropped();
        if (chosen == BridgeFault::stallAfter)
            return FakeAnswer::stalled();
        return ok;
    }

    FakeAnswer take(const RecordedRequest &request, const QString &path)
    {
        if (path == u"api/v1/bridge/import") {
            ++imports;
            for (const auto &id : currentImport->measurements)
                ++measurements[id];
            for (const auto &id : currentImport->workouts)
                ++workouts[id];
            for (size_t i = 0; i < currentImport->nutrition.size(); ++i) {
                ++nutrition[currentImport->nutrition[i]];
                nutritionTotals[currentImport->nutrition[i]] = currentImport->nutritionTotals[i];
            }
            if (currentImport->fullResyncComplete)
                ++fullResyncCompletions;
            return FakeAnswer::json(200, R"({"status":"ok"})");
        }
        if (path == u"api/v1/bridge/queue") {
            int limit = 500;
            for (const auto &item : request.queryItems())
                if (item.first == u"limit")
                    limit = item.second.toInt();
            std::vector<ExportSample> page(queue.begin(), queue.begin() + std::min<qsizetype>(limit, qsizetype(queue.size())));
            return jsonAnswer(page);
        }
        if (path == u"api/v1/bridge/ack") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            std::set<QString> ids;
            for (const auto &id : body.value(QStringLiteral("ids")).toArray())
                ids.insert(id.toString());
            std::erase_if(queue, [&](const ExportSample &e) { return ids.contains(e.queueId); });
            acknowledged.insert(acknowledged.end(), ids.begin(), ids.end());
            return FakeAnswer::json(200, "{}");
        }
        if (path == u"api/v1/bridge/deletions")
            return jsonAnswer(deletions);
        if (path == u"api/v1/bridge/deletions/ack") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            for (const auto &id : body.value(QStringLiteral("ids")).toArray()) {
                std::erase_if(deletions, [&](const HealthKitDeletion &d) { return d.id == id.toString(); });
                deletionsAcknowledged.push_back(id.toString());
            }
            return FakeAnswer::json(200, "{}");
        }
        return FakeAnswer::text(404, "not found");
    }

    int timesSent(const QString &id) const
    {
        const auto m = measurements.find(id);
        if (m != measurements.end())
            return m->second;
        const auto w = workouts.find(id);
        return w != workouts.end() ? w->second : 0;
    }
};

// The store and the real health-data layer on a health store in a temporary folder, the user
// signed in on the master device with a bridge token, the server's bridge behind the fake server.
struct SyncFixture : StoreFixture
{
    SyncFixture() { setUp(); }

    void setUp()
    {
        store->setClock(clock);
        store->setTransferClock(transferClock);
        health.grantAll();
        bridge = scriptedBridge(*store, *features, health.store);
        bridge->engine().wallClock = WallClock([this] { return now; });
        server.on("GET", QStringLiteral("api/v1/summary"), jsonAnswer(HealthSummary{}));
        server.on("GET", QStringLiteral("api/v1/nutrition"), FakeAnswer::json(200, "[]"));
        server.on("GET", QStringLiteral("api/v1/nutrition/daily"), FakeAnswer::json(200, "[]"));
        server.on("GET", QStringLiteral("api/v1/sleep/nights"), jsonAnswer(SleepNights{}));
        bridgeServer.install(server);
        signInOnMaster();
    }

    void signInOnMaster(const QString &userID = QStringLiteral("user-1"))
    {
        signIn(userID);
        sessionHooks().bridgeToken = bridgeTokenValue;
        store->setHealthKitDeviceID(syncDevice);
        settings->setValue(healthKitReadCatalogKey(userID), 8);
        markBridgeAsMaster();
    }

    // The bridge's state on the account's master device with access granted.
    void markBridgeAsMaster()
    {
        HealthKitDevice device;
        device.deviceId = syncDevice;
        device.name = QStringLiteral("Pixel");
        device.isMaster = true;
        bridge->state().setHealthKitDevices({device});
        bridge->state().setHealthKitDevicesLoaded(true);
        bridge->state().setHealthKitAccess(HealthKitAccessState::authorized);
        bridge->state().setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    }

    // A new app over the same health database and settings.
    void restartApp()
    {
        bridge.reset();
        restart();
        auto options = HealthStoreOptions{};
        options.path = health.store->path();
        health.store = std::make_shared<HealthStore>(options);
        setUp();
    }

    // A step sample of another app starting at `at`, stored at once; returns its id.
    QString saveSteps(Timestamp at, double value = 100)
    {
        const qint64 start = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
        const HealthSample sample = health.quantity("HKQuantityTypeIdentifierStepCount", value, "count", start, start + 60);
        health.store->saveNow({sample});
        return uuidText(sample.uuid);
    }

    HealthKitSyncSettings syncSettings(const QString &userID = QStringLiteral("user-1")) const
    {
        return HealthKitSyncSettings(*settings, userID);
    }

    // Runs the task; waits on the store's clock are passed at once.
    template <class T>
    T run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto outcome = std::make_shared<detail::Outcome<T>>();
        detail::capture(std::move(task), outcome);
        const bool done = QTest::qWaitFor(
            [&] {
                if (outcome->done)
                    return true;
                if (clock.sleeperCount() > 0)
                    clock.advance(std::chrono::seconds(1));
                return outcome->done;
            },
            int(limit.count()));
        if (!done)
            throw TaskDidNotFinish();
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome->value);
    }

    // One engine run as the triggers start it; returns moreHistory.
    bool syncOnce(bool recentFirst = false)
    {
        if (recentFirst)
            bridge->engine().recentPriorityCompleted = false;
        bool more = false;
        run(bridge->engine().performHealthKitSync(store->sessionGeneration(), more));
        return more;
    }

    static Timestamp localTime(int y, int m, int d, int h = 0)
    {
        return Timestamp(std::chrono::milliseconds(QDateTime(QDate(y, m, d), QTime(h, 0), Qt::LocalTime).toMSecsSinceEpoch()));
    }

    ManualClock clock;
    // Times the sync's transfer stalls; moved only by tests that let a request stall.
    ManualClock transferClock;
    HealthStoreFixture health;
    BridgeServer bridgeServer;
    std::unique_ptr<HealthKitBridge> bridge;
    Timestamp now = localTime(2025, 3, 10, 12);
};

} // namespace brevaro::test
