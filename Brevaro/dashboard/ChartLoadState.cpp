/*
 * Tracks one chart's load through started, succeeded, failed and stopped calls, and derives from
 * that the title, description, symbol and notice shown beside or instead of the chart.
 */
#include "dashboard/ChartLoadState.h"

#include "ui/Symbols.h"

namespace brevaro {

void ChartLoadState::started()
{
    m_loading = true;
    Q_EMIT changed();
}

void ChartLoadState::succeeded()
{
    m_loading = false;
    // Success clears any earlier failure, which removes both the replacement and the notice.
    m_failure.clear();
    Q_EMIT changed();
}

void ChartLoadState::failed(const QString &message)
{
    m_loading = false;
    m_failure = message;
    Q_EMIT changed();
}

void ChartLoadState::stopped()
{
    // Cancelling keeps the last failure, so an earlier error still shows.
    m_loading = false;
    Q_EMIT changed();
}

void ChartLoadState::setHasValues(bool hasValues)
{
    // An unchanged value returns early and emits nothing.
    if (hasValues == m_hasValues)
        return;
    m_hasValues = hasValues;
    Q_EMIT changed();
}

QString ChartLoadState::title() const
{
    if (!replacesChart())
        return {};
    return m_loading ? QStringLiteral("Werte werden geladen …") : QStringLiteral("Werte nicht geladen");
}

QString ChartLoadState::description() const
{
    if (!replacesChart())
        return {};
    return m_loading ? QStringLiteral("Der Zeitverlauf kommt gleich vom Server.") : m_failure;
}

QString ChartLoadState::symbol() const
{
    return symbolGlyph(m_loading ? u"hourglass" : u"exclamationmark.triangle.fill");
}

QString ChartLoadState::notice() const
{
    // Example: with failure "Timeout" and values shown, the notice reports the failed update;
    // without values, the failure replaces the chart instead.
    if (m_loading || m_failure.isEmpty() || !m_hasValues)
        return {};
    return QStringLiteral("Aktualisierung fehlgeschlagen: ") + m_failure
        + QStringLiteral(" Angezeigt werden die zuletzt geladenen Werte.");
}

} // namespace brevaro
