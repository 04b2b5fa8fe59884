// The upload database's chart and day reads walk each metric's values packed per day, its row
// counts are kept beside the rows, and a key sent again replaces its row: after every upload and
// after a new start the reads say what the rows hold, however the values arrived.

#include "demo-server/UploadStore.h"
#include "demo-server/WorkoutTracks.h"

#include "model/Iso8601.h"
#include "model/codec/Codec.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <limits>
#include <map>
#include <exception>
#include <tuple>

namespace brevaro::demo::packedDays {

struct Value
{
    QString metric;
    Timestamp start;
    double value = 0;
    QString unit;
    std::chrono::minutes length{1};
};

Timestamp at(const char *text)
{
    return *parseIso8601(std::string_view(text));
}

UploadedMeasurement upload(const QString &key, const Value &v)
{
    UploadedMeasurement u;
    u.key = key;
    u.value.id = QStringLiteral("apple-") + key;
    u.value.metric = v.metric;
    u.value.value = v.value;
    u.value.unit = v.unit;
    u.value.startAt = v.start;
    u.value.endAt = v.start + v.length;
    u.value.source = uploadedSource;
    u.value.sourceId = key;
    return u;
}

using Seen = std::tuple<Timestamp, double, QString>;

std::vector<Seen> read(const UploadStore &store, const QString &metric, const TimeWindow &window)
{
    std::vector<Seen> seen;
    store.readings(metric, window, [&](const Reading &r) { seen.emplace_back(r.startAt, r.value, r.unit); });
    return seen;
}

// The rows whose time overlaps the window, oldest first.
std::vector<Seen> expectedOverlapping(const std::map<QString, Value> &rows, const QString &metric, const TimeWindow &window)
{
    std::vector<Seen> seen;
    for (const auto &[key, v] : rows) {
        if (v.metric == metric && window.overlaps(v.start, v.start + v.length))
            seen.emplace_back(v.start, v.value, v.unit);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

// What the rows hold, by key, read the way the chart reads it: oldest first.
std::vector<Seen> expected(const std::map<QString, Value> &rows, const QString &metric, const TimeWindow &window)
{
    std::vector<Seen> seen;
    for (const auto &[key, v] : rows) {
        if (v.metric == metric && window.contains(v.start))
            seen.emplace_back(v.start, v.value, v.unit);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

class UploadStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingsFollowTheUploads()
    {
        const QString hr = QStringLiteral("heart_rate");
        const QString other = QStringLiteral("custom_metric");
        // Each upload in turn; a key seen before is sent again with new values.
        const std::vector<std::map<QString, Value>> uploads{
            {{QStringLiteral("a"), {hr, at("2026-03-02T10:00:00Z"), 60, QStringLiteral("bpm")}},
             {QStringLiteral("b"), {hr, at("2026-03-02T12:00:00Z"), 62, QStringLiteral("bpm")}}},
            // Older values after newer ones, one at midnight, one before 1970.
            {{QStringLiteral("c"), {hr, at("2026-03-01T23:59:59Z"), 58, QStringLiteral("bpm")}},
             {QStringLiteral("d"), {hr, at("2026-03-02T00:00:00Z"), 59, QStringLiteral("bpm")}},
             {QStringLiteral("e"), {hr, at("1969-12-31T12:00:00Z"), 70, QStringLiteral("bpm")}}},
            // Moved to another day, to another metric: gone from where they were.
            {{QStringLiteral("b"), {hr, at("2026-03-01T08:00:00Z"), 63, QStringLiteral("bpm")}},
             {QStringLiteral("a"), {other, at("2026-03-03T10:00:00Z"), 1, QStringLiteral("x")}}},
            // Another unit between two values of a day; a value over two days and a half.
            {{QStringLiteral("f"), {hr, at("2026-03-02T11:00:00Z"), 61, QStringLiteral("count/min")}},
             {QStringLiteral("g"), {hr, at("2026-03-02T13:00:00Z"), 64, QStringLiteral("bpm")}},
             {QStringLiteral("h"), {other, at("2026-02-28T12:00:00Z"), 2, QStringLiteral("x"), std::chrono::hours(60)}}},
        };
        const std::vector<TimeWindow> windows{
            {},
            {at("2026-03-02T00:00:00Z"), at("2026-03-02T12:00:00Z")},
            {at("2026-03-01T23:59:59Z"), std::nullopt},
            {std::nullopt, at("2026-03-01T08:00:00Z")},
            {at("2026-03-02T10:30:00Z"), at("2026-03-02T10:45:00Z")},
        };
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("uploads.sqlite"));
        std::map<QString, Value> rows;
        const auto check = [&](const UploadStore &store, const char *when) {
            QCOMPARE(store.measurementCount(), qint64(rows.size()));
            // Each metric's newest value, as the summary shows it.
            std::map<QString, Seen> newestOfMetric;
            for (const auto &[metric, m] : store.latestPerMetric())
                newestOfMetric.emplace(metric, Seen{m.startAt, m.value, m.unit});
            std::map<QString, Seen> expectedNewest;
            for (const QString &metric : {hr, other}) {
                if (const std::vector<Seen> all = expected(rows, metric, {}); !all.empty())
                    expectedNewest.emplace(metric, all.back());
            }
            QVERIFY2(newestOfMetric == expectedNewest, qPrintable(QLatin1String(when) + QStringLiteral(", newest of each metric")));
            for (std::size_t w = 0; w < windows.size(); ++w) {
                const QString where = QStringLiteral("%1, window %2").arg(QLatin1String(when)).arg(w);
                for (const QString &metric : {hr, other}) {
                    QVERIFY2(read(store, metric, windows[w]) == expected(rows, metric, windows[w]), qPrintable(where + metric));
                    std::vector<Seen> overlapping;
                    for (const TextedMeasurement &m : store.overlapping(metric, windows[w]))
                        overlapping.emplace_back(m.value.startAt, m.value.value, m.value.unit);
                    QVERIFY2(overlapping == expectedOverlapping(rows, metric, windows[w]),
                             qPrintable(where + metric + QStringLiteral(", overlapping")));
                }
                // Every metric's values newest first, as far as the limit goes.
                std::vector<Seen> all = expected(rows, hr, windows[w]);
                for (const Seen &seen : expected(rows, other, windows[w]))
                    all.push_back(seen);
                std::sort(all.rbegin(), all.rend());
                for (const std::size_t limit : {std::size_t(1), std::size_t(3), all.size() + 1}) {
                    std::vector<Seen> newest;
                    for (const MeasurementText &text : store.newest(std::nullopt, windows[w], limit)) {
                        const auto m = json::decode<Measurement>(text.json);
                        QCOMPARE(text.startAt, m.startAt);
                        newest.emplace_back(m.startAt, m.value, m.unit);
                    }
                    QVERIFY2(newest == std::vector<Seen>(all.begin(), all.begin() + std::min(limit, all.size())),
                             qPrintable(where + QStringLiteral(", newest %1").arg(limit)));
                }
            }
        };
        for (std::size_t step = 0; step < uploads.size(); ++step) {
            {
                UploadStore store(path);
                // Read before the upload: what it remembers follows the upload.
                store.latestPerMetric();
                std::vector<UploadedMeasurement> sent;
                for (const auto &[key, v] : uploads[step]) {
                    sent.push_back(upload(key, v));
                    rows.insert_or_assign(key, v);
                }
                store.add(sent, {}, {});
                check(store, "after the upload");
            }
            check(UploadStore(path), "after a new start");
        }
    }

    // A key twice in one upload keeps its last value; an upload that fails leaves nothing behind,
    // and its keys are taken as new by the next one.
    void keyReplacesItsRowWithinAnUpload()
    {
        const QString hr = QStringLiteral("heart_rate");
        UploadStore store(QString{});
        store.add({upload(QStringLiteral("x"), {hr, at("2026-03-02T10:00:00Z"), 60, QStringLiteral("bpm")}),
                   upload(QStringLiteral("x"), {hr, at("2026-03-02T11:00:00Z"), 61, QStringLiteral("bpm")})},
                  {}, {});
        QCOMPARE(store.measurementCount(), qint64(1));
        QCOMPARE(read(store, hr, {}), (std::vector<Seen>{{at("2026-03-02T11:00:00Z"), 61, QStringLiteral("bpm")}}));

        UploadedMeasurement broken = upload(QStringLiteral("z"), {hr, at("2026-03-02T13:00:00Z"), 0, QStringLiteral("bpm")});
        broken.value.value = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 store.add({upload(QStringLiteral("y"), {hr, at("2026-03-02T12:00:00Z"), 62, QStringLiteral("bpm")}),
                                            broken},
                                           {}, {}));
        QCOMPARE(store.measurementCount(), qint64(1));
        store.add({upload(QStringLiteral("y"), {hr, at("2026-03-02T12:00:00Z"), 63, QStringLiteral("bpm")})}, {}, {});
        QCOMPARE(store.measurementCount(), qint64(2));
        QCOMPARE(read(store, hr, {}), (std::vector<Seen>{{at("2026-03-02T11:00:00Z"), 61, QStringLiteral("bpm")},
                                                         {at("2026-03-02T12:00:00Z"), 63, QStringLiteral("bpm")}}));

        // The hashes are stored beside the rows: FNV-1a over a key's UTF-8, in every build.
        QCOMPARE(uploadKeyHash(QString()), 0xcbf29ce484222325ULL);
        QCOMPARE(uploadKeyHash(QStringLiteral("9F2C4A17-ab")), 0xa1b296bfb0757cceULL);
        QCOMPARE(uploadKeyHash(QStringLiteral("Waage-ä-€-😀")), 0x5a229ccfcd0f34bdULL);
    }

    // Every field of a value comes back out of its run as it went in, whether its texts follow
    // from its key, are shared with others, absent, empty or not ASCII; a run cut short anywhere
    // is refused, not read past its end.
    void runKeepsEveryField()
    {
        const auto value = [](const char *key, const char *id, std::optional<QString> userId, const char *metric,
                              std::optional<QString> text, const char *unit, const char *source, const char *sourceId,
                              double number, const char *start, std::chrono::seconds length, std::int64_t metadataID) {
            StoredMeasurement stored{QString::fromUtf8(key), {}, metadataID};
            Measurement &m = stored.value;
            m.id = QString::fromUtf8(id);
            m.userId = std::move(userId);
            m.metric = QString::fromUtf8(metric);
            m.textValue = std::move(text);
            m.unit = QString::fromUtf8(unit);
            m.source = QString::fromUtf8(source);
            m.sourceId = QString::fromUtf8(sourceId);
            m.value = number;
            m.startAt = at(start);
            m.endAt = m.startAt + length;
            return stored;
        };
        const std::vector<StoredMeasurement> values{
            value("K1", "apple-K1", QStringLiteral("u1"), "heart_rate", {}, "bpm", "apple_health", "K1", 61.5,
                  "2026-03-02T10:00:00Z", std::chrono::seconds(0), 3),
            value("sleep_stage|1", "apple-sleep_stage|1", {}, "sleep_stage", QStringLiteral("deep"), "", "apple_health", "",
                  0, "2026-03-02T01:00:00Z", std::chrono::seconds(1800), 0),
            value("Ä-3", "eigene-id", QString(), "körpertemperatur", QString(), "°C", "manual", "quelle-Ä", -0.25,
                  "1969-12-31T23:00:00Z", std::chrono::seconds(-60), 1),
            value("", "apple-", QStringLiteral("u1"), "heart_rate", {}, "bpm", "apple_health", "", 1e300,
                  "2026-03-02T10:00:01Z", std::chrono::seconds(1), 0),
        };
        const QByteArray packed = MeasurementRun::pack(values);
        const MeasurementRun run(packed);
        QCOMPARE(run.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const StoredMeasurement read = run.at(i);
            QCOMPARE(read.key, values[i].key);
            QCOMPARE(read.value, values[i].value);
            QCOMPARE(read.metadataID, values[i].metadataID);
        }
        for (qsizetype cut = 0; cut < packed.size(); ++cut)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, MeasurementRun(packed.first(cut)).all());

        // Left out, the id is the one the key gives.
        StoredMeasurement withoutID = values.front();
        withoutID.value.id.clear();
        QCOMPARE(MeasurementRun(MeasurementRun::pack({&withoutID, 1})).at(0).value, values.front().value);
    }

    // A workout's track comes back as its answer carries it: each point numbered from 0, with every
    // number it was sent with and none it was not, and its extras. A track stored as JSON by an
    // earlier version is read as it is; a packed one cut short anywhere is refused.
    void trackKeepsEveryPoint()
    {
        std::vector<HealthKitWorkoutTrackPoint> sent(3);
        sent[0].recordedAt = at("2026-03-01T15:00:00Z");
        sent[0].latitude = 48.137;
        sent[0].longitude = 11.575;
        sent[0].altitudeMeters = 519.5;
        sent[0].speedMps = 2.75;
        sent[0].heartRateBpm = 151;
        sent[0].temperatureC = -3.5;
        sent[1].recordedAt = at("1969-12-31T23:59:59Z");
        sent[1].heartRateBpm = 0;
        sent[1].variables = {{QStringLiteral("swimming_stroke_style"), QStringLiteral("Brust-ö")},
                             {QStringLiteral("underwater_depth_m"), QStringLiteral("0.53")}};
        sent[2].recordedAt = sent[0].recordedAt;
        sent[2].variables = {{QStringLiteral("swimming_stroke_style"), QStringLiteral("Brust-ö")}};

        std::vector<WorkoutTrackPoint> expected;
        for (const HealthKitWorkoutTrackPoint &point : sent) {
            WorkoutTrackPoint &shown = expected.emplace_back();
            shown.sequence = qint64(expected.size() - 1);
            shown.recordedAt = point.recordedAt;
            shown.latitude = point.latitude;
            shown.longitude = point.longitude;
            shown.altitudeMeters = point.altitudeMeters;
            shown.speedMps = point.speedMps;
            shown.heartRateBpm = point.heartRateBpm;
            shown.temperatureC = point.temperatureC;
            if (!point.variables.empty()) {
                JSONObject &variables = shown.variables.emplace();
                for (const auto &[name, value] : point.variables)
                    variables.emplace(name, JSONValue(value));
            }
        }
        const QByteArray packed = packTrack(sent);
        QCOMPARE(unpackTrack(packed), expected);
        QCOMPARE(unpackTrack(json::encode(expected)), expected);
        QVERIFY(unpackTrack(packTrack({})).empty());
        for (qsizetype cut = 1; cut < packed.size(); ++cut)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, unpackTrack(packed.first(cut)));
    }

