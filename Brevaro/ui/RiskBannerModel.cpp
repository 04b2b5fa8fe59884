/*
 * Decides which coach alerts the banner shows and turns them into rows. setRisk filters the risk's
 * alerts down to the current ones, notes whether any of them is urgent and republishes the rows.
 * setTimeZone republishes so the observation times change zone. The header text, symbol and
 * colours all derive from m_urgent. changed fires on every republish and on theme changes.
 * Confirming an alert is left to the caller's callback.
 */
#include "ui/RiskBannerModel.h"

#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Symbols.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace brevaro {

std::vector<CoachAlert> currentAlerts(const CoachRisk &risk)
{
    std::vector<CoachAlert> kept;
    for (const CoachAlert &alert : risk.alerts) {
        const auto observed = alert.observedDate();
        // An alert is kept when it was never acknowledged, or when its observed date is later than
        // the acknowledgement. An acknowledged alert without an observed date stays hidden.
        if (!alert.acknowledgedAt || (observed && *observed > *alert.acknowledgedAt))
            kept.push_back(alert);
    }
    return kept;
}

bool hasUrgentAlert(const std::vector<CoachAlert> &alerts)
{
    return std::any_of(alerts.begin(), alerts.end(),
                       [](const CoachAlert &alert) { return alert.severity == u"urgent"; });
}

RiskBannerModel::RiskBannerModel(QObject *parent) : QObject(parent)
{
    // A theme change emits changed so that the colour properties are read again.
    ThemeChanges::follow(this, [this] { emit changed(); });
}

void RiskBannerModel::setRisk(CoachRisk risk)
{
    m_risk = std::move(risk);
    m_current = currentAlerts(m_risk);
    m_urgent = hasUrgentAlert(m_current);
    publishAlerts();
}

void RiskBannerModel::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    publishAlerts();
}

void RiskBannerModel::publishAlerts()
{
    std::vector<RiskAlertRow> rows;
    for (const CoachAlert &alert : m_current)
        rows.push_back({alert.title, alert.observedValue, observationText(alert), alert.nextStep});
    m_alerts.setRows(std::move(rows));
    emit changed();
}

QString RiskBannerModel::headerText() const
{
    return m_urgent ? QStringLiteral("Dringender Messwert-Hinweis") : QStringLiteral("Gesundheitshinweis");
}

QString RiskBannerModel::headerSymbol() const
{
    return symbolGlyph(m_urgent ? u"exclamationmark.triangle.fill" : u"info.circle.fill");
}

QString RiskBannerModel::observationText(const CoachAlert &alert) const
{
    const auto observed = alert.observedDate();
    if (!observed)
        return {};
    return QStringLiteral("Messung: ")
           + formatDateTime(toQDateTime(*observed).toTimeZone(m_zone), DateStyle::Abbreviated, TimeStyle::Standard);
}

QString RiskBannerModel::acknowledgeText()
{
    return QStringLiteral("Hinweis bestätigen");
}

QColor RiskBannerModel::backgroundColor() const
{
    return withOpacity(m_urgent ? AppColors::urgentRed() : AppColors::warningOrange(), 0.12);
}

QColor RiskBannerModel::textColor() const
{
    return m_urgent ? AppColors::urgentRed() : AppColors::primaryText();
}

void RiskBannerModel::acknowledge(int index)
{
    // Nothing happens when the index is outside the current alerts or when no callback is set.
    if (index < 0 || std::size_t(index) >= m_current.size() || !m_acknowledge)
        return;
    // Copy first: the callback may hand the banner a new risk.
    const CoachAlert alert = m_current[std::size_t(index)];
    m_acknowledge(alert);
}

} // namespace brevaro
