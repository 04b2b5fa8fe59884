#include "api/APIClientRun.h"
#include "api/NetworkError.h"
#include "api/Transport.h"

#include "async/Clock.h"
#include "async/Errors.h"

#include <algorithm>

// Sending: attempts with waits for reads, and the one session renewal with its resend.
namespace brevaro {

namespace {

bool asksForRetry(const APIResponse &response)
{
    return response.status == 502 || response.status == 503 || response.status == 504;
}

} // namespace

QCoro::Task<APIResponse> APIClient::send(APIRequest request, int maxAttempts) const
{
    return sendOn(*this, std::move(request), maxAttempts);
}

QCoro::Task<APIResponse> APIClient::sendOn(APIClient self, APIRequest request, int maxAttempts)
{
    APIResponse response = co_await perform(self, request, maxAttempts);
    if (response.status != 401)
        co_return response;
    const std::optional<QByteArray> refresh = response.header("X-Brevaro-Session-Refresh");
    if (!refresh || *refresh != "required" || !self.refreshAccessToken)
        co_return response;

    QString renewed;
    try {
        renewed = co_await self.refreshAccessToken();
    } catch (const APIClientError &error) {
        if (error.kind() == APIClientError::Kind::server && (error.status() == 401 || error.status() == 403))
            throw APIClientError::authenticationExpired();
        throw;
    }
    if (renewed.isEmpty())
        throw APIClientError::invalidResponse();
    // The renewed token serves this one resend; the caller's renewal stores it for later clients.
    request.setHeader("Authorization", "Bearer " + renewed.toUtf8());
    co_return co_await perform(std::move(self), std::move(request), maxAttempts);
}

QCoro::Task<APIResponse> APIClient::perform(APIClient self, APIRequest request, int maxAttempts)
{
    using namespace std::chrono_literals;
    const bool retryable = request.isRetryable();
    const int attempts = std::max(1, maxAttempts);
    ConnectionPool &connections = connectionsOf(self);
    Clock &clock = self.clock ? *self.clock : systemClock();
    Clock &transferClock = transferClockOf(self);

    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = retryable && attempt < attempts - 1;
        try {
            APIResponse response = co_await fetchOnce(connections, request, self.stopToken, transferClock);
            if (!mayRetry || !asksForRetry(response))
                co_return response;
        } catch (const CancelledError &) {
            throw;
        } catch (const TimedOutError &) {
            if (!mayRetry)
                throw;
        } catch (const NetworkError &error) {
            if (!mayRetry || !error.isTransient())
                throw;
        }
        co_await clock.sleepFor((attempt + 1) * 400ms, self.stopToken);
    }
}

QCoro::Task<APIResponse> APIClient::exchange(APIClient self, Endpoint endpoint, std::optional<QByteArray> body)
{
    if (endpoint.path.refusedID)
        throw APIClientError::invalidRequest(*endpoint.path.refusedID);
    APIRequest request = self.makeRequest(endpoint.path.text, endpoint.query);
    request.method = endpoint.method;
    if (body)
        request.setJSONBody(endpoint.method, std::move(*body));
    request.timeout = endpoint.timeout;
    request.maxAnswerBytes = self.answerLimits.of(endpoint.answers);
    APIResponse response = co_await self.send(std::move(request), endpoint.attempts);
    validate(response);
    co_return response;
}

QCoro::Task<void> APIClient::sendWithoutBody(const QString &path, const QByteArray &method) const
{
    return run<void>(Endpoint::write(method, path));
}

} // namespace brevaro
