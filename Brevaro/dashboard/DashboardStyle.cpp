/*
 * Exposes to QML the page background colour and the battery gauge's colour, fill and accessible
 * name. Each is taken from the app colours or the dashboard metric rules. The background's change
 * signal fires whenever the colour theme changes.
 */
#include "dashboard/DashboardStyle.h"

#include "dashboard/MetricRules.h"
#include "ui/AppColors.h"

namespace brevaro {

DashboardStyle::DashboardStyle(QObject *parent)
    : QObject(parent)
{
    ThemeChanges::follow(this, [this] { Q_EMIT groupedBackgroundChanged(); });
}

QColor DashboardStyle::groupedBackground()
{
    return AppColors::pageBackground();
}

QColor DashboardStyle::batteryColor(double level)
{
    return dashboard::batteryChargeColor(level);
}

double DashboardStyle::batteryFill(double level)
{
    return dashboard::batteryFill(level);
}

QString DashboardStyle::batteryName(double level)
{
    return dashboard::batteryAccessibleName(level);
}

} // namespace brevaro