    // A file that is mostly free pages (the rows of an earlier version taken over) is written anew
    // when it is opened, and keeps what it holds.
    void mostlyFreeFileIsCompacted()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("uploads.sqlite"));
        const Value value{QStringLiteral("heart_rate"), at("2026-03-02T10:00:00Z"), 60, QStringLiteral("bpm")};
        UploadStore(path).add({upload(QStringLiteral("a"), value)}, {}, {});
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE taken_over(x); INSERT INTO taken_over VALUES(zeroblob(8000000)); "
                                      "DROP TABLE taken_over; PRAGMA wal_checkpoint(TRUNCATE);",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        QVERIFY(QFileInfo(path).size() > 8000000);
        const UploadStore store(path);
        QVERIFY2(QFileInfo(path).size() < 1000000, qPrintable(QString::number(QFileInfo(path).size())));
        QCOMPARE(read(store, value.metric, {}), (std::vector<Seen>{{value.start, value.value, value.unit}}));
    }

    // A bulk upload leaves up to 256 MB of log beside the file: emptied when the uploads pause.
    void logIsEmptiedWhenUploadsPause()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("uploads.sqlite"));
        const Value value{QStringLiteral("heart_rate"), at("2026-03-02T10:00:00Z"), 60, QStringLiteral("bpm")};
        UploadStore store(path);
        store.add({upload(QStringLiteral("a"), value)}, {}, {});
        const QFileInfo log(path + QStringLiteral("-wal"));
        QVERIFY(log.size() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(log.filePath()).size(), qint64(0), int(uploadPause.count()) * 3);
        QCOMPARE(read(UploadStore(path), value.metric, {}), (std::vector<Seen>{{value.start, value.value, value.unit}}));
    }
};

BREVARO_TEST_GUILESS_MAIN(UploadStoreTest)

} // namespace brevaro::demo::packedDays

#include "tst_uploadstore.moc"
