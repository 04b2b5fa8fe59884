// The records of the watch exchange and the status snapshot builder.
#include "model/Iso8601.h"
#include "watchlink/WatchRecords.h"
#include "watchlink/WatchSnapshotBuilder.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Parses a fixed ISO 8601 literal into a Timestamp; the literal must be valid, because the parse
// result is dereferenced without a check.
Timestamp at(const char *iso)
{
    return *parseIso8601(std::string_view(iso));
}

// Turns encoded JSON bytes into an object so that tests can check single keys; Qt yields an empty
// object when the bytes are not a JSON object.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Builds a Measurement with just metric, value and unit set; the unit defaults to "count" when a
// test does not care about it.
Measurement measurement(QString metric, double value, QString unit = QStringLiteral("count"))
{
    Measurement m;
    m.metric = std::move(metric);
    m.value = value;
    m.unit = std::move(unit);
    return m;
}

// Builds a CoachAlert whose observed and acknowledged times are chosen by the test, because those
// two times decide whether the builder treats the alert as open.
CoachAlert alert(QString title, std::optional<Timestamp> observed, std::optional<Timestamp> acknowledged)
{
    CoachAlert a;
    a.severity = QStringLiteral("high");
    a.title = std::move(title);
    a.nextStep = QStringLiteral("Ruhen");
    a.observedAt = observed;
    a.acknowledgedAt = acknowledged;
    return a;
}

// Builds a 30-minute TrainingDay, where only the title and the optional scheduled start vary
// between tests.
TrainingDay trainingDay(QString title, std::optional<Timestamp> start)
{
    TrainingDay d;
    d.title = std::move(title);
    d.durationMin = 30;
    d.intensity = QStringLiteral("locker");
    d.scheduledStart = start;
    return d;
}

// Wraps the days in a single week of a plan, so a test controls the plan status and the workout
// order directly.
TrainingPlan plan(QString status, std::vector<TrainingDay> days)
{
    TrainingPlan p;
    p.status = std::move(status);
    TrainingWeek week;
    week.workouts = std::move(days);
    p.weeks = {week};
    return p;
}

// Collects the training titles in their output order, so one comparison checks filtering, sorting
// and capping together.
QStringList titles(const std::vector<WatchTrainingSnapshot> &training)
{
    QStringList result;
    for (const auto &t : training)
        result << t.title;
    return result;
}

} // namespace

class WatchRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The empty snapshot encodes an empty account, a year-one update time, empty arrays and zero
    // targets; unset optional scores are left out entirely rather than written as null, and
    // decoding the bytes gives back an equal snapshot.
    void emptySnapshotEncodesItsStartValues()
    {
        const QJsonObject json = objectOf(encodeWatchJson(BrevaroWatchSnapshot::empty()));
        QCOMPARE(json.value(u"accountID").toString(), QString());
        QCOMPARE(json.value(u"updatedAt").toString(), QStringLiteral("0001-01-01T00:00:00Z"));
        QVERIFY(json.value(u"metrics").isArray() && json.value(u"metrics").toArray().isEmpty());
        QVERIFY(json.value(u"alerts").toArray().isEmpty());
        QVERIFY(json.value(u"training").toArray().isEmpty());
        QCOMPARE(json.value(u"calorieTarget").toDouble(), 0.0);
        QVERIFY(!json.contains(u"fitnessScore") && !json.contains(u"fitnessAge") && !json.contains(u"vo2max"));
        QCOMPARE(decodeWatchSnapshot(encodeWatchJson(BrevaroWatchSnapshot::empty())), BrevaroWatchSnapshot::empty());
    }

    // An explicit null for an optional field decodes as an empty optional, while a missing
    // required field (here displayName) makes decoding throw.
    void snapshotNullsAndMissingFields()
    {
        const QByteArray withNull = R"({"accountID":"u","displayName":"A","updatedAt":"2025-01-31T07:05:00Z",
            "vo2max":null,"metrics":[],"alerts":[],"training":[],"calorieTarget":1,"proteinTarget":2,
            "carbTarget":3,"fatTarget":4})";
        QVERIFY(!decodeWatchSnapshot(withNull).vo2max);
        QByteArray missing = withNull;
        missing.replace(R"("displayName":"A",)", "");
        QVERIFY_THROWS_EXCEPTION(std::exception, decodeWatchSnapshot(missing));
    }

    // Identity is the title, a colon, and the start in seconds with one decimal place. An absent
    // start gives "0.0", and 500 ms adds ".5" to the whole-second value.
    void trainingIdentity_data()
    {
        QTest::addColumn<std::optional<Timestamp>>("start");
        QTest::addColumn<QString>("identity");
        QTest::newRow("no start") << std::optional<Timestamp>() << QStringLiteral("Lauf:0.0");
        QTest::newRow("whole second") << std::optional(at("2025-01-31T07:05:00Z")) << QStringLiteral("Lauf:1738307100.0");
        QTest::newRow("fraction") << std::optional(at("2025-01-31T07:05:00Z") + std::chrono::milliseconds(500))
                                  << QStringLiteral("Lauf:1738307100.5");
    }
    void trainingIdentity()
    {
        QFETCH(std::optional<Timestamp>, start);
        QFETCH(QString, identity);
        // Only the title and the start are set, so the expected identity depends on nothing else.
        QCOMPARE((WatchTrainingSnapshot{QStringLiteral("Lauf"), start, 30, {}}.identity()), identity);
    }

    // Encodes a journey with one choice whose point list is empty.
    void storyRecordsOnTheWatchPath()
    {
        StoryWatchEnvelope envelope;
        envelope.accountId = QStringLiteral("u1");
        envelope.updatedAt = at("2025-01-31T07:05:00Z");
        StoryWatchEntry entry;
        entry.id = QStringLiteral("j1");
        StoryEdge edge;
        edge.id = QStringLiteral("e1");
        edge.points = std::vector<StoryPoint>{};
        entry.choices = {edge};
        envelope.journeys = {entry};
        const QJsonObject json = objectOf(encodeWatchJson(envelope));
        QCOMPARE(json.value(u"updatedAt").toString(), QStringLiteral("2025-01-31T07:05:00Z"));
        const QJsonObject journey = json.value(u"journeys").toArray().at(0).toObject();
        // An unset encounter is omitted, the empty point list is still written as an array, and
        // canChoose and travelledMeters are present even though the test never sets them.
        QVERIFY(!journey.contains(u"encounter"));
        QVERIFY(journey.value(u"choices").toArray().at(0).toObject().value(u"points").isArray());
        QVERIFY(journey.contains(u"canChoose") && journey.contains(u"travelledMeters"));

        // A refresh action carries no media or choice, so both keys must be absent from the JSON,
        // and decoding must reproduce the same action.
        StoryWatchAction refresh{QStringLiteral("u1"), {}, QStringLiteral("refresh"), {}, {}, QStringLiteral("R")};
        const QJsonObject action = objectOf(encodeWatchJson(refresh));
        QVERIFY(!action.contains(u"mediaId") && !action.contains(u"choice"));
        QCOMPARE(decodeStoryAction(encodeWatchJson(refresh)), refresh);
    }

    // ---- snapshot builder -----------------------------------------------------------------------

    void metricsFollowTheTableWithFallbacks()
    {
        // Metrics come from two places: the summary's latest values (steps, body_battery) and the
        // raw measurements (spo2 twice, sleep_duration). Only steps has a server definition.
        WatchSnapshotSource source;
        HealthSummary summary;
        summary.latest.emplace(QStringLiteral("steps"), measurement(QStringLiteral("steps"), 8000));
        summary.latest.emplace(QStringLiteral("body_battery"), measurement(QStringLiteral("body_battery"), 70, QStringLiteral("%")));
        source.summary = summary;
        source.measurements = {measurement(QStringLiteral("spo2"), 97, QStringLiteral("%")),
                               measurement(QStringLiteral("spo2"), 92, QStringLiteral("%")),
                               measurement(QStringLiteral("sleep_duration"), 420, QStringLiteral("min"))};
        MetricDefinition steps;
        steps.key = QStringLiteral("steps");
        steps.label = QStringLiteral("Schritte");
        source.definitions = {steps};
        const auto snapshot = buildWatchSnapshot(source, at("2025-02-01T08:00:00Z"));
        QStringList keys;
        for (const auto &m : snapshot.metrics)
            keys << m.key;
        // The output follows a fixed table order, not the input order. spo2 shows 97, the first of
        // its two measurements. steps takes its label from its definition but its symbol from the
        // table. body_battery, which has no definition, still gets a label.
        QCOMPARE(keys, (QStringList{"steps", "sleep_duration", "body_battery", "spo2"}));
        QCOMPARE(snapshot.metrics[0].label, QStringLiteral("Schritte"));
        QCOMPARE(snapshot.metrics[0].symbol, QStringLiteral("figure.walk"));
        QCOMPARE(snapshot.metrics[1].unit, QStringLiteral("min"));
        QCOMPARE(snapshot.metrics[2].label, QStringLiteral("Body Battery"));
        QCOMPARE(snapshot.metrics[3].value, 97.0);
        // Without a table entry, a label is built from the key by splitting at underscores and
        // capitalising each word.
        QCOMPARE(fallbackMetricLabel(QStringLiteral("blood_glucose")), QStringLiteral("Blood Glucose"));

        // An empty source still gives a snapshot stamped with the given time, with empty account
        // fields and no metrics.
        const auto bare = buildWatchSnapshot(WatchSnapshotSource{}, at("2025-02-01T08:00:00Z"));
        QVERIFY(bare.metrics.empty());
        QVERIFY(bare.accountID.isEmpty() && bare.displayName.isEmpty());
        QCOMPARE(bare.updatedAt, at("2025-02-01T08:00:00Z"));
    }

    // Before the server's definitions arrive (right after a sign-in, again after a sign-out and in)
    // every metric already carries its German label; a definition's label wins once there.
    void metricLabelsGermanWithoutDefinitions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("steps") << "steps" << "Schritte";
        QTest::newRow("sleep duration") << "sleep_duration" << "Schlafdauer";
        QTest::newRow("resting heart rate") << "resting_heart_rate" << "Ruhepuls";
        QTest::newRow("body battery") << "body_battery" << "Body Battery";
        QTest::newRow("active energy") << "active_energy" << "Aktive Energie";
        QTest::newRow("HRV") << "hrv_sdnn" << "Herzfrequenzvariabilität";
        QTest::newRow("SpO2") << "spo2" << "Sauerstoffsättigung";
        QTest::newRow("VO2max") << "vo2max" << "VO2max";
    }

    // First builds without definitions and expects the table label. Then it adds a definition for
    // the same key and expects that definition's label to replace it.
    void metricLabelsGermanWithoutDefinitions()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        WatchSnapshotSource source;
        source.measurements = {measurement(key, 1)};
        const auto first = buildWatchSnapshot(source, at("2025-02-01T08:00:00Z"));
        QCOMPARE(first.metrics.size(), std::size_t(1));
        QCOMPARE(first.metrics[0].label, label);

        MetricDefinition definition;
        definition.key = key;
        definition.label = QStringLiteral("Vom Server");
        source.definitions = {definition};
        QCOMPARE(buildWatchSnapshot(source, at("2025-02-01T08:00:00Z")).metrics[0].label, QStringLiteral("Vom Server"));
    }

    // An alert stays open when it was never acknowledged, or when it was observed after its
    // acknowledgement.
    void openAlertsAtMostThree()
    {
        const Timestamp t = at("2025-02-01T08:00:00Z");
        WatchSnapshotSource source;
        CoachRisk risk;
        // Expected result: "acked" and "year one" are hidden because they were acknowledged after
        // being observed, and "again" stays open because it was observed after its
        // acknowledgement. Of the four open alerts, "c" is dropped by the cap of three, and input
        // order is kept.
        risk.alerts = {alert(QStringLiteral("acked"), t, t + std::chrono::hours(1)),
                       alert(QStringLiteral("again"), t + std::chrono::hours(2), t + std::chrono::hours(1)),
                       alert(QStringLiteral("year one"), at("0001-06-01T00:00:00Z"), t),
                       alert(QStringLiteral("a"), std::nullopt, std::nullopt),
                       alert(QStringLiteral("b"), t, std::nullopt),
                       alert(QStringLiteral("c"), t, std::nullopt)};
        source.coachRisk = risk;
        const auto snapshot = buildWatchSnapshot(source, t);
        QStringList shown;
        for (const auto &a : snapshot.alerts)
            shown << a.title;
        QCOMPARE(shown, (QStringList{"again", "a", "b"}));
    }

    void comingTrainingsMergedSortedCapped()
    {
        const Timestamp now = at("2025-02-01T08:00:00Z");
        WatchSnapshotSource source;
        // The 59-minute-old start is kept and the 61-minute-old one is dropped, so the cut-off
        // lies between those two ages.
        std::vector<TrainingDay> first{trainingDay(QStringLiteral("59 min"), now - std::chrono::minutes(59)),
                                       trainingDay(QStringLiteral("61 min"), now - std::chrono::minutes(61)),
                                       trainingDay(QStringLiteral("ohne Start A"), std::nullopt)};
        std::vector<TrainingDay> second;
        // The days are pushed from day 9 down to day 1, so the sorted output cannot just mirror
        // the input order.
        for (int i = 9; i >= 1; --i)
            second.push_back(trainingDay(QStringLiteral("Tag %1").arg(i), now + std::chrono::days(i)));
        // The paused plan's workout must not appear, so only plans with status "active"
        // contribute.
        source.trainingPlans = {plan(QStringLiteral("active"), first), plan(QStringLiteral("paused"), {trainingDay(QStringLiteral("pausiert"), now)}),
                                plan(QStringLiteral("active"), second)};
        const auto snapshot = buildWatchSnapshot(source, now);
        // The result is dated workouts sorted by start and capped at seven, so Tag 7 to Tag 9 and
        // the undated "ohne Start A" fall past the cap.
        QCOMPARE(titles(snapshot.training),
                 (QStringList{"59 min", "Tag 1", "Tag 2", "Tag 3", "Tag 4", "Tag 5", "Tag 6"}));

        // Undated workouts are placed after dated ones and keep their relative order, so "morgen"
        // comes first even though it is listed last.
        source.trainingPlans = {plan(QStringLiteral("active"), {trainingDay(QStringLiteral("ohne B"), std::nullopt),
                                                                trainingDay(QStringLiteral("ohne C"), std::nullopt),
                                                                trainingDay(QStringLiteral("morgen"), now + std::chrono::days(1))})};
        QCOMPARE(titles(buildWatchSnapshot(source, now).training), (QStringList{"morgen", "ohne B", "ohne C"}));
    }

    // Account fields come from the user, the fitness scores from fitness.mine, and the targets
    // from the profile.
    void accountFitnessAndTargets()
    {
        WatchSnapshotSource source;
        TorvaneUser user;
        user.id = QStringLiteral("u1");
        user.displayName = QStringLiteral("Ada");
        source.user = user;
        FitnessOverview fitness;
        fitness.mine.fitnessScore = 71;
        fitness.mine.vo2max = 44.5;
        source.fitness = fitness;
        source.profile.calorieTarget = 2100;
        source.profile.fatTarget = 70;
        const auto snapshot = buildWatchSnapshot(source, at("2025-02-01T08:00:00Z"));
        QCOMPARE(snapshot.accountID, QStringLiteral("u1"));
        QCOMPARE(snapshot.displayName, QStringLiteral("Ada"));
        QCOMPARE(snapshot.fitnessScore, std::optional<qint64>(71));
        // fitnessAge was never set in the overview, so it stays empty rather than becoming zero.
        QVERIFY(!snapshot.fitnessAge);
        QCOMPARE(snapshot.vo2max, std::optional<double>(44.5));
        QCOMPARE(snapshot.calorieTarget, 2100.0);
        QCOMPARE(snapshot.fatTarget, 70.0);
    }
};

// Runs the test class without a GUI application object.
BREVARO_TEST_GUILESS_MAIN(WatchRecordsTest)

} // namespace brevaro::test

#include "tst_watchrecords.moc"
