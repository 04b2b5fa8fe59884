// The loaders screens await for slices of server data, and saving a data route.

#include "support/StoreFixture.h"

#include "model/Iso8601.h"
#include "store/TorvaneAppError.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>
#include <QTimeZone>

#include <functional>

namespace brevaro::test {

using Load = std::function<QCoro::Task<void>(TorvaneStore &)>;
using Items = QList<QPair<QString, QString>>;

} // namespace brevaro::test

// Registers both aliases with Qt's meta-type system so QTest::addColumn and QFETCH can carry a
// loader and an ordered query list as data-table columns.
Q_DECLARE_METATYPE(brevaro::test::Load)
Q_DECLARE_METATYPE(brevaro::test::Items)

namespace brevaro::test {

namespace {

// Fixed UTC instants keep the expected "from" and "to" text exact, with the "Z" suffix; may8 has
// 30 seconds so the rows show that seconds survive as "2024-05-08T12:00:30Z".
const Timestamp may1 = fromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
const Timestamp may8 = fromQDateTime(QDateTime(QDate(2024, 5, 8), QTime(12, 0, 30), Qt::UTC));

// Runs a returning loader for the request it sends only.
template <class Call>
Load ignoring(Call call)
{
    // Awaits the wrapped call and drops its result, so the table only checks the request sent; any
    // exception from the call still reaches awaitTask.
    return [call](TorvaneStore &store) -> QCoro::Task<void> {
        co_await call(store);
    };
}

// Only metric and appleEnabled are set, so two routes built here differ only in those fields.
DataRoute route(const QString &metric, bool apple)
{
    DataRoute entry;
    entry.metric = metric;
    entry.appleEnabled = apple;
    return entry;
}

QString timeZone()
{
    // The dashboard and sleep rows expect the machine's own zone id, so these expectations follow
    // whatever system runs the test.
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace

class OnDemandLoaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a loader, the path without its leading slash, the body the fake server
    // returns, and the query items in the exact order they must be sent, because QCOMPARE on the
    // list is order-sensitive.
    void exactQueries_data()
    {
        QTest::addColumn<Load>("load");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Items>("query");
        // The measurement endpoints answer an empty JSON array, while the series endpoint gets an
        // encoded default MeasurementSeries so its reply still decodes.
        const QByteArray list = "[]";
        const QByteArray series = json::encode(MeasurementSeries{});
        QTest::newRow("data screen, everything")
            << Load([](TorvaneStore &s) { return s.loadMeasurements({}, {}); }) << "api/v1/measurements" << list
            << Items{{"limit", "1000"}};
        // Metric and source are sent after limit only when given; the previous row sends limit
        // alone for empty arguments.
        QTest::newRow("data screen, metric and source")
            << Load([](TorvaneStore &s) { return s.loadMeasurements("heart_rate", "garmin"); })
            << "api/v1/measurements" << list
            << Items{{"limit", "1000"}, {"metric", "heart_rate"}, {"source", "garmin"}};
        // Range fetches use limit 5000 rather than the data screen's 1000, and carry_forward is
        // left out entirely when false.
        QTest::newRow("range, no metric, no carry")
            << ignoring([](TorvaneStore &s) { return s.fetchMeasurements({}, may1, may8, false); })
            << "api/v1/measurements" << list
            << Items{{"limit", "5000"}, {"from", "2024-05-01T12:00:00Z"}, {"to", "2024-05-08T12:00:30Z"}};
        QTest::newRow("range, metric, carry forward")
            << ignoring([](TorvaneStore &s) { return s.fetchMeasurements("body_mass", may1, may8, true); })
            << "api/v1/measurements" << list
            << Items{{"limit", "5000"}, {"metric", "body_mass"}, {"from", "2024-05-01T12:00:00Z"},
                     {"to", "2024-05-08T12:00:30Z"}, {"carry_forward", "true"}};
        // Unlike the list endpoint, the series query keeps metric as an empty value and always
        // asks for 800 points.
        QTest::newRow("series, empty metric still sent")
            << ignoring([](TorvaneStore &s) { return s.fetchMeasurementSeries({}, may1, may8, false); })
            << "api/v1/measurements/series" << series
            << Items{{"metric", ""}, {"from", "2024-05-01T12:00:00Z"}, {"to", "2024-05-08T12:00:30Z"}, {"points", "800"}};
        QTest::newRow("series, carry forward")
            << ignoring([](TorvaneStore &s) { return s.fetchMeasurementSeries("vo2max", may1, may8, true); })
            << "api/v1/measurements/series" << series
            << Items{{"metric", "vo2max"}, {"from", "2024-05-01T12:00:00Z"}, {"to", "2024-05-08T12:00:30Z"},
                     {"points", "800"}, {"carry_forward", "true"}};
        QTest::newRow("daily totals")
            << ignoring([](TorvaneStore &s) { return s.fetchDashboardDaily("2024-05-01"); }) << "api/v1/dashboard/daily"
            << json::encode(DailyTotals{}) << Items{{"from", "2024-05-01"}, {"timezone", timeZone()}};
        QTest::newRow("sleep nights")
            << ignoring([](TorvaneStore &s) { return s.fetchSleepNights("2024-04-01"); }) << "api/v1/sleep/nights"
            << json::encode(SleepNights{}) << Items{{"from", "2024-04-01"}, {"timezone", timeZone()}};
    }
    // One sign-in, one registered answer, one awaited load: the checks require exactly one
    // request, the path with a slash prepended, a single dataReloadStarted signal, and no load
    // token left once the task ends.
    void exactQueries()
    {
        QFETCH(Load, load);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(Items, query);
        StoreFixture f;
        f.signIn();
        f.server.on("GET", path, FakeAnswer::json(200, answer));
        int started = 0;
        // The counter is captured by reference; the connection lives only as long as the fixture's
        // store, which is destroyed before the counter goes out of scope.
        QObject::connect(f.store.get(), &TorvaneStore::dataReloadStarted, [&] { ++started; });
        awaitTask(load(*f.store));
        QCOMPARE(f.server.requests().size(), std::size_t(1));
        QCOMPARE(f.server.requests().front().path, QLatin1Char('/') + path);
        QCOMPARE(f.server.requests().front().queryItems(), query);
        QCOMPARE(started, 1);
        QVERIFY(f.store->activeDataLoads().isEmpty());
    }

    // Each running load shows in the indicator, and a failing one leaves nothing behind.
    void loadTokens_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answer") << 200;
        QTest::newRow("failure") << 500;
    }
    // The 200 ms delay keeps both requests pending while the token list is read, so two calls with
    // identical arguments must show as two separate entries.
    void loadTokens()
    {
        QFETCH(int, status);
        StoreFixture f;
        f.signIn();
        f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(status, "[]").after(200ms));
        auto first = f.store->fetchMeasurements({}, may1, may8, false);
        auto second = f.store->fetchMeasurements({}, may1, may8, false);
        QCOMPARE(f.store->activeDataLoads().size(), 2);
        QCOMPARE(f.store->activeDataLoads().size(), 2);
        // On the failure row awaitTask throws an APIClientError carrying 500; the QCOMPARE inside
        // the try makes an unexpected success on that row fail the test.
        for (auto *task : {&first, &second}) {
            try {
                awaitTask(std::move(*task));
                QCOMPARE(status, 200);
            } catch (const APIClientError &error) {
                QCOMPARE(error.status(), status);
            }
        }
        // Tokens are released after both success and failure, so the list is empty either way.
        QVERIFY(f.store->activeDataLoads().isEmpty());
    }

