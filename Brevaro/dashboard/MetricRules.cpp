#include "dashboard/MetricRules.h"

#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace brevaro::dashboard {

const QStringList primaryMetrics{QStringLiteral("steps"),          QStringLiteral("active_energy"),
                                 QStringLiteral("nutrition_energy"), QStringLiteral("sleep_duration"),
                                 QStringLiteral("resting_heart_rate"), QStringLiteral("body_battery")};
const QStringList optionalMetrics{
    QStringLiteral("sleep_apnea_early_warning_score"), QStringLiteral("hrv_sdnn"),
    QStringLiteral("spo2"),                            QStringLiteral("vo2max"),
    QStringLiteral("body_mass"),                       QStringLiteral("blood_pressure_systolic"),
    QStringLiteral("blood_pressure_diastolic"),        QStringLiteral("respiration_rate"),
    QStringLiteral("stress_level"),                    QStringLiteral("heart_rate"),
    QStringLiteral("sleep_score")};
const QStringList overviewDailyMetrics{QStringLiteral("steps"), QStringLiteral("active_energy"),
                                       QStringLiteral("nutrition_energy")};
const QStringList dailyTotalMetrics{QStringLiteral("steps"), QStringLiteral("active_energy")};

QString capitalized(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

QString overviewSymbolName(const QString &key)
{
    static const std::map<QString, QString> symbols{
        {QStringLiteral("steps"), QStringLiteral("figure.walk")},
        {QStringLiteral("sleep_duration"), QStringLiteral("moon.stars.fill")},
        {QStringLiteral("resting_heart_rate"), QStringLiteral("heart.fill")},
        {QStringLiteral("heart_rate"), QStringLiteral("heart.fill")},
        {QStringLiteral("body_battery"), QStringLiteral("bolt.fill")},
        {QStringLiteral("active_energy"), QStringLiteral("flame.fill")},
        {QStringLiteral("nutrition_energy"), QStringLiteral("fork.knife")},
        {QStringLiteral("hrv_sdnn"), QStringLiteral("waveform.path.ecg")},
        {QStringLiteral("spo2"), QStringLiteral("lungs.fill")},
        {QStringLiteral("vo2max"), QStringLiteral("figure.run.circle.fill")},
        {QStringLiteral("body_mass"), QStringLiteral("scalemass.fill")},
        {QStringLiteral("blood_pressure_systolic"), QStringLiteral("gauge.with.dots.needle.67percent")},
        {QStringLiteral("blood_pressure_diastolic"), QStringLiteral("gauge.with.dots.needle.67percent")},
        {QStringLiteral("respiration_rate"), QStringLiteral("wind")},
        {QStringLiteral("stress_level"), QStringLiteral("brain.head.profile")},
        {QStringLiteral("sleep_score"), QStringLiteral("bed.double.fill")},
        {QStringLiteral("sleep_apnea_early_warning_score"), QStringLiteral("exclamationmark.triangle.fill")},
        {QStringLiteral("garmin"), QStringLiteral("figure.run")},
        {QStringLiteral("garmin_personal"), QStringLiteral("rectangle.and.hand.point.up.left")},
        {QStringLiteral("bosch_flow"), QStringLiteral("bicycle")},
        {QStringLiteral("apple_health"), QStringLiteral("heart.text.square.fill")},
        {QStringLiteral("withings"), QStringLiteral("scalemass.fill")},
        {QStringLiteral("openai_coach"), QStringLiteral("sparkles")},
    };
    const auto found = symbols.find(key);
    return found != symbols.end() ? found->second : QStringLiteral("waveform.path.ecg");
}

QString metricSymbolName(const QString &key)
{
    if (key.contains(u"heart"))
        return QStringLiteral("heart.fill");
    if (key.contains(u"sleep"))
        return QStringLiteral("moon.stars.fill");
    if (key.contains(u"blood_pressure"))
        return QStringLiteral("gauge.with.dots.needle.67percent");
    if (key == u"spo2")
        return QStringLiteral("lungs.fill");
    if (key.contains(u"energy") || key.contains(u"battery"))
        return QStringLiteral("bolt.fill");
    if (key.contains(u"weight") || key.contains(u"mass"))
        return QStringLiteral("scalemass.fill");
    return QStringLiteral("waveform.path.ecg");
}

QString metricLabel(const QString &key, const std::optional<MetricDefinition> &definition)
{
    if (key == u"nutrition_energy")
        return QStringLiteral("Nahrung");
    if (definition)
        return definition->label;
    QString words = key;
    words.replace(u'_', u' ');
    return capitalized(words);
}

QStringList visibleMetrics(const std::optional<HealthSummary> &summary)
{
    QStringList keys = primaryMetrics;
    if (summary) {
        for (const QString &key : optionalMetrics) {
            if (summary->latest.contains(key))
                keys << key;
        }
    }
    return keys;
}

QString firstName(const std::optional<TorvaneUser> &user)
{
    if (!user)
        return {};
    return user->displayName.split(u' ').value(0);
}

std::optional<QString> vo2maxBand(const std::optional<FitnessOverview> &fitness)
{
    if (!fitness)
        return std::nullopt;
    return fitness->mine.vo2maxBand;
}

QColor metricValueColor(const QString &key, const std::optional<QString> &band)
{
    if (key != u"vo2max")
        return AppColors::primaryText();
    if (band == u"blue")
        return QColor(0, 122, 255);
    if (band == u"yellow")
        return QColor(255, 204, 0);
    if (band == u"red")
        return QColor(255, 59, 48);
    return AppColors::accentGreen();
}

Measurement dailyPlaceholder(const QString &key, Timestamp now)
{
    Measurement placeholder;
    placeholder.id = QStringLiteral("daily-empty-") + key;
    placeholder.metric = key;
    placeholder.value = 0;
    placeholder.unit = key == u"steps" ? QStringLiteral("count") : QStringLiteral("kcal");
    placeholder.startAt = now;
    placeholder.endAt = now;
    placeholder.source = QStringLiteral("Heute");
    placeholder.sourceId = placeholder.id;
    return placeholder;
}

QString valueText(const Measurement &measurement)
{
    if (measurement.textValue && !measurement.textValue->isEmpty())
        return *measurement.textValue;
    return formatValue(measurement.value, measurement.unit);
}

bool startsOnDay(const Measurement &measurement, QDate day, const QTimeZone &zone)
{
    return toQDateTime(measurement.startAt).toTimeZone(zone).date() == day;
}

std::optional<Measurement> latestValue(const QString &key, const std::optional<HealthSummary> &summary,
                                       const std::vector<Measurement> &measurements)
{
    if (summary) {
        const auto found = summary->latest.find(key);
        if (found != summary->latest.end())
            return found->second;
    }
    const auto stored = std::find_if(measurements.begin(), measurements.end(),
                                     [&](const Measurement &m) { return m.metric == key; });
    if (stored != measurements.end())
        return *stored;
    return std::nullopt;
}

Measurement todaysValue(const QString &key, const std::vector<Measurement> &series, Timestamp now,
                        const QTimeZone &zone)
{
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    for (const Measurement &m : series) {
        if (m.metric == key && startsOnDay(m, today, zone))
            return m;
    }
    return dailyPlaceholder(key, now);
}

std::optional<double> median(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[mid];
    return (values[mid - 1] + values[mid]) / 2;
}

std::vector<SourceMedian> sourceMedians(const QString &key, const std::vector<Measurement> &values)
{
    if (key != u"vo2max")
        return {};
    std::map<QString, std::vector<double>> bySource;
    std::vector<double> all;
    all.reserve(values.size());
    for (const Measurement &m : values) {
        bySource[m.source].push_back(m.value);
        all.push_back(m.value);
    }
    std::vector<SourceMedian> entries;
    for (auto &[source, numbers] : bySource) {
        if (const auto value = median(std::move(numbers)))
            entries.push_back({sourceLabel(source), *value});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SourceMedian &a, const SourceMedian &b) { return a.label < b.label; });
    if (const auto overall = median(std::move(all)))
        entries.insert(entries.begin(), {QStringLiteral("Alle Quellen"), *overall});
    return entries;
}

QColor batteryChargeColor(double level)
{
    if (level >= 67)
        return AppColors::accentGreen();
    if (level >= 34)
        return QColor(255, 204, 0);
    return QColor(255, 59, 48);
}

double batteryFill(double level)
{
    if (!std::isfinite(level))
        return 0;
    return std::clamp(level / 100, 0.0, 1.0);
}

QString batteryAccessibleName(double level)
{
    const double rounded = std::isfinite(level) ? std::round(level) : 0;
    return QStringLiteral("Body Battery %1 Prozent").arg(qint64(rounded));
}

} // namespace brevaro::dashboard
