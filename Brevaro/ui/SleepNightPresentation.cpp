#include "ui/SleepNightPresentation.h"

#include <algorithm>
#include <iterator>

namespace brevaro {

namespace {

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

} // namespace brevaro
