#pragma once

#include "demo-server/core/LoopbackHttpServer.h"

#include "async/OneShotEvent.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QMetaType>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevaro::test {

using HeaderList = server::HeaderPairs;

// One scripted answer of the fake server.
struct FakeAnswer {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    // Close the connection instead of answering (after the delay).
    bool dropConnection = false;
    // When not negative: announce the whole body, send only this many of its bytes, then close.
    qsizetype cutOffAfter = -1;
    // Send no Content-Length: the body ends when the server closes the connection.
    bool unannounced = false;
    // Never answer: the connection stays open, with nothing (or, with cutOffAfter, part of the body)
    // sent, until the client gives up. The request counts as aborted then, never as answered.
    bool stall = false;
    // When set: these bytes go out instead of an answer built from the fields above, exactly as
    // given (framings, interim answers, malformed heads).
    std::optional<QByteArray> wire;
    // When set: the answer goes out once this event is set (in place of the delay), so a test
    // decides what the client sees first.
    std::shared_ptr<OneShotEvent> release;

    static FakeAnswer json(int status, const QByteArray &body);
    static FakeAnswer text(int status, const QByteArray &body);
    static FakeAnswer dropped(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    static FakeAnswer stalled();
    static FakeAnswer raw(QByteArray bytes);
    // A redirect: the status (301, 302, 307, 308…) with a Location header.
    static FakeAnswer redirect(int status, const QUrl &location);
    FakeAnswer withHeader(const QByteArray &name, const QByteArray &value) const;
    FakeAnswer after(std::chrono::milliseconds wait) const;
    FakeAnswer heldUntil(std::shared_ptr<OneShotEvent> event) const;
    FakeAnswer cutOff(qsizetype bodyBytes) const;
    // Sends this many bytes of the body, then stalls.
    FakeAnswer stallsAfter(qsizetype bodyBytes) const;
    FakeAnswer withoutLength() const;
};

// What the server saw of one request, in arrival order: its path decoded, its query as sent.
struct RecordedRequest : server::ServerRequest {
    bool answered = false;
    // The client closed the connection before the answer was sent.
    bool aborted = false;
};

// An HTTP server on 127.0.0.1 with a port picked by the system, answering from a script.
// Each route (method + path, without the query) holds a queue of answers: each request takes the
// next one and the last one repeats. Unknown routes get 404.
class FakeServer : public server::LoopbackHttpServer {
    Q_OBJECT

public:
    explicit FakeServer(QObject *parent = nullptr);

    // Replaces the route's script. The path may be given with or without its leading slash.
    void on(const QByteArray &method, const QString &path, FakeAnswer answer);
    void on(const QByteArray &method, const QString &path, QList<FakeAnswer> answers);

    // Asked first for every request: an answer of its own (a stateful server), or nothing to
    // take the route's script.
    std::function<std::optional<FakeAnswer>(const RecordedRequest &)> responder;

    // Off for long benchmarks: each request is still shown to the responder and answered, but not
    // kept (requests() stays empty, no requestArrived), so the server's memory stays flat.
    bool recordRequests = true;
    // Requests answered so far, recorded or not.
    qint64 answeredCount() const { return m_answered; }

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;

    // Spin the event loop until the condition holds; false when `limit` passed first.
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool waitForAborted(int index, std::chrono::milliseconds limit = std::chrono::seconds(5));

Q_SIGNALS:
    void requestArrived(int index);

protected:
    void serve(const server::ServerRequest &request, const server::ServerAnswer &answer) override;

private:
    struct Route {
        QList<FakeAnswer> answers;
        int served = 0;
    };

    FakeAnswer nextAnswer(const QByteArray &method, const QString &path);
    void deliver(int index, const server::ServerAnswer &answer, const FakeAnswer &script);
    void watchForAbort(int index, const server::ServerAnswer &answer);
    static QCoro::Task<void> deliverWhenReleased(QPointer<FakeServer> self, int index, server::ServerAnswer answer,
                                                 FakeAnswer script);

    qint64 m_answered = 0;
    QHash<QString, Route> m_routes;
    std::vector<RecordedRequest> m_requests;
};

// A recorded request's JSON body as an object (empty when it is none).
inline QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace brevaro::test

Q_DECLARE_METATYPE(brevaro::test::FakeAnswer)
