#include "demo-server/DemoReplies.h"

namespace brevaro::demo {

HttpReply HttpReply::json(QByteArray body, int status)
{
    return {server::ServerReply::json(status, std::move(body))};
}

HttpReply HttpReply::error(int status, const QString &detail)
{
    return record(ErrorDetail{detail}, status);
}

HttpReply HttpReply::noContent()
{
    return {{204, {}, {}}};
}

HttpReply HttpReply::ok(int status)
{
    return json(R"({"status":"ok"})", status);
}

HttpReply HttpReply::content(QByteArray body, QByteArray contentType)
{
    return {{200, {{"Content-Type", std::move(contentType)}}, std::move(body)}};
}

QByteArray jsonArray(const std::vector<QByteArray> &elements)
{
    return '[' + QByteArrayList(elements.begin(), elements.end()).join(',') + ']';
}

HttpReply demoReadOnly()
{
    return HttpReply::error(403, QStringLiteral("In der Demo werden keine Änderungen gespeichert."));
}

HttpReply HttpReply::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

} // namespace brevaro::demo
