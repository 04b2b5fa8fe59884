#include "api/APIClientRun.h"

#include "model/Iso8601.h"
#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/StatusRecords.h"
#include "model/TrainingRecords.h"

#include <QTimeZone>

// Daily totals, data routes, nutrition, training plans, check-ins and the calendar.
namespace brevaro {

using json::EmptyBody;

QCoro::Task<DailyTotals> APIClient::fetchDailyTotals(Timestamp from, Timestamp to, const QString &timezone) const
{
    return run<DailyTotals>(Endpoint::read(u"api/v1/dashboard/daily", {{QStringLiteral("from"), formatIso8601(from)},
                                                                       {QStringLiteral("to"), formatIso8601(to)},
                                                                       {QStringLiteral("timezone"), timezone}}));
}

QCoro::Task<DataRoute> APIClient::updateRoute(const DataRoute &route) const
{
    return run<DataRoute>(Endpoint::write("PUT", {u"api/v1/routes/", segment(route.metric)}), route);
}

QCoro::Task<std::vector<NutritionEntry>> APIClient::fetchNutrition(int limit) const
{
    return fetchArray<NutritionEntry>(QStringLiteral("api/v1/nutrition"),
                                      {{QStringLiteral("limit"), QString::number(limit)}});
}

QCoro::Task<std::vector<NutritionSummary>> APIClient::fetchNutritionDaily(int days) const
{
    return fetchArray<NutritionSummary>(
        QStringLiteral("api/v1/nutrition/daily"),
        {{QStringLiteral("days"), QString::number(days)},
         {QStringLiteral("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}});
}

QCoro::Task<NutritionEntry> APIClient::addNutritionEntry(const NutritionEntry &entry) const
{
    return run<NutritionEntry>(Endpoint::write("POST", u"api/v1/nutrition"), entry);
}

QCoro::Task<TrainingPlan> APIClient::generateTrainingPlan(const TrainingPlanRequest &request) const
{
    return run<TrainingPlan>(Endpoint::write("POST", u"api/v1/training-plans/generate"), request);
}

QCoro::Task<TrainingPlan> APIClient::adjustTrainingPlan(const QString &id, const QString &message) const
{
    return run<TrainingPlan>(Endpoint::write("POST", {u"api/v1/training-plans/", segment(id), u"/adjust"}),
                             TrainingPlanAdjustmentRequest{message});
}

QCoro::Task<APIStatus> APIClient::endTrainingPlan(const QString &id) const
{
    return run<APIStatus>(Endpoint::write("POST", {u"api/v1/training-plans/", segment(id), u"/end"}), EmptyBody{});
}

QCoro::Task<void> APIClient::deleteTrainingPlan(const QString &id) const
{
    return run<void>(Endpoint::write("DELETE", {u"api/v1/training-plans/", segment(id)}));
}

QCoro::Task<TrainingCalendarSubscription> APIClient::createTrainingCalendarSubscription() const
{
    return run<TrainingCalendarSubscription>(Endpoint::write("POST", u"api/v1/training-calendar/subscription"),
                                             EmptyBody{});
}

QCoro::Task<CalendarBusyStatus> APIClient::fetchCalendarBusyStatus() const
{
    return run<CalendarBusyStatus>(Endpoint::read(u"api/v1/calendar/busy/status"));
}

QCoro::Task<APIStatus> APIClient::uploadCalendarBusy(const CalendarBusySyncRequest &request) const
{
    return run<APIStatus>(Endpoint::write("PUT", u"api/v1/calendar/busy"), request);
}

QCoro::Task<TrainingCheckin> APIClient::addTrainingCheckin(const TrainingCheckin &checkin) const
{
    return run<TrainingCheckin>(Endpoint::write("POST", u"api/v1/training-checkins"), checkin);
}

} // namespace brevaro
