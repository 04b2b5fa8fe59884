#include "support/FakeServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace brevaro::test {

namespace {

QString normalisedPath(const QString &path)
{
    return path.startsWith(u'/') ? path : u'/' + path;
}

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + normalisedPath(path);
}

server::ServerReply replyOf(const FakeAnswer &answer)
{
    return {answer.status, answer.headers, answer.body};
}

} // namespace

FakeAnswer FakeAnswer::json(int status, const QByteArray &body)
{
    return FakeAnswer{status, {{"Content-Type", "application/json"}}, body};
}

FakeAnswer FakeAnswer::text(int status, const QByteArray &body)
{
    return FakeAnswer{status, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

FakeAnswer FakeAnswer::dropped(std::chrono::milliseconds delay)
{
    FakeAnswer answer;
    answer.delay = delay;
    answer.dropConnection = true;
    return answer;
}

FakeAnswer FakeAnswer::stalled()
{
    FakeAnswer answer;
    answer.stall = true;
    return answer;
}

FakeAnswer FakeAnswer::raw(QByteArray bytes)
{
    FakeAnswer answer;
    answer.wire = std::move(bytes);
    return answer;
}

FakeAnswer FakeAnswer::redirect(int status, const QUrl &location)
{
    return FakeAnswer{status, {{"Location", location.toEncoded()}}, {}};
}

FakeAnswer FakeAnswer::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeAnswer copy = *this;
    copy.headers.append({name, value});
    return copy;
}

FakeAnswer FakeAnswer::after(std::chrono::milliseconds wait) const
{
    FakeAnswer copy = *this;
    copy.delay = wait;
    return copy;
}

FakeAnswer FakeAnswer::heldUntil(std::shared_ptr<OneShotEvent> event) const
{
    FakeAnswer copy = *this;
    copy.release = std::move(event);
    return copy;
}

FakeAnswer FakeAnswer::withoutLength() const
{
    FakeAnswer copy = *this;
    copy.unannounced = true;
    return copy;
}

FakeAnswer FakeAnswer::cutOff(qsizetype bodyBytes) const
{
    FakeAnswer copy = *this;
    copy.cutOffAfter = bodyBytes;
    return copy;
}

FakeAnswer FakeAnswer::stallsAfter(qsizetype bodyBytes) const
{
    FakeAnswer copy = cutOff(bodyBytes);
    copy.stall = true;
    return copy;
}

FakeServer::FakeServer(QObject *parent)
    : LoopbackHttpServer(parent)
{
    if (listenOnLoopback() == 0)
        qFatal("The fake server could not listen on 127.0.0.1");
}

void FakeServer::on(const QByteArray &method, const QString &path, FakeAnswer answer)
{
    on(method, path, QList<FakeAnswer>{std::move(answer)});
}

void FakeServer::on(const QByteArray &method, const QString &path, QList<FakeAnswer> answers)
{
    Q_ASSERT(!answers.isEmpty());
    m_routes.insert(routeKey(method, path), Route{std::move(answers), 0});
}

QList<RecordedRequest> FakeServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const auto &request : m_requests) {
        if (request.method == method.toUpper() && request.path == normalisedPath(path))
            matching.append(request);
    }
    return matching;
}

bool FakeServer::waitForRequests(int count, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor([&] { return int(m_requests.size()) >= count; }, int(limit.count()));
}

bool FakeServer::waitForAborted(int index, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor([&] { return int(m_requests.size()) > index && m_requests[index].aborted; },
                           int(limit.count()));
}

void FakeServer::serve(const server::ServerRequest &request, const server::ServerAnswer &answer)
{
    RecordedRequest record;
    static_cast<server::ServerRequest &>(record) = request;
    record.path = QUrl::fromPercentEncoding(request.path.toUtf8());
    // Not recorded: delivered under index -1, which no record has.
    int index = -1;
    if (recordRequests) {
        index = int(m_requests.size());
        m_requests.push_back(std::move(record));
    }
    const RecordedRequest &seen = index >= 0 ? m_requests.back() : record;

    std::optional<FakeAnswer> own;
    if (responder)
        own = responder(seen);
    const FakeAnswer script = own ? *own : nextAnswer(seen.method, seen.path);
    if (script.delay > std::chrono::milliseconds(0) || script.stall || script.release)
        watchForAbort(index, answer);
    if (script.release)
        deliverWhenReleased(this, index, answer, script);
    else if (script.delay > std::chrono::milliseconds(0))
        QTimer::singleShot(script.delay, this, [this, index, answer, script] { deliver(index, answer, script); });
    else
        deliver(index, answer, script);
    if (index >= 0)
        Q_EMIT requestArrived(index);
}

QCoro::Task<void> FakeServer::deliverWhenReleased(QPointer<FakeServer> self, int index, server::ServerAnswer answer,
                                                  FakeAnswer script)
{
    co_await *script.release;
    if (self)
        self->deliver(index, answer, script);
}

FakeAnswer FakeServer::nextAnswer(const QByteArray &method, const QString &path)
{
    const auto route = m_routes.find(routeKey(method, path));
    if (route == m_routes.end())
        return FakeAnswer::text(404, "not found");
    const int position = std::min(route->served++, int(route->answers.size()) - 1);
    return route->answers.at(position);
}

void FakeServer::deliver(int index, const server::ServerAnswer &answer, const FakeAnswer &script)
{
    RecordedRequest *record = index >= 0 ? &m_requests[std::size_t(index)] : nullptr;
    if ((record && record->aborted) || !answer.canAnswer()) {
        if (record)
            record->aborted = true;
        return;
    }
    if (script.stall) {
        if (script.cutOffAfter >= 0)
            answer.sendPart(replyOf(script), script.cutOffAfter);
        return;
    }
    if (record)
        record->answered = true;
    ++m_answered;
    if (script.dropConnection)
        answer.drop();
    else if (script.cutOffAfter >= 0) {
        answer.sendPart(replyOf(script), script.cutOffAfter);
        answer.close();
    } else if (script.wire)
        answer.sendRaw(*script.wire);
    else if (script.unannounced)
        answer.sendUntilClose(replyOf(script));
    else
        answer.send(replyOf(script));
}

void FakeServer::watchForAbort(int index, const server::ServerAnswer &answer)
{
    if (index < 0 || !answer.socket())
        return;
    const auto markAborted = [this, index] {
        auto &record = m_requests[std::size_t(index)];
        if (!record.answered)
            record.aborted = true;
    };
    connect(answer.socket(), &QTcpSocket::disconnected, this, markAborted);
    connect(answer.socket(), &QObject::destroyed, this, markAborted);
}

} // namespace brevaro::test
