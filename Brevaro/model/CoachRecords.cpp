#include "model/CoachRecords.h"

#include <algorithm>
#include <chrono>

namespace brevaro {

namespace {

// The earliest moment the filter knows: no acknowledgement is ever stored before it.
constexpr Timestamp earliestMoment{std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};
// Observation times before this are the server's placeholders for "not observed".
constexpr Timestamp firstRealObservation{std::chrono::sys_days{std::chrono::year{2} / std::chrono::January / 1}};

QString metricKey(const QString &metric)
{
    return metric.toLower();
}

bool isUrgent(const CoachAlert &alert)
{
    return alert.severity == QLatin1String("urgent");
}

// An alert stays visible unless the server or the filter says the user has dealt with it. The
// risk and the analysis share this one rule: an alert without observation time is not "after"
// a confirmation, so confirming a metric hides its undated alerts everywhere.
bool isVisible(const CoachAlert &alert, const CoachWarningFilter &filter)
{
    const std::optional<Timestamp> observed = alert.observedDate();
    if (alert.acknowledgedAt && (!observed || *observed <= *alert.acknowledgedAt))
        return false;
    const auto entry = filter.confirmedThrough.find(metricKey(alert.metric));
    if (entry == filter.confirmedThrough.end())
        return true;
    return observed && *observed > entry->second;
}

std::vector<CoachAlert> visibleAlerts(const std::vector<CoachAlert> &alerts, const CoachWarningFilter &filter)
{
    std::vector<CoachAlert> kept;
    std::copy_if(alerts.begin(), alerts.end(), std::back_inserter(kept),
                 [&](const CoachAlert &alert) { return isVisible(alert, filter); });
    return kept;
}

} // namespace

std::optional<Timestamp> CoachAlert::observedDate() const
{
    if (!observedAt || *observedAt < firstRealObservation)
        return std::nullopt;
    return observedAt;
}

CoachRisk CoachRisk::filtered(const CoachWarningFilter &filter) const
{
    CoachRisk result;
    result.alerts = visibleAlerts(alerts, filter);
    result.urgent = std::any_of(result.alerts.begin(), result.alerts.end(), isUrgent);
    result.disclaimer = disclaimer;
    return result;
}

CoachAnalysis CoachAnalysis::applyWarningFilter(const CoachWarningFilter &filter) const
{
    CoachAnalysis result = *this;
    result.alerts = visibleAlerts(alerts, filter);
    if (result.alerts.size() == alerts.size())
        return result;
    if (std::any_of(result.alerts.begin(), result.alerts.end(), isUrgent))
        result.riskLevel = QStringLiteral("urgent");
    else if (!result.alerts.empty())
        result.riskLevel = QStringLiteral("attention");
    else
        result.riskLevel = QStringLiteral("normal");
    return result;
}

void CoachWarningFilter::record(const CoachAlertAcknowledgement &acknowledgement)
{
    Timestamp &entry =
        confirmedThrough.try_emplace(metricKey(acknowledgement.metric), earliestMoment).first->second;
    entry = std::max(entry, acknowledgement.acknowledgedAt);
}

} // namespace brevaro
