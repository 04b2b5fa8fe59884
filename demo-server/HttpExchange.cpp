/*
 * Looks up request headers and query items, builds replies, and writes a reply as HTTP/1.1 text.
 * Every reply factory produces a status, header list and body, which `serialise` turns into the
 * bytes sent on the wire.
 */
#include "demo-server/HttpExchange.h"

#include <QMetaEnum>
#include <QHttpServerResponder>

namespace brevaro::demo {

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // A linear scan, so the first header with a matching name wins when a name is repeated.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<QString> HttpRequest::queryValue(const QString &name) const
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

HttpReply HttpReply::json(QByteArray body, int status)
{
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

HttpReply HttpReply::error(int status, const QString &detail)
{
    // Goes through `record`, so a failure carries the JSON body {"detail": ...} and the JSON
    // content type.
    return record(ErrorDetail{detail}, status);
}

HttpReply HttpReply::noContent()
{
    return {204, {}, {}};
}

HttpReply HttpReply::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append({std::move(name), std::move(value)});
    // Rvalue-qualified, so it chains on a freshly made reply and moves it out, not copies it.
    return std::move(*this);
}

QByteArray HttpReply::serialise() const
{
    // The reason phrase is the name of Qt's status enumerator; a status Qt does not list gets
    // "Status".
    const char *reason = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason ? reason : "Status") + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // A 204 carries neither a body nor its length.
    if (status == 204)
        return out + "\r\n";
    // Every status other than 204 gets a Content-Length, including 0 for an empty body.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

} // namespace brevaro::demo
