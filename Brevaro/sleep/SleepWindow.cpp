/*
 * Reads the nightly recording window's "HH:MM" texts as minutes after midnight. It uses them to
 * test whether a moment falls inside the window and to find the window's next end. All checks use
 * local clock time at minute resolution.
 */
#include "sleep/SleepWindow.h"

#include <QStringList>

namespace brevaro {

int sleepAudioMinutesOfDay(const QString &text)
{
    QList<int> numbers;
    // Parts that are not numbers are dropped, so the parts after them move up. Example: "22:xx:30"
    // gives 22 and 30, which is 1350. There is no range check, so "25:00" gives 1500, and an empty
    // text gives 0.
    for (const QString &piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() >= 2)
        return numbers[0] * 60 + numbers[1];
    if (numbers.size() == 1)
        return numbers[0] * 60;
    return 0;
}

bool sleepAudioWindowContains(const QDateTime &time, const QString &start, const QString &end)
{
    const QTime local = time.toLocalTime().time();
    // Seconds are dropped, so 06:29:59 counts as minute 389.
    const int t = local.hour() * 60 + local.minute();
    const int s = sleepAudioMinutesOfDay(start);
    const int e = sleepAudioMinutesOfDay(end);
    if (e < s)
        return t >= s || t < e;
    return s <= t && t < e;
}

QDateTime sleepAudioWindowEnd(const QDateTime &time, const QString &endTime)
{
    const QDateTime local = time.toLocalTime();
    const int minutes = sleepAudioMinutesOfDay(endTime);
    // Calendar arithmetic from the start of the day, so a daylight-saving change keeps the clock time.
    QDateTime candidate = local.date().startOfDay().addSecs(static_cast<qint64>(minutes) * 60);
    if (!candidate.isValid())
        candidate = local;
    if (candidate > local)
        return candidate;
    // Example: at 23:00 with the end "06:30", today's 06:30 is already past, so 06:30 tomorrow is
    // returned.
    const QDateTime nextDay = candidate.addDays(1);
    return nextDay.isValid() ? nextDay : local.addSecs(86400);
}

} // namespace brevaro
