#include "async/Errors.h"
#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "store/RefreshLoaders.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QDateTime>

#include <algorithm>

namespace brevaro {

namespace {

QString queryDate(Timestamp time)
{
    return toQDateTime(time).toUTC().toString(Qt::ISODate);
}

const QString measurementsPath = QStringLiteral("api/v1/measurements");

QueryItem item(const char *name, QString value)
{
    return {QString::fromLatin1(name), std::move(value)};
}

// A read through the client's general steps, for answers whose query the screens shape themselves.
template <class Answer>
QCoro::Task<Answer> readJSON(APIClient client, QString path, QueryItems query)
{
    APIRequest request = client.makeRequest(path, query);
    request.timeout = std::chrono::seconds(12);
    const APIResponse response = co_await client.send(std::move(request), 2);
    APIClient::validate(response);
    co_return APIClient::decode<Answer>(response.body, path);
}

// The day-based reads of the overview and sleep screens: everything from a day on, in the
// device's time zone.
template <class Answer>
QCoro::Task<Answer> readDaysFrom(TorvaneStore &store, QString path, QString from)
{
    DataLoadToken token(store);
    Q_EMIT store.dataReloadStarted();
    const QueryItems query{item("from", std::move(from)), item("timezone", currentTimeZoneID())};
    const APIClient client = store.apiClient();
    co_return co_await readJSON<Answer>(client, path, query);
}

} // namespace

QCoro::Task<void> TorvaneStore::loadMeasurements(QString metric, QString source)
{
    QPointer<TorvaneStore> self(this);
    DataLoadToken token(*this);
    Q_EMIT dataReloadStarted();
    // Only the latest request publishes: answers can come back in any order.
    const QUuid loadID = QUuid::createUuid();
    m_measurementsLoadID = loadID;
    const QUuid generation = m_sessionGeneration;
    const std::optional<QString> userID = currentUserID();
    const auto stillWanted = [&] { return self && self->m_measurementsLoadID == loadID && isCurrent(generation, userID); };
    QueryItems query{item("limit", QStringLiteral("1000"))};
    if (!metric.isEmpty())
        query.push_back(item("metric", metric));
    if (!source.isEmpty())
        query.push_back(item("source", source));
    try {
        const APIClient client = apiClient();
        auto answer = co_await client.fetchArray<Measurement>(measurementsPath, query);
        if (stillWanted())
            setMeasurements(std::move(answer));
    } catch (...) {
        if (stillWanted())
            handleError(std::current_exception());
    }
}

QCoro::Task<std::vector<Measurement>> TorvaneStore::fetchMeasurements(QString metric, Timestamp from, Timestamp to,
                                                                      bool carryForward, std::stop_token stop)
{
    DataLoadToken token(*this);
    Q_EMIT dataReloadStarted();
    QueryItems query{item("limit", QStringLiteral("5000"))};
    if (!metric.isEmpty())
        query.push_back(item("metric", metric));
    query.push_back(item("from", queryDate(from)));
    query.push_back(item("to", queryDate(to)));
    if (carryForward)
        query.push_back(item("carry_forward", QStringLiteral("true")));
    APIClient client = apiClient();
    client.stopToken = stop;
    co_return co_await client.fetchArray<Measurement>(measurementsPath, query);
}

QCoro::Task<MeasurementSeries> TorvaneStore::fetchMeasurementSeries(QString metric, Timestamp from, Timestamp to,
                                                                    bool carryForward, std::stop_token stop)
{
    DataLoadToken token(*this);
    Q_EMIT dataReloadStarted();
    QueryItems query{item("metric", metric), item("from", queryDate(from)), item("to", queryDate(to)),
                     item("points", QStringLiteral("800"))};
    if (carryForward)
        query.push_back(item("carry_forward", QStringLiteral("true")));
    APIClient client = apiClient();
    client.stopToken = stop;
    const QString seriesPath = QStringLiteral("api/v1/measurements/series");
    co_return co_await readJSON<MeasurementSeries>(client, seriesPath, query);
}

QCoro::Task<DailyTotals> TorvaneStore::fetchDashboardDaily(QString from)
{
    const QString path = QStringLiteral("api/v1/dashboard/daily");
    return readDaysFrom<DailyTotals>(*this, path, std::move(from));
}

QCoro::Task<DailyTotals> TorvaneStore::fetchDashboardDaily(Timestamp from, Timestamp to)
{
    DataLoadToken token(*this);
    Q_EMIT dataReloadStarted();
    const APIClient client = apiClient();
    const QString zone = currentTimeZoneID();
    co_return co_await client.fetchDailyTotals(from, to, zone);
}

QCoro::Task<SleepNights> TorvaneStore::fetchSleepNights(QString from)
{
    const QString path = QStringLiteral("api/v1/sleep/nights");
    return readDaysFrom<SleepNights>(*this, path, std::move(from));
}

QCoro::Task<void> TorvaneStore::updateDataRoute(DataRoute route)
{
    if (isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    QPointer<TorvaneStore> self(this);
    const QUuid generation = m_sessionGeneration;
    const std::optional<QString> userID = currentUserID();
    const APIClient client = apiClient();
    DataRoute stored = co_await client.updateRoute(route);
    if (!self || !isCurrent(generation, userID))
        throw CancelledError();
    std::vector<DataRoute> updated = routes();
    const auto same = std::find_if(updated.begin(), updated.end(),
                                   [&](const DataRoute &entry) { return entry.metric == stored.metric; });
    if (same != updated.end())
        *same = std::move(stored);
    else
        updated.push_back(std::move(stored));
    setRoutes(std::move(updated));
}

} // namespace brevaro
