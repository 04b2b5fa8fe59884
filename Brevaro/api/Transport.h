#pragma once

#include "api/APIExchange.h"

#include <QCoro/QCoroTask>

#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

// One request on the wire, without retries or renewal; shared by the pipeline and the downloads.
namespace brevaro {

class APIClient;

// The client's own manager, or the calling thread's shared one.
QNetworkAccessManager &networkOf(const APIClient &client);

// The answer of a finished reply. Throws NetworkError when no HTTP answer came back, or when a 2xx
// answer broke off before its end, unless we aborted the reply ourselves.
APIResponse responseOf(QNetworkReply &reply, bool abortedOnPurpose = false);

// Starts the request on the wire. Redirects are followed only within the request's own origin: a
// redirect elsewhere would carry the tokens, device headers and body to another server.
QNetworkReply *startRequest(QNetworkAccessManager &network, const APIRequest &request);

// Sends once and waits; a stop ends it with CancelledError, a stalled transfer with TimedOutError.
QCoro::Task<APIResponse> fetchOnce(QNetworkAccessManager &network, const APIRequest &request, std::stop_token stop);

struct DeleteLater
{
    void operator()(QObject *object) const;
};

} // namespace brevaro
