// The seeded demo account: the same seed and instant give the same data, dated back from it.

#include "demo-server/DemoDataset.h"

#include "healthkit/HealthKitCatalog.h"
#include "model/Iso8601.h"
#include "model/codec/Codec.h"
#include "support/TestMain.h"

#include <QTest>

#include <QTimeZone>

#include <cmath>
#include <map>

namespace brevaro::demo {

namespace {

// Dereferences the parse result without checking it, so only well-formed literals may be passed.
Timestamp at(const char *iso)
{
    return *parseIso8601(std::string_view(iso));
}

// Joins the JSON of measurements, workouts and queue into one byte array that two datasets can be
// compared by. Definitions are not part of it.
QByteArray encoded(const DemoDataset &data)
{
    return json::encode(data.measurements) + json::encode(data.workouts) + json::encode(data.queue);
}

} // namespace

class DemoDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameSeedSameData()
    {
        const DemoOptions options;
        const Timestamp now = at("2026-06-15T12:00:00Z");
        // Two builds from equal options and instant must give identical bytes, so no clock or
        // unseeded randomness may enter the data.
        QCOMPARE(encoded(makeDemoDataset(options, now)), encoded(makeDemoDataset(options, now)));
        DemoOptions other;
        // Changing only the seed must change the encoded data.
        other.seed = 7;
        QVERIFY(encoded(makeDemoDataset(other, now)) != encoded(makeDemoDataset(options, now)));
    }

    void datedBackFromNow_data()
    {
        QTest::addColumn<QString>("now");
        QTest::newRow("winter") << "2026-01-10T06:00:00Z";
        QTest::newRow("summer, evening") << "2026-07-20T19:30:00Z";
        // The rows spread the instant over winter, summer and a clock change, so dating back must
        // hold whatever the zone offset.
        QTest::newRow("change to summer time") << "2026-03-29T10:00:00Z";
    }

    void datedBackFromNow()
    {
        QFETCH(QString, now);
        const Timestamp instant = *parseIso8601(QStringView(now));
        const DemoDataset data = makeDemoDataset(DemoOptions{}, instant);
        QVERIFY(!data.measurements.empty());
        // Every measurement ends by the instant and starts at most 92 days before it.
        QVERIFY(data.measurements.back().endAt <= instant);
        QVERIFY(data.measurements.front().startAt >= instant - std::chrono::days(92));
        QVERIFY(std::is_sorted(data.measurements.begin(), data.measurements.end(),
                               [](const Measurement &a, const Measurement &b) { return a.startAt < b.startAt; }));
        // Realistic amounts: a few thousand values, a handful of workouts with a few hundred points.
        QVERIFY(data.measurements.size() > 2000 && data.measurements.size() < 6000);
        QVERIFY(data.workouts.size() >= 5);
        for (const Workout &workout : data.workouts) {
            QVERIFY(workout.endAt <= instant);
            // Only outdoor workouts must carry a track, of 200 to 400 points.
            if (!workout.indoor)
                QVERIFY(workout.track && workout.track->size() >= 200 && workout.track->size() <= 400);
        }
        // The seeded queue holds exactly six entries.
        QCOMPARE(data.queue.size(), std::size_t(6));
    }

    // The overview's sleep duration of a morning and the sleep page's night of that date are one
    // figure: the night's stages without waking.
    void sleepDurationIsTheNightsSleep()
    {
        const QTimeZone zone("Europe/Berlin");
        const DemoDataset data = makeDemoDataset(DemoOptions{}, at("2026-03-30T12:00:00Z"));
        std::map<QDate, double> asleep;
        for (const Measurement &m : data.measurements) {
            // Shifting each stage forward six hours files a night under the next morning's Berlin
            // date, so a stage at 23:00 lands at 05:00 the next day.
            if (m.metric == u"sleep_stage" && m.textValue != QStringLiteral("awake"))
                asleep[toQDateTime(m.startAt + std::chrono::hours(6)).toTimeZone(zone).date()] +=
                    double(std::chrono::duration_cast<std::chrono::minutes>(m.endAt - m.startAt).count());
        }
        int compared = 0;
        for (const Measurement &m : data.measurements) {
            // A sleep_duration value is matched to the night filed under its own start date in
            // Berlin time. Other metrics and unmatched dates are skipped.
            const auto night = m.metric == u"sleep_duration"
                                   ? asleep.find(toQDateTime(m.startAt).toTimeZone(zone).date())
                                   : asleep.end();
            if (night == asleep.end())
                continue;
            // The duration equals the night's non-awake minutes, rounded to whole minutes.
            QCOMPARE(m.value, std::round(night->second));
            ++compared;
        }
        // At least 25 nights must be compared, so the check cannot pass by matching nothing.
        QVERIFY(compared >= 25);
    }

    // The screens show the server's labels and units: every metric the account sends, seeded or
    // uploaded from Apple Health, has a German definition, and its values carry that unit.
    void everyMetricHasAGermanDefinition()
    {
        const DemoDataset data = makeDemoDataset(DemoOptions{}, at("2026-06-15T12:00:00Z"));
        std::map<QString, QString> units;
        for (const MetricDefinition &definition : data.definitions) {
            // A label containing an underscore would show a raw key to the user.
            QVERIFY2(!definition.label.contains(u'_'), qPrintable(definition.label));
            units[definition.key] = definition.unit;
        }
        for (const Measurement &m : data.measurements) {
            const auto found = units.find(m.metric);
            QVERIFY2(found != units.end(), qPrintable(m.metric));
            // Each measurement's unit must be the unit of its metric's definition.
            QCOMPARE(m.unit, found->second);
        }
        QStringList expected{QStringLiteral("sleep_duration"), QStringLiteral("sleep_score")};
        // Every metric of the quantity catalog, plus the two sleep metrics, must be defined, even
        // those the seed holds no values for.
        for (const QuantityCatalogRow &row : quantityCatalog())
            expected << row.metric;
        for (const QString &key : expected)
            QVERIFY2(units.contains(key), qPrintable(key));
        // None of the definitions may use these unit spellings.
        const QStringList english{QStringLiteral("count"), QStringLiteral("count/min"), QStringLiteral("score"),
                                  QStringLiteral("1/h"), QStringLiteral("1/min"), QStringLiteral("degC")};
        for (const auto &[key, unit] : units)
            QVERIFY2(!english.contains(unit), qPrintable(key + u' ' + unit));
    }
};

BREVARO_TEST_GUILESS_MAIN(DemoDataTest)

} // namespace brevaro::demo

#include "tst_demodata.moc"
