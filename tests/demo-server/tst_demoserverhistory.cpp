// The demo server program on the state of two years of Apple Health uploads: a state file from
// before the upload database hands its uploads over whole, every later start is ready without
// reading them, the reads answer from the whole history, and the port of the last start is taken
// again while it is free. Two years at a lighter density than the README's seed (heart rate every
// 30 minutes instead of 10, no workout streams): about 57,000 values, the same indexed reads.

#include "demo-server/DemoState.h"

#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "model/codec/Codec.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <map>

// Named apart from the other tests of the program, which share its compilation batches.
namespace brevaro::demo::longHistory {

using test::awaitTask;

const Timestamp historyNow = *parseIso8601(std::string_view("2026-03-02T08:00:00Z"));
const QString password = QStringLiteral("test-passwort");
constexpr int historyDays = 730;

// The uploads as a state file from before the upload database held them, and what the reads
// must find in them.
struct History
{
    StateFileUploads uploads;
    std::map<QString, double> stepsPerDay; // UTC days
    Measurement newestHeartRate;
    qint64 heartRates = 0;
};

Measurement uploaded(const QString &key, const QString &metric, double value, const QString &unit, Timestamp start,
                     Timestamp end)
{
    Measurement m;
    m.id = QStringLiteral("apple-") + key;
    m.userId = QStringLiteral("demo-user");
    m.metric = metric;
    m.value = value;
    m.unit = unit;
    m.startAt = start;
    m.endAt = end;
    m.source = QStringLiteral("apple_health");
    m.sourceId = key;
    return m;
}

History twoYears()
{
    History history;
    auto &values = history.uploads.measurements;
    const auto add = [&](Measurement m) { values.emplace(m.sourceId, std::move(m)); };
    const Timestamp firstDay = std::chrono::floor<std::chrono::days>(historyNow) - std::chrono::days(historyDays - 1);
    for (int day = 0; day < historyDays; ++day) {
        const Timestamp midnight = firstDay + std::chrono::days(day);
        const QString date = toQDateTime(midnight).toUTC().date().toString(Qt::ISODate);
        for (int slot = 0; slot < 48; ++slot) {
            const Timestamp at = midnight + std::chrono::minutes(30 * slot);
            if (at > historyNow)
                break;
            Measurement rate = uploaded(QStringLiteral("HR-%1-%2").arg(day).arg(slot), QStringLiteral("heart_rate"),
                                        55 + (day + slot) % 40, QStringLiteral("bpm"), at, at);
            history.newestHeartRate = rate;
            ++history.heartRates;
            add(std::move(rate));
        }
        for (int hour = 7; hour < 23 && midnight + std::chrono::hours(hour + 1) <= historyNow; ++hour) {
            const double steps = 100 + (day * 7 + hour) % 500;
            history.stepsPerDay[date] += steps;
            const Timestamp at = midnight + std::chrono::hours(hour);
            add(uploaded(QStringLiteral("ST-%1-%2").arg(day).arg(hour), QStringLiteral("steps"), steps,
                         QStringLiteral("Schritte"), at, at + std::chrono::hours(1)));
        }
        // The night before the day: in bed, then four stages.
        const Timestamp bed = midnight - std::chrono::hours(1);
        Measurement inBed = uploaded(QStringLiteral("SL-%1-bed").arg(day), QStringLiteral("sleep_stage"), 0,
                                     QStringLiteral("category"), bed, bed + std::chrono::hours(8));
        inBed.textValue = QStringLiteral("inBed");
        add(std::move(inBed));
        const char *stages[] = {"core", "deep", "rem", "core"};
        for (int i = 0; i < 4; ++i) {
            const Timestamp from = bed + std::chrono::hours(2 * i);
            Measurement stage = uploaded(QStringLiteral("SL-%1-%2").arg(day).arg(i), QStringLiteral("sleep_stage"), 1,
                                         QStringLiteral("category"), from, from + std::chrono::hours(2));
            stage.textValue = QString::fromLatin1(stages[i]);
            add(std::move(stage));
        }
        if (day % 7 == 0) {
            Workout run;
            run.id = QStringLiteral("apple-WO-%1").arg(day);
            run.source = QStringLiteral("apple_health");
            run.sourceId = QStringLiteral("WO-%1").arg(day);
            run.name = QStringLiteral("Laufen");
            run.activityType = QStringLiteral("running");
            run.startAt = midnight + std::chrono::hours(18);
            run.endAt = run.startAt + std::chrono::minutes(40);
            run.elapsedSeconds = 2400;
            run.track = std::vector<WorkoutTrackPoint>(100);
            history.uploads.workouts.emplace(run.sourceId, std::move(run));
        }
    }
    return history;
}

// The program as scripts/run starts it, on this state file; ready when it wrote its port.
struct Server
{
    Server(const QString &stateFile, QStringList portArguments)
    {
        portFile = QFileInfo(stateFile).dir().filePath(QStringLiteral("port"));
        QFile::remove(portFile);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(BREVARO_DEMO_SERVER),
                      portArguments + QStringList{QStringLiteral("--port-file"), portFile, QStringLiteral("--state-file"),
                                                  stateFile, QStringLiteral("--password"), password,
                                                  QStringLiteral("--now"), formatIso8601(historyNow)});
    }
    ~Server()
    {
        process.terminate();
        process.waitForFinished(10'000);
    }

    // Waits as scripts/run does: for the port file, while the program runs.
    quint16 ready()
    {
        QFile file(portFile);
        for (int i = 0; i < 1200 && process.state() != QProcess::NotRunning && file.size() == 0; ++i)
            QTest::qWait(50);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return quint16(file.readAll().trimmed().toUInt());
    }

    APIClient signedIn(quint16 port) const
    {
        APIClient client;
        client.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        client.token = awaitTask(client.loginWithPassword(QStringLiteral("demo@brevaro.example"), password)).accessToken;
        return client;
    }

    QString portFile;
    QProcess process;
};

MeasurementSeries series(const APIClient &client, const QString &metric, Timestamp from, Timestamp to)
{
    APIRequest request = client.makeRequest(QStringLiteral("api/v1/measurements/series"),
                                            {{QStringLiteral("metric"), metric},
                                             {QStringLiteral("from"), formatIso8601(from)},
                                             {QStringLiteral("to"), formatIso8601(to)},
                                             {QStringLiteral("points"), QStringLiteral("800")}});
    const APIResponse response = awaitTask(client.send(request, 1));
    return APIClient::decode<MeasurementSeries>(response.body, QStringLiteral("series"));
}

// The reads of a refresh and of the charts find the whole history.
void readsFindTheHistory(const APIClient &client, const History &history)
{
    const auto connectors = awaitTask(client.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors")));
    QCOMPARE(connectors.front().measurementCount, qint64(history.uploads.measurements.size()));
    QCOMPARE(connectors.front().workoutCount, qint64(history.uploads.workouts.size()));

    const HealthSummary summary = awaitTask(client.fetchSummary(QStringLiteral("UTC")));
    QCOMPARE(summary.latest.at(QStringLiteral("heart_rate")).startAt, history.newestHeartRate.startAt);
    QVERIFY(summary.measurementCount > qint64(history.uploads.measurements.size()));

    const auto newest = awaitTask(client.fetchArray<Measurement>(
        QStringLiteral("api/v1/measurements"),
        {{QStringLiteral("metric"), QStringLiteral("heart_rate")}, {QStringLiteral("source"), QStringLiteral("apple_health")},
         {QStringLiteral("limit"), QStringLiteral("3")}}));
    QCOMPARE(newest.size(), std::size_t(3));
    QCOMPARE(newest.front(), history.newestHeartRate);
    QVERIFY(newest[1].startAt < newest[0].startAt && newest[2].startAt < newest[1].startAt);

    // Two years of heart rate condensed into at most 800 points, every uploaded value counted.
    const Timestamp start = historyNow - std::chrono::days(historyDays);
    const MeasurementSeries rates = series(client, QStringLiteral("heart_rate"), start, historyNow);
    QVERIFY(rates.aggregated);
    QVERIFY(rates.points.size() <= 800 && rates.points.size() > 700);
    qint64 counted = 0;
    for (const Measurement &point : rates.points)
        counted += qint64(point.metadata->at(QStringLiteral("series_samples")).toNumber());
    QCOMPARE(counted, rates.totalCount);
    QVERIFY(rates.totalCount >= history.heartRates);
    QCOMPARE(rates.recent.front().startAt, history.newestHeartRate.startAt);

    const DailyTotals totals = awaitTask(client.fetchDailyTotals(start, historyNow, QStringLiteral("UTC")));
    int stepDays = 0;
    for (const DailyTotalPoint &point : totals.points) {
        if (point.metric != u"steps" || !history.stepsPerDay.contains(point.date))
            continue;
        ++stepDays;
        // The seeded steps of the demo account add to the uploaded ones.
        QVERIFY2(point.value >= history.stepsPerDay.at(point.date), qPrintable(point.date));
    }
    QCOMPARE(stepDays, int(history.stepsPerDay.size()));

    const SleepNights nights = awaitTask(client.fetchSleepNights(historyNow - std::chrono::days(30), historyNow,
                                                                 QStringLiteral("UTC")));
    int uploadedNights = 0;
    for (const SleepNight &night : nights.nights) {
        uploadedNights += int(std::count_if(night.sessions.begin(), night.sessions.end(), [](const SleepSession &s) {
            return s.source == u"apple_health" && s.stages.size() == 5 && s.sleepMinutes == 480;
        }));
    }
    QVERIFY2(uploadedNights >= 30, qPrintable(QString::number(uploadedNights)));

    const std::vector<Workout> workouts = awaitTask(client.fetchWorkouts());
    const auto run = std::find_if(workouts.begin(), workouts.end(), [](const Workout &w) { return w.source == u"apple_health"; });
    QVERIFY(run != workouts.end() && !run->track);
    QCOMPARE(awaitTask(client.fetchWorkout(run->id)).track->size(), std::size_t(100));
}

class DemoServerHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoYearsOfUploads()
    {
        QTemporaryDir folder;
        const QString stateFile = folder.filePath(QStringLiteral("demo-server-state.json"));
        const History history = twoYears();
        {
            // The state and its uploads in one object, as the server wrote them before.
            QByteArray content = json::encode(DemoState{});
            content.chop(1);
            content += ',' + json::encode(history.uploads).mid(1);
            QFile legacy(stateFile);
            QVERIFY(legacy.open(QIODevice::WriteOnly));
            legacy.write(content);
        }

        quint16 port = 0;
        {
            Server first(stateFile, {QStringLiteral("--port"), QStringLiteral("0")});
            port = first.ready();
            QVERIFY(port != 0);
            readsFindTheHistory(first.signedIn(port), history);
        }
        // Handed over: the state file holds no upload any more, the database beside it all, for the owner only.
        QFile state(stateFile);
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(json::decode<StateFileUploads>(state.readAll()).empty());
        const QFileInfo database(folder.filePath(QStringLiteral("demo-server-state.uploads.sqlite")));
        QVERIFY(database.exists());
        QCOMPARE(database.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Started again on the port of the last start, which is free.
        Server second(stateFile, {QStringLiteral("--preferred-port"), QString::number(port)});
        QCOMPARE(second.ready(), port);
        readsFindTheHistory(second.signedIn(port), history);
    }

    void takenPortIsReplaced()
    {
        QTemporaryDir folder;
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        Server server(folder.filePath(QStringLiteral("state.json")),
                      {QStringLiteral("--preferred-port"), QString::number(holder.serverPort())});
        const quint16 port = server.ready();
        QVERIFY(port != 0 && port != holder.serverPort());
        QVERIFY(awaitTask(server.signedIn(port).fetchMe()).authenticated);
    }
};

BREVARO_TEST_GUILESS_MAIN(DemoServerHistoryTest)

} // namespace brevaro::demo::longHistory

#include "tst_demoserverhistory.moc"