    // Unlike the fetch functions, loadMeasurements is awaited without a try, so a 500 must be
    // caught inside it and reported as an error message that the status line mirrors.
    void dataScreenFailureIsReported()
    {
        StoreFixture f;
        f.signIn();
        Measurement kept;
        kept.metric = QStringLiteral("steps");
        f.store->setMeasurements({kept});
        f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(500, "{}"));
        awaitTask(f.store->loadMeasurements({}, {}));
        QVERIFY(f.store->errorMessage());
        QCOMPARE(f.store->status(), *f.store->errorMessage());
        // The measurement set before the failing load is kept rather than cleared.
        QCOMPARE(f.store->measurements().size(), std::size_t(1));
    }

    // A sign-out while the data screen waits drops its answer and its error.
    void signOutDropsTheDataScreenAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answer") << 200;
        QTest::newRow("failure") << 500;
    }
    // The answer carries two measurements, so an empty list afterwards proves the late answer was
    // dropped, not merely empty.
    void signOutDropsTheDataScreenAnswer()
    {
        QFETCH(int, status);
        StoreFixture f;
        f.signIn();
        std::vector<Measurement> answer(2);
        f.server.on("GET", QStringLiteral("api/v1/measurements"),
                    FakeAnswer::json(status, json::encode(answer)).after(lateAnswer));
        auto load = f.store->loadMeasurements({}, {});
        // Waiting until the request has reached the server makes the reset fall inside the load
        // rather than before it.
        QVERIFY(f.server.waitForRequests(1));
        f.store->resetSessionState();
        awaitTask(std::move(load));
        QVERIFY(f.store->measurements().empty());
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    }

    // The data screen shows what was asked for last, whatever order the answers come back in.
    void latestMeasurementLoadWins_data()
    {
        QTest::addColumn<int>("olderStatus");
        QTest::newRow("older answer late") << 200;
        QTest::newRow("older failure late") << 500;
    }
    // The older load starts first and is answered late, while the newer one is awaited to
    // completion before the older finishes; the store must keep the steps result and stay free of
    // errors even when the late one fails.
    void latestMeasurementLoadWins()
    {
        QFETCH(int, olderStatus);
        StoreFixture f;
        f.signIn();
        Measurement weight;
        weight.metric = QStringLiteral("body_mass");
        Measurement steps;
        steps.metric = QStringLiteral("steps");
        // The first answer, delayed by lateAnswer, serves the body_mass request; the second,
        // immediate one serves steps.
        f.server.on("GET", QStringLiteral("api/v1/measurements"),
                    QList<FakeAnswer>{FakeAnswer::json(olderStatus, json::encode(std::vector{weight})).after(lateAnswer),
                                      FakeAnswer::json(200, json::encode(std::vector{steps}))});
        auto older = f.store->loadMeasurements(QStringLiteral("body_mass"), {});
        QVERIFY(f.server.waitForRequests(1));
        awaitTask(f.store->loadMeasurements(QStringLiteral("steps"), {}));
        awaitTask(std::move(older));
        QCOMPARE(f.store->measurements().size(), std::size_t(1));
        QCOMPARE(f.store->measurements().front().metric, QStringLiteral("steps"));
        QVERIFY(!f.store->errorMessage());
    }

    void savedRouteReplacesOrAppends_data()
    {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("present: replaced in place") << "steps" << QStringList{"heart_rate", "steps", "vo2max"};
        QTest::newRow("new: appended") << "body_mass" << QStringList{"heart_rate", "steps", "vo2max", "body_mass"};
    }
    // The route is sent with appleEnabled false while the server replies true, so the flag read
    // back shows which copy was stored.
    void savedRouteReplacesOrAppends()
    {
        QFETCH(QString, metric);
        QFETCH(QStringList, order);
        StoreFixture f;
        f.signIn();
        f.store->setRoutes({route("heart_rate", false), route("steps", false), route("vo2max", false)});
        // The server's stored route is what lands, not the one sent.
        f.server.on("PUT", QStringLiteral("api/v1/routes/") + metric, jsonAnswer(route(metric, true)));
        awaitTask(f.store->updateDataRoute(route(metric, false)));
        QStringList metrics;
        for (const DataRoute &entry : f.store->routes())
            metrics.append(entry.metric);
        QCOMPARE(metrics, order);
        // indexOf gives the expected position: 1 for steps, which is replaced in place, and 3 for
        // body_mass, which is appended at the end.
        QVERIFY(f.store->routes()[std::size_t(order.indexOf(metric))].appleEnabled);
    }

    // In a demo session, runAction returns false, nothing reaches the server, and the status line
    // carries the read-only notice.
    void demoCannotSaveARoute()
    {
        StoreFixture f;
        f.signIn();
        f.store->setIsDemoSession(true);
        QVERIFY(!awaitTask(f.store->runAction(QStringLiteral("Datenroute"), true,
                                              [&] { return f.store->updateDataRoute(route("steps", true)); })));
        QVERIFY(f.server.requests().empty());
        QCOMPARE(f.store->status(),
                 QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar."));
    }

    // With two definitions sharing the key "steps", the lookup returns the first ("Schritte"). It
    // is case-sensitive, so "Steps" finds nothing, and an empty store also yields nothing.
    void definitionLookup()
    {
        StoreFixture f;
        QVERIFY(!f.store->definition(QStringLiteral("steps")));
        MetricDefinition first;
        first.key = QStringLiteral("steps");
        first.label = QStringLiteral("Schritte");
        MetricDefinition second = first;
        second.label = QStringLiteral("Zweite");
        f.store->setDefinitions({first, second});
        QCOMPARE(f.store->definition(QStringLiteral("steps"))->label, QStringLiteral("Schritte"));
        QVERIFY(!f.store->definition(QStringLiteral("Steps")));
    }
};

// Expands to the test's main function for OnDemandLoaders, run without a GUI.
BREVARO_TEST_GUILESS_MAIN(OnDemandLoaders)

} // namespace brevaro::test

#include "tst_ondemandloaders.moc"
