#pragma once

#include "model/RecordListModel.h"
#include "model/Timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One cell of the month grid: six weeks from the Monday on or before the 1st.
struct CalendarDayCell
{
    int year = 0;
    int month = 0;
    int day = 0;
    QString label;
    bool inShownMonth = false;
    bool selected = false;
    bool today = false;
    QString accessibleName;
    bool operator==(const CalendarDayCell &) const = default;
};
BOOST_DESCRIBE_STRUCT(CalendarDayCell, (), (year, month, day, label, inShownMonth, selected, today, accessibleName))

// The 42 days shown for `month` of `year` (Monday first), marking `selected` and `today`.
std::vector<CalendarDayCell> monthGrid(int year, int month, QDate selected, QDate today);

// A date and a time of day to the minute, picked in one time zone (the device's): a month grid
// for the date and hour and minute for the time. Seconds are dropped when the user picks.
class DateTimePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime dateTime READ dateTime WRITE setDateTime NOTIFY dateTimeChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateTimeChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY dateTimeChanged)
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY dateTimeChanged)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY dateTimeChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY dateTimeChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY shownMonthChanged)
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames CONSTANT)
    Q_PROPERTY(QAbstractListModel *days READ days CONSTANT)

public:
    explicit DateTimePickerModel(QObject *parent = nullptr);

    void setTimeZone(const QTimeZone &zone);
    // The day marked as today; the zone's current date when never set.
    void setToday(QDate today);

    QDateTime dateTime() const { return m_dateTime; }
    void setDateTime(const QDateTime &dateTime);
    Timestamp timestamp() const;
    void setTimestamp(Timestamp at);

    QString dateText() const;
    QString timeText() const;
    QString accessibleText() const;
    int hour() const { return m_dateTime.time().hour(); }
    void setHour(int hour);
    int minute() const { return m_dateTime.time().minute(); }
    void setMinute(int minute);

    QString monthTitle() const;
    static QStringList weekdayNames();
    QAbstractListModel *days() { return &m_days; }
    const std::vector<CalendarDayCell> &dayCells() const { return m_days.rows(); }
    int shownYear() const { return m_shownYear; }
    int shownMonth() const { return m_shownMonth; }

    Q_INVOKABLE void selectDay(int year, int month, int day);
    Q_INVOKABLE void showPreviousMonth() { showMonth(-1); }
    Q_INVOKABLE void showNextMonth() { showMonth(1); }
    // Back to the month of the picked date (when the picker opens).
    Q_INVOKABLE void showSelectedMonth();

Q_SIGNALS:
    void dateTimeChanged();
    // Only changes the user made in the picker.
    void dateTimeEdited();
    void shownMonthChanged();

private:
    void pick(QDate date, QTime time);
    void showMonth(int step);
    void rebuildDays();
    QDate today() const;

    QTimeZone m_zone = QTimeZone::systemTimeZone();
    std::optional<QDate> m_today;
    QDateTime m_dateTime;
    int m_shownYear = 0;
    int m_shownMonth = 0;
    RowList<CalendarDayCell> m_days{this};
};

} // namespace brevaro
