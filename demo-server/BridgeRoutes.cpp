#include "demo-server/DemoBackend.h"
#include "demo-server/DemoCatalogue.h"
#include "demo-server/QueryItems.h"
#include "demo-server/WorkoutTracks.h"

#include "api/RequestBodies.h"
#include "model/BridgeRecords.h"
#include "model/HealthKitUploadRecords.h"
#include "model/Iso8601.h"
#include "model/StatusRecords.h"

#include <algorithm>

// The HealthKit bridge: bridge tokens and devices, the write queue, deletions and the upload.
namespace brevaro::demo {

namespace {

JSONObject objectOf(const std::map<QString, QString> &texts)
{
    JSONObject object;
    for (const auto &[key, value] : texts)
        object.emplace(key, value);
    return object;
}

// Apple Health samples keep their own id; a sample sent again replaces the earlier one.
QString keyOf(const QString &sourceID, const QString &metric, Timestamp start)
{
    return sourceID.isEmpty() ? metric + u'|' + QString::number(start.time_since_epoch().count()) : sourceID;
}

// The texts that samples of one upload share, made once: a metric's unit, and the metadata of the
// samples of one device (one map, shared since it was read).
class UploadTexts
{
public:
    const QString &unitOf(const QString &metric, const QString &sent)
    {
        if (metric != m_metric || sent != m_sent) {
            m_metric = metric;
            m_sent = sent;
            m_unit = metricUnit(metric, sent);
        }
        return m_unit;
    }
    const QByteArray &metadataOf(const SharedMap<QString, QString> &metadata)
    {
        if (&metadata.map() != m_map) {
            m_map = &metadata.map();
            m_metadata = metadata.empty() ? QByteArray() : json::encode(metadata);
        }
        return m_metadata;
    }

private:
    QString m_metric, m_sent, m_unit;
    const std::map<QString, QString> *m_map = nullptr;
    QByteArray m_metadata;
};

// The metadata apart, as its JSON text; the id is the one the key gives, made when it is read.
UploadedMeasurement measurementOf(const HealthKitMeasurement &sample, const QString &userID, UploadTexts &shared)
{
    UploadedMeasurement upload;
    upload.key = keyOf(sample.sourceID, sample.metric, sample.startAt);
    Measurement &m = upload.value;
    m.userId = userID;
    m.metric = sample.metric;
    m.value = sample.value;
    if (!sample.textValue.isEmpty())
        m.textValue = sample.textValue;
    // Stored in the catalogue's unit for the metric, as the app shows it.
    m.unit = shared.unitOf(sample.metric, sample.unit);
    m.startAt = sample.startAt;
    m.endAt = sample.endAt;
    m.source = uploadedSource;
    m.sourceId = sample.sourceID;
    upload.metadata = shared.metadataOf(sample.metadata);
    return upload;
}

std::optional<double> positive(double value)
{
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}

// The record without its track, which is stored packed apart.
Workout workoutOf(const HealthKitWorkout &upload, const QString &userID)
{
    Workout w;
    w.id = uploadedIDPrefix + keyOf(upload.sourceID, upload.activityType, upload.startAt);
    w.userId = userID;
    w.source = uploadedSource;
    w.sourceId = upload.sourceID;
    w.name = upload.name;
    w.activityType = upload.activityType;
    if (!upload.sportType.isEmpty())
        w.sportType = upload.sportType;
    w.startAt = upload.startAt;
    w.endAt = upload.endAt;
    w.elapsedSeconds = upload.elapsedSeconds;
    w.distanceMeters = positive(upload.distanceMeters);
    w.activeEnergyKcal = positive(upload.activeEnergyKcal);
    w.elevationGainMeters = positive(upload.elevationGainMeters);
    w.averageHeartRateBpm = positive(upload.averageHeartRateBpm);
    w.maxHeartRateBpm = positive(upload.maxHeartRateBpm);
    w.averageSpeedMps = positive(upload.averageSpeedMps);
    w.maxSpeedMps = positive(upload.maxSpeedMps);
    w.averageCadenceRpm = positive(upload.averageCadenceRpm);
    w.averagePowerWatts = positive(upload.averagePowerWatts);
    w.maxPowerWatts = positive(upload.maxPowerWatts);
    w.indoor = upload.indoor;
    if (!upload.deviceName.isEmpty())
        w.deviceName = upload.deviceName;
    if (!upload.variables.empty())
        w.variables = objectOf(upload.variables);
    return w;
}

HealthKitDevices devicesOf(const DemoState &state, const QString &currentDeviceID)
{
    HealthKitDevices devices;
    for (const auto &[id, device] : state.bridgeDevices)
        devices.devices.push_back({id, device.name, state.masterDeviceID == id, device.lastSeenAt});
    if (state.bridgeDevices.contains(currentDeviceID))
        devices.currentDeviceId = currentDeviceID;
    return devices;
}

// Acknowledged entries, successful or not, leave the list: the app pages on that.
void acknowledge(const HttpRequest &request, std::vector<QString> &acknowledged, const char *what)
{
    const auto ack = decodeBody<AckRequest>(request);
    if (!ack.success)
        qInfo("brevaro-demo-server: %zu %s not written on the device: %s", ack.ids.size(), what, qPrintable(ack.error));
    for (const QString &id : ack.ids) {
        if (std::find(acknowledged.begin(), acknowledged.end(), id) == acknowledged.end())
            acknowledged.push_back(id);
    }
}

void addDeviceRoutes(Router &router, DemoBackend &backend)
{
    router.add("POST", QStringLiteral("api/v1/device-tokens/ios"), Access::session, [&backend](const Call &call) {
        DemoState &state = backend.state();
        const QString deviceID = call.caller.deviceID;
        const bool known = state.bridgeDevices.contains(deviceID);
        if (!known && int(state.bridgeDevices.size()) >= backend.options().bridgeDeviceLimit)
            return HttpReply::error(409, QStringLiteral("Das Konto hat schon die größte Zahl an Geräten."));
        IOSBridgeTokenResponse answer{DemoBackend::newToken()};
        // A device that asks again gets a new token; the old one stops working.
        BridgeDevice &device = state.bridgeDevices[deviceID];
        device.tokenDigest = DemoBackend::digestOf(answer.iosBridgeToken);
        device.name = call.caller.deviceName.isEmpty() ? QStringLiteral("iPhone") : call.caller.deviceName;
        device.issuedAt = backend.now();
        device.lastSeenAt = device.issuedAt;
        device.userId = call.caller.userId;
        if (!state.masterDeviceID)
            state.masterDeviceID = deviceID;
        backend.changed();
        return HttpReply::record(answer);
    });

    router.add("GET", QStringLiteral("api/v1/healthkit/devices"), Access::bridge, [&backend](const Call &call) {
        return HttpReply::record(devicesOf(backend.state(), call.caller.deviceID));
    });
    router.add("PUT", QStringLiteral("api/v1/healthkit/devices/master"), Access::bridge, [&backend](const Call &call) {
        const auto request = decodeBody<HealthKitMasterRequest>(call.request);
        if (!backend.state().bridgeDevices.contains(request.deviceID))
            return HttpReply::error(404, QStringLiteral("Dieses Gerät ist nicht mit dem Konto verbunden."));
        backend.state().masterDeviceID = request.deviceID;
        backend.changed();
        return HttpReply::record(devicesOf(backend.state(), call.caller.deviceID));
    });
}

void addExchangeRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/bridge/queue"), Access::bridge, [&backend](const Call &call) {
        const int limit = intItem(call.request, QStringLiteral("limit"), 500, 1, 5000);
        std::vector<ExportSample> pending = backend.pendingQueue();
        if (pending.size() > std::size_t(limit))
            pending.resize(std::size_t(limit));
        return HttpReply::record(pending);
    });
    router.add("POST", QStringLiteral("api/v1/bridge/ack"), Access::bridge, [&backend](const Call &call) {
        acknowledge(call.request, backend.state().acknowledgedQueueIDs, "queue entries");
        backend.changed();
        return HttpReply::record(APIStatus{QStringLiteral("ok"), std::nullopt});
    });
    router.add("GET", QStringLiteral("api/v1/bridge/deletions"), Access::bridge,
               [&backend](const Call &) { return HttpReply::record(backend.pendingDeletions()); });
    router.add("POST", QStringLiteral("api/v1/bridge/deletions/ack"), Access::bridge, [&backend](const Call &call) {
        acknowledge(call.request, backend.state().acknowledgedDeletionIDs, "deletions");
        backend.changed();
        return HttpReply::record(APIStatus{QStringLiteral("ok"), std::nullopt});
    });

    router.add("POST", QStringLiteral("api/v1/bridge/import"), Access::bridge, [&backend](const Call &call) {
        const auto upload = decodeBody<HealthKitImport>(call.request);
        DemoState &state = backend.state();
        const QString &userID = backend.dataset().user.id;
        std::vector<UploadedMeasurement> measurements;
        measurements.reserve(upload.measurements.size());
        UploadTexts shared;
        for (const HealthKitMeasurement &sample : upload.measurements)
            measurements.push_back(measurementOf(sample, userID, shared));
        std::vector<UploadedWorkout> workouts;
        for (const HealthKitWorkout &workout : upload.workouts) {
            workouts.push_back({keyOf(workout.sourceID, workout.activityType, workout.startAt), workoutOf(workout, userID),
                                packTrack(workout.track)});
        }
        std::vector<std::pair<QString, HealthKitNutrition>> nutrition;
        for (const HealthKitNutrition &entry : upload.nutrition) {
            nutrition.emplace_back(entry.id.isEmpty() ? entry.source + u'|' + formatIso8601(entry.loggedAt) + u'|' + entry.foodName
                                                      : entry.id,
                                   entry);
        }
        backend.uploads().add(std::move(measurements), workouts, nutrition);
        state.lastIngestAt = backend.now();
        if (upload.fullResyncComplete)
            state.appleHistoryComplete = true;
        backend.changed();
        const auto imported = qint64(upload.measurements.size() + upload.workouts.size() + upload.nutrition.size());
        return HttpReply::record(APIStatus{QStringLiteral("ok"), imported});
    });
}

} // namespace

void addBridgeRoutes(Router &router, DemoBackend &backend)
{
    addDeviceRoutes(router, backend);
    addExchangeRoutes(router, backend);
}

} // namespace brevaro::demo
