#include "sleep/SleepPresentation.h"

#include "model/Iso8601.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brevaro {

namespace {

using namespace std::chrono;

QString lowerText(const Measurement &m)
{
    return m.textValue.value_or(QString()).toLower();
}

} // namespace

std::map<QString, std::vector<Measurement>> groupMeasurementsBySource(const std::vector<Measurement> &measurements)
{
    std::map<QString, std::vector<Measurement>> groups;
    for (const Measurement &m : measurements)
        groups[m.source].push_back(m);
    return groups;
}

QString sleepStageKind(const Measurement &stage)
{
    const QString text = lowerText(stage);
    if (text.contains(u"deep"))
        return QStringLiteral("deep");
    if (text.contains(u"rem"))
        return QStringLiteral("rem");
    if (text.contains(u"awake"))
        return QStringLiteral("awake");
    return QStringLiteral("core");
}

QColor sleepStageColor(const Measurement &stage)
{
    const QString text = lowerText(stage);
    if (text.contains(u"deep"))
        return QColor(QStringLiteral("#5856d6"));
    if (text.contains(u"rem"))
        return QColor(QStringLiteral("#ff2d55"));
    if (text.contains(u"awake"))
        return QColor(QStringLiteral("#ff9500"));
    return QColor(QStringLiteral("#007aff"));
}

QColor sleepAudioEventColor(const Measurement &event)
{
    if (event.metric.contains(u"breathing_pause"))
        return QColor(QStringLiteral("#ff3b30"));
    if (event.metric.contains(u"snoring"))
        return QColor(QStringLiteral("#ff9500"));
    if (event.metric.contains(u"breathing"))
        return QColor(QStringLiteral("#32ade6"));
    return QColor(QStringLiteral("#8a8a8e"));
}

QString sleepAudioEventLabel(const Measurement &event)
{
    if (event.metric.contains(u"breathing_pause"))
        return QStringLiteral("Atempause-Kandidat");
    if (event.metric.contains(u"snoring"))
        return QStringLiteral("Schnarchen");
    if (event.metric.contains(u"breathing"))
        return QStringLiteral("Atemgeräusch");
    if (event.metric.contains(u"cough"))
        return QStringLiteral("Husten");
    return QStringLiteral("Schlafgeräusch");
}

std::vector<Measurement> displayedSleepStages(const std::vector<Measurement> &stages)
{
    const auto isReal = [](const Measurement &m) {
        const QString text = lowerText(m).remove(u'_');
        return !text.contains(u"inbed") && !text.contains(u"unknown");
    };
    std::vector<Measurement> best;
    // Sources in name order; of equally rich sources the first name stays.
    for (const auto &[source, group] : groupMeasurementsBySource(stages)) {
        std::vector<Measurement> real;
        std::copy_if(group.begin(), group.end(), std::back_inserter(real), isReal);
        if (real.size() > best.size())
            best = std::move(real);
    }
    std::stable_sort(best.begin(), best.end(),
                     [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; });
    return best;
}

QDateTime sleepNightDate(const Measurement &measurement, const std::vector<SleepNight> &nights)
{
    for (const SleepNight &night : nights) {
        if (night.startAt - hours(2) <= measurement.startAt && night.endAt + hours(2) >= measurement.startAt) {
            const QDate date = QDate::fromString(night.date, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                return date.startOfDay();
            break;
        }
    }
    return toQDateTime(measurement.startAt - hours(12)).toLocalTime().date().startOfDay();
}

std::optional<Measurement> latestMeasurement(const std::vector<Measurement> &measurements)
{
    std::optional<Measurement> latest;
    for (const Measurement &m : measurements) {
        if (!latest || m.startAt > latest->startAt)
            latest = m;
    }
    return latest;
}

QString earlyWarningCategory(const std::optional<Measurement> &score)
{
    if (!score)
        return QStringLiteral("Noch kein Trend");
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
    return std::clamp(score->value, 0.0, 100.0);
}

QString earlyWarningScoreText(const std::optional<Measurement> &score)
{
    const std::optional<double> value = earlyWarningGaugeValue(score);
    if (!value)
        return QStringLiteral("— / 100");
    return QString::number(std::lround(*value)) + QStringLiteral(" / 100");
}

QStringList earlyWarningSignalLabels(const std::optional<Measurement> &score)
{
    QStringList labels;
    if (!score || !score->metadata)
        return labels;
    const auto entry = score->metadata->find(QStringLiteral("available_signals"));
    if (entry == score->metadata->end() || !entry->second.isArray())
        return labels;
    for (const JSONValue &element : entry->second.toArray()) {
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
