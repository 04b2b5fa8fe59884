/*
 * Derives figures from sleep nights. It picks the latest night with sessions and computes a
 * session's total minutes. It builds a per-night sleep_duration measurement from the preferred or
 * first session, and the list version collects one for each night that has sessions. It also
 * formats a night's date for display.
 */
#include "model/SleepWorkoutRecords.h"

#include <QDate>

#include <algorithm>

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

double sleepTotalMinutes(const SleepSession &session)
{
    // A missing reported duration counts as 0, so 420 slept minutes with a reported 435 give 435,
    // and 420 without a report.
    return std::max(session.sleepMinutes, session.reportedDurationMinutes.value_or(0.0));
}

std::optional<Measurement> sleepDurationMeasurement(const SleepNight &night)
{
    if (night.sessions.empty())
        return std::nullopt;
    const auto preferred = std::find_if(night.sessions.begin(), night.sessions.end(),
                                        [](const SleepSession &s) { return s.preferred; });
    const SleepSession &main = preferred != night.sessions.end() ? *preferred : night.sessions.front();
    Measurement m;
    // The id, reused as sourceId, depends only on the date, so the same night always yields the
    // same id.
    m.id = QStringLiteral("sleep-night-") + night.date;
    m.metric = QStringLiteral("sleep_duration");
    m.value = sleepTotalMinutes(main);
    m.unit = QStringLiteral("min");
    // Start and end are both the session's end, so the point sits at the moment the sleep ended.
    m.startAt = main.endAt;
    m.endAt = main.endAt;
    m.source = main.sourceName;
    m.sourceId = m.id;
    m.metadata = JSONObject{{QStringLiteral("session_count"), JSONValue(static_cast<double>(night.sessions.size()))}};
    return m;
}

std::vector<Measurement> sleepDurationMeasurements(const std::vector<SleepNight> &nights)
{
    std::vector<Measurement> result;
    result.reserve(nights.size());
    for (const SleepNight &night : nights) {
        if (auto m = sleepDurationMeasurement(night))
            result.push_back(std::move(*m));
    }
    return result;
}

QString SleepNight::displayDate() const
{
    // One-digit month and day read as well, as a date formatter reading "yyyy-MM-dd" accepts them.
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-M-d"));
    // Text that does not parse, such as an empty date, comes back unchanged.
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : date;
}

} // namespace brevaro
