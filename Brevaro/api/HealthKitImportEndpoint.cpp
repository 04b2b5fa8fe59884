#include "api/APIClientRun.h"
#include "api/HealthKitUploadPlan.h"

#include "model/StatusRecords.h"

// The HealthKit upload: one request per piece, strictly one after another.
namespace brevaro {

QCoro::Task<APIStatus> APIClient::importHealthKit(HealthKitImport upload) const
{
    return importHealthKitOn(*this, std::move(upload));
}

QCoro::Task<APIStatus> APIClient::importHealthKitOn(APIClient self, HealthKitImport upload)
{
    HealthKitUploadPlan plan(upload);
    if (plan.isEmpty())
        co_return APIStatus{QStringLiteral("ok"), 0};

    const Endpoint endpoint = Endpoint::write("POST", QStringLiteral("api/v1/bridge/import"));
    APIStatus last;
    // The first failing piece ends the upload; pieces the server took stay taken.
    while (std::optional<HealthKitUploadPlan::Piece> piece = plan.next()) {
        // Converted before the call: GCC 12 destroys a temporary made inside co_await twice.
        std::optional<QByteArray> body = std::move(piece->body);
        const APIResponse response = co_await exchange(self, endpoint, std::move(body));
        last = decode<APIStatus>(response.body, endpoint.path.text);
    }
    co_return last;
}

} // namespace brevaro
