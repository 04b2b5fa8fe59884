/*
 * Turns loaded sleep data into the German texts, values and chart points the sleep page shows.
 * Measurements are assigned to nights by sleepNightDate, and acousticNightPoints uses it to sum
 * the sound counts per night. The early-warning helpers all read one optional score measurement,
 * normally the one latestMeasurement picks. They map its value to a category, a 0–100 gauge value,
 * a score text, or a list of signal labels taken from its metadata.
 */
#include "sleep/SleepPresentation.h"

#include "model/Iso8601.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brevaro {

QDateTime sleepNightDate(const Measurement &measurement, const std::vector<SleepNight> &nights)
{
    using namespace std::chrono;
    for (const SleepNight &night : nights) {
        // Example: a night from 23:00 to 07:00 takes a measurement starting at 08:30, because the
        // widened span reaches 09:00.
        if (night.startAt - hours(2) <= measurement.startAt && night.endAt + hours(2) >= measurement.startAt) {
            const QDate date = QDate::fromString(night.date, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                return date.startOfDay();
            // The search stops at the first night whose span matches, even when that night's date
            // text does not parse; later nights are not tried, and the fallback below is used.
            break;
        }
    }
    // Going back twelve hours puts an early-morning start on the evening before it. Example: a
    // start at 03:00 local on the 10th gives 15:00 on the 9th, so the key is the 9th.
    return toQDateTime(measurement.startAt - hours(12)).toLocalTime().date().startOfDay();
}

std::optional<Measurement> latestMeasurement(const std::vector<Measurement> &measurements)
{
    std::optional<Measurement> latest;
    for (const Measurement &m : measurements) {
        // The comparison is strict, so among equal start times the earliest in the list stays. An
        // empty list gives nullopt.
        if (!latest || m.startAt > latest->startAt)
            latest = m;
    }
    return latest;
}

QString earlyWarningCategory(const std::optional<Measurement> &score)
{
    if (!score)
        return QStringLiteral("Noch kein Trend");
    // The bands are half-open: 24.9 is low, 25 is slight, and 75 or more is clearly raised. Values
    // below 0 fall in the lowest band and values above 100 in the highest.
    if (score->value < 25)
        return QStringLiteral("Niedriger Frühwarntrend");
    if (score->value < 50)
        return QStringLiteral("Leichter Frühwarntrend");
    if (score->value < 75)
        return QStringLiteral("Erhöhter Frühwarntrend");
    return QStringLiteral("Deutlich erhöhter Frühwarntrend");
}

std::optional<double> earlyWarningGaugeValue(const std::optional<Measurement> &score)
{
    if (!score)
        return std::nullopt;
    // Example: 130 shows as 100 and -5 shows as 0.
    return std::clamp(score->value, 0.0, 100.0);
}

QString earlyWarningScoreText(const std::optional<Measurement> &score)
{
    const std::optional<double> value = earlyWarningGaugeValue(score);
    if (!value)
        return QStringLiteral("— / 100");
    // std::lround rounds halves away from zero, so 42.5 is written as "43 / 100".
    return QString::number(std::lround(*value)) + QStringLiteral(" / 100");
}

QStringList earlyWarningSignalLabels(const std::optional<Measurement> &score)
{
    QStringList labels;
    if (!score || !score->metadata)
        return labels;
    const auto entry = score->metadata->find(QStringLiteral("available_signals"));
    // The key must be present and hold an array; otherwise no signals are listed.
    if (entry == score->metadata->end() || !entry->second.isArray())
        return labels;
    for (const JSONValue &element : entry->second.toArray()) {
        // Non-string elements are skipped. Unknown signal names pass through unchanged, and order
        // and duplicates are kept.
        if (!element.isString())
            continue;
        const QString signal = element.toString();
        if (signal == u"acoustic_pause")
            labels << QStringLiteral("Atempause-Kandidaten");
        else if (signal == u"snoring")
            labels << QStringLiteral("Schnarchen");
        else if (signal == u"spo2")
            labels << QStringLiteral("SpO₂");
        else
            labels << signal;
    }
    return labels;
}

QString SleepAudioNightPoint::id() const
{
    const double seconds = static_cast<double>(day.toMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'g', 17);
    // With 'g' and 17 digits a whole number of seconds prints with no point, so ".0" is appended.
    // Days with leftover milliseconds keep their fraction digits.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return label + u'|' + text;
}

std::vector<SleepAudioNightPoint> acousticNightPoints(const std::vector<Measurement> &snoring,
                                                     const std::vector<Measurement> &pauses,
                                                     const std::vector<Measurement> &breathing,
                                                     const std::vector<SleepNight> &nights)
{
    std::vector<SleepAudioNightPoint> points;
    const auto add = [&](const std::vector<Measurement> &list, const QString &label) {
        std::map<QDateTime, double> counts;
        for (const Measurement &m : list)
            counts[sleepNightDate(m, nights)] += std::max(m.value, 0.0);
        // std::map iterates its keys in ascending order, so within each signal the points run from
        // the oldest night to the newest.
        for (const auto &[day, count] : counts)
            points.push_back({day, label, count});
    };
    add(snoring, QStringLiteral("Schnarchen"));
    add(pauses, QStringLiteral("Atempause-Kandidaten"));
    add(breathing, QStringLiteral("Atemgeräusche"));
    return points;
}

QString sleepRecordingLabel(const QString &classification)
{
    // The table is built on the first call and reused after that; any key not in it gets the
    // fallback label.
    static const std::map<QString, QString> labels{
        {QStringLiteral("snoring"), QStringLiteral("Schnarchen")},
        {QStringLiteral("cough"), QStringLiteral("Husten")},
        {QStringLiteral("speech"), QStringLiteral("Sprache")},
        {QStringLiteral("breathing"), QStringLiteral("Atemgeräusch")},
        {QStringLiteral("breathing_pause"), QStringLiteral("Atempause-Kandidat")},
        {QStringLiteral("environment"), QStringLiteral("Umgebungsgeräusch")},
    };
    const auto found = labels.find(classification);
    return found != labels.end() ? found->second : QStringLiteral("Unbekanntes Geräusch");
}

} // namespace brevaro
