#include "dashboard/DashboardStyle.h"

#include "dashboard/MetricRules.h"

namespace brevaro {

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
