/*
 * Keeps one picked date and time, converted into `m_zone`, and a shown month whose 42-day grid is
 * refilled into `m_days` whenever the picked date, the shown month or today changes. `setDateTime`
 * takes values from outside and emits `dateTimeChanged` only on a real change. `pick` carries the
 * user's choices and also emits `dateTimeEdited`. The shown month stays 0 until the constructor's
 * first `setDateTime` sets it, and `rebuildDays` does nothing before then.
 */
#include "ui/DateTimePickerModel.h"

#include "model/Iso8601.h"
#include "ui/AppLocale.h"

#include <algorithm>

namespace brevaro {

std::vector<CalendarDayCell> monthGrid(int year, int month, QDate selected, QDate today)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // `dayOfWeek` is 1 for Monday, so a 1st on a Wednesday (3) steps back 2 days, and a 1st on a
    // Monday stays put. Six weeks hold any month: a 31-day month starting on Sunday needs 6 + 31 =
    // 37 cells.
    const QDate start = first.addDays(1 - first.dayOfWeek());
    const QLocale locale = appLocale();
    std::vector<CalendarDayCell> cells;
    cells.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const QDate date = start.addDays(i);
        cells.push_back({date.year(), date.month(), date.day(), QString::number(date.day()), date.month() == month, date == selected,
                         date == today, locale.toString(date, QStringLiteral("dddd, d. MMMM yyyy"))});
    }
    return cells;
}

DateTimePickerModel::DateTimePickerModel(QObject *parent) : QObject(parent)
{
    // `m_dateTime` starts invalid, so this first call always counts as a change and sets the shown
    // month.
    setDateTime(QDateTime::currentDateTime());
}

void DateTimePickerModel::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    // Re-converts the held instant, so the clock time and the grid follow the new zone.
    setDateTime(m_dateTime);
}

void DateTimePickerModel::setToday(QDate today)
{
    m_today = today;
    rebuildDays();
}

QDate DateTimePickerModel::today() const
{
    // Without `setToday`, the date is read from the clock on every call, so a grid rebuilt after
    // midnight marks the new day.
    return m_today.value_or(QDateTime::currentDateTime().toTimeZone(m_zone).date());
}

void DateTimePickerModel::setDateTime(const QDateTime &dateTime)
{
    const QDateTime inZone = (dateTime.isValid() ? dateTime : QDateTime::currentDateTime()).toTimeZone(m_zone);
    // `QDateTime` equality compares instants only, so the same instant in another zone is checked
    // separately; its texts differ.
    const bool changed = inZone != m_dateTime || inZone.timeZone() != m_dateTime.timeZone();
    m_dateTime = inZone;
    if (changed)
        Q_EMIT dateTimeChanged();
    // `showSelectedMonth` rebuilds only when the month moves, so the grid is rebuilt here as well,
    // for a new selection within the same month.
    showSelectedMonth();
    rebuildDays();
}

Timestamp DateTimePickerModel::timestamp() const
{
    return fromQDateTime(m_dateTime);
}

void DateTimePickerModel::setTimestamp(Timestamp at)
{
    setDateTime(toQDateTime(at));
}

QString DateTimePickerModel::dateText() const
{
    return appLocale().toString(m_dateTime.date(), QStringLiteral("dd.MM.yyyy"));
}

QString DateTimePickerModel::timeText() const
{
    return appLocale().toString(m_dateTime.time(), QStringLiteral("HH:mm"));
}

QString DateTimePickerModel::accessibleText() const
{
    return appLocale().toString(m_dateTime.date(), QStringLiteral("dddd, d. MMMM yyyy")) + QStringLiteral(", ")
         + timeText() + QStringLiteral(" Uhr");
}

void DateTimePickerModel::setHour(int hour)
{
    // `QTime(h, m)` has zero seconds, which is how seconds get dropped on every user pick.
    pick(m_dateTime.date(), QTime(std::clamp(hour, 0, 23), minute()));
}

void DateTimePickerModel::setMinute(int minute)
{
    pick(m_dateTime.date(), QTime(hour(), std::clamp(minute, 0, 59)));
}

QString DateTimePickerModel::monthTitle() const
{
    return appLocale().toString(QDate(m_shownYear, m_shownMonth, 1), QStringLiteral("MMMM yyyy"));
}

QStringList DateTimePickerModel::weekdayNames()
{
    const QLocale locale = appLocale();
    QStringList names;
    for (int day = 1; day <= 7; ++day)
        names << locale.standaloneDayName(day, QLocale::ShortFormat).left(2);
    return names;
}

void DateTimePickerModel::selectDay(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return;
    pick(date, QTime(hour(), minute()));
    // Picking a greyed day of the next or previous month brings that month into view.
    showSelectedMonth();
}

void DateTimePickerModel::showSelectedMonth()
{
    const QDate date = m_dateTime.date();
    if (date.year() == m_shownYear && date.month() == m_shownMonth)
        return;
    m_shownYear = date.year();
    m_shownMonth = date.month();
    Q_EMIT shownMonthChanged();
    rebuildDays();
}

void DateTimePickerModel::pick(QDate date, QTime time)
{
    // In a daylight-saving gap the zone moves the time forward by the gap.
    const QDateTime picked(date, time, m_zone);
    // An invalid result or the same instant changes nothing and emits nothing, so `dateTimeEdited`
    // only fires for real edits.
    if (!picked.isValid() || picked == m_dateTime)
        return;
    m_dateTime = picked;
    Q_EMIT dateTimeChanged();
    Q_EMIT dateTimeEdited();
    rebuildDays();
}

void DateTimePickerModel::showMonth(int step)
{
    // `addMonths` carries the year, so December plus 1 becomes January of the next year.
    const QDate shown = QDate(m_shownYear, m_shownMonth, 1).addMonths(step);
    if (!shown.isValid())
        return;
    m_shownYear = shown.year();
    m_shownMonth = shown.month();
    Q_EMIT shownMonthChanged();
    rebuildDays();
}

void DateTimePickerModel::rebuildDays()
{
    if (m_shownMonth == 0)
        return;
    m_days.setRows(monthGrid(m_shownYear, m_shownMonth, m_dateTime.date(), today()));
}

} // namespace brevaro
