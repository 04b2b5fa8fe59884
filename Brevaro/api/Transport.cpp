#include "api/Transport.h"

#include "api/APIClient.h"
#include "api/NetworkError.h"

#include "async/Clock.h"
#include "async/Errors.h"
#include "async/ReplyAwait.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <memory>

namespace brevaro {

namespace {

QNetworkAccessManager &threadNetwork()
{
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread *thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            // Deleted while the application object is still whole: the manager's network thread
            // delivers its last events while the manager goes, which a half-destroyed
            // application crashed on.
            qAddPostRoutine([] { delete manager.data(); });
        else
            QObject::connect(thread, &QThread::finished, manager, &QObject::deleteLater);
    }
    return *manager;
}

// Failures of the connection or proxy, and a broken protocol; the other codes stand for an HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError code)
{
    return (code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied)
           || code == QNetworkReply::ProtocolFailure;
}

} // namespace

void DeleteLater::operator()(QObject *object) const
{
    object->deleteLater();
}

QNetworkAccessManager &networkOf(const APIClient &client)
{
    return client.network ? *client.network : threadNetwork();
}

Clock &transferClockOf(const APIClient &client)
{
    return client.transferClock ? *client.transferClock : systemClock();
}

APIResponse responseOf(QNetworkReply &reply, bool abortedOnPurpose)
{
    APIResponse response;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && reply.error() != QNetworkReply::NoError)
        throw NetworkError(reply.error(), reply.errorString());
    // A redirect that was not followed is no answer of the server we asked.
    if (reply.error() == QNetworkReply::InsecureRedirectError || reply.error() == QNetworkReply::TooManyRedirectsError)
        throw NetworkError(reply.error(), reply.errorString());
    if (status.isValid())
        response.status = status.toInt();
    // A 2xx whose body broke off is a lost connection, not an answer: its body would be read as whole.
    const bool success = response.status && *response.status >= 200 && *response.status <= 299;
    if (success && !abortedOnPurpose && isTransportFailure(reply.error()))
        throw NetworkError(reply.error(), reply.errorString(), true);
    response.headers = reply.rawHeaderPairs();
    const QString contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    response.mimeType = contentType.section(u';', 0, 0).trimmed().toLower();
    return response;
}

QNetworkReply *startRequest(QNetworkAccessManager &network, const APIRequest &request)
{
    QNetworkRequest wire = request.request;
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper();
    return network.sendCustomRequest(wire, method, request.body);
}

AnswerReceiver::AnswerReceiver(QNetworkReply &reply, qint64 limit, Sink sink)
    : m_reply(reply), m_limit(limit), m_sink(std::move(sink))
{
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &m_scope, [this] { checkAnnouncedLength(); });
    QObject::connect(&reply, &QNetworkReply::readyRead, &m_scope, [this] { take(); });
}

QCoro::Task<void> AnswerReceiver::receive(std::stop_token stop, std::chrono::milliseconds transferTimeout,
                                          Clock &clock)
{
    try {
        co_await awaitReply(&m_reply, stop, transferTimeout, clock);
    } catch (const CancelledError &) {
        if (!abortedOnPurpose())
            throw;
    }
    if (!abortedOnPurpose())
        take();
}

void AnswerReceiver::checkAnnouncedLength()
{
    const QVariant announced = m_reply.header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > m_limit)
        stop(m_tooLarge);
}

void AnswerReceiver::take()
{
    if (abortedOnPurpose())
        return;
    const QByteArray piece = m_reply.readAll();
    if (piece.isEmpty())
        return;
    m_received += piece.size();
    if (m_received > m_limit)
        stop(m_tooLarge);
    else if (!m_sink(piece))
        stop(m_sinkFailed);
}

void AnswerReceiver::stop(bool &reason)
{
    reason = true;
    // Aborted from the event loop, not from inside the reply's own signal: Qt warns when an error
    // answer is aborted while it emits. Nothing more is read meanwhile.
    QMetaObject::invokeMethod(
        &m_reply,
        [reply = &m_reply] {
            if (!reply->isFinished())
                reply->abort();
        },
        Qt::QueuedConnection);
}

QCoro::Task<APIResponse> fetchOnce(QNetworkAccessManager &network, const APIRequest &request, std::stop_token stop,
                                   Clock &transferClock)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startRequest(network, request));
    QByteArray body;
    AnswerReceiver::Sink intoBody = [&body](const QByteArray &piece) {
        body += piece;
        return true;
    };
    AnswerReceiver receiver(*reply, request.maxAnswerBytes, std::move(intoBody));
    co_await receiver.receive(stop, request.timeout, transferClock);
    if (receiver.tooLarge())
        throw APIClientError::answerTooLarge();
    APIResponse response = responseOf(*reply);
    response.body = std::move(body);
    co_return response;
}

} // namespace brevaro
