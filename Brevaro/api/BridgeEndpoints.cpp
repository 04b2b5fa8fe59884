/*
 * Wraps the bridge-token, HealthKit-device, connector, sync, consent and bridge-queue endpoints as
 * data for the shared pipeline. issueIOSBridgeToken goes through a static coroutine that holds its
 * own copy of the client. That copy lets a temporary client end before the request does, and it
 * lets the coroutine translate one error. Writes without a payload still pass EmptyBody, so an
 * encoded body goes out, unlike disconnectConnector, which uses the default NoBody.
 */
#include "api/APIClientRun.h"
#include "api/IOSBridgeProvisioningError.h"
#include "api/RequestBodies.h"

#include "model/BridgeRecords.h"
#include "model/ConnectorRecords.h"
#include "model/StatusRecords.h"

// The bridge token, HealthKit devices, connectors, syncs, consents and the bridge queues.
namespace brevaro {

using json::EmptyBody;

QCoro::Task<IOSBridgeTokenResponse> APIClient::issueIOSBridgeToken() const
{
    // Passes *this by value, so the copy lives in the coroutine frame.
    return issueIOSBridgeTokenOn(*this);
}

QCoro::Task<IOSBridgeTokenResponse> APIClient::issueIOSBridgeTokenOn(APIClient self)
{
    try {
        // The co_await sits inside the try, so a failure in sending, validating or decoding
        // reaches the catch below.
        co_return co_await self.run<IOSBridgeTokenResponse>(Endpoint::write("POST", QStringLiteral("api/v1/device-tokens/ios")),
                                                            EmptyBody{});
    } catch (const APIClientError &error) {
        // The account holds as many device tokens as the server allows.
        if (error.kind() == APIClientError::Kind::server && error.status() == 409)
            throw IOSBridgeProvisioningError::deviceLimitReached();
        // Every other failure, other server statuses included, is rethrown unchanged.
        throw;
    }
}

QCoro::Task<HealthKitDevices> APIClient::fetchHealthKitDevices() const
{
    return run<HealthKitDevices>(Endpoint::read(u"api/v1/healthkit/devices"));
}

QCoro::Task<HealthKitDevices> APIClient::setHealthKitMasterDevice(const QString &deviceID) const
{
    return run<HealthKitDevices>(Endpoint::write("PUT", u"api/v1/healthkit/devices/master"),
                                 HealthKitMasterRequest{deviceID});
}

QCoro::Task<ConnectorAuthorization> APIClient::authorizeConnector(const QString &name) const
{
    return run<ConnectorAuthorization>(Endpoint::write("POST", {u"api/v1/connectors/", segment(name), u"/authorization"}),
                                       EmptyBody{});
}

QCoro::Task<APIStatus> APIClient::connectGarmin(const GarminConnectCredentials &credentials) const
{
    return run<APIStatus>(Endpoint::write("POST", u"api/v1/connectors/garmin/connect"), credentials);
}

QCoro::Task<APIStatus> APIClient::triggerSync(const QString &source) const
{
    // The source becomes one encoded path segment, so a value like "x/y" cannot reach another
    // route.
    return run<APIStatus>(Endpoint::write("POST", {u"api/v1/sync/", segment(source)}), EmptyBody{});
}

QCoro::Task<APIStatus> APIClient::refreshSync() const
{
    return run<APIStatus>(Endpoint::write("POST", u"api/v1/sync/refresh"), EmptyBody{});
}

QCoro::Task<void> APIClient::disconnectConnector(const QString &name) const
{
    // No body is encoded here, because run's default NoBody leaves it empty, and the void answer
    // skips decoding.
    return run<void>(Endpoint::write("DELETE", {u"api/v1/connectors/", segment(name)}));
}

QCoro::Task<void> APIClient::setConsent(const QString &kind, const QString &decision) const
{
    return run<void>(Endpoint::write("PUT", {u"api/v1/consents/", segment(kind)}), ConsentDecision{decision});
}

QCoro::Task<APIStatus> APIClient::loadDemoData() const
{
    return run<APIStatus>(Endpoint::write("POST", u"api/v1/sync/demo"), EmptyBody{});
}

QCoro::Task<std::vector<ExportSample>> APIClient::fetchBridgeQueue(int limit) const
{
    // The limit is sent as text with no range check; for example, 50 gives limit=50. A JSON null
    // answer reads as an empty list through EmptyArrayIfNull.
    return fetchArray<ExportSample>(QStringLiteral("api/v1/bridge/queue"),
                                    {{QStringLiteral("limit"), QString::number(limit)}});
}

QCoro::Task<std::vector<HealthKitDeletion>> APIClient::fetchBridgeDeletions() const
{
    // No query is sent; a null answer becomes an empty list in the same way.
    return fetchArray<HealthKitDeletion>(QStringLiteral("api/v1/bridge/deletions"));
}

} // namespace brevaro
