#include "model/SleepWorkoutRecords.h"

#include <QDate>

namespace brevaro {

std::optional<SleepNight> SleepNight::latest(const std::vector<SleepNight> &nights)
{
    const SleepNight *choice = nullptr;
    for (const SleepNight &night : nights) {
        if (night.sessions.empty())
            continue;
        // Strictly later only: among equal dates the first in the list stays.
        if (!choice || choice->date < night.date)
            choice = &night;
    }
    if (!choice)
        return std::nullopt;
    return *choice;
}

QString SleepNight::displayDate() const
{
    // One-digit month and day read as well, as a date formatter reading "yyyy-MM-dd" accepts them.
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-M-d"));
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : date;
}

} // namespace brevaro
