#include "api/APIClient.h"
#include "api/HttpExchange.h"

#include <QNetworkRequest>

#include <chrono>

// Request building: the URL below the base address, the query, and the fixed header set.
namespace brevaro {

namespace {

// Characters a path segment may hold as they are: the URL-path-allowed set without "/" (";" is not in it).
constexpr char segmentSafe[] = "!$&'()*+,=:@";
// Characters left as they are in a query value. "+", "&", "=" and "#" are encoded so that a value
// can never end or split its item, nor read as a space.
constexpr char queryValueSafe[] = "!$'()*,:@/?";
// The query-allowed set, used for the device name header.
constexpr char queryAllowed[] = "!$&'()*+,;=:@/?";

QByteArray notNull(QByteArray value)
{
    // QNetworkRequest drops a header whose value is null; an empty one must still be sent.
    return value.isNull() ? QByteArray("") : value;
}

QString encodedQuery(const QueryItems &items)
{
    QString query;
    for (const QueryItem &item : items) {
        if (!query.isEmpty())
            query += u'&';
        query += QString::fromLatin1(QUrl::toPercentEncoding(item.name, queryValueSafe));
        if (item.value) {
            query += u'=';
            query += QString::fromLatin1(QUrl::toPercentEncoding(*item.value, queryValueSafe));
        }
    }
    return query;
}

} // namespace

QString APIClient::defaultAppBuild()
{
    return QStringLiteral(BREVARO_APP_BUILD);
}

QString APIClient::trimLeadingSlash(const QString &text, int count)
{
    return text.mid(count);
}

QString APIClient::pathSegment(const QString &id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        throw APIClientError::invalidRequest(id);
    return QString::fromLatin1(QUrl::toPercentEncoding(id, segmentSafe));
}

EndpointPath::EndpointPath(std::initializer_list<Part> parts)
{
    for (const Part &part : parts) {
        if (!part.isID) {
            text += part.text;
            continue;
        }
        try {
            text += APIClient::pathSegment(part.text);
        } catch (const APIClientError &) {
            if (!refusedID)
                refusedID = part.text;
            text += part.text;
        }
    }
}

APIRequest APIClient::makeRequest(const QString &path, const QueryItems &queryItems) const
{
    const QString relative = path.startsWith(u'/') ? trimLeadingSlash(path, 1) : path;

    QUrl url = baseURL;
    QString joined = url.path(QUrl::FullyEncoded);
    if (!joined.endsWith(u'/'))
        joined += u'/';
    // Tolerant: escapes that ids already carry stay escapes ("%2F" is not turned into "/"), any
    // other character that a path may not hold is encoded.
    url.setPath(joined + relative, QUrl::TolerantMode);
    if (!queryItems.empty())
        url.setQuery(encodedQuery(queryItems), QUrl::StrictMode);

    APIRequest request;
    request.request = QNetworkRequest(url);
    if (!token.isEmpty())
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    if (!deviceID.isEmpty()) {
        request.setHeader("X-Brevaro-Device-ID", notNull(deviceID.toUtf8()));
        request.setHeader("X-Brevaro-Device-Name", notNull(QUrl::toPercentEncoding(deviceName, queryAllowed)));
    }
    if (!appBuild.isEmpty())
        request.setHeader("X-Brevaro-App-Build", appBuild.toUtf8());
    request.setHeader("Accept", "application/json");
    request.timeout = std::chrono::seconds(45);
    request.maxAnswerBytes = answerLimits.read;
    return request;
}

bool APIRequest::isRetryable() const
{
    const QByteArray upper = method.toUpper();
    return upper.isEmpty() || upper == "GET" || upper == "HEAD";
}

std::optional<QByteArray> APIResponse::header(QByteArrayView name) const
{
    return headerValue(headers, name);
}

} // namespace brevaro
