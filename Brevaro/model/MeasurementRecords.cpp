/*
 * Turns a DailyTotalPoint's "yyyy-MM-dd" text into a Measurement placed at noon of that day in a
 * given zone. parseInteger and fitsInt check the three date parts before QDate sees them. Any
 * failure gives nullopt instead of a measurement.
 */
#include "model/MeasurementRecords.h"

#include "model/Iso8601.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <limits>

namespace brevaro {

namespace {

// A base-10 integer with an optional sign and nothing else (no spaces), as the server's day
// texts hold them.
std::optional<qint64> parseInteger(QStringView token)
{
    // Only one leading sign is stripped, so "+-5" then fails the digit check.
    const QStringView digits = token.startsWith(u'+') || token.startsWith(u'-') ? token.mid(1) : token;
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The whole token is parsed, sign included. A value beyond qint64 sets ok to false.
    const qint64 value = token.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

std::optional<Measurement> DailyTotalPoint::measurement(const QTimeZone &timeZone) const
{
    std::vector<qint64> numbers;
    // SkipEmptyParts drops empty pieces, so "2024--05-01" still yields three numbers.
    for (const QStringView token : QStringView(date).split(u'-', Qt::SkipEmptyParts)) {
        if (const auto number = parseInteger(token))
            numbers.push_back(*number);
    }
    if (numbers.size() != 3 || !fitsInt(numbers[0]) || !fitsInt(numbers[1]) || !fitsInt(numbers[2]))
        return std::nullopt;

    // Noon keeps the day stable whatever zone the chart later shows it in.
    const QDate day{int(numbers[0]), int(numbers[1]), int(numbers[2])};
    const QDateTime noon(day, QTime(12, 0), timeZone);
    // QDate rejects days like 2024-02-30, and the QDateTime check rejects noon times the zone
    // cannot represent.
    if (!day.isValid() || !noon.isValid())
        return std::nullopt;

    // For metric "steps" on "2024-05-01" the id is "daily-steps-2024-05-01", the same for every
    // call on that day and metric.
    const QString id = QStringLiteral("daily-") + metric + u'-' + date;
    Measurement total;
    total.id = id;
    total.metric = metric;
    total.value = value;
    total.unit = unit;
    total.startAt = fromQDateTime(noon);
    // A zero-length interval: the total marks a single instant.
    total.endAt = total.startAt;
    total.source = metric == u"nutrition_energy" ? QStringLiteral("Ernährung") : QStringLiteral("Tagessumme");
    total.sourceId = id;
    total.metadata = JSONObject{{QStringLiteral("daily_sample_count"), JSONValue(double(sampleCount))},
                                {QStringLiteral("calendar_date"), JSONValue(date)}};
    return total;
}

} // namespace brevaro
