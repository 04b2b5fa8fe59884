#include "demo-server/QueryItems.h"

#include "model/Iso8601.h"

#include <QDateTime>

namespace brevaro::demo {

namespace {

[[noreturn]] void refuse(const QString &name, const QString &value)
{
    throw HttpFailure(400, QStringLiteral("Ungültiger Wert für %1: %2").arg(name, value));
}

} // namespace

int intItem(const HttpRequest &request, const QString &name, int fallback, int low, int high)
{
    const std::optional<QString> value = request.queryValue(name);
    if (!value)
        return fallback;
    bool ok = false;
    const int number = value->toInt(&ok);
    if (!ok || number < low || number > high)
        refuse(name, *value);
    return number;
}

std::optional<Timestamp> timeItem(const HttpRequest &request, const QString &name, const QTimeZone &zone)
{
    const std::optional<QString> value = request.queryValue(name);
    if (!value)
        return std::nullopt;
    if (const std::optional<Timestamp> instant = parseIso8601(QStringView(*value)))
        return instant;
    const QDate day = QDate::fromString(*value, Qt::ISODate);
    if (value->size() == 10 && day.isValid())
        return fromQDateTime(QDateTime(day, QTime(0, 0), zone));
    refuse(name, *value);
}

TimeWindow windowOf(const HttpRequest &request, const QTimeZone &zone)
{
    return {timeItem(request, QStringLiteral("from"), zone), timeItem(request, QStringLiteral("to"), zone)};
}

bool flagItem(const HttpRequest &request, const QString &name)
{
    const std::optional<QString> value = request.queryValue(name);
    if (!value)
        return false;
    if (*value == u"true" || *value == u"1")
        return true;
    if (*value == u"false" || *value == u"0")
        return false;
    refuse(name, *value);
}

} // namespace brevaro::demo
