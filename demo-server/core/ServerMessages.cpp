#include "demo-server/core/ServerMessages.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace brevaro::server {

QByteArray ServerRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool ServerRequest::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &entry) {
        return QByteArrayView(entry.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

QList<QPair<QString, QString>> ServerRequest::queryItems() const
{
    return QUrlQuery(query).queryItems(QUrl::FullyDecoded);
}

std::optional<QString> ServerRequest::queryValue(const QString &name) const
{
    const QUrlQuery items(query);
    if (!items.hasQueryItem(name))
        return std::nullopt;
    return items.queryItemValue(name, QUrl::FullyDecoded);
}

ServerReply ServerReply::json(int status, QByteArray body)
{
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

} // namespace brevaro::server
