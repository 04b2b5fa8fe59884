#include "support/FakeServer.h"

#include "demo-server/PromptAckTcpServer.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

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

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

QByteArray reasonPhrase(int status)
{
    const char *key = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
    return key ? QByteArray(key) : QByteArray("Status");
}

// Written by hand rather than through QHttpServerResponder: a delayed answer must not hold on to
// the request object, which the server deletes together with the connection.
QByteArray serialise(const FakeAnswer &answer)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    if (answer.unannounced)
        out += "Connection: close\r\n\r\n";
    else
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    out += answer.body;
    return out;
}

// The head and the first cutOffAfter bytes of the body.
QByteArray serialisedUpToCutOff(const FakeAnswer &answer)
{
    QByteArray out = serialise(answer);
    out.chop(answer.body.size() - std::min(answer.cutOffAfter, answer.body.size()));
    return out;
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

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QList<QPair<QString, QString>> RecordedRequest::queryItems() const
{
    return QUrlQuery(query).queryItems(QUrl::FullyDecoded);
}

FakeServer::FakeServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    auto *listener = new PromptAckTcpServer(this);
    connect(listener, &QTcpServer::newConnection, this, [this] { ++m_connections; });
    if (listener->listen(QHostAddress::LocalHost, 0))
        bind(listener);
    m_port = listener->serverPort();
    if (m_port == 0)
        qFatal("The fake server could not listen on 127.0.0.1");
}

QUrl FakeServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl FakeServer::url(const QString &pathAndQuery) const
{
    return baseUrl().resolved(QUrl(pathAndQuery.startsWith(u'/') ? pathAndQuery.mid(1) : pathAndQuery));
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

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest record;
    record.method = methodName(request.method());
    record.path = request.url().path();
    record.query = request.url().query(QUrl::FullyEncoded);
    record.headers = request.headers();
    record.body = request.body();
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
    const FakeAnswer answer = own ? *own : nextAnswer(seen.method, seen.path);
    if (answer.delay > std::chrono::milliseconds(0) || answer.stall)
        watchForAbort(index, socket);
    if (answer.delay > std::chrono::milliseconds(0)) {
        QTimer::singleShot(answer.delay, this, [this, index, socket = QPointer<QTcpSocket>(socket), answer] {
            deliver(index, socket, answer);
        });
    } else {
        deliver(index, socket, answer);
    }
    if (index >= 0)
        Q_EMIT requestArrived(index);
    return true;
}

void FakeServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // handleRequest() answers every request, unknown routes included.
}

FakeAnswer FakeServer::nextAnswer(const QByteArray &method, const QString &path)
{
    const auto route = m_routes.find(routeKey(method, path));
    if (route == m_routes.end())
        return FakeAnswer::text(404, "not found");
    const int position = std::min(route->served++, int(route->answers.size()) - 1);
    return route->answers.at(position);
}

void FakeServer::deliver(int index, QPointer<QTcpSocket> socket, const FakeAnswer &answer)
{
    RecordedRequest *record = index >= 0 ? &m_requests[std::size_t(index)] : nullptr;
    if ((record && record->aborted) || !socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (record)
            record->aborted = true;
        return;
    }
    if (answer.stall) {
        if (answer.cutOffAfter >= 0)
            socket->write(serialisedUpToCutOff(answer));
        return;
    }
    if (record)
        record->answered = true;
    ++m_answered;
    if (answer.dropConnection) {
        socket->abort();
        return;
    }
    if (answer.cutOffAfter >= 0) {
        socket->write(serialisedUpToCutOff(answer));
        socket->disconnectFromHost();
        return;
    }
    socket->write(answer.wire ? *answer.wire : serialise(answer));
    if (answer.unannounced)
        socket->disconnectFromHost();
}

void FakeServer::watchForAbort(int index, QTcpSocket *socket)
{
    if (index < 0)
        return;
    const auto markAborted = [this, index] {
        auto &record = m_requests[std::size_t(index)];
        if (!record.answered)
            record.aborted = true;
    };
    connect(socket, &QTcpSocket::disconnected, this, markAborted);
    connect(socket, &QObject::destroyed, this, markAborted);
}

} // namespace brevaro::test
