#pragma once

#include "model/Iso8601.h"
#include "model/Timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace brevaro::demo {

// The day of instants in a zone, with the last day's bounds kept: values that come in time order
// cost one conversion per day, not one each.
class DayCutter
{
public:
    explicit DayCutter(const QTimeZone &zone) : m_zone(zone) {}

    // As "YYYY-MM-DD".
    const QString &dayOf(Timestamp time)
    {
        cut(time);
        return m_day;
    }
    const QDate &dateOf(Timestamp time)
    {
        cut(time);
        return m_date;
    }
    // The first instant of the day, and the first of the next.
    Timestamp startOf(Timestamp time)
    {
        cut(time);
        return m_start;
    }
    Timestamp endOf(Timestamp time)
    {
        cut(time);
        return m_end;
    }

private:
    void cut(Timestamp time)
    {
        if (!m_date.isValid() || time < m_start || time >= m_end) {
            m_date = toQDateTime(time).toTimeZone(m_zone).date();
            m_day = m_date.toString(Qt::ISODate);
            m_start = fromQDateTime(m_date.startOfDay(m_zone));
            m_end = fromQDateTime(m_date.addDays(1).startOfDay(m_zone));
        }
    }

    QTimeZone m_zone;
    QDate m_date;
    QString m_day;
    Timestamp m_start{};
    Timestamp m_end{};
};

} // namespace brevaro::demo
