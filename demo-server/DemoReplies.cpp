/*
 * Builds the server's replies: JSON bodies go through ServerReply::json, failures are sent as an
 * ErrorDetail record, and other bodies carry an explicit Content-Type. withHeader appends to a
 * temporary reply, so it chains after any factory.
 */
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

HttpReply HttpReply::page(const QString &title, const QString &markup, int status)
{
    // The escaped title fills both <title> and <h1>; markup is inserted unescaped.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>"
                                        "<body style=\"font-family: sans-serif; max-width: 34em; margin: 3em auto;\">"
                                        "<h1>%1</h1>%2</body></html>\n")
                             .arg(title.toHtmlEscaped(), markup);
    HttpReply reply = content(html.toUtf8(), "text/html; charset=utf-8");
    // Set afterwards because content always answers 200.
    reply.status = status;
    return reply;
}

QByteArray jsonArray(const std::vector<QByteArray> &elements)
{
    // An empty list gives [].
    return '[' + QByteArrayList(elements.begin(), elements.end()).join(',') + ']';
}

HttpReply demoReadOnly()
{
    return HttpReply::error(403, QStringLiteral("In der Demo werden keine Änderungen gespeichert."));
}

HttpReply HttpReply::withHeader(QByteArray name, QByteArray value) &&
{
    // The header is appended, so a repeated name sends both values.
    headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

} // namespace brevaro::demo
