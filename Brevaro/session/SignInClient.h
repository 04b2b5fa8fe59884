#pragma once

#include "api/APIClientRun.h"

namespace brevaro {

// A client for one sign-in request: no token, no device headers and no renewal, so a 401 is an
// answer and never a renewal.
inline APIClient signInClient(const QUrl &server)
{
    APIClient client;
    client.baseURL = server;
    return client;
}

// Posts `body` (snake-case keys) to `path` and decodes the session from the answer, naming the
// endpoint `path`; for sign-in requests the client has no operation of its own for.
template <class Body>
QCoro::Task<MobileExchangeResponse> postForSession(APIClient client, QString path, Body body)
{
    APIRequest request = client.makeRequest(path);
    request.setJSONBody(QByteArrayLiteral("POST"), json::encode(body));
    const APIResponse response = co_await client.send(std::move(request), 3);
    APIClient::validate(response);
    co_return APIClient::decode<MobileExchangeResponse>(response.body, path);
}

} // namespace brevaro
